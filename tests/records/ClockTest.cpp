/*
 * Checks that a replaced wall clock, whether set in seconds or milliseconds, feeds both readings
 * of Clock.
 */
#include "records/Clock.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(Clock, EitherWallSourceDrivesBothReadings)
{
    Clock::SetWallTimeMsSource([] { return i64(1700000000999); });
    EXPECT_EQ(Clock::GetWallTimeMs(), 1700000000999);
    EXPECT_EQ(Clock::GetWallTime(), 1700000000);
    // Division that truncates would turn -1 ms into 0 seconds.
    Clock::SetWallTimeMsSource([] { return i64(-1); });
    EXPECT_EQ(Clock::GetWallTime(), -1) << "the floor, also before 1970";

    Clock::SetWallTimeSource([] { return i64(1234); });
    EXPECT_EQ(Clock::GetWallTime(), 1234);
    EXPECT_EQ(Clock::GetWallTimeMs(), 1234000);

    // An empty source brings back the system clock, so later tests get real time too.
    Clock::SetWallTimeSource({});
    const i64 now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    EXPECT_NEAR(double(Clock::GetWallTime()), double(now), 2.0);
    EXPECT_NEAR(double(Clock::GetWallTimeMs()) / 1000, double(now), 2.0);
}
