#include "records/Clock.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

std::chrono::steady_clock::time_point gStart = std::chrono::steady_clock::now();
std::function<u32()> gElapsedSource;
std::function<i64()> gWallSource;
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
    return u32(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

i64 GetWallTime()
{
    if (gWallSource)
        return gWallSource();
    return i64(std::time(nullptr));
}

void SetElapsedTimeSource(std::function<u32()> source)
{
    gElapsedSource = std::move(source);
}

void SetWallTimeSource(std::function<i64()> source)
{
    gWallSource = std::move(source);
}

} // namespace Clock

int ProcessRandom()
{
    if (gRandomSource)
        return gRandomSource();
    return std::rand();
}

void SetRandomSource(std::function<int()> source)
{
    gRandomSource = std::move(source);
}
