/*
 * Serialises a game record to bytes and wraps such bytes as a file, in two separate calls, so a
 * test can alter the body in between. Body writes the record, its game info, its details and then
 * its stored data, with the magic word ahead of each part. File compresses a body on request and
 * puts header and subheader in front. Both use the version field, so it has to stay the same
 * between the calls for header and body to agree.
 */
#include "tests/support/RecordedGameWriter.h"

#include "records/FileFormats.h"
#include "tests/support/Bytes.h"
#include "tests/support/ReplayWriter.h"

#include <string>

namespace {

constexpr u32 Magic = 0x006B567A;

struct Out
{
    std::vector<u8> bytes;

    void U8(u32 v) { bytes.push_back(u8(v)); }
    void U16(u32 v) { PutLe16(bytes, v); }
    void U32(u32 v) { PutLe32(bytes, v); }
    void Text(const wxString& s)
    {
        const std::string utf8 = s.utf8_string();
        bytes.insert(bytes.end(), utf8.begin(), utf8.end());
        // The NUL is the only end mark written; no length goes with the text.
        bytes.push_back(0);
    }
    void Raw(const u8* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
};

} // namespace

std::vector<u8> RecordedGameWriter::Body(const GameRecord& r) const
{
    Out o;
    o.U32(Magic);
    o.U32(r.mId);
    o.Text(r.mName);
    o.Text(r.mComment);
    o.U32(r.mStartTime);
    if (version >= 0x201)
        o.Text(r.mStreamer);

    const GameInfo& i = *r.mGameInfo;
    o.U32(Magic);
    o.U32(i.mProduct);
    o.U32(i.mPatch);
    o.U32(i.mHostCounter);
    o.U32(i.mEntryKey);
    o.Text(i.mName);
    o.Raw(i.mSettingsHead, 12);
    o.U32(i.mEncodedMapCrc);
    o.Text(i.mMapPath);
    o.Text(i.mHostName);
    o.U32(i.mSlotCount);
    o.U32(i.mGameType);
    o.U32(i.mTailWord1);
    o.U32(i.mTailWord2);
    o.U32(i.mTailTime);
    o.U16(i.mPort);

    const GameDetails& d = *r.mGameDetails;
    o.U32(Magic);
    o.Text(d.mMapPath);
    o.U32(d.mMapSize);
    o.U32(d.mMapInfo);
    o.U32(d.mMapCheckWord);
    o.U32(d.mMapCrc);
    // The low byte is masked off before the comparison: 0x201 gives 0x200 and skips the hash,
    // 0x301 gives 0x300 and writes it.
    if ((version & 0xFFFFFF00) >= 0x300) {
        // A missing hash still takes its 20 bytes, so the fields after it keep their offsets.
        const u8 zeros[20] = {};
        o.Raw(d.mHasMapSha1 ? d.mMapSha1 : zeros, 20);
    }
    o.U32(d.mDetailsWord1);
    o.U32(d.mDetailsWord2);
    o.U32(d.mRandomSeed);
    o.U8(d.mLayout);
    o.U8(d.mStartSpots);
    o.Raw(d.mHostAddress, 16);
    o.U8(d.mSlotCount);
    for (const SlotRecord& s : d.mSlots) {
        const u8 entry[10] = {s.mPresent, s.mPid,  s.mDownloadPercent, s.mSlotStatus, s.mComputer, s.mTeam,
                              s.mColour,  s.mRace, s.mAiLevel,         s.mHandicap};
        o.Raw(entry, 10);
    }
    for (const PlayerRecord& p : d.mPlayers) {
        o.U8(p.mPresent);
        o.U32(p.mJoinCounter);
        o.Text(p.mName);
        o.Raw(p.mAddress1, 16);
        o.Raw(p.mAddress2, 16);
    }
    o.U8(d.mLocalPid);
    o.Text(d.mDetailsText);
    o.U32(d.mState);

    o.U32(Magic);
    GameDataCursor cursor;
    r.mGameData->Seek(cursor, 0);
    u32 time, size;
    const u8* payload;
    // Each record goes out as time, size and payload; nothing marks the end, so the body just
    // stops after the last one.
    while (r.mGameData->Next(cursor, time, size, payload) == GameData::NextRecord) {
        o.U32(time);
        o.U32(size);
        o.Raw(payload, size);
    }
    return o.bytes;
}

std::vector<u8> RecordedGameWriter::File(const std::vector<u8>& body) const
{
    std::vector<u8> stored = body;
    if (compression != Compression::None)
        stored = Compress(body, compression == Compression::Gzip);
    RecordedGameHeader header;
    header.mFormatVersion = version;
    // The file length counts the stored bytes, the body size those before compression: 1000 bytes
    // packed to 300 give BodyOffset + 300 and 1000. A set optional replaces the computed value.
    header.mFileLength = fileLengthField.value_or(u32(RecordedGame::BodyOffset + stored.size()));
    header.mBodySize = bodySizeField.value_or(u32(body.size()));
    RecordedGameSubheader subheader;
    subheader.mProduct = product;
    subheader.mPatch = patch;
    subheader.mGameLength = lastTime;

    filePacket file;
    header.Write(file);
    subheader.Write(file);
    file.Write(stored.data(), u32(stored.size()));
    return Bytes(file);
}
