/*
 * Turns the fixed layouts of recorded-game and replay files into packet bytes and back. A Write
 * and its Read name the same fields in the same order, since that order is the file format: change
 * one and the other must follow. The body sections hold only their magic and move the rest
 * straight between the packet and the caller's record objects. Their bool result speaks of the
 * magic alone; data that ended early shows in the packet's error flag, which the caller has to
 * check as well.
 */
#include "records/FileFormats.h"

#include "records/GameRecord.h"
#include "records/PacketFields.h"

#include <cstring>

// The magic array has no default of its own, so it is filled here; a fresh header can then be
// written as it stands.
RecordedGameHeader::RecordedGameHeader()
{
    std::memcpy(mMagic, RecordedGame::Magic, sizeof mMagic);
}

// 24 bytes of magic and six u32 fields make the 48 bytes of HeaderSize (24 + 6 * 4).
void RecordedGameHeader::Write(Packet& packet) const
{
    packet.Write(mMagic, sizeof mMagic);
    packet.WriteU32(mFormatVersion);
    packet.WriteU32(mHeaderSize);
    packet.WriteU32(mFileLength);
    packet.WriteU32(mConstantOne);
    packet.WriteU32(mBodySize);
    packet.WriteU32(mConstantZero);
}

void RecordedGameHeader::Read(Packet& packet)
{
    ReadField(packet, mMagic, sizeof mMagic);
    ReadField(packet, mFormatVersion);
    ReadField(packet, mHeaderSize);
    ReadField(packet, mFileLength);
    ReadField(packet, mConstantOne);
    ReadField(packet, mBodySize);
    ReadField(packet, mConstantZero);
}

// Compares what mMagic holds now. A Read from too short a packet leaves the constructor's magic in
// place, so a true result means something only when the packet has no error.
bool RecordedGameHeader::HasMagic() const
{
    // MagicSize counts the 0 byte, so a longer text that merely begins with the magic does not
    // match.
    return std::memcmp(mMagic, RecordedGame::Magic, RecordedGame::MagicSize) == 0;
}

void RecordedGameSubheader::Write(Packet& packet) const
{
    packet.WriteU32(mProduct);
    packet.WriteU32(mPatch);
    packet.WriteU16(mZeroWord1);
    packet.WriteU16(mZeroWord2);
    packet.WriteU32(mGameLength);
    packet.WriteU32(mZeroLong);
}

void RecordedGameSubheader::Read(Packet& packet)
{
    ReadField(packet, mProduct);
    ReadField(packet, mPatch);
    ReadField(packet, mZeroWord1);
    ReadField(packet, mZeroWord2);
    ReadField(packet, mGameLength);
    ReadField(packet, mZeroLong);
}

ReplayHeader::ReplayHeader()
{
    std::memcpy(mMagic, Replay::Magic, sizeof mMagic);
}

// 28 bytes of magic and five u32 fields make the 48 bytes of HeaderSize (28 + 5 * 4).
void ReplayHeader::Write(Packet& packet) const
{
    packet.Write(mMagic, sizeof mMagic);
    packet.WriteU32(mHeaderSize);
    packet.WriteU32(mFileSize);
    packet.WriteU32(mHeaderVersion);
    packet.WriteU32(mDataSize);
    packet.WriteU32(mBlockCount);
}

void ReplayHeader::Read(Packet& packet)
{
    ReadField(packet, mMagic, sizeof mMagic);
    ReadField(packet, mHeaderSize);
    ReadField(packet, mFileSize);
    ReadField(packet, mHeaderVersion);
    ReadField(packet, mDataSize);
    ReadField(packet, mBlockCount);
}

bool ReplayHeader::HasMagic() const
{
    return std::memcmp(mMagic, Replay::Magic, Replay::MagicSize) == 0;
}

// Must agree with the two layouts of ReplaySubheader: 2 + 2 + 2 + 2 + 4 + 4 = 16 bytes for version
// 0, 4 + 4 + 2 + 2 + 4 + 4 = 20 for the others.
u32 ReplayHeader::GetSubheaderSize() const
{
    return mHeaderVersion == 0 ? Replay::SubheaderSizeV0 : Replay::SubheaderSize;
}

void ReplaySubheader::Write(Packet& packet, u32 headerVersion) const
{
    if (headerVersion == 0) {
        packet.WriteU16(mLeadWord);
        // This layout has two bytes for the patch, so only the low 16 bits are kept: 0x10005 would
        // be written as 5. The product is not written at all.
        packet.WriteU16(u16(mPatch));
    } else {
        packet.WriteU32(mProduct);
        packet.WriteU32(mPatch);
    }
    packet.WriteU16(mBuild);
    packet.WriteU16(mWordAfterBuild);
    packet.WriteU32(mTailWord1);
    packet.WriteU32(mTailWord2);
}

void ReplaySubheader::Read(Packet& packet, u32 headerVersion)
{
    if (headerVersion == 0) {
        ReadField(packet, mLeadWord);
        // mPatch is wider than the two bytes stored here, so the value passes through a u16. It is
        // assigned only after a good read, which keeps the old patch when the data ends early.
        const u16 patch = packet.ReadU16();
        if (!packet.HasError())
            mPatch = patch;
        // Version 0 stores no product, so it is filled in for callers that look at mProduct
        // whatever the version.
        mProduct = ProductRoc;
    } else {
        ReadField(packet, mProduct);
        ReadField(packet, mPatch);
    }
    ReadField(packet, mBuild);
    ReadField(packet, mWordAfterBuild);
    ReadField(packet, mTailWord1);
    ReadField(packet, mTailWord2);
}

void ReplayBlock::Write(Packet& packet) const
{
    packet.WriteU16(mCompressedSize);
    packet.WriteU16(mSize);
    packet.WriteU32(mUnused);
}

void ReplayBlock::Read(Packet& packet)
{
    ReadField(packet, mCompressedSize);
    ReadField(packet, mSize);
    ReadField(packet, mUnused);
}

// Writes the streamer unconditionally, so the file's header must carry a version of 0x201 or later
// for Read to find it.
void RecordBody::Write(Packet& packet, const GameRecord& record) const
{
    packet.WriteU32(mMagic);
    packet.WriteU32(record.mId);
    packet.WriteString(record.mName);
    packet.WriteString(record.mComment);
    packet.WriteU32(record.mStartTime);
    packet.WriteString(record.mStreamer);
}

bool RecordBody::Read(Packet& packet, GameRecord& record, u32 version)
{
    // Kept even when it is wrong, so that the caller can report the value found. A later Write of
    // the same object would write that value too.
    mMagic = packet.ReadU32();
    if (mMagic != RecordedGame::SectionMagic)
        return false;
    ReadField(packet, record.mId);
    ReadField(packet, record.mName);
    ReadField(packet, record.mComment);
    ReadField(packet, record.mStartTime);
    if (RecordedGame::HasStreamer(version))
        ReadField(packet, record.mStreamer);
    else
        record.mStreamer = "?";
    // True although a field may have been cut short; the packet's error flag tells.
    return true;
}

void GameInfoSection::Write(Packet& packet, const GameInfo& info) const
{
    packet.WriteU32(mMagic);
    packet.WriteU32(info.mProduct);
    packet.WriteU32(info.mPatch);
    packet.WriteU32(info.mHostCounter);
    packet.WriteU32(info.mEntryKey);
    packet.WriteString(info.mName);
    // Twelve bytes in a row, handled as two runs of six here and in Read.
    packet.Write(info.mSettingsHead, 6);
    packet.Write(info.mSettingsHead + 6, 6);
    packet.WriteU32(info.mEncodedMapCrc);
    packet.WriteString(info.mMapPath);
    packet.WriteString(info.mHostName);
    packet.WriteU32(info.mSlotCount);
    packet.WriteU32(info.mGameType);
    packet.WriteU32(info.mTailWord1);
    packet.WriteU32(info.mTailWord2);
    packet.WriteU32(info.mTailTime);
    packet.WriteU16(info.mPort);
}

bool GameInfoSection::Read(Packet& packet, GameInfo& info)
{
    mMagic = packet.ReadU32();
    if (mMagic != RecordedGame::SectionMagic)
        return false;
    ReadField(packet, info.mProduct);
    ReadField(packet, info.mPatch);
    ReadField(packet, info.mHostCounter);
    ReadField(packet, info.mEntryKey);
    ReadField(packet, info.mName);
    ReadField(packet, info.mSettingsHead, 6);
    ReadField(packet, info.mSettingsHead + 6, 6);
    ReadField(packet, info.mEncodedMapCrc);
    ReadField(packet, info.mMapPath);
    ReadField(packet, info.mHostName);
    ReadField(packet, info.mSlotCount);
    ReadField(packet, info.mGameType);
    ReadField(packet, info.mTailWord1);
    ReadField(packet, info.mTailWord2);
    ReadField(packet, info.mTailTime);
    ReadField(packet, info.mPort);
    return true;
}

// The map-check fields and everything from the details words to the state
// are laid out as in the server's form of the details, so both forms share
// their readers (and these their writers).
void GameDetailsSection::Write(Packet& packet, const GameDetails& details) const
{
    static const u8 noSha1[GameDetails::Sha1Size] = {};
    packet.WriteU32(mMagic);
    details.WriteMapCheckFields(packet);
    // The SHA-1 lies between the two groups of shared fields, which is why GameDetails has a
    // separate writer for each. Its 20 bytes are written in either case, so the fields behind it
    // keep their offset.
    packet.Write(details.mHasMapSha1 ? details.mMapSha1 : noSha1, GameDetails::Sha1Size);
    details.WriteTableFields(packet);
}

bool GameDetailsSection::Read(Packet& packet, GameDetails& details, u32 version)
{
    mMagic = packet.ReadU32();
    if (mMagic != RecordedGame::SectionMagic)
        return false;
    details.ReadMapCheckFields(packet);
    // Depends on the version alone, not on the bytes: 0x2FF gives false, 0x300 true. The zero
    // bytes written for a missing SHA-1 therefore read back with the flag set.
    details.mHasMapSha1 = RecordedGame::HasMapSha1(version);
    if (details.mHasMapSha1)
        ReadField(packet, details.mMapSha1, GameDetails::Sha1Size);
    details.ReadTableFields(packet);
    return true;
}

// Time before size, as in the store's own record header, eight bytes in all.
void GameDataSection::Entry::Write(Packet& packet) const
{
    packet.WriteU32(mTime);
    packet.WriteU32(mSize);
}

void GameDataSection::Entry::Read(Packet& packet)
{
    ReadField(packet, mTime);
    ReadField(packet, mSize);
}

void GameDataSection::Write(Packet& packet) const
{
    packet.WriteU32(mMagic);
}

bool GameDataSection::Read(Packet& packet)
{
    mMagic = packet.ReadU32();
    return mMagic == RecordedGame::SectionMagic;
}

// Only builds the text; the caller has already found that the two sizes differ.
wxString DataSizeMismatch(u32 expected, u32 obtained)
{
    return wxString::Format("DataSize mismatch: %u bytes expected but %u bytes read", expected, obtained);
}
