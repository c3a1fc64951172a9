/*
 * Feeds Clock from mNow until destruction; the source captures this object's address.
 */
#include "tests/support/ManualClock.h"

#include "records/Clock.h"

ManualClock::ManualClock(u32 start) : mNow(start)
{
    Clock::SetElapsedTimeSource([this] { return mNow; });
}

ManualClock::~ManualClock()
{
    Clock::SetElapsedTimeSource({});
}
