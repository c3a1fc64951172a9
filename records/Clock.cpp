/*
 * Answers each request for elapsed time, wall time or a random number from a replacement function
 * if one is set, else from the system. Elapsed time uses the steady clock, so a change of the
 * system time does not shift it. The two wall-clock sources exclude each other, and each reading
 * is derived from whichever is set.
 */
#include "records/Clock.h"

#include <chrono>
#include <cstdlib>

namespace {

std::chrono::steady_clock::time_point gStart = std::chrono::steady_clock::now();
std::function<u32()> gElapsedSource;
std::function<i64()> gWallSource;
std::function<i64()> gWallMsSource;
std::function<int()> gRandomSource;

} // namespace

namespace Clock {

void StartTimer()
{
    gStart = std::chrono::steady_clock::now();
}

u32 GetElapsedTime()
{
    if (gElapsedSource)
        return gElapsedSource();
    auto elapsed = std::chrono::steady_clock::now() - gStart;
    // The cast to 32 bits wraps to 0 after 2^32 ms, about 49.7 days.
    return u32(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

i64 GetWallTime()
{
    if (gWallSource)
        return gWallSource();
    return FloorToSeconds(GetWallTimeMs());
}

i64 GetWallTimeMs()
{
    if (gWallMsSource)
        return gWallMsSource();
    if (gWallSource)
        return gWallSource() * 1000;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return i64(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

i64 FloorToSeconds(i64 ms)
{
    // Plain division truncates towards zero, which would round negative times up. Here -1 gives
    // -(1000 / 1000) = -1, -1000 gives -(1999 / 1000) = -1, and -1001 gives -2.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

void SetElapsedTimeSource(std::function<u32()> source)
{
    gElapsedSource = std::move(source);
}

void SetWallTimeSource(std::function<i64()> source)
{
    gWallSource = std::move(source);
    // GetWallTimeMs asks the milliseconds source first, so one left in place would hide the new
    // seconds source from it.
    gWallMsSource = nullptr;
}

void SetWallTimeMsSource(std::function<i64()> source)
{
    gWallMsSource = std::move(source);
    gWallSource = nullptr;
}

} // namespace Clock

int ProcessRandom()
{
    if (gRandomSource)
        return gRandomSource();
    return std::rand();
}

void SeedProcessRandom(unsigned seed)
{
    std::srand(seed);
}

void SetRandomSource(std::function<int()> source)
{
    gRandomSource = std::move(source);
}
