/*
 * Builds replay files in memory, imports them through GameRecord and checks either the converted
 * record or the exact error text. A test takes the replay from TwoPlayers, changes fields or
 * appends blocks, and has it written to a temporary file and loaded; an empty string means
 * success, and only then are the game info, details and data examined. The fixture pins the clock
 * and the time zone, because the record's id and start time come from them. The error tests follow
 * the stages of an import: file, header, compressed blocks, then the inflated data, with the
 * earlier stages kept valid so that the intended check is the one that answers.
 */
#include "records/Clock.h"
#include "records/GameRecord.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/Bytes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ReplayWriter.h"
#include "tests/support/StoredRecords.h"
#include "tests/support/TempDir.h"
#include "tests/support/UtcZone.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Host (player, team 0), Bob (player, team 1), Obs (observer), an open slot.
ReplayWriter TwoPlayers()
{
    // Slots are added in order of player id, so player n sits in slot n - 1; the checks on
    // mSlotIndex depend on that. The tests change this replay by position, for example slots[2]
    // for the observer, so a new slot or player belongs at the end.
    ReplayWriter w;
    w.host = {1, "Host"};
    w.players = {{2, "Bob"}, {3, "Obs"}};
    ReplayWriter::Slot host, bob, obs, open;
    host.pid = 1;
    host.race = 1;
    bob.pid = 2;
    bob.team = 1;
    bob.colour = 1;
    bob.race = 2;
    obs.pid = 3;
    // The team number is what makes this slot an observer: the import lists the name behind "Obs:"
    // in the comment instead of on a side.
    obs.team = 12;
    obs.race = 32;
    open.status = 0;
    open.downloadPercent = 255;
    w.slots = {host, bob, obs, open};
    return w;
}

// Gives each test a fixed time, a UTC zone and its own directory. Without the fixed time, mId and
// mStartTime would differ from run to run.
class ReplayImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 2024-01-01 00:00:00.600 UTC.
        Clock::SetWallTimeMsSource([] { return i64(1704067200600); });
    }
    // The source is set through a static call and outlives the fixture object, so it has to be
    // cleared here or later tests would inherit the fixed time.
    void TearDown() override { Clock::SetWallTimeMsSource({}); }

    // Returns the error text of LoadFile, empty on success. Every import uses the same file name,
    // so tests that import repeatedly rely on Write replacing the previous content.
    wxString Import(const std::vector<u8>& file, GameRecord& r)
    {
        return r.LoadFile(wxString::FromUTF8(mDir.Write("game.w3g", file)));
    }
    wxString Import(const ReplayWriter& w, GameRecord& r) { return Import(w.File(), r); }

    UtcZone mUtc;
    TempDir mDir;
};

} // namespace

TEST_F(ReplayImport, ConvertsEveryPartOfTheReplay)
{
    ReplayWriter w = TwoPlayers();
    w.patch = 22;
    // Seven blocks go in but five records are expected. The leave whose first argument is 0x0C and
    // the chat with flags 0x10 must be consumed without being stored; the other leave and the chat
    // with flags 0x20 are kept.
    w.TimeSlot(100, {})
        .PlayerLeave(0x0C, 2, 0x0D)
        .TimeSlot(250, {1, 2, 3})
        .Chat(3, 0, "hi")
        .ChatWithFlags(3, 0x10, {'x', 'y', 0})
        .PlayerLeave(1, 2, 0x0D)
        .TimeSlot(50, {9, 9}, ReplayWriter::TimeSlotOld);

    GameRecord r(0xFFFFFFFF);
    ASSERT_EQ(Import(w, r), "");

    // (2024-01-01 - 2004-01-01 in seconds) x 4 + 600 / 250, times 16, in 32 bits.
    EXPECT_EQ(r.mId, 1739022368u);
    // Whole seconds only: the 600 ms of the fixed time are dropped here, while in the id they
    // count as two quarter seconds.
    EXPECT_EQ(r.mStartTime, 1704067200u);
    EXPECT_EQ(r.mName, "Replay: Game");
    // The letters follow the slots' race values, 1 giving H and 2 giving O. The open slot adds
    // nothing to the text.
    EXPECT_EQ(r.mComment, "Host(H) -vs- Bob(O)  Obs: Obs");
    EXPECT_EQ(r.mPhase, 4u);
    EXPECT_EQ(r.mStatus, 6u);
    EXPECT_EQ(r.mSubscription, 5u);
    EXPECT_EQ(r.mSource, 2u);
    EXPECT_TRUE(r.IsComplete());

    const GameInfo& info = *r.mGameInfo;
    const std::vector<u8> settings = w.EncodedSettings();
    EXPECT_EQ(info.mName, "Replay: Game");
    EXPECT_EQ(info.mProduct, 0x57335850u);
    EXPECT_EQ(info.mPatch, 22u);
    EXPECT_EQ(std::vector<u8>(info.mSettingsHead, info.mSettingsHead + 12),
              std::vector<u8>(settings.begin(), settings.begin() + 12));
    // The game info keeps the CRC as it stands in the encoded settings, bytes 12 to 15 with the
    // lowest first. The cast on the last byte matters: a u8 is promoted to int, and shifting a
    // value of 128 or more by 24 would run into the sign bit.
    EXPECT_EQ(info.mEncodedMapCrc,
              u32(settings[12] | (settings[13] << 8) | (settings[14] << 16) | (u32(settings[15]) << 24)));
    // Makes sure the comparison above tells something: the encoded form differs from the plain
    // CRC, which is expected in mGameDetails instead.
    EXPECT_NE(info.mEncodedMapCrc, w.mapCrc);
    EXPECT_EQ(info.mMapPath, wxString::FromUTF8(w.mapPath));
    EXPECT_EQ(info.mHostName, "Battle.net");
    EXPECT_EQ(info.mSlotCount, 12u);
    EXPECT_EQ(info.mGameType, 1u);
    EXPECT_EQ(info.mHostCounter, 0u);
    EXPECT_EQ(info.mEntryKey, 0u);
    EXPECT_EQ(info.mTailWord1, 0u);
    EXPECT_EQ(info.mTailWord2, 1u);
    EXPECT_EQ(info.mTailTime, 1337u);
    EXPECT_EQ(info.mPort, 0u);
    EXPECT_TRUE(info.mValid);

    const GameDetails& d = *r.mGameDetails;
    EXPECT_EQ(d.mMapCrc, w.mapCrc);
    EXPECT_EQ(d.mMapPath, info.mMapPath);
    // Patch 22 carries no SHA-1; the flag is set from patch 23 on, as HeaderAndPatchCases checks.
    EXPECT_FALSE(d.mHasMapSha1);
    EXPECT_EQ(d.mMapCheckWord, 1u);
    EXPECT_EQ(d.mMapSize, 1u);
    EXPECT_EQ(d.mMapInfo, 1u);
    EXPECT_EQ(d.mRandomSeed, 0xCAFEBABEu);
    EXPECT_EQ(d.mLayout, 0u);
    EXPECT_EQ(d.mStartSpots, 2u);
    EXPECT_EQ(d.mSlotCount, 4u);
    EXPECT_EQ(d.mState, 15u);
    EXPECT_EQ(d.mLocalPid, 3u);
    EXPECT_EQ(d.mSlots[1].mPid, 2u);
    EXPECT_EQ(d.mSlots[1].mTeam, 1u);
    EXPECT_EQ(d.mSlots[1].mRace, 2u);
    EXPECT_EQ(d.mSlots[3].mSlotStatus, 0u);
    // An open slot still counts as present. Presence means the replay listed the slot, so index 3
    // is present and index 4, behind the four listed ones, is not.
    EXPECT_TRUE(d.mSlots[3].mPresent);
    EXPECT_FALSE(d.mSlots[4].mPresent);
    // The empty first entry lets the player id index the array directly, since ids start at 1.
    const char* names[] = {"", "Host", "Bob", "Obs"};
    for (u32 pid = 1; pid <= 3; ++pid) {
        SCOPED_TRACE(pid);
        EXPECT_TRUE(d.mPlayers[pid].mPresent);
        EXPECT_EQ(d.mPlayers[pid].mName, names[pid]);
        EXPECT_EQ(d.mPlayers[pid].mSlotIndex, i32(pid - 1));
        EXPECT_EQ(d.mPlayers[pid].mJoinCounter, 0u);
    }
    EXPECT_FALSE(d.mPlayers[4].mPresent);

    // Times are the running sum of the increments, stored from the first record's.
    const std::vector<StoredRecord> expected = {
        {0, {0xF7, 0x0C, 0x06, 0x00, 100, 0}},
        {250, {0xF7, 0x0C, 0x0B, 0x00, 250, 0, 0x1D, 0x80, 1, 2, 3}},
        {250, {0xF7, 0x28, 0x0F, 0x00, 1, 0xFF, 3, 0x20, 0, 0, 0, 0, 'h', 'i', 0}},
        {250, {0xF7, 0x07, 0x09, 0x00, 2, 0x0D, 0, 0, 0}},
        {300, {0xF7, 0x48, 0x0A, 0x00, 50, 0, 0x12, 0x11, 9, 9}},
    };
    // Bytes 2 and 3 of each record are its whole length, low byte first: the chat has 4 + 8 + 3 =
    // 15 bytes. A time slot without actions stores only its increment, while one with actions has
    // two more bytes in front of them. The increments add up to 100, 350 and 400, and less the
    // first 100 that gives the times 0, 250 and 300.
    EXPECT_EQ(StoredRecords(*r.mGameData), expected);
    EXPECT_EQ(r.mGameData->mLastTime, 300u);
}

TEST_F(ReplayImport, TheIdCountsFromNewYear2004InTheLocalZone)
{
    // 2024-07-01 12:00:00.600 UTC, in summer where the zones keep summer time.
    Clock::SetWallTimeMsSource([] { return i64(1719835200600); });
    struct Case
    {
        const char* zone;
        // The zone's offset east of UTC on 2004-01-01, which may differ from today's.
        i64 offsetOnNewYear2004;
    };
    // In these zone strings the number is the offset west of UTC, the opposite sign of
    // offsetOnNewYear2004: CET-1 is 3600 and EST5 is -18000. New Zealand is on summer time in
    // January, 13 hours ahead, hence 46800.
    const Case cases[] = {
        {"UTC0", 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 3600},
        {"EST5EDT,M3.2.0,M11.1.0", -18000},
        // Summer time in January: the southern hemisphere.
        {"NZST-12NZDT,M9.5.0,M4.1.0/3", 46800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // Has to be in force before the import, which works out local midnight; it replaces the
        // fixture's zone for this pass of the loop.
        LocalZone zone(c.zone);
        GameRecord r(0xFFFFFFFF);
        ASSERT_EQ(Import(TwoPlayers(), r), "");
        // Seconds from local midnight of 2004-01-01 (1072915200 in UTC) to now,
        // four quarters each, plus 600 / 250; then times 16, in 32 bits.
        const i64 seconds = 1719835200 - (1072915200 - c.offsetOnNewYear2004);
        // The product is formed in 64 bits and cut afterwards. For New Zealand, local midnight
        // comes 46800 seconds before midnight in UTC, so seconds is 646966800; times 4 plus 2 is
        // 2587867202, times 16 is 41405875232, and the low 32 bits of that are 2751169568.
        EXPECT_EQ(r.mId, u32((seconds * 4 + 2) * 16));
        EXPECT_EQ(r.mStartTime, 1719835200u) << "the start time is in UTC";
    }
}

TEST_F(ReplayImport, MapCrcIsDecodedByteByByte)
{
    // Odd and even bytes in every position, so each of the four mask bits is
    // seen both set and clear; the map height's high byte shares the mask.
    struct Case
    {
        u32 crc;
        u16 height;
    };
    // The values work in pairs: 0x01020304 and 0x04030201 give each byte position one even and one
    // odd value, and so do the last two. Height 116 has an even high byte (0) and 0x0101 an odd
    // one (1), which covers the neighbour that shares the mask.
    const Case cases[] = {
        {0x12345678, 116},    {0x01020304, 116}, {0x04030201, 0x0101}, {0xFFFFFFFF, 116},
        {0x00000000, 0x0101}, {0x80FF01FE, 116}, {0x7F00FE01, 0x0101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crc);
        ReplayWriter w = TwoPlayers();
        w.mapCrc = c.crc;
        w.mapHeight = c.height;
        GameRecord r(0xFFFFFFFF);
        ASSERT_EQ(Import(w, r), "");
        EXPECT_EQ(r.mGameDetails->mMapCrc, c.crc);
    }
}

TEST_F(ReplayImport, HeaderAndPatchCases)
{
    const std::vector<u8> sha1 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    struct Case
    {
        const char* name;
        std::function<void(ReplayWriter&)> change;
        const char* error;
        // The defaults let an error case stop after its text; these last three fields are read
        // only for cases that import.
        u32 product = 0;
        bool hasSha1 = false;
        std::vector<u8> storedSha1 = {};
    };
    const std::vector<u8> none(20, 0);
    // The patch cases sit on both sides of a limit: 9 is refused and 10 accepted, under either
    // header version, and the SHA-1 is ignored at 22 and taken at 23. Header version 0 gives the
    // original game even though the writer's product is left at its default.
    const Case cases[] = {
        {"header version 0 is always the original game",
         [](ReplayWriter& w) {
             w.headerVersion = 0;
             w.patch = 10;
         },
         "", 0x57415233, false, none},
        {"header version 1 takes the product from the subheader", [](ReplayWriter& w) { w.patch = 10; }, "",
         0x57335850, false, none},
        {"an original-game replay of header version 1",
         [](ReplayWriter& w) {
             w.product = 0x57415233;
             w.patch = 21;
         },
         "", 0x57415233, false, none},
        {"patch 9", [](ReplayWriter& w) { w.patch = 9; }, "Unsupported replay version"},
        {"patch 9 in header version 0",
         [](ReplayWriter& w) {
             w.headerVersion = 0;
             w.patch = 9;
         },
         "Unsupported replay version"},
        {"patch 22 ignores a SHA-1 in the settings",
         [&](ReplayWriter& w) {
             w.patch = 22;
             w.mapSha1 = sha1;
         },
         "", 0x57335850, false, none},
        {"patch 23 takes the SHA-1 from the settings",
         [&](ReplayWriter& w) {
             w.patch = 23;
             w.mapSha1 = sha1;
         },
         "", 0x57335850, true, sha1},
        {"patch 23 without one keeps zeros", [](ReplayWriter& w) { w.patch = 23; }, "", 0x57335850, true,
         none},
        {"build 0", [](ReplayWriter& w) { w.build = 0; }, "Tournament replays are not supported yet"},
        {"file size field one too large", [](ReplayWriter& w) { w.fileSizeField = u32(w.File().size() + 1); },
         "File size mismatch"},
        {"file size field one too small", [](ReplayWriter& w) { w.fileSizeField = u32(w.File().size() - 1); },
         "File size mismatch"},
        {"more blocks announced than there are",
         [](ReplayWriter& w) { w.blockCountField = u32(w.Data().size() / w.blockSize + 2); },
         "Replay: Could not read block header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayWriter w = TwoPlayers();
        // Small blocks spread the data over several of them. This must come before change, because
        // one case divides by blockSize: 201 data bytes make 6 blocks of 40, and 201 / 40 + 2
        // announces 7, so at least one block too many is announced for any size.
        w.blockSize = 40;
        c.change(w);
        GameRecord r(0xFFFFFFFF);
        const wxString error = Import(w, r);
        EXPECT_EQ(error, c.error);
        // Stops after a failed import, since the pointers below are dereferenced and may not be
        // set then, and also when an expected error failed to appear.
        if (!error.empty() || *c.error)
            continue;
        EXPECT_EQ(r.mGameInfo->mProduct, c.product);
        EXPECT_EQ(r.mGameInfo->mPatch, w.patch);
        // The flag follows the patch, not the content: patch 23 without a SHA-1 still sets it and
        // stores twenty zeros.
        EXPECT_EQ(r.mGameDetails->mHasMapSha1, c.hasSha1);
        EXPECT_EQ(std::vector<u8>(r.mGameDetails->mMapSha1, r.mGameDetails->mMapSha1 + 20), c.storedSha1);
    }
}

TEST_F(ReplayImport, TheBlocksStartAtTheStatedHeaderSize)
{
    ReplayWriter w = TwoPlayers();
    w.TimeSlot(100, {1, 2, 3}).Chat(3, 0, "hi");
    // The reference has no padding. Padding may only move the blocks, so the stored records have
    // to come out identical, whichever header version is written.
    GameRecord plain(0xFFFFFFFF);
    ASSERT_EQ(Import(w, plain), "");
    for (u32 version : {0u, 1u}) {
        // A reader that assumed a fixed offset would take padding for a block header, even with a
        // single byte. With 300 bytes the header size no longer fits in one byte, so the higher
        // part of the field counts too.
        for (size_t padding : {1, 12, 300}) {
            SCOPED_TRACE("header version " + std::to_string(version) + ", " + std::to_string(padding) +
                         " bytes behind the subheader");
            ReplayWriter padded = w;
            padded.headerVersion = version;
            padded.headerPadding = Pattern(padding, 0xA5, 11);
            GameRecord r(0xFFFFFFFF);
            ASSERT_EQ(Import(padded, r), "");
            EXPECT_EQ(StoredRecords(*r.mGameData), StoredRecords(*plain.mGameData));
        }
    }
}

TEST_F(ReplayImport, SkippedBlocksAreSteppedOverByTheirLengths)
{
    struct Case
    {
        u8 id;
        size_t length;
    };
    // The lengths leave out the id byte, so the first case takes up five bytes in the data.
    const Case cases[] = {{0x1B, 4}, {0x1C, 4}, {0x22, 5}, {0x23, 10}, {0x2F, 8}};
    ReplayWriter reference = TwoPlayers();
    reference.TimeSlot(100, {1, 2, 3}).Chat(3, 0, "hi");
    GameRecord expected(0xFFFFFFFF);
    ASSERT_EQ(Import(reference, expected), "");
    // Pins the reference itself, as a comparison between two empty stores would pass without
    // proving anything.
    ASSERT_EQ(expected.mGameData->mRecordCount, 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ReplayWriter w = TwoPlayers();
        // Filled with an unknown block id, so a step one byte short stops the import.
        w.Raw(Concat({{c.id}, std::vector<u8>(c.length, 0x21)}));
        // Catches a step one byte too long as well: the import would then read the time slot's
        // length byte as a block id.
        w.TimeSlot(100, {1, 2, 3}).Chat(3, 0, "hi");
        GameRecord r(0xFFFFFFFF);
        ASSERT_EQ(Import(w, r), "");
        EXPECT_EQ(StoredRecords(*r.mGameData), StoredRecords(*expected.mGameData));
    }
}

TEST_F(ReplayImport, DataIsCutToTheStatedSize)
{
    ReplayWriter w = TwoPlayers();
    w.TimeSlot(100, {5});
    const std::vector<u8> data = w.Data();
    // Behind the stated size an unknown block would stop the import.
    std::vector<u8> longer = data;
    longer.insert(longer.end(), {0x21, 0x21, 0x21});
    // The size is stated for the original data while the file holds three bytes more. It has to be
    // set before FileOf builds the file.
    w.dataSizeField = u32(data.size());
    GameRecord r(0xFFFFFFFF);
    ASSERT_EQ(Import(w.FileOf(longer), r), "");
    EXPECT_EQ(r.mGameData->mRecordCount, 1u);

    // The opposite direction: surplus data is dropped, but a single missing byte is an error that
    // names both sizes.
    w.dataSizeField = u32(data.size() + 1);
    GameRecord shorter(0xFFFFFFFF);
    EXPECT_EQ(Import(w.FileOf(data), shorter),
              wxString::Format("DataSize mismatch: %u bytes expected but %u bytes read",
                               unsigned(data.size() + 1), unsigned(data.size())));
}

TEST_F(ReplayImport, AStatedDataSizeIsNotAllocatedBeforeTheBlocksInflate)
{
    if (!AddressSpaceLimit::Available())
        GTEST_SKIP() << "A sanitizer build cannot limit its address space";
    ReplayWriter w = TwoPlayers();
    w.TimeSlot(100, {5});
    const std::vector<u8> data = w.Data();
    // 4 GB stated, a small replay there.
    w.dataSizeField = 0xFFFFFFFF;
    // Written before the limit applies, so that only the import runs under it.
    const std::string path = mDir.Write("huge.w3g", w.File());

    GameRecord r(0xFFFFFFFF);
    wxString error;
    {
        // The limit is 268435456 bytes, about a sixteenth of the stated size, so reserving the
        // stated size up front would fail. The inner scope lifts the limit again before the result
        // is compared.
        AddressSpaceLimit limit(256u << 20);
        ASSERT_TRUE(limit.IsSet());
        error = r.LoadFile(wxString::FromUTF8(path));
    }
    EXPECT_EQ(error, wxString::Format("DataSize mismatch: 4294967295 bytes expected but %u bytes read",
                                      unsigned(data.size())));
}

TEST_F(ReplayImport, BlockStage)
{
    ReplayWriter w = TwoPlayers();
    w.TimeSlot(100, {5});
    const std::vector<u8> good = w.File();
    // The blocks follow a 48-byte header and a 20-byte subheader. Each block begins with 8 bytes
    // of its own: the compressed size in bytes 0 and 1, the inflated size from byte 2, and the
    // stream from byte 8.
    const u32 firstBlock = 68;
    const u32 firstCompressed = u32(good[firstBlock] | (good[firstBlock + 1] << 8));

    struct Case
    {
        const char* name;
        std::function<std::vector<u8>()> file;
        const char* error;
    };
    // Rewrites the file size at offset 32, low byte first, so that 300 bytes become 0x2C, 0x01, 0,
    // 0. Without this, a file of changed length would end in "File size mismatch" before its
    // blocks are read. The argument is a copy, so good stays intact for the next case.
    const auto withFileSize = [](std::vector<u8> f) {
        const u32 n = u32(f.size());
        for (int i = 0; i < 4; ++i)
            f[32 + i] = u8(n >> (8 * i));
        return f;
    };
    const Case cases[] = {
        {"block cut short", [&] { return withFileSize(std::vector<u8>(good.begin(), good.end() - 1)); },
         "Replay: Could not read block"},
        {"block header cut short",
         [&] { return withFileSize(std::vector<u8>(good.begin(), good.begin() + firstBlock + 5)); },
         "Replay: Could not read block header"},
        {"broken compressed data",
         [&] {
             std::vector<u8> f = good;
             f[firstBlock + 8] ^= 0xFF; // the zlib header
             return f;
         },
         "Replay: Could not decompress block"},
        {"a block that inflates to fewer bytes than it says",
         [&] {
             std::vector<u8> f = good;
             // Raises only the stated inflated size; the stream and the file length stay as they
             // were, so no new file size is needed.
             f[firstBlock + 2] += 1;
             return f;
         },
         "Replay: Could not decompress block"},
        {"empty blocks between the others",
         [&] {
             std::vector<u8> f = good;
             const std::vector<u8> empty = {0, 0, 0, 0, 0, 0, 0, 0};
             // The later position is filled first, because inserting at firstBlock moves
             // everything behind it by 8 bytes. The result is one empty block before the first
             // real one and one after it.
             f.insert(f.begin() + firstBlock + 8 + firstCompressed, empty.begin(), empty.end());
             f.insert(f.begin() + firstBlock, empty.begin(), empty.end());
             const u32 blocks = u32(f[44]) + 2;
             // Both empty blocks must be counted, or the import would stop short of the last real
             // ones. Only the low byte of the count is written, which holds while the sum stays
             // below 256.
             f[44] = u8(blocks);
             return withFileSize(f);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRecord r(0xFFFFFFFF);
        EXPECT_EQ(Import(c.file(), r), c.error);
    }
}

TEST_F(ReplayImport, GzipBlocksAmongZlibOnesInflateAlike)
{
    ReplayWriter w = TwoPlayers();
    w.TimeSlot(100, {5, 6, 7}).Chat(3, 0, "hello").TimeSlot(40, {});
    // Has to be small enough to give a second block, as the gzip option would otherwise have
    // nothing to change.
    w.blockSize = 24;
    GameRecord zlib(0xFFFFFFFF);
    ASSERT_EQ(Import(w, zlib), "");
    w.gzipEverySecondBlock = true;
    const std::vector<u8> file = w.File();
    // The second block's stream begins with the gzip magic.
    const u32 second = 68 + 8 + u32(file[68] | (file[69] << 8));
    // Checks the input, not the import: if the writer went on producing zlib streams, the
    // comparison below would pass without testing gzip.
    ASSERT_EQ(file[second + 8], 0x1F);
    ASSERT_EQ(file[second + 9], 0x8B);
    GameRecord mixed(0xFFFFFFFF);
    ASSERT_EQ(Import(file, mixed), "");
    EXPECT_EQ(StoredRecords(*mixed.mGameData), StoredRecords(*zlib.mGameData));
    EXPECT_EQ(mixed.mGameData->mRecordCount, 3u);
    // With blocks of 24 bytes the second one holds data bytes 24 to 47. The encoded map CRC lies
    // at 5 + 8 + 5 + 12 = 30, so it comes out of a gzip stream.
    EXPECT_EQ(mixed.mGameDetails->mMapCrc, w.mapCrc);
}

TEST_F(ReplayImport, DataErrors)
{
    struct Case
    {
        const char* name;
        std::function<std::vector<u8>(ReplayWriter&)> data;
        const char* error;
    };
    const auto cut = [](std::vector<u8> data, size_t size) {
        data.resize(size);
        return data;
    };
    // Appends raw bytes behind the blocks TwoPlayers already has, so the valid start of the data
    // is passed before the faulty block is met.
    const auto withBlocks = [](ReplayWriter& w, const std::vector<u8>& blocks) {
        w.blocks.insert(w.blocks.end(), blocks.begin(), blocks.end());
        return w.Data();
    };
    const Case cases[] = {
        {"first block not 0x1A",
         [](ReplayWriter& w) {
             w.blocks.clear();
             w.TimeSlot(100, {});
             return w.Data();
         },
         "Replay format error (B)"},
        {"unknown block",
         [&](ReplayWriter& w) {
             return withBlocks(w, {0x21, 0, 0, 0, 0});
         },
         "Replay format error: unknown action block 33(0x21)"},
        {"data cut inside the player records",
         [&](ReplayWriter& w) {
             // Measures where the player records begin: without players, slots and blocks, only
             // the start of the data and the 10-byte game start record remain, so the size less 10
             // is the offset of Bob's record.
             ReplayWriter plain = w;
             plain.players.clear();
             plain.slots.clear();
             plain.blocks.clear();
             // The game start record without slots takes the last 10 bytes.
             const size_t players = plain.Data().size() - 10;
             // Bob's record takes 12 bytes; cut after the "O" of "Obs".
             return cut(w.Data(), players + 12 + 3);
         },
         "Replay format error (A)"},
        {"data cut inside the game start record",
         [&](ReplayWriter& w) {
             // With the blocks gone the game start record is the end of the data, so the three
             // bytes cut off belong to it.
             w.blocks.clear();
             return cut(w.Data(), w.Data().size() - 3);
         },
         "Replay format error (A)"},
        {"an unknown record among the player records",
         [](ReplayWriter& w) {
             std::vector<u8> data = w.Data();
             ReplayWriter plain = w;
             plain.players.clear();
             plain.slots.clear();
             plain.blocks.clear();
             // Overwrites the first byte of Bob's record, its id, and leaves all lengths
             // unchanged.
             data[plain.Data().size() - 10] = 0x18;
             return data;
         },
         "Replay format error (A)"},
        {"host player id 13",
         [](ReplayWriter& w) {
             w.host.pid = 13;
             return w.Data();
         },
         "Replay format error: player id 13"},
        {"further player id 255",
         [](ReplayWriter& w) {
             w.players[1].pid = 255;
             return w.Data();
         },
         "Replay format error: player id 255"},
        {"slot player id 13",
         [](ReplayWriter& w) {
             w.slots[2].pid = 13;
             return w.Data();
         },
         "Replay format error: player id 13"},
        {"13 slots",
         [](ReplayWriter& w) {
             w.slots.resize(13);
             return w.Data();
         },
         "Replay format error: 13 slots"},
        {"time slot of length 1",
         [&](ReplayWriter& w) {
             // The length includes the two bytes of the time increment, so 2 is the smallest that
             // makes sense, and 0 or 1 would leave a negative number of action bytes.
             return withBlocks(w, {0x1F, 1, 0, 100, 0});
         },
         "Replay format error: time slot block of length 1"},
        {"time slot of length 0",
         [&](ReplayWriter& w) {
             return withBlocks(w, {0x1E, 0, 0, 100, 0});
         },
         "Replay format error: time slot block of length 0"},
        {"time slot too large for the store",
         [](ReplayWriter& w) {
             // One action byte more than LargestTimeSlotFitsTheStore uses: the block length is
             // 65509 + 2 = 65511, and the packet would take 65517 bytes against a limit of 65516.
             w.TimeSlot(100, std::vector<u8>(65509, 7));
             return w.Data();
         },
         "Replay format error: time slot block of length 65511"},
        {"time slot whose actions run past the data",
         [&](ReplayWriter& w) {
             // Length 5 less the two increment bytes promises three action bytes, but only two
             // follow.
             return withBlocks(w, {0x1F, 5, 0, 100, 0, 1, 2});
         },
         "Replay format error (D)"},
        {"time slot header cut",
         [&](ReplayWriter& w) {
             return withBlocks(w, {0x1F, 5});
         },
         "Replay format error (D)"},
        {"leave cut",
         [&](ReplayWriter& w) {
             return withBlocks(w, {0x17, 1, 0, 0, 0, 2, 0x0D, 0, 0});
         },
         "Replay format error (D)"},
        {"skipped block cut",
         [&](ReplayWriter& w) {
             return withBlocks(w, {0x22, 1, 2, 3});
         },
         "Replay format error (D)"},
        {"chat message without its NUL",
         [&](ReplayWriter& w) {
             // The length is right: one flag byte, four more bytes and two letters make 7. Only
             // the final NUL is absent, so the length check alone cannot catch this.
             return withBlocks(w, {0x20, 3, 7, 0, 0x20, 0, 0, 0, 0, 'a', 'b'});
         },
         "Replay format error (D)"},
        {"chat of other flags running past the data",
         [&](ReplayWriter& w) {
             // Chat with these flags is not stored, yet its length must still be checked before it
             // is stepped over: 9 is stated and two bytes are left.
             return withBlocks(w, {0x20, 3, 9, 0, 0x10, 'a'});
         },
         "Replay format error (D)"},
        {"chat of length 0",
         [&](ReplayWriter& w) {
             // The 0x1A behind the flags is deliberate input: a reader that consumed the flag byte
             // despite the zero length would carry on there as if at a new block.
             return withBlocks(w, {0x20, 3, 0, 0, 0x10, 0x1A, 0, 0, 0, 0});
         },
         "Replay format error (D)"},
        {"settings string without its NUL",
         [](ReplayWriter& w) {
             std::vector<u8> data = w.Data();
             // Lead-in and host id, the host's record, the game name, the
             // settings head and the map CRC; from there on no NUL is left.
             const size_t rest = 5 + (1 + 5 + 2) + 5 + 12 + 4;
             for (size_t i = rest; i < data.size(); ++i)
                 data[i] = 0x41;
             return data;
         },
         "Replay format error (C)"},
        {"settings without the end of the map path",
         [](ReplayWriter& w) {
             // Thirteen plain bytes stand before the map path. The path has no NUL here; the next
             // case ends the path but leaves the host name open.
             w.settingsPlain = std::vector<u8>(13, 1);
             w.settingsPlain->insert(w.settingsPlain->end(), {'M', 'a', 'p'});
             return w.Data();
         },
         "Replay format error (C)"},
        {"settings without the host name",
         [](ReplayWriter& w) {
             w.settingsPlain = std::vector<u8>(13, 1);
             w.settingsPlain->insert(w.settingsPlain->end(), {'M', 'a', 'p', 0, 'H'});
             return w.Data();
         },
         "Replay format error (C)"},
        {"empty settings",
         [](ReplayWriter& w) {
             // An empty vector differs from leaving settingsPlain unset, in which case the writer
             // makes its regular settings.
             w.settingsPlain = std::vector<u8>();
             return w.Data();
         },
         "Replay format error (C)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayWriter w = TwoPlayers();
        // Must run before FileOf, as it may change w as well as return the data. FileOf then wraps
        // the damaged data in an intact file, so the header and block stages pass.
        const std::vector<u8> data = c.data(w);
        GameRecord r(0xFFFFFFFF);
        EXPECT_EQ(Import(w.FileOf(data), r), c.error);
    }
}

TEST_F(ReplayImport, LargestTimeSlotFitsTheStore)
{
    // 65510 bytes after the id make a packet of 65516 bytes, the store's limit.
    ReplayWriter w = TwoPlayers();
    // The block length is 65508 + 2 = 65510. The stored packet has 4 bytes of header, the
    // increment and two more bytes before the actions: 4 + 2 + 2 + 65508 = 65516.
    w.TimeSlot(100, std::vector<u8>(65508, 7));
    GameRecord r(0xFFFFFFFF);
    ASSERT_EQ(Import(w, r), "");
    const std::vector<StoredRecord> records = StoredRecords(*r.mGameData);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes.size(), GameData::MaxPayload);
    // The packet's own length field must hold the full size too: 65516 is 0xFFEC, stored as 0xEC,
    // 0xFF.
    EXPECT_EQ(records[0].bytes[2] | (records[0].bytes[3] << 8), int(GameData::MaxPayload));
}

TEST_F(ReplayImport, FileErrorsBeforeTheBlocks)
{
    ReplayWriter w = TwoPlayers();
    const std::vector<u8> good = w.File();
    // A complete header with nothing behind it. Its size field is corrected to 48 below, so the
    // import passes the size check and fails at the subheader.
    std::vector<u8> headerOnly(good.begin(), good.begin() + 48);
    for (int i = 0; i < 4; ++i)
        headerOnly[32 + i] = u8(48 >> (8 * i));
    const std::string headerOnlyPath = mDir.Write("header.w3g", headerOnly);
    // One byte short of the 48-byte header, whereas the 100 bytes of the next file are enough for
    // one and fail on their content.
    const std::string shortPath = mDir.Write("short.w3g", std::vector<u8>(good.begin(), good.begin() + 47));
    const std::string otherPath = mDir.Write("other.w3g", std::vector<u8>(100, 'x'));
    const std::string missing = mDir / "missing.w3g";

    struct Case
    {
        std::string path;
        // Chooses the entry point. The same fault reads differently through each, since the replay
        // reader puts "Replay: " before its own open and read errors.
        bool throughLoadFile;
        const char* error;
    };
    const Case cases[] = {
        {missing, true, "Could not open file"},
        {missing, false, "Replay: Could not open file"},
        {shortPath, true, "Could not read header"},
        {shortPath, false, "Replay: Could not read header"},
        {otherPath, false, "Not a replay file"},
        // A replay of any length goes to the replay reader.
        {headerOnlyPath, true, "Replay: Could not read subheader"},
        {mDir.Path().string(), true, "Could not open file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.throughLoadFile ? " through LoadFile" : ""));
        GameRecord r(0xFFFFFFFF);
        const wxString path = wxString::FromUTF8(c.path);
        EXPECT_EQ(c.throughLoadFile ? r.LoadFile(path) : r.LoadReplayFile(path), c.error);
    }
}

TEST_F(ReplayImport, ChatTooLongForTheStoreIsDroppedWithALogLine)
{
    ReplayWriter w = TwoPlayers();
    // The text alone fills the limit, and 12 bytes in front plus the NUL bring the packet to
    // 65529. Unlike an oversized time slot this must not end the import, so the two blocks behind
    // it have to arrive.
    w.Chat(3, 0, std::string(GameData::MaxPayload, 'a')).TimeSlot(100, {}).Chat(3, 0, "ok");
    // Has to exist before the import to catch the line logged during it.
    LogCapture log;
    GameRecord r(0xFFFFFFFF);
    ASSERT_EQ(Import(w, r), "");
    const std::vector<StoredRecord> records = StoredRecords(*r.mGameData);
    ASSERT_EQ(records.size(), 2u);
    // The time slot comes first, which shows that the long chat left no record, not even a
    // shortened one. The remaining chat takes 12 + 2 + 1 = 15 bytes.
    EXPECT_EQ(records[0].bytes[1], 0x0C);
    EXPECT_EQ(records[1].bytes.size(), 15u);
    EXPECT_TRUE(log.Contains("Dropped a replay record"));
}
