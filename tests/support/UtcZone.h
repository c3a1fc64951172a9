#pragma once

#include "tests/support/TempDir.h"

#include <ctime>
#include <optional>

// Local time follows the given TZ value while it lives.
class LocalZone
{
public:
    explicit LocalZone(const char* zone) : mZone(std::in_place, "TZ", zone) { tzset(); }
    ~LocalZone()
    {
        // The old zone is back before the C library reads it again.
        mZone.reset();
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    std::optional<ScopedEnv> mZone;
};

// Local time is UTC while it lives.
class UtcZone : public LocalZone
{
public:
    UtcZone() : LocalZone("UTC") {}
};
