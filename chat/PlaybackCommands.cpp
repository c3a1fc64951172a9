/*
 * Carries out a viewer's slash commands for the replay. Each command first answers a help request
 * with its usage lines and returns, and those that can refuse do so before writing any field of
 * the connection, so a refused command changes nothing. /sync and /shift fill the same mShift
 * fields, with mSyncMode telling which kind of amount they hold, so the later of the two replaces
 * the earlier request. /setsync moves the clock behind the day time itself, through SetDayTime,
 * and reads it back for its reply.
 */
#include "chat/PlaybackCommands.h"

#include "chat/CommandArguments.h"
#include "lanhost/ClientConnection.h"
#include "records/Clock.h"

#include <initializer_list>

namespace {

// The lowest speed /faster and /slower will set; /speed may go below it, down to 0.
constexpr double kMinStepSpeed = 0.25;
constexpr double kMaxSpeed = 4.0;
constexpr u64 kDayMinutes = 1440;
// A /sync target this far ahead could never be reached.
constexpr u64 kUnreachableTarget = 2 * kDayMinutes;
// Game-clock milliseconds per game minute (1 / 2.9947), and per game day.
constexpr double kClockPerGameMinute = 0.33392326443383313;
// 1440 minutes * 1000 * the factor above is 480849.5, cut to whole milliseconds; one game minute
// is thus about 334 ms of the clock.
constexpr i64 kClockPerGameDay = 480849;
// Stepping the clock by 1 ms this often covers more than one game minute.
constexpr int kMaxLandingSteps = 400;

void Lines(ClientConnection& connection, std::initializer_list<wxString> lines)
{
    for (const wxString& line : lines)
        connection.SendSystemMessage(line);
}

wxString CurrentSpeed(const char* format, const ClientConnection& connection)
{
    // The format needs exactly one floating-point specifier, because the double mSpeed is the
    // single value passed.
    return wxString::Format(format, connection.mSpeed);
}

void ReplySpeed(ClientConnection& connection)
{
    connection.SendSystemMessage(wxString::Format("New Replayspeed is %.2f.", connection.mSpeed));
}

// The commands that steer the replayed game need it loaded.
bool NeedsGame(ClientConnection& connection, const char* command)
{
    // When this returns false the viewer has already been told why, so callers simply return.
    if (connection.mInGame)
        return true;
    connection.SendSystemMessage(
        wxString::Format("/%s: This command can only be used after game start.", command));
    return false;
}

void BadArgument(ClientConnection& connection, const char* command)
{
    connection.SendSystemMessage(wxString::Format("/%s: Bad argument.", command));
}

wxString DayTimeText(u32 minutes)
{
    // Hours are not wrapped at 24: 150 gives 02:30, but 1530 would give 25:30.
    return wxString::Format("%02d:%02d", int(minutes / 60), int(minutes % 60));
}

// The clock the day time is taken from: frozen while the recording pauses.
u32& DayTimeClock(ClientConnection& connection)
{
    // Returned by reference so that SetDayTime changes the very field the day time is read from; a
    // zero mDayTimeBase means no frozen clock is in use.
    return connection.mDayTimeBase != 0 ? connection.mDayTimeBase : connection.mGameClock;
}

// Moves the clock by the whole game minutes between its day time and the
// target, then by single milliseconds until the day time is the target:
// the truncated correction can land a millisecond short of the minute.
void SetDayTime(ClientConnection& connection, u32 target)
{
    // The target must be below 1440. The difference is wrapped to at most half a day either way,
    // so the clock takes the shorter path: from 23:50 to 00:10 it is 1430 - 10 = 1420, which
    // becomes -20, a move 20 minutes forward.
    i64 difference = i64(connection.DayTimeMinutes(0)) - i64(target);
    if (difference < -720)
        difference += i64(kDayMinutes);
    if (difference > 720)
        difference -= i64(kDayMinutes);
    // A positive correction turns the clock back, a negative one forward. From 10:00 to 12:00 the
    // difference is -120, giving -40070.79, cut to -40070.
    const i64 correction = i64(double(difference * 1000) * kClockPerGameMinute);
    u32& clock = DayTimeClock(connection);
    const i64 value = clock;
    // The clock is unsigned, so a step back past zero goes round by one game day: 100 with a
    // correction of 6678 becomes 474271.
    clock = u32(value < correction ? value - correction + kClockPerGameDay : value - correction);

    // The day time is read again on each pass since the step before moved its clock; the bound
    // ends the loop even if the target is never met.
    for (int step = 0; step < kMaxLandingSteps; ++step) {
        const u32 now = connection.DayTimeMinutes(0);
        if (now == target)
            break;
        // Minutes from now forward to the target, modulo a day. One minute short gives 1 and steps
        // forward; one minute past gives 1439 and steps back.
        const u32 ahead = u32((i64(target) - i64(now) + i64(kDayMinutes)) % i64(kDayMinutes));
        if (ahead < kDayMinutes / 2)
            ++clock;
        else
            clock = clock == 0 ? u32(kClockPerGameDay - 1) : clock - 1;
    }
}

} // namespace

void CmdStart(ClientConnection& connection, wxString, bool showHelp)
{
    if (showHelp) {
        Lines(connection, {"Usage: /start", "Start the game (only available from lan game channel).",
                           "Will automatically start the game as soon as the needed data is available."});
        return;
    }
    if (!connection.mMapValidated) {
        Lines(connection,
              {"Cannot start this game. Map not found!", "Copy map to expected path and rejoin the game."});
        return;
    }
    // Either flag is enough to refuse, so a repeated /start does not request the start twice.
    if (connection.mInGame || connection.mStartRequested) {
        connection.SendSystemMessage("Game start has already been scheduled !");
        return;
    }
    connection.RequestStart();
}

void CmdFaster(ClientConnection& connection, wxString, bool showHelp)
{
    if (showHelp) {
        Lines(connection,
              {"Usage: /faster", CurrentSpeed("Increases the game speed. Current is %.2f.", connection)});
        return;
    }
    // 0.1 rises to 0.25, 0.25 doubles to 0.5, and 3.0 doubles to 6.0 and is cut to 4.0.
    double speed = connection.mSpeed < kMinStepSpeed ? kMinStepSpeed : connection.mSpeed * 2;
    connection.mSpeed = speed > kMaxSpeed ? kMaxSpeed : speed;
    ReplySpeed(connection);
}

void CmdSlower(ClientConnection& connection, wxString, bool showHelp)
{
    if (showHelp) {
        Lines(connection,
              {"Usage: /slower", CurrentSpeed("Decreases the game speed. Current is %.2f.", connection)});
        return;
    }
    // 1.0 goes to 0.5, then 0.25, and stays there on further calls.
    const double speed = connection.mSpeed / 2;
    // A paused game resumes at the lowest step.
    connection.mSpeed = speed < kMinStepSpeed ? kMinStepSpeed : speed;
    ReplySpeed(connection);
}

void CmdSpeed(ClientConnection& connection, wxString args, bool showHelp)
{
    if (showHelp) {
        Lines(connection, {"Usage: /speed <speed>",
                           CurrentSpeed("Changes the game speed (max 4.0). Current is %.2f.", connection)});
        return;
    }
    std::optional<double> value = ReadSpeedNumber(TrimEnd(args));
    if (!value) {
        BadArgument(connection, "speed");
        return;
    }
    // Numbers out of range are clamped, not refused: 10 becomes 4.0 and anything negative becomes
    // 0.
    double speed = *value > kMaxSpeed ? kMaxSpeed : *value;
    if (speed < 0.0)
        speed = 0.0;
    // Back at normal speed the viewer sees where the game stands.
    if (speed == 1.0 && connection.mSpeed != 0.0 && connection.mTimeNoteDue == 0)
        connection.mTimeNoteDue = Clock::GetElapsedTime() - 1;
    // Stored after the test above, which needs the previous speed to tell whether the game was
    // paused.
    connection.mSpeed = speed;
    ReplySpeed(connection);
}

void CmdSync(ClientConnection& connection, wxString args, bool showHelp)
{
    if (showHelp) {
        Lines(connection, {"Usage: /sync <hours>:<minutes>", "Synchronises to the given Warcraft day time.",
                           "Unfortunatly the use of the Moonstone item confuses Zarvokast.",
                           "In this case correct the day time manually with /setsync to be able to use the "
                           "/sync command again."});
        return;
    }
    if (!NeedsGame(connection, "sync"))
        return;
    // The target counts minutes: 47:59 is 2879 and is kept, while 50:30 is 3030 and becomes 150,
    // the same day time as 02:30.
    std::optional<u64> target = ReadHoursMinutes(TrimEnd(args));
    if (!target) {
        BadArgument(connection, "sync");
        return;
    }
    // From 48:00 on the controller's one wrap of the difference would never
    // reach the target; the same day time a whole number of days earlier does.
    if (*target >= kUnreachableTarget)
        *target %= kDayMinutes;
    // With mSyncMode set, mShiftAmount is a day time in minutes, not a distance in milliseconds as
    // /shift stores it.
    connection.mShiftSpeed = connection.mSpeed;
    connection.mShiftStart = Clock::GetElapsedTime();
    connection.mShiftAmount = int(*target);
    connection.mShiftDirection = 0;
    connection.mSyncMode = true;
}

void CmdSetSync(ClientConnection& connection, wxString args, bool showHelp)
{
    if (showHelp) {
        Lines(connection, {"Usage: /setsync [<hours>:<minutes>]", "Shows/Corrects the (internal) day time.",
                           "Unfortunatly the use of the Moonstone item confuses Zarvokast.",
                           "You have to correct the day time manually to use the /sync-command."});
        return;
    }
    if (!NeedsGame(connection, "setsync"))
        return;
    // Without an argument the command only reports the day time and leaves the clock alone.
    const wxString text = TrimEnd(args);
    if (text.empty()) {
        connection.SendSystemMessage("Current day time: " + DayTimeText(connection.DayTimeMinutes(0)));
        return;
    }
    std::optional<u64> target = ReadHoursMinutes(text);
    if (!target) {
        BadArgument(connection, "setsync");
        return;
    }
    // Whole game days more or less land on the same day time.
    SetDayTime(connection, u32(*target % kDayMinutes));
    // Read back from the clock, so the reply shows the minute really reached.
    connection.SendSystemMessage("Day time set to " + DayTimeText(connection.DayTimeMinutes(0)));
}

void CmdShift(ClientConnection& connection, wxString args, bool showHelp)
{
    if (showHelp) {
        Lines(connection,
              {"Usage: /shift <seconds>", "Shifts the game by given number of real time seconds."});
        return;
    }
    if (!NeedsGame(connection, "shift"))
        return;
    std::optional<i32> seconds = ReadSignedNumber(TrimEnd(args));
    if (!seconds) {
        BadArgument(connection, "shift");
        return;
    }
    // The same fields as in /sync, but the amount is signed milliseconds: -5 seconds wraps as
    // unsigned and converts back to -5000.
    connection.mShiftSpeed = connection.mSpeed;
    connection.mShiftStart = Clock::GetElapsedTime();
    // Milliseconds modulo 2^32, taken unsigned so that nothing overflows.
    connection.mShiftAmount = i32(u32(*seconds) * 1000u);
    connection.mShiftDirection = 0;
    connection.mSyncMode = false;
}

void CmdTime(ClientConnection& connection, wxString args, bool showHelp)
{
    if (showHelp) {
        Lines(connection,
              {"Usage: /time [seconds]", "Display the current game time (repeat every x seconds)"});
        return;
    }
    const wxString text = TrimEnd(args);
    // No argument counts as 0 seconds, which keeps it apart from an unreadable one, for which the
    // optional is empty.
    std::optional<u32> seconds = text.empty() ? std::optional<u32>(0) : ReadUnsignedNumber(text);
    if (!seconds) {
        BadArgument(connection, "time");
        return;
    }
    connection.mTimeNoteInterval = *seconds * 1000u;
    // Due at once, so the first note does not wait for the interval to pass.
    connection.mTimeNoteDue = Clock::GetElapsedTime();
}

void CmdSet(ClientConnection& connection, wxString args, bool showHelp)
{
    if (showHelp) {
        Lines(connection, {"Usage: /set <varname> <value>",
                           "Sets a command to a specific value (temp: try 'timesteps')"});
        return;
    }
    const int blank = args.Find(' ');
    // Only the name is lower-cased, so "TimeSteps 1" is accepted.
    wxString name = (blank == wxNOT_FOUND ? args : args.Left(size_t(blank))).Lower();
    name.Trim(true);
    const wxString value = blank == wxNOT_FOUND ? wxString() : args.Mid(size_t(blank) + 1);
    if (name != "timesteps") {
        connection.SendSystemMessage(name + " not found");
        return;
    }
    // The value must match exactly; any other text, or none, switches the display off.
    connection.mShowTimesteps = value == "true" || value == "1";
    connection.SendSystemMessage(
        wxString::Format("mShowTimesteps set to %d", connection.mShowTimesteps ? 1 : 0));
}
