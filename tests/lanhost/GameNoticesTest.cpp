/*
 * Drives ClientConnection::ShowGameNotices with a clock set by hand and compares the system lines
 * it logs. The fixture puts a viewer into a small game; each test then sets due times on the
 * connection or a notice on the game and runs a list of steps. Due times survive from one step to
 * the next, so the steps of a list must run in order. Being due means strictly later than the due
 * time, which is why many steps come in pairs 1 ms apart.
 */
#include "lanhost/ClientConnection.h"
#include "records/GameRecord.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackConnection.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Lines = std::vector<wxString>;

// One tick of the notices at a clock reading, and the lines it must show.
struct Step
{
    u32 now;
    Lines lines;
};

// An in-game viewer of a game whose data holds time slots at 00:00, 01:05
// and 02:05, replayed up to 01:05.
class GameNotices : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ASSERT_NE(StartCore(), nullptr);
        viewer = LoopbackConnection::Open();
        ASSERT_TRUE(viewer.IsOk());
        game = std::make_unique<GameRecord>(0x77);
        auto data = std::make_unique<GameData>();
        const u8 slot[] = {0xF7, 0x0C, 0x06, 0x00, 0x64, 0x00};
        for (u32 time : {0u, 65000u, 125000u})
            ASSERT_EQ(data->Append(time, sizeof slot, slot), GameData::AppendDone);
        game->mGameData = std::move(data);
        // The connection gets a plain pointer while the fixture keeps ownership, so TearDown drops
        // the viewer before the game.
        connection().mGame = game.get();
        connection().mInGame = true;
        u32 time = 0, size = 0;
        const u8* bytes = nullptr;
        // Two reads leave the cursor after the record at 65000 ms, with 28 of 42 bytes passed:
        // each record counts 14, the slot's 6 and 8 more.
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(game->mGameData->Next(connection().mCursor, time, size, bytes), GameData::NextRecord);
    }
    void TearDown() override
    {
        viewer = {};
        game.reset();
        CoreFixture::TearDown();
    }

    ClientConnection& connection() { return *viewer.connection; }

    void RunSteps(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << "at " << step.now);
            clock.Set(step.now);
            // A new capture for each step keeps lines of earlier ticks out of the comparison.
            LogCapture log;
            connection().ShowGameNotices();
            EXPECT_EQ(SystemLines(log), step.lines);
        }
    }

    ManualClock clock;
    LoopbackConnection viewer;
    std::unique_ptr<GameRecord> game;
};

} // namespace

TEST_F(GameNotices, GameTimeNoteOnceRepeatingAndRebased)
{
    // The data ends at 125000 ms and the cursor stands at 65000, so 60000 ms are cached.
    const wxString cached = "Game time 01:05 (cached 01:00)";
    struct Case
    {
        const char* name;
        u32 due;
        u32 interval;
        std::vector<Step> steps;
        u32 dueAfter;
    };
    // The next due time counts from the last one, not from the tick: 999 + 60000 is 60999,
    // although the line came at 1000. If that sum is already past, it counts from now: 200000 +
    // 60000 is 260000. A due time of 0 means none. Across the wrap, 0x100 is 0x200 ms after
    // 0xFFFFFF00 and so counts as later.
    const Case cases[] = {
        {"once: shown after its due time, never again",
         1000,
         0,
         {{1000, {}}, {1001, {cached}}, {900000, {}}},
         0},
        {"repeating every interval from its due time",
         999,
         60000,
         {{1000, {cached}}, {60999, {}}, {61000, {cached}}, {120999, {}}},
         120999},
        {"fallen more than an interval behind: goes on from now",
         1000,
         60000,
         {{200000, {cached}}, {260000, {}}, {260001, {cached}}},
         320000},
        {"due just before the clock wraps, looked at after it", 0xFFFFFF00u, 0, {{0x100, {cached}}}, 0},
        {"due just after the wrap, looked at before it", 0x10, 0, {{0xFFFFFFF0u, {}}, {0x11, {cached}}}, 0},
        {"none armed", 0, 60000, {{1000, {}}, {0x80000000u, {}}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connection().mTimeNoteDue = c.due;
        connection().mTimeNoteInterval = c.interval;
        RunSteps(c.steps);
        EXPECT_EQ(connection().mTimeNoteDue, c.dueAfter);
    }
}

TEST_F(GameNotices, ClosedDataShowsWhatRemainsOpenDataWhatIsCached)
{
    struct Case
    {
        bool closed;
        u32 cursorTime; // where the replay stands
        const char* line;
    };
    // The closed rows come last because the game's data is shared by all rows and stays closed
    // once Close has run.
    const Case cases[] = {
        {false, 65000, "Game time 01:05 (cached 01:00)"},
        // Only a store replaced under the cursor lies behind it; the sign stays.
        {false, 130000, "Game time 02:10 (cached 00:-5)"},
        // Closed from here on.
        {true, 65000, "Game time 01:05 (remaining 01:00)"},
        {true, 125000, "Game time 02:05 (remaining 00:00)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.closed && !game->mGameData->mClosed)
            game->mGameData->Close();
        connection().mCursor.mLastTime = c.cursorTime;
        connection().mTimeNoteDue = 1;
        RunSteps({{2, {wxString(c.line)}}});
    }
}

TEST_F(GameNotices, PeriodicNoticeRepeatsEveryInterval)
{
    // The percent signs must come out unchanged, so the notice may not be used as a format string.
    game->mNotice = "Visit %s%n for more";
    game->mNoticeInterval = 60;
    connection().mNoticeDue = 5000;
    RunSteps({{5000, {}}, {5001, {"Visit %s%n for more"}}, {65001, {}}, {65002, {"Visit %s%n for more"}}});
    // The notice interval is in seconds and counts from the tick that showed the line, unlike the
    // game time note: 65002 + 60000 is 125002.
    EXPECT_EQ(connection().mNoticeDue, 125002u);
}

TEST_F(GameNotices, TimeStepLineAtMostOncePerSecondAlsoWhilePaused)
{
    const wxString line = "28/42 bytes -- time 01:05/02:05";
    connection().mSpeed = 0.0;
    connection().mShowTimesteps = true;
    connection().mLastTimestepLine = 1000;
    // After the line at 2001 the next needs more than 1000 ms, so 3001 is too early and 3002 is
    // not.
    RunSteps({{2000, {}}, {2001, {line}}, {2500, {}}, {3001, {}}, {3002, {line}}});
    connection().mShowTimesteps = false;
    RunSteps({{9000, {}}});
}

TEST_F(GameNotices, AllDueInOneTickComeInOrder)
{
    game->mNotice = "notice";
    game->mNoticeInterval = 30;
    connection().mTimeNoteDue = 10;
    connection().mNoticeDue = 10;
    connection().mShowTimesteps = true;
    RunSteps({{5000, {"Game time 01:05 (cached 01:00)", "notice", "28/42 bytes -- time 01:05/02:05"}}});

    // This connection has no game. The clock still stands at 5000, so its note would be due and
    // only the absence of a game holds it back.
    ClientConnection unattached;
    unattached.mTimeNoteDue = 10;
    unattached.mShowTimesteps = true;
    LogCapture log;
    unattached.ShowGameNotices();
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(unattached.mTimeNoteDue, 10u) << "nothing is shown or rearmed without a game";
}
