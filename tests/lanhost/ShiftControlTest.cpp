// The synchronise/shift step of the in-game tick, run through the host's
// pacing on a game of 100 ms time slots, with the program's clock moved by
// hand one tick at a time.
#include "chat/CommandRegistry.h"
#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "lanhost/LanGameHost.h"
#include "lanhost/SessionClientSocket.h"
#include "records/GameData.h"
#include "records/GameRecord.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/DetailsBuilder.h"
#include "tests/support/LanGames.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackConnection.h"
#include "tests/support/ManualClock.h"
#include "tests/support/W3gsRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Lines = std::vector<wxString>;

constexpr u32 kGameId = 0x5EED;
constexpr u32 kSlots = 6000;   // ten minutes of 100 ms slots
constexpr u32 kStart = 100000; // ms, the program's clock at each fresh start

// What a run of ticks did.
struct Ticks
{
    Lines lines;                // the system lines, in order
    std::vector<double> speeds; // the speed each tick left
    int completedAt = -1;       // the tick that ended the request
    int Count(double speed) const { return int(std::count(speeds.begin(), speeds.end(), speed)); }
};

class ShiftControl : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        core = StartCore();
        ASSERT_NE(core, nullptr);
        RegisterCommands();
        clock.emplace(kStart);
        Fresh();
    }
    void TearDown() override
    {
        Drop();
        clock.reset();
        CoreFixture::TearDown();
    }

    // A new game and host with the viewer in the game at speed 1.0, its
    // first slots due now.
    void Fresh()
    {
        Drop();
        clock->Set(kStart);
        core->mSyncReactionTime = 0;
        game = LanGames::Make(kGameId, "Steered", StatusCompleted, 0);
        game->mGameDetails = std::make_unique<GameDetails>(
            DetailsBuilder().Player(1, "Alpha", 0).Observer(2, "Viewer").LocalPid(2).Build());
        game->mGameData = std::make_unique<GameData>();
        const std::vector<u8> slot = W3gsRecords::TimeSlot(100);
        for (u32 i = 0; i < kSlots; ++i)
            ASSERT_EQ(game->mGameData->Append(i * 100, u32(slot.size()), slot.data()), GameData::AppendDone);
        game->mGameData->Close();
        host = std::make_unique<LanGameHost>(game.get());
        LanGameHostTestAccess::StopTicking(*host);
        viewer = LoopbackConnection::Open();
        ASSERT_TRUE(viewer.IsOk());
        c = viewer.connection.get();
        c->mGame = game.get();
        c->mInGame = true;
        c->mSpeed = 1.0;
        c->mNextSend = clock->Now();
        game->mGameData->Seek(c->mCursor, 0);
        peerRead = 0;
        host->mClients.Append(c->GetSocketId(), std::move(viewer.connection));
    }
    void Drop()
    {
        host.reset();
        game.reset();
        viewer = {};
        c = nullptr;
    }

    // The viewer's command, then ticks until the request ends (and one more
    // with after set) or limit ticks have run.
    Ticks Steer(const wxString& typed, int limit, int after = 0)
    {
        LogCapture log;
        c->DispatchChat(typed);
        Ticks run;
        for (int tick = 1; tick <= limit; ++tick) {
            Tick();
            run.speeds.push_back(c->mSpeed);
            if (c->mShiftStart == 0 && run.completedAt < 0) {
                run.completedAt = tick;
                limit = std::min(limit, tick + after);
            }
        }
        run.lines = SystemLines(log);
        return run;
    }
    // One tick of the host; Warcraft III reads and acknowledges everything.
    void Tick()
    {
        clock->Advance(LanGameHost::kTickInterval);
        ASSERT_TRUE(host->PumpGame(*c));
        // Also the replies of commands typed since the last tick.
        const u32 written = c->mSocket->mBytesWritten - peerRead;
        ASSERT_EQ(viewer.pair.ReadPeer(written, 2s).size(), written);
        peerRead += written;
        c->mAcks = c->mWrittenSlots;
    }
    // Puts the game clock at a day time, a little into its minute, so that a
    // tick's worth of real time does not cross into the next.
    void AtDayTime(u32 minutes)
    {
        const u32 fromStart = (minutes + 1440 - 480) % 1440;
        c->mGameClock = u32(double(fromStart) * 1000 / 2.9947) + 120;
        ASSERT_EQ(c->DayTimeMinutes(0), minutes);
    }
    static wxString SyncTarget(u32 minutes)
    {
        return wxString::Format("/sync %u:%02u", minutes / 60, minutes % 60);
    }

    ClientCore* core = nullptr;
    std::optional<ManualClock> clock;
    std::unique_ptr<GameRecord> game;
    std::unique_ptr<LanGameHost> host;
    LoopbackConnection viewer;
    ClientConnection* c = nullptr;
    u32 peerRead = 0; // bytes of the connection's socket that Warcraft III read
};

bool IsGameTimeNote(const wxString& line)
{
    return line.StartsWith("Game time ");
}

} // namespace

TEST_F(ShiftControl, SynchronisingSpeedsUpOrPausesForAsLongAsItAnnounces)
{
    struct Case
    {
        const char* name;
        int ahead; // target minus the day time, in game minutes
        const char* announcement;
        double speed;           // while it runs
        int minTicks, maxTicks; // at that speed
    };
    const Case cases[] = {
        {"6 minutes ahead completes at once", 6, nullptr, 1.0, 0, 0},
        {"6 minutes behind too", -6, nullptr, 1.0, 0, 0},
        // At 4.0 the game gains 300 ms, 0.9 game minutes, per tick.
        {"7 minutes ahead", 7, "Synchronising... (speeding up about 0min0sec)", 4.0, 7, 9},
        {"90 minutes ahead", 90, "Synchronising... (speeding up about 0min10sec)", 4.0, 99, 101},
        // Paused, the target moves 0.3 game minutes ahead per tick, until the
        // difference covers what the pause's credit replays.
        {"180 minutes behind", -180, "Synchronising... (pausing game about 1min0sec)", 0.0, 645, 655},
        {"20 hours ahead counts as 4 hours behind", 1200, "Synchronising... (pausing game about 1min20sec)",
         0.0, 845, 855},
        {"18 hours ahead still speeds up", 1080, "Synchronising... (speeding up about 2min0sec)", 4.0, 1200,
         1204},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Fresh();
        AtDayTime(600);
        const Ticks run = Steer(SyncTarget(u32(600 + t.ahead)), 2000);
        ASSERT_GT(run.completedAt, 0) << "not completed";
        EXPECT_EQ(run.Count(1.0), 1) << "normal speed only at the end";
        if (t.announcement) {
            ASSERT_EQ(run.lines.size(), 3u);
            EXPECT_EQ(run.lines[0], t.announcement);
            EXPECT_EQ(run.Count(t.speed), run.completedAt - 1);
            EXPECT_GE(run.completedAt - 1, t.minTicks);
            EXPECT_LE(run.completedAt - 1, t.maxTicks);
        } else {
            ASSERT_EQ(run.lines.size(), 2u);
            EXPECT_EQ(run.completedAt, 1);
        }
        EXPECT_EQ(run.lines[run.lines.size() - 2], "Synchronising completed!");
        EXPECT_TRUE(IsGameTimeNote(run.lines.back())) << run.lines.back();
        EXPECT_EQ(c->mSpeed, 1.0);
        EXPECT_EQ(c->mShiftSpeed, 1.0);
    }
}

// After a shift and the pause's catch-up, the game stands the shift ahead
// of or behind where it would have been.
TEST_F(ShiftControl, ShiftingMovesTheGameBySoManySeconds)
{
    struct Case
    {
        const char* typed;
        u32 start; // the program's clock at the command
        const char* announcement;
        double speed;
        int ticks; // at that speed
        i64 moved; // game ms against normal speed
    };
    const Case cases[] = {
        {"/shift 30", 100000, "Shifting... (speeding up about 10sec)", 4.0, 99, 30000},
        {"/shift 3", 100000, "Shifting... (speeding up about 1sec)", 4.0, 9, 3000},
        {"/shift 2", 100000, "Shifting... (speeding up about 0sec)", 4.0, 6, 2000},
        // 35 s paused, of which the last 5 s are replayed on resumption.
        {"/shift -30", 100000, "Shifting... (pausing game about 30sec)", 0.0, 349, -30000},
        {"/shift -2", 100000, "Shifting... (pausing game about 2sec)", 0.0, 25, -2000},
        // The running time is the difference of clock readings, across the wrap.
        {"/shift 30", 0xFFFFF000u, "Shifting... (speeding up about 10sec)", 4.0, 99, 30000},
        {"/shift -30", 0xFFFFF000u, "Shifting... (pausing game about 30sec)", 0.0, 349, -30000},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.typed << " at " << t.start);
        Fresh();
        clock->Set(t.start);
        c->mNextSend = t.start;
        Tick();
        const u32 gameStart = c->mGameClock;
        const u32 realStart = clock->Now();
        const Ticks run = Steer(t.typed, 1000, 10);
        ASSERT_GT(run.completedAt, 0) << "not completed";
        ASSERT_EQ(run.lines.size(), 3u);
        EXPECT_EQ(run.lines[0], t.announcement);
        EXPECT_EQ(run.lines[1], "Shifting completed!");
        EXPECT_TRUE(IsGameTimeNote(run.lines[2])) << run.lines[2];
        EXPECT_EQ(run.Count(t.speed), t.ticks);
        EXPECT_EQ(run.completedAt, t.ticks + 1);
        const i64 moved = i64(c->mGameClock - gameStart) - i64(clock->Now() - realStart);
        EXPECT_NEAR(double(moved), double(t.moved), 300.0);
    }
}

TEST_F(ShiftControl, ASpeedCommandEndsTheRequestSilently)
{
    for (const char* request : {"/shift 30", "/shift -30", "/sync 23:00"}) {
        SCOPED_TRACE(request);
        Fresh();
        AtDayTime(600);
        const Ticks started = Steer(request, 5);
        ASSERT_EQ(started.lines.size(), 1u);
        LogCapture log;
        c->DispatchChat("/speed 2");
        for (int tick = 0; tick < 3; ++tick)
            Tick();
        EXPECT_EQ(SystemLines(log), Lines{"New Replayspeed is 2.00."});
        EXPECT_EQ(c->mShiftStart, 0u);
        EXPECT_EQ(c->mSpeed, 2.0);
    }
}

TEST_F(ShiftControl, ARunningNoteKeepsItsOwnSchedule)
{
    c->mTimeNoteDue = clock->Now() + 60000;
    c->mTimeNoteInterval = 60000;
    const Ticks run = Steer("/shift 1", 100);
    EXPECT_EQ(run.lines, (Lines{"Shifting... (speeding up about 0sec)", "Shifting completed!"}));
    EXPECT_EQ(c->mTimeNoteDue, 100000u + 60000u);
}

// Early in a game the reaction time reaches back before the game's start:
// the day time runs on backwards from 08:00 there.
TEST_F(ShiftControl, TheReactionTimeIsTakenOffAtEveryTick)
{
    core->mSyncReactionTime = 5;
    c->mGameClock = 0;
    // 5.1 s before the start is 07:44 or 07:45: 15 or 16 minutes to go.
    Ticks run = Steer("/sync 8:00", 50);
    ASSERT_GT(run.completedAt, 0);
    EXPECT_EQ(run.lines.front(), "Synchronising... (speeding up about 0min1sec)");
    EXPECT_GE(run.Count(4.0), 16);
    EXPECT_LE(run.Count(4.0), 19);

    // Read again at every tick: a reaction time set while it runs (a minute,
    // three game hours) keeps it speeding up far longer.
    for (i32 reaction : {0, 60}) {
        SCOPED_TRACE(reaction);
        Fresh();
        AtDayTime(600);
        run = Steer(SyncTarget(620), 3);
        ASSERT_EQ(run.Count(4.0), 3);
        core->mSyncReactionTime = reaction;
        run = Steer("/set x", 400);
        ASSERT_GT(run.completedAt, 0);
        if (reaction == 0)
            EXPECT_LT(run.completedAt, 25);
        else
            EXPECT_GT(run.completedAt, 180);
    }
}
