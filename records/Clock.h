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

void SetElapsedTimeSource(std::function<u32()> source);
void SetWallTimeSource(std::function<i64()> source);

} // namespace Clock

// The process's random generator, in the range 0..RAND_MAX like rand().
int ProcessRandom();
void SetRandomSource(std::function<int()> source);
