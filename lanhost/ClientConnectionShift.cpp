#include "lanhost/ClientConnection.h"

#include "core/ClientCore.h"
#include "records/Clock.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kForwardSpeed = 4.0;
constexpr double kNormalSpeed = 1.0;
constexpr double kPausedSpeed = 0.0;
constexpr i64 kDayMinutes = 1440;
// A synchronisation this close completes without playing faster or pausing.
constexpr i64 kSyncTolerance = 7; // game minutes

i64 FloorDiv(i64 a, i64 b)
{
    i64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The day time offset ms from the connection's clock. Before the game's
// start (a negative sum) it runs on backwards from 08:00, rather than from
// the wrapped unsigned value that DayTimeMinutes keeps.
i64 DayTimeAt(const ClientConnection& c, i64 offset)
{
    const i64 clock = c.mDayTimeBase != 0 ? c.mDayTimeBase : c.mGameClock;
    const i64 sum = clock + offset;
    if (sum >= 0)
        return c.DayTimeMinutes(offset);
    const i64 scaled = i64(std::floor(double(sum) * 2.9947));
    const i64 minutes = FloorDiv(scaled, 1000) + 480;
    return ((minutes % kDayMinutes) + kDayMinutes) % kDayMinutes;
}

} // namespace

void ClientConnection::SteerShift()
{
    if (mSpeed != mShiftSpeed)
        mShiftStart = 0;
    if (mShiftStart == 0)
        return;
    const u32 now = Clock::GetElapsedTime();
    // Unsigned differences hold across the clock's wrap.
    const u32 elapsed = now - mShiftStart;
    const u32 credit = now - mNextSend; // what a pause will replay when it ends
    double speed = kNormalSpeed;
    if (mSyncMode) {
        const ClientCore* core = ClientCore::Get();
        const i64 reaction = core ? core->mSyncReactionTime : 0;
        // The game's day time now against the target carried forward since
        // the command, less the viewer's reaction time.
        const i64 current = DayTimeAt(*this, -i64(elapsed) - reaction * 1000);
        i64 diff = i64(mShiftAmount) - current;
        if (diff > 1080)
            diff -= kDayMinutes;
        if (diff < -360)
            diff += kDayMinutes;
        bool done = false;
        if (mShiftDirection == 0) {
            if (std::llabs(diff) < kSyncTolerance) {
                done = true;
            } else if (diff < 0) {
                mShiftDirection = -1;
                const i64 s = -diff / 3;
                SendSystemMessage(wxString::Format("Synchronising... (pausing game about %dmin%dsec)",
                                                   int(s / 60), int(s % 60)));
            } else {
                mShiftDirection = +1;
                const i64 s = diff / 9;
                SendSystemMessage(wxString::Format("Synchronising... (speeding up about %dmin%dsec)",
                                                   int(s / 60), int(s % 60)));
            }
        }
        if (!done && mShiftDirection > 0)
            speed = diff > 0 ? kForwardSpeed : kNormalSpeed;
        else if (!done && mShiftDirection < 0)
            // The game minutes that the pause's credit replays on resumption.
            speed = diff >= i64(3 * u64(credit) / 1000) ? kNormalSpeed : kPausedSpeed;
    } else {
        const i64 ms = mShiftAmount;
        if (mShiftDirection == 0) {
            mShiftDirection = +1;
            if (ms < 0)
                SendSystemMessage(
                    wxString::Format("Shifting... (pausing game about %dsec)", int(-ms / 1000)));
            else
                SendSystemMessage(
                    wxString::Format("Shifting... (speeding up about %dsec)", int(ms / 1000 / 3)));
        }
        // At 4.0 the game gains 3 ms per real millisecond; a pause lasts the
        // shift plus the credit it earns itself.
        if (ms >= 0)
            speed = i64(elapsed) < ms / 3 ? kForwardSpeed : kNormalSpeed;
        else
            speed = i64(elapsed) < -ms + i64(credit) ? kPausedSpeed : kNormalSpeed;
    }
    mShiftSpeed = mSpeed = speed;
    if (speed != kNormalSpeed)
        return;
    SendSystemMessage(mSyncMode ? "Synchronising completed!" : "Shifting completed!");
    if (mTimeNoteDue == 0)
        mTimeNoteDue = now - 1;
    mShiftStart = 0;
}
