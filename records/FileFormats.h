#pragma once

#include "records/Packet.h"
#include "records/Types.h"

#include <wx/string.h>

// Recorded-game files (".zvk"): a 48-byte header, a 20-byte subheader, then the
// body, plain or compressed (zlib or gzip).
namespace RecordedGame {

// "Zarvokast recorded game" and its 0 byte.
constexpr char Magic[] = "Zarvokast recorded game";
constexpr u32 MagicSize = sizeof Magic;
constexpr u32 HeaderSize = 48;
constexpr u32 SubheaderSize = 20;
constexpr u32 BodyOffset = HeaderSize + SubheaderSize;
constexpr u32 FormatVersion = 0x300;
// Starts the body and each of its sections: the bytes "zVk" and 0.
constexpr u32 SectionMagic = 0x006B567A;

// The versions a reader accepts: 2.xx and 3.xx with any patch byte.
constexpr bool IsSupportedVersion(u32 version)
{
    return (version & 0xFFFFFF00) == 0x200 || (version & 0xFFFFFF00) == 0x300;
}
constexpr bool HasStreamer(u32 version)
{
    return version >= 0x201;
}
constexpr bool HasMapSha1(u32 version)
{
    return (version & 0xFFFFFF00) >= 0x300;
}

} // namespace RecordedGame

// Warcraft III replays (".w3g").
namespace Replay {

// "Warcraft III recorded game", 0x1A and a 0 byte.
constexpr char Magic[] = "Warcraft III recorded game\x1A";
constexpr u32 MagicSize = sizeof Magic;
constexpr u32 HeaderSize = 48;
constexpr u32 SubheaderSizeV0 = 16;
constexpr u32 SubheaderSize = 20;
constexpr u32 BlockHeaderSize = 8;
// The oldest patch the import reads, and the first whose settings carry the map SHA-1.
constexpr u32 OldestPatch = 10;
constexpr u32 FirstPatchWithSha1 = 23;

} // namespace Replay

// The layouts below are each read and written field by field in file order,
// reader beside writer. A reader given too few bytes leaves the fields it
// could not read as they were and the packet's error flag set.

// RecordedGameHeader: the first 48 bytes of a recorded-game file.
struct RecordedGameHeader
{
    RecordedGameHeader();

    void Write(Packet& packet) const;
    void Read(Packet& packet);
    // The magic up to and including its 0 byte.
    bool HasMagic() const;

    u8 mMagic[RecordedGame::MagicSize];
    u32 mFormatVersion = RecordedGame::FormatVersion;
    // Header and subheader; the body starts at offset 68 whatever this says.
    u32 mHeaderSize = RecordedGame::BodyOffset;
    u32 mFileLength = 0;
    u32 mConstantOne = 1;
    // The length of the plain body.
    u32 mBodySize = 0;
    u32 mConstantZero = 0;
};

// RecordedGameSubheader: the 20 bytes behind the header; the loader uses none of them.
struct RecordedGameSubheader
{
    void Write(Packet& packet) const;
    void Read(Packet& packet);

    u32 mProduct = 0;
    u32 mPatch = 0;
    u16 mZeroWord1 = 0;
    u16 mZeroWord2 = 0;
    // Milliseconds: the last record's time.
    u32 mGameLength = 0;
    u32 mZeroLong = 0;
};

// ReplayHeader: the first 48 bytes of a Warcraft III replay.
struct ReplayHeader
{
    ReplayHeader();

    void Write(Packet& packet) const;
    void Read(Packet& packet);
    // The magic up to and including its 0 byte.
    bool HasMagic() const;
    // The size of the subheader behind it: 16 bytes for header version 0, else 20.
    u32 GetSubheaderSize() const;

    u8 mMagic[Replay::MagicSize];
    // Where the first block starts.
    u32 mHeaderSize = Replay::HeaderSize + Replay::SubheaderSize;
    u32 mFileSize = 0;
    u32 mHeaderVersion = 1;
    // The decompressed data is cut to this.
    u32 mDataSize = 0;
    u32 mBlockCount = 0;
};

// ReplaySubheader: behind the header, in the layout the header version selects.
// Version 0: u16, u16 patch, u16 build, u16, u32, u32 (the product is always
// 'WAR3'). Any other: u32 product, u32 patch, u16 build, u16, u32, u32.
struct ReplaySubheader
{
    void Write(Packet& packet, u32 headerVersion) const;
    void Read(Packet& packet, u32 headerVersion);

    // Version 0 only, before the patch.
    u16 mLeadWord = 0;
    u32 mProduct = 0;
    u32 mPatch = 0;
    u16 mBuild = 0;
    // The import reads none of these.
    u16 mWordAfterBuild = 0;
    u32 mTailWord1 = 0;
    u32 mTailWord2 = 0;
};

// ReplayBlock: the 8 bytes that start each block; its compressed-size bytes
// of a zlib (or gzip) stream follow.
struct ReplayBlock
{
    void Write(Packet& packet) const;
    void Read(Packet& packet);

    u16 mCompressedSize = 0;
    u16 mSize = 0;
    u32 mUnused = 0;
};

class GameData;
class GameDetails;
class GameInfo;
class GameRecord;

// The body of a recorded-game file and its sections. Each starts with
// SectionMagic; the fields behind it are those of the part it is read into
// and written from. A reader stops after a magic that is not SectionMagic
// (0 when the body ended before it), reading nothing more.

// RecordBody: the record's own fields; the GameInfoSection, the
// GameDetailsSection and the GameDataSection follow it.
struct RecordBody
{
    void Write(Packet& packet, const GameRecord& record) const;
    // Below version 0x201 the body has no streamer, which reads as "?".
    bool Read(Packet& packet, GameRecord& record, u32 version);

    u32 mMagic = RecordedGame::SectionMagic;
};

// GameInfoSection: the fields of the game's GameInfo.
struct GameInfoSection
{
    void Write(Packet& packet, const GameInfo& info) const;
    bool Read(Packet& packet, GameInfo& info);

    u32 mMagic = RecordedGame::SectionMagic;
};

// GameDetailsSection: the fields of the game's GameDetails, all 12 slot
// entries and all 13 player entries included.
struct GameDetailsSection
{
    // Always the current format: 20 zero bytes stand for a missing SHA-1.
    void Write(Packet& packet, const GameDetails& details) const;
    // Below version 0x300 the body has no SHA-1, and mHasMapSha1 is cleared.
    bool Read(Packet& packet, GameDetails& details, u32 version);

    u32 mMagic = RecordedGame::SectionMagic;
};

// GameDataSection: the magic, then to the end of the body one Entry and its
// payload per record. Records pass between the body and the store one at a
// time (a game's data can be large), so only the fixed parts are here.
struct GameDataSection
{
    struct Entry
    {
        void Write(Packet& packet) const;
        void Read(Packet& packet);

        // As stored: relative to the first record.
        u32 mTime = 0;
        u32 mSize = 0;
    };

    void Write(Packet& packet) const;
    bool Read(Packet& packet);

    u32 mMagic = RecordedGame::SectionMagic;
};

// The error text of a body or replay data that did not come whole.
wxString DataSizeMismatch(u32 expected, u32 obtained);
