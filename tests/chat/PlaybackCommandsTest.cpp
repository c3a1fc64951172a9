/*
 * Types playback commands into a viewer's connection and compares the replies and the connection's
 * fields with tables of expected values. Each case first sets the fields it depends on, then types
 * the command, so cases do not lean on each other. The clock stands still, which lets the times a
 * command stores be compared exactly. The commands for shift and sync only record a request,
 * whereas those for speed and day time change the state at once. Rejected input has to leave the
 * fields as they were, so many cases start from values that no accepted command would produce.
 */
#include "records/GameRecord.h"
#include "tests/chat/CommandFixture.h"
#include "tests/support/LanGames.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Lines = std::vector<wxString>;

constexpr u32 kGameId = 0x00C0FFEE;
// Not zero, because 0 in the time fields means that nothing is due or requested. A stored kNow can
// thus be told from an untouched field.
constexpr u32 kNow = 500000; // ms, the program's clock while a command runs

// A viewer's connection on a loopback socket, attached to a server game,
// with the program's clock standing still at kNow.
class PlaybackCommands : public CommandFixture
{
protected:
    // The connection gets only a plain pointer; the fixture owns the game. The base has to run
    // first, as it provides the connection.
    void SetUp() override
    {
        CommandFixture::SetUp();
        game = LanGames::Make(kGameId, "Final", StatusLive, 0);
        c().mGame = game.get();
    }
    // The base teardown comes first, so that the game outlives the connection's use of its
    // pointer.
    void TearDown() override
    {
        CommandFixture::TearDown();
        game.reset();
    }

    ManualClock clock{kNow};
    std::unique_ptr<GameRecord> game;
};

// Rounds to two decimals as the reply does, while the stored speed keeps its full value: 0.333 is
// shown as 0.33.
wxString Speed(double speed)
{
    return wxString::Format("New Replayspeed is %.2f.", speed);
}

} // namespace

// The speed is clamped to 0 through 4, and the whole argument must be one finite number, trailing
// spaces aside. The time note is armed only when the new speed is exactly 1.0, the old one was not
// 0 and no note is due yet. It is then set to kNow - 1 = 499999, a time already past; a due time
// of 7000 stays.
TEST_F(PlaybackCommands, SpeedTakesAWholeNumberClampsItAndArmsTheNoteAtNormalSpeed)
{
    const Lines bad = {"/speed: Bad argument."};
    struct Case
    {
        const char* typed;
        double before;
        // 0 stands for no note due.
        u32 noteDue;
        Lines replies;
        double after;
        u32 noteDueAfter;
    };
    const Case cases[] = {
        {"/speed 10", 1.0, 0, {Speed(4.0)}, 4.0, 0},
        {"/speed -1", 1.0, 0, {Speed(0.0)}, 0.0, 0},
        {"/speed 2.5   ", 1.0, 0, {Speed(2.5)}, 2.5, 0},
        {"/sp   3", 1.0, 0, {Speed(3.0)}, 3.0, 0},
        {"/speed 0.333", 1.0, 0, {"New Replayspeed is 0.33."}, 0.333, 0},
        {"/speed 1.5x", 2.0, 0, bad, 2.0, 0},
        {"/speed 2,5", 2.0, 0, bad, 2.0, 0},
        {"/speed", 2.0, 0, bad, 2.0, 0},
        {"/speed    ", 2.0, 0, bad, 2.0, 0},
        {"/speed 1 2", 2.0, 0, bad, 2.0, 0},
        // Neither NaN nor an infinity gets past the clamps into the pacing.
        {"/speed nan", 2.0, 0, bad, 2.0, 0},
        {"/speed inf", 2.0, 0, bad, 2.0, 0},
        {"/speed -infinity", 2.0, 0, bad, 2.0, 0},
        {"/speed 1e999", 2.0, 0, bad, 2.0, 0},
        {"/speed 1e-999", 2.0, 0, bad, 2.0, 0},
        // Back to exactly 1.0 from a playing game shows where it stands.
        {"/speed 1", 4.0, 0, {Speed(1.0)}, 1.0, kNow - 1},
        {"/speed 1.0", 2.0, 0, {Speed(1.0)}, 1.0, kNow - 1},
        {"/speed 1", 0.0, 0, {Speed(1.0)}, 1.0, 0},
        {"/speed 1", 4.0, 7000, {Speed(1.0)}, 1.0, 7000},
        {"/speed 1.01", 4.0, 0, {Speed(1.01)}, 1.01, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typed);
        c().mSpeed = t.before;
        c().mTimeNoteDue = t.noteDue;
        EXPECT_EQ(Type(t.typed), t.replies);
        // Compared exactly and not within a tolerance: the typed number must be stored unrounded.
        EXPECT_EQ(c().mSpeed, t.after);
        EXPECT_EQ(c().mTimeNoteDue, t.noteDueAfter);
    }
}

// The speed is doubled or halved and then clamped to 0.25 through 4. So 3.0 doubles to 6 and ends
// at 4, and 0.1 doubles to 0.2 and ends at 0.25. From a standstill even /slower leads to 0.25,
// since half of 0 is below the lower bound.
TEST_F(PlaybackCommands, FasterAndSlowerStepBetweenAQuarterAndFour)
{
    struct Case
    {
        const char* typed;
        double from;
        std::vector<double> ladder; // after each of the repeated commands
    };
    const Case cases[] = {
        {"/faster", 0.0, {0.25, 0.5, 1.0, 2.0, 4.0, 4.0}},
        {"/faster", 3.0, {4.0}},
        {"/faster", 0.1, {0.25}},
        {"/slower", 4.0, {2.0, 1.0, 0.5, 0.25, 0.25}},
        {"/slower", 0.0, {0.25}},
        {"/slower ignored words", 3.0, {1.5}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.typed << " from " << t.from);
        // Set once per case; each further command starts from the result of the one before.
        c().mSpeed = t.from;
        for (double expected : t.ladder) {
            EXPECT_EQ(Type(t.typed), Lines{Speed(expected)});
            EXPECT_EQ(c().mSpeed, expected);
        }
    }
}

// The seconds are multiplied by 1000 in 32 bits: 4294968 gives 4294968000, which less 2^32 leaves
// 704. Seconds that do not fit 32 bits themselves are refused. An accepted command makes the note
// due right now, and without an argument the interval is 0, so nothing repeats.
TEST_F(PlaybackCommands, TimeSetsTheNoteIntervalInThirtyTwoBitMilliseconds)
{
    struct Case
    {
        const char* typed;
        bool accepted;
        u32 interval;
    };
    const Case cases[] = {
        {"/time", true, 0},
        {"/t   ", true, 0},
        {"/time 30", true, 30000},
        {"/time  30 ", true, 30000},
        {"/time x", false, 0},
        {"/time 3 0", false, 0},
        {"/time 1.5", false, 0},
        // strtoul's negation, modulo 2^32, and the product modulo 2^32.
        {"/time -5", true, u32(0) - 5000u},
        {"/time 4294967", true, 4294967000u},
        {"/time 4294968", true, 704},
        {"/time 4294967295", true, 4294966296u},
        {"/time 4294967296", false, 0},
        {"/time -4294967296", false, 0},
        {"/time 99999999999999999999", false, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typed);
        // Neither 1234 nor 99 is an expected result, so a refused command that still wrote a field
        // would show.
        c().mTimeNoteInterval = 1234;
        c().mTimeNoteDue = 99;
        EXPECT_EQ(Type(t.typed), t.accepted ? Lines{} : Lines{"/time: Bad argument."});
        EXPECT_EQ(c().mTimeNoteInterval, t.accepted ? t.interval : 1234u);
        EXPECT_EQ(c().mTimeNoteDue, t.accepted ? kNow : 99u);
    }
}

// Both commands fill the same request: start time, amount, and the present speed kept in
// mShiftSpeed, with the direction reset to 0. The amount is in milliseconds for /shift and in
// minutes of the day for /sync; mSyncMode tells which. For example, 2147484 seconds are 2147484000
// ms, which less 2^32 is -2147483296. A day time is reduced only from 2880 minutes on: 25:00 stays
// 1500, but 50:10 is 3010 and becomes 130.
TEST_F(PlaybackCommands, ShiftAndSyncRecordTheRequestForTheTick)
{
    struct Case
    {
        const char* typed;
        bool accepted;
        int amount;
        bool syncMode;
    };
    const Case cases[] = {
        {"/shift 30", true, 30000, false},
        {"/sh -5", true, -5000, false},
        {"/shift  +7  ", true, 7000, false},
        // Seconds × 1000 modulo 2^32, then taken as signed.
        {"/shift 2147484", true, -2147483296, false},
        {"/shift -2147483648", true, 0, false},
        {"/shift 2147483647", true, -1000, false},
        {"/shift 2147483648", false, 0, false},
        {"/shift -2147483649", false, 0, false},
        {"/shift 1.5", false, 0, false},
        {"/shift", false, 0, false},
        {"/sync 6:30", true, 390, true},
        {"/sy  6:30  ", true, 390, true},
        {"/sync 0:0", true, 0, true},
        {"/sync 25:00", true, 1500, true},
        {"/sync 47:59", true, 2879, true},
        // 48:00 and later could never be reached: the same day time is.
        {"/sync 48:00", true, 0, true},
        {"/sync 50:10", true, 130, true},
        {"/sync 0:4000", true, 4000 % 1440, true},
        // A leading "-" negates the hours modulo 2^32: (2^32 - 1) × 60 minutes.
        {"/sync -1:00", true, int((u64(0xFFFFFFFFu) * 60) % 1440), true},
        {"/sync 12", false, 0, true},
        {"/sync 12:", false, 0, true},
        {"/sync :30", false, 0, true},
        {"/sync 6:30:00", false, 0, true},
        {"/sync 6 :30", false, 0, true},
        {"/sync 6:3x", false, 0, true},
        {"/sync 4294967296:00", false, 0, true},
        {"/sync", false, 0, true},
    };
    // Without a loaded game both commands are refused before their argument is looked at.
    c().mInGame = true;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typed);
        // The error names the full command even when the short form was typed, so /sh and /sy map
        // to shift and sync.
        const wxString command = wxString(t.typed).Contains("/sh") ? "shift" : "sync";
        c().mSpeed = 2.0;
        c().mShiftSpeed = 0.5;
        c().mShiftStart = 0;
        c().mShiftAmount = 77;
        c().mShiftDirection = -1;
        // Starts as the opposite of the expected mode, so an accepted command has to write it and
        // a refused one must not.
        c().mSyncMode = !t.syncMode;
        EXPECT_EQ(Type(t.typed), t.accepted ? Lines{} : Lines{"/" + command + ": Bad argument."});
        EXPECT_EQ(c().mShiftStart, t.accepted ? kNow : 0u);
        EXPECT_EQ(c().mShiftAmount, t.accepted ? t.amount : 77);
        EXPECT_EQ(c().mShiftDirection, t.accepted ? 0 : -1);
        EXPECT_EQ(c().mShiftSpeed, t.accepted ? 2.0 : 0.5);
        EXPECT_EQ(c().mSyncMode, t.accepted ? t.syncMode : !t.syncMode);
        EXPECT_EQ(c().mSpeed, 2.0) << "the tick changes the speed, not the command";
    }
}

// The loaded game is checked before the argument: "1:00" is no valid shift, yet /shift answers
// with the game start message too.
TEST_F(PlaybackCommands, SteeringCommandsNeedTheLoadedGame)
{
    for (const char* command : {"sync", "shift", "setsync"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Type(wxString::Format("/%s 1:00", command)),
                  Lines{wxString::Format("/%s: This command can only be used after game start.", command)});
        EXPECT_EQ(c().mShiftStart, 0u);
        EXPECT_EQ(c().mGameClock, 0u);
    }
}

// The day starts at 08:00 with the clock at 0, and a game minute lasts about 333.9 ms, so 1000 ms
// is still 08:02. The correction takes the shorter way round the day. Going back an hour to 7:00
// from clock 0 would make the clock negative, so it goes 23 hours forward instead, to 460815.
TEST_F(PlaybackCommands, SetSyncShowsAndCorrectsTheDayTime)
{
    c().mInGame = true;
    struct Case
    {
        const char* typed;
        u32 gameClock;
        // When not 0, the day time is taken from here and not from the game clock: 20036 shows
        // 09:00 although the game clock is at 5000.
        u32 base;
        Lines replies;
        u32 clockAfter; // the one the day time is taken from
    };
    const Case cases[] = {
        {"/setsync", 0, 0, {"Current day time: 08:00"}, 0},
        {"/ss  ", 1000, 0, {"Current day time: 08:02"}, 1000},
        {"/setsync", 5000, 20036, {"Current day time: 09:00"}, 20036},
        {"/setsync 12", 0, 0, {"/setsync: Bad argument."}, 0},
        {"/setsync 1:x", 0, 0, {"/setsync: Bad argument."}, 0},
        // 60 game minutes forward from 08:00: the clock moves by 20035 ms
        // and a millisecond more, so that the day time is the target.
        {"/setsync 9:00", 0, 0, {"Day time set to 09:00"}, 20036},
        // A correction larger than the clock adds a game day.
        {"/setsync 7:00", 0, 0, {"Day time set to 07:00"}, 460815},
        // 23:00 to 0:00: the difference 1380 wraps to -60; the formula alone
        // would land on 23:59.
        {"/setsync 0:00", 300531, 0, {"Day time set to 00:00"}, 320567},
        {"/setsync 48:00", 300531, 0, {"Day time set to 00:00"}, 320567},
        {"/setsync 0:00", 300561, 0, {"Day time set to 00:00"}, 320596},
        // Paused: the frozen clock is corrected, the game clock stays.
        {"/setsync 9:00", 777, 1, {"Day time set to 09:00"}, 20036},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typed);
        c().mGameClock = t.gameClock;
        c().mDayTimeBase = t.base;
        EXPECT_EQ(Type(t.typed), t.replies);
        // Follows the same choice as the command: the clock that the day time comes from is the
        // one corrected.
        EXPECT_EQ(t.base != 0 ? c().mDayTimeBase : c().mGameClock, t.clockAfter);
        if (t.base != 0)
            EXPECT_EQ(c().mGameClock, t.gameClock);
    }
}

// Tries all 1440 minutes of the day from four clocks, because rounding down to whole minutes could
// miss a target by one for some combinations only.
TEST_F(PlaybackCommands, SetSyncLandsOnEveryDayTimeFromAnyClock)
{
    c().mInGame = true;
    struct Start
    {
        const char* name;
        u32 gameClock;
        u32 base;
    };
    // The offsets place the clock at the start, in the middle and near the end of a game minute,
    // where rounding differs; the last start has a frozen clock.
    const Start starts[] = {
        {"game start", 0, 0},
        {"mid-minute", 3600000 + 167, 0},
        {"near a minute's end", 334, 0},
        {"paused", 5000, 1234567},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.name);
        u32 wrong = 0;
        for (u32 target = 0; target < 1440; ++target) {
            // Both clocks are reset for each target, so every correction is measured from the same
            // start and errors cannot add up.
            c().mGameClock = s.gameClock;
            c().mDayTimeBase = s.base;
            const wxString hhmm = wxString::Format("%02u:%02u", target / 60, target % 60);
            // Typed without leading zeros, while the reply pads them: "/setsync 9:5" has to answer
            // 09:05.
            const Lines replies = Type("/setsync " + wxString::Format("%u:%u", target / 60, target % 60));
            if (replies != Lines{"Day time set to " + hhmm} || c().DayTimeMinutes(0) != target) {
                ADD_FAILURE() << "target " << hhmm << ": " << (replies.empty() ? wxString() : replies[0]);
                // A wrong formula would fail for hundreds of targets; five are enough to see the
                // pattern.
                if (++wrong == 5)
                    break;
            }
            if (s.base != 0)
                EXPECT_EQ(c().mGameClock, s.gameClock);
        }
    }
}

// Only exactly "1" or lower-case "true" switches the line on. Any other value, a missing one or "1
// " with a trailing space switches it off. The name ignores case but ends at the first space, so
// two spaces after /set give an empty name. An unknown name is repeated literally, percent signs
// included, and changes nothing.
TEST_F(PlaybackCommands, SetSwitchesTheTimeStepLine)
{
    struct Case
    {
        const char* typed;
        bool before;
        Lines replies;
        bool after;
    };
    const Case cases[] = {
        {"/set timesteps 1", false, {"mShowTimesteps set to 1"}, true},
        {"/set timesteps true", false, {"mShowTimesteps set to 1"}, true},
        {"/SET TimeSteps true", false, {"mShowTimesteps set to 1"}, true},
        {"/set timesteps TRUE", true, {"mShowTimesteps set to 0"}, false},
        {"/set timesteps 0", true, {"mShowTimesteps set to 0"}, false},
        {"/set timesteps", true, {"mShowTimesteps set to 0"}, false},
        {"/set timesteps 1 ", true, {"mShowTimesteps set to 0"}, false},
        {"/set timesteps\t", true, {"mShowTimesteps set to 0"}, false},
        {"/set foo 1", true, {"foo not found"}, true},
        {"/set %s%n 1", true, {"%s%n not found"}, true},
        {"/set", true, {" not found"}, true},
        {"/set  timesteps 1", false, {" not found"}, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typed);
        c().mShowTimesteps = t.before;
        EXPECT_EQ(Type(t.typed), t.replies);
        EXPECT_EQ(c().mShowTimesteps, t.after);
    }
}

// The missing map is reported first, even if a start was requested before. Next comes a start
// already requested or a game already running, and only then does the command start anything. The
// data is subscribed only if the game has no subscription or just that of the details; a later
// stage is left as it is.
TEST_F(PlaybackCommands, StartNeedsTheMapAndIsScheduledOnce)
{
    const Lines mapMissing = {"Cannot start this game. Map not found!",
                              "Copy map to expected path and rejoin the game."};
    const Lines scheduled = {"Game start has already been scheduled !"};
    const Lines starting = {"Starting game as soon as its ready..."};
    struct Case
    {
        const char* name;
        bool mapValidated;
        bool requested;
        bool inGame;
        u32 subscription;
        Lines replies;
        bool subscribes;
    };
    const Case cases[] = {
        {"map not found", false, false, false, SubscriptionDetails, mapMissing, false},
        {"map not found, even when started", false, true, true, SubscriptionDetails, mapMissing, false},
        {"subscribed to the details: the data is subscribed", true, false, false, SubscriptionDetails,
         starting, true},
        {"never subscribed", true, false, false, SubscriptionNone, starting, true},
        {"data already requested", true, false, false, SubscriptionDataRequested, starting, false},
        {"a loaded game", true, false, false, SubscriptionFinished, starting, false},
        {"requested already", true, true, false, SubscriptionDetails, scheduled, false},
        {"in the game", true, false, true, SubscriptionDetails, scheduled, false},
    };
    const wxString startLog = wxString::Format("[0x%08X:0x%08X] Starting game", kGameId, c().GetSocketId());
    const wxString subscribeLog = wxString::Format("[svr] [%08X] Subscribing game...", kGameId);
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        c().mMapValidated = t.mapValidated;
        c().mStartRequested = t.requested;
        c().mInGame = t.inGame;
        game->mSubscription = t.subscription;
        EXPECT_EQ(Type("/start ignored"), t.replies);
        // The expected reply alone decides whether the flag and the log line are due.
        const bool starts = t.replies == starting;
        EXPECT_EQ(c().mStartRequested, t.requested || starts);
        EXPECT_EQ(std::count(lastLog.begin(), lastLog.end(), startLog), starts ? 1 : 0);
        EXPECT_EQ(std::count(lastLog.begin(), lastLog.end(), subscribeLog), t.subscribes ? 1 : 0);
        // Subscribing moves the game to the requested stage at once, which keeps a later /start
        // from subscribing again.
        EXPECT_EQ(game->mSubscription, t.subscribes ? SubscriptionDataRequested : t.subscription);
    }
}

// Help has to describe a command without running it. Map and game are marked ready so that the
// conditions for /sync, /shift and /setsync are met, and the fields compared are ones the commands
// would write.
TEST_F(PlaybackCommands, HelpShowsUsageWithTheCurrentSpeedAndChangesNothing)
{
    struct Case
    {
        const char* typed;
        Lines lines;
    };
    const Case cases[] = {
        {"/help start",
         {"Usage: /start", "Start the game (only available from lan game channel).",
          "Will automatically start the game as soon as the needed data is available."}},
        {"/help faster", {"Usage: /faster", "Increases the game speed. Current is 1.50."}},
        {"/help slower", {"Usage: /slower", "Decreases the game speed. Current is 1.50."}},
        {"/help speed", {"Usage: /speed <speed>", "Changes the game speed (max 4.0). Current is 1.50."}},
        {"/help sync",
         {"Usage: /sync <hours>:<minutes>", "Synchronises to the given Warcraft day time.",
          "Unfortunatly the use of the Moonstone item confuses Zarvokast.",
          "In this case correct the day time manually with /setsync to be able to use the /sync command "
          "again."}},
        {"/help setsync",
         {"Usage: /setsync [<hours>:<minutes>]", "Shows/Corrects the (internal) day time.",
          "Unfortunatly the use of the Moonstone item confuses Zarvokast.",
          "You have to correct the day time manually to use the /sync-command."}},
        {"/help shift", {"Usage: /shift <seconds>", "Shifts the game by given number of real time seconds."}},
        {"/help time", {"Usage: /time [seconds]", "Display the current game time (repeat every x seconds)"}},
        {"/help set",
         {"Usage: /set <varname> <value>", "Sets a command to a specific value (temp: try 'timesteps')"}},
    };
    c().mMapValidated = true;
    c().mInGame = true;
    // Differs from the normal speed, so the help texts must read the connection's value and not
    // print a fixed 1.00.
    c().mSpeed = 1.5;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typed);
        EXPECT_EQ(Type(t.typed), t.lines);
        EXPECT_EQ(c().mSpeed, 1.5);
        EXPECT_EQ(c().mShiftStart, 0u);
        EXPECT_EQ(c().mTimeNoteDue, 0u);
        EXPECT_EQ(c().mGameClock, 0u);
        EXPECT_FALSE(c().mShowTimesteps);
        EXPECT_FALSE(c().mStartRequested);
    }
}
