#pragma once

#include "tests/support/TempDir.h"

#include <ctime>
#include <optional>

// Local time is UTC while it lives.
class UtcZone
{
public:
    UtcZone() : mZone(std::in_place, "TZ", "UTC") { tzset(); }
    ~UtcZone()
    {
        // The old zone is back before the C library reads it again.
        mZone.reset();
        tzset();
    }
    UtcZone(const UtcZone&) = delete;
    UtcZone& operator=(const UtcZone&) = delete;

private:
    std::optional<ScopedEnv> mZone;
};
