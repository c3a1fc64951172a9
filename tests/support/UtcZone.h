#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// Local time is UTC while it lives.
class UtcZone
{
public:
    UtcZone()
    {
        if (const char* tz = std::getenv("TZ"))
            mOld = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~UtcZone()
    {
        if (mOld)
            setenv("TZ", mOld->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    UtcZone(const UtcZone&) = delete;
    UtcZone& operator=(const UtcZone&) = delete;

private:
    std::optional<std::string> mOld;
};
