// Replays recorded by Warcraft III itself, read from the shared folder beside
// the source tree.
#include "records/GameRecord.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The parts are joined by std::filesystem, which adds a separator only where one is needed. An
// empty folder would yield the bare file name, looked up in the current directory, so each test
// runs REQUIRE_REPLAYS before calling this.
std::string ReplayPath(const std::string& name)
{
    return (std::filesystem::path(ReplaysDir()) / name).string();
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in. Inside a
// helper it would leave only the helper, and the test would go on to load files that are not
// there.
#define REQUIRE_REPLAYS()                                                                                    \
    if (ReplaysDir().empty())                                                                                \
    GTEST_SKIP() << "The real replays (../shared/replays beside the source tree) are not there"

// Walk puts each known record into exactly one of timeSlots, leaves and chats, so the three add up
// to records. For the first replay that is 61213 + 10 + 13 = 61236.
struct Counts
{
    u32 records = 0;
    u32 timeSlots = 0;
    u32 leaves = 0;
    u32 chats = 0;
    u32 lastTime = 0;
    u32 badChecksums = 0;
    // Kept beside badChecksums so that zero bad ones can be told apart from none looked at.
    u32 checkedChecksums = 0;
};

// Walks the store and checks each W3GS record's framing on the way.
Counts Walk(const GameData& data)
{
    Counts c;
    GameDataCursor cursor;
    data.Seek(cursor, 0);
    u32 time, size;
    const u8* p;
    // Any result other than NextRecord ends the loop, the regular end as well as a failure. The
    // cursor check after the loop tells them apart: only a full walk has consumed mByteCount
    // bytes.
    while (data.Next(cursor, time, size, p) == GameData::NextRecord) {
        ++c.records;
        c.lastTime = time;
        EXPECT_GE(size, 4u);
        EXPECT_EQ(p[0], 0xF7);
        // The length is little-endian in bytes 2 and 3 and counts the four header bytes too, so it
        // has to equal the stored size. Bytes F7 0C 06 00 announce a record of 6 bytes in all.
        EXPECT_EQ(u32(p[2] | (p[3] << 8)), size);
        switch (p[1]) {
        case 0x0C:
        case 0x48:
            ++c.timeSlots;
            // A slot of 6 bytes is the header and two more bytes, with no checksum to compare. In
            // a longer one the checksum sits at offsets 6 and 7 and covers what follows: for 20
            // bytes, the CRC-32 of the last 12, cut to its low 16 bits.
            if (size > 6) {
                ++c.checkedChecksums;
                const u32 crc = u32(crc32(0, p + 8, size - 8)) & 0xFFFF;
                if (crc != u32(p[6] | (p[7] << 8)))
                    ++c.badChecksums;
            }
            break;
        case 0x07:
            ++c.leaves;
            break;
        case 0x28:
            ++c.chats;
            break;
        default:
            // An unexpected type fails the test but does not stop the walk, so the remaining
            // records are still counted and checked.
            ADD_FAILURE() << "record of type " << int(p[1]);
        }
    }
    EXPECT_EQ(cursor.mBytes, data.mByteCount);
    return c;
}

} // namespace

TEST(RealReplay, Standard126ImportsEveryPlayerAndRecord)
{
    REQUIRE_REPLAYS();
    LogCapture log;
    GameRecord r(0xFFFFFFFF);
    ASSERT_EQ(r.LoadFile(ReplayPath("standard_126.w3g")), "");
    EXPECT_EQ(r.mName, "Replay: semi");
    EXPECT_EQ(r.mGameInfo->mName, "Replay: semi");
    EXPECT_EQ(r.mGameInfo->mMapPath, "Maps\\w3arena\\w3arena__amazonia__v3.w3x");
    EXPECT_EQ(r.mGameDetails->mMapPath, r.mGameInfo->mMapPath);
    EXPECT_EQ(r.mGameInfo->mProduct, 0x57335850u);
    EXPECT_EQ(r.mGameInfo->mPatch, 26u);
    EXPECT_TRUE(r.mGameDetails->mHasMapSha1);
    EXPECT_TRUE(r.IsComplete());
    EXPECT_EQ(r.mSource, 2u);

    const GameDetails& d = *r.mGameDetails;
    std::vector<wxString> players, observers;
    // Slots are visited in table order, so the lists below also pin the seating and not just who
    // took part.
    for (u32 i = 0; i < GameDetails::MaxSlots; ++i) {
        if (d.mSlots[i].IsPlayer())
            players.push_back(d.GetPlayerOfSlot(i).mName);
        if (d.mSlots[i].IsObserver())
            observers.push_back(d.GetPlayerOfSlot(i).mName);
    }
    EXPECT_EQ(players, (std::vector<wxString>{"u2.sok", "Happy_"}));
    EXPECT_EQ(observers, (std::vector<wxString>{"hundredkg", "Leopard", "Edoboi", "Hi2Chaco", "FS_Frenzy",
                                                "123456789012345", "WoLv", "pG.BLaDe"}));
    EXPECT_EQ(r.mComment, "u2.sok(H) -vs- Happy_(U)  Obs: hundredkg, Leopard, Edoboi, Hi2Chaco, FS_Frenzy, "
                          "123456789012345, WoLv, pG.BLaDe");
    // Goes full circle from the observer's pid to the player entry, to its slot index and back to
    // the slot, so the two tables must agree.
    EXPECT_TRUE(d.mSlots[d.mPlayers[d.GetObserverPid()].mSlotIndex].IsObserver());

    const Counts c = Walk(*r.mGameData);
    EXPECT_EQ(c.records, 61236u);
    EXPECT_EQ(c.timeSlots, 61213u);
    EXPECT_EQ(c.leaves, 10u);
    EXPECT_EQ(c.chats, 13u);
    EXPECT_EQ(c.lastTime, 1632400u);
    EXPECT_EQ(r.mGameData->mLastTime, 1632400u);
    // Without this lower bound the next check would also pass if no slot carried a checksum.
    EXPECT_GT(c.checkedChecksums, 10000u);
    EXPECT_EQ(c.badChecksums, 0u);
    EXPECT_FALSE(log.Contains("Dropped"));
}

TEST(RealReplay, LaterPatchesImportWithTheirRecordCounts)
{
    REQUIRE_REPLAYS();
    struct Case
    {
        const char* file;
        const char* name;
        u32 patch;
        u32 records;
        u32 timeSlots;
        u32 leaves;
        u32 chats;
        u32 lastTime;
        // Observers sit in team 24 there, so these rules count them as players.
        u32 players;
    };
    // In each row the records column is the sum of the next three, for example 9974 + 6 + 30 =
    // 10010.
    const Case cases[] = {
        {"standard_129_obs.w3g", "Replay: cash", 29, 10010, 9974, 6, 30, 797920, 6},
        {"standard_1304.w3g", "Replay: BNet", 10030, 11078, 11077, 1, 0, 1144291, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        GameRecord r(0xFFFFFFFF);
        ASSERT_EQ(r.LoadFile(ReplayPath(k.file)), "");
        EXPECT_EQ(r.mName, k.name);
        EXPECT_EQ(r.mGameInfo->mPatch, k.patch);
        u32 players = 0;
        for (const SlotRecord& s : r.mGameDetails->mSlots)
            players += s.IsPlayer() ? 1 : 0;
        EXPECT_EQ(players, k.players);
        const Counts c = Walk(*r.mGameData);
        EXPECT_EQ(c.records, k.records);
        EXPECT_EQ(c.timeSlots, k.timeSlots);
        EXPECT_EQ(c.leaves, k.leaves);
        EXPECT_EQ(c.chats, k.chats);
        EXPECT_EQ(c.lastTime, k.lastTime);
        EXPECT_EQ(c.badChecksums, 0u);
    }
}

TEST(RealReplay, OldAndNewLayoutsAreRefused)
{
    REQUIRE_REPLAYS();
    {
        GameRecord r(0xFFFFFFFF);
        EXPECT_EQ(r.LoadFile(ReplayPath("test_102.w3g")), "Unsupported replay version");
    }
    GameRecord r(0xFFFFFFFF);
    const wxString error = r.LoadFile(ReplayPath("reforged_release.w3g"));
    // The refusal has to come from the block stage, but which of its steps gives up is left open,
    // so any of these four texts will do.
    const wxString blockStage[] = {"Replay: Could not read block header",
                                   "Replay: Could not allocate block memory", "Replay: Could not read block",
                                   "Replay: Could not decompress block"};
    EXPECT_NE(std::find(std::begin(blockStage), std::end(blockStage), error), std::end(blockStage)) << error;
}
