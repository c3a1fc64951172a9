#pragma once

#include "records/Types.h"

// Stands in for the program's millisecond clock while it lives; the test
// moves it by hand.
class ManualClock
{
public:
    explicit ManualClock(u32 start = 0);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    u32 Now() const { return mNow; }
    void Set(u32 ms) { mNow = ms; }
    void Advance(u32 ms) { mNow += ms; }

private:
    u32 mNow;
};
