// Warcraft III replay import.
#include "records/Clock.h"
#include "records/FileFormats.h"
#include "records/GameRecord.h"
#include "records/Inflater.h"
#include "records/InputFile.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

using namespace Replay;

namespace {

constexpr u32 MaxBlockSize = 0xFFFF;

// Seconds since 1970 at 2004-01-01 00:00:00 local time.
i64 LocalStartOf2004()
{
    // The month stays 0, which is January, and a negative tm_isdst lets mktime work out whether
    // daylight saving time applies.
    std::tm start = {};
    start.tm_year = 2004 - 1900;
    start.tm_mday = 1;
    start.tm_isdst = -1;
    return i64(std::mktime(&start));
}

// Quarter seconds since the start of 2004, low four bits clear.
u32 MakeReplayId(i64 nowMs)
{
    const i64 seconds = Clock::FloorToSeconds(nowMs);
    const u32 quarter = u32((nowMs - seconds * 1000) / 250);
    const u32 s = u32(seconds - LocalStartOf2004());
    // For example, 10.75 seconds after the start gives (10 * 4 + 3) * 16 = 688. The product is
    // kept modulo 2^32, so the ids start over every 2^26 seconds, about 777 days.
    return (s * 4 + quarter) * 16;
}

} // namespace

wxString GameRecord::LoadReplayFile(const wxString& path)
{
    InputFile file(path);
    if (!file.IsOpen())
        return "Replay: Could not open file";
    filePacket head;
    if (file.ReadInto(head, HeaderSize) < HeaderSize)
        return "Replay: Could not read header";
    ReplayHeader header;
    header.Read(head);
    if (!header.HasMagic())
        return "Not a replay file";
    if (file.GetLength() != header.mFileSize)
        return "File size mismatch";

    const u32 subheaderSize = header.GetSubheaderSize();
    // The subheader is appended behind the header in the same packet, and its Read goes on from
    // where the header's Read stopped.
    if (file.ReadInto(head, subheaderSize) < subheaderSize)
        return "Replay: Could not read subheader";
    ReplaySubheader subheader;
    subheader.Read(head, header.mHeaderVersion);
    // Tested before the patch, so a tournament replay gets its own message whatever patch it
    // states.
    if (subheader.mBuild == 0)
        return "Tournament replays are not supported yet";
    if (subheader.mPatch < OldestPatch)
        return "Unsupported replay version";

    // The blocks begin where the header says, which need not be where reading the subheader ended.
    if (!file.Seek(header.mHeaderSize))
        return "Replay: Could not read block header";
    // Filled as the blocks inflate, never sized by the header up front.
    filePacket data;
    std::unique_ptr<u8[]> compressed(new (std::nothrow) u8[MaxBlockSize]);
    Inflater inflater;
    if (!compressed || !inflater.IsReady())
        return "Replay: Could not allocate block memory";
    filePacket blockHead;
    for (u32 i = 0; i < header.mBlockCount; ++i) {
        blockHead.ClearContent();
        if (file.ReadInto(blockHead, BlockHeaderSize) < BlockHeaderSize)
            return "Replay: Could not read block header";
        ReplayBlock block;
        block.Read(blockHead);
        if (file.Read(compressed.get(), block.mCompressedSize) < block.mCompressedSize)
            return "Replay: Could not read block";
        // A block of size 0 adds nothing. Bytes beyond the stated total are dropped.
        const u32 keep = std::min<u32>(block.mSize, header.mDataSize - data.GetSize());
        // Each block is a stream of its own, so the inflater starts over here while data keeps
        // growing.
        inflater.Begin(compressed.get(), block.mCompressedSize);
        // The whole block is inflated even when less is kept, so the check against its stated size
        // still works. With 10000 bytes stated in total and 8192 present, a block of 8192 adds
        // 1808.
        const i64 produced = inflater.ProduceBehind(data, block.mSize, keep);
        if (produced < 0)
            return "Replay: Could not allocate block memory";
        if (produced < i64(block.mSize))
            return "Replay: Could not decompress block";
    }
    if (data.GetSize() < header.mDataSize)
        return DataSizeMismatch(header.mDataSize, data.GetSize());
    data.SetPosition(0);
    return ParseReplayData(data, subheader.mPatch, subheader.mProduct);
}

wxString GameRecord::ParseReplayData(Packet& data, u32 patch, u32 product)
{
    mGameInfo.reset(new (std::nothrow) GameInfo(wxString(), 0));
    mGameDetails.reset(new (std::nothrow) GameDetails());
    std::unique_ptr<GameData> store(new (std::nothrow) GameData());
    if (!mGameInfo || !mGameDetails || !store)
        return "Memory error";
    // Reached only once all three allocations have succeeded, so a memory error leaves the former
    // game data in place.
    SetGameData(std::move(store));
    GameInfo& info = *mGameInfo;
    GameDetails& details = *mGameDetails;

    // The lead-in and the id of the host's player record.
    data.Skip(4);
    data.Skip(1);
    u8 sha1[GameDetails::Sha1Size] = {};
    // The readers share one cursor, so their order is that of the data: the host's player record,
    // the game part, the remaining details, then the game data. The first error stops the chain,
    // before the record's own fields are set.
    wxString error = details.ReadFromReplay(data, true);
    if (error.empty())
        error = info.ReadFromReplay(data, product, patch, sha1);
    if (error.empty())
        error = details.ReadFromReplay(data, false);
    if (error.empty())
        error = mGameData->ReadFromReplay(data);
    if (!error.empty())
        return error;

    // Undo the settings encoding of the map CRC: bit 0 of CRC byte i is kept
    // only when bit 3 + i of the second group's mask is set.
    const u8 mask = info.mSettingsHead[9];
    u32 crc = info.mEncodedMapCrc;
    for (u32 i = 0; i < 4; ++i)
        if (!(mask & (1u << (3 + i))))
            crc &= ~(1u << (8 * i));
    details.mMapCrc = crc;
    details.mMapPath = info.mMapPath;
    if (patch >= FirstPatchWithSha1) {
        details.mHasMapSha1 = true;
        std::copy(sha1, sha1 + GameDetails::Sha1Size, details.mMapSha1);
    }

    const i64 nowMs = Clock::GetWallTimeMs();
    mId = MakeReplayId(nowMs);
    info.mName = "Replay: " + info.mName;
    mName = info.mName;
    mComment = details.GetTeamsText();
    // This is the time of the import, taken from the same clock reading as the id.
    mStartTime = u32(Clock::FloorToSeconds(nowMs));
    // SaveBody refuses phases below PhaseReceiving; this one lets an imported replay be saved as a
    // recorded game.
    mPhase = PhaseFinished;
    mStatus = StatusLocal;
    mSubscription = SubscriptionFinished;
    mSource = SourceReplay;
    return wxString();
}
