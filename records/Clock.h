#pragma once

#include "records/Types.h"

#include <functional>

// The program's one millisecond clock (since start-up), its wall clock and its
// random generator. Tests replace them; an empty function restores the real one.
namespace Clock {

void StartTimer();
// Milliseconds since StartTimer.
u32 GetElapsedTime();
// Local wall-clock time in seconds since the epoch.
i64 GetWallTime();
// The same clock in milliseconds.
i64 GetWallTimeMs();
// The whole seconds of a millisecond time, rounded down (also before 1970).
i64 FloorToSeconds(i64 ms);

void SetElapsedTimeSource(std::function<u32()> source);
// Either source drives both wall-clock readings; a seconds source gives whole
// seconds in milliseconds, a milliseconds source its floor in seconds.
void SetWallTimeSource(std::function<i64()> source);
void SetWallTimeMsSource(std::function<i64()> source);

} // namespace Clock

// The process's random generator, in the range 0..RAND_MAX like rand().
int ProcessRandom();
// Seeds the real generator (a test's source ignores it).
void SeedProcessRandom(unsigned seed);
void SetRandomSource(std::function<int()> source);
