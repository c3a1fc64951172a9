#pragma once

#include <sys/resource.h>

#include <fstream>
#include <unistd.h>

// Lets the process map only a little more memory than it has mapped already,
// while the object lives: an allocation sized by a header field instead of by
// the data fails under it. The sanitizers reserve terabytes of shadow memory,
// so their builds cannot take such a limit (Available() is false there).
class AddressSpaceLimit
{
public:
    static constexpr bool Available()
    {
#if defined(__SANITIZE_ADDRESS__)
        return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        return false;
#else
        return true;
#endif
#else
        return true;
#endif
    }

    explicit AddressSpaceLimit(unsigned long long headroomBytes)
    {
        mSet = getrlimit(RLIMIT_AS, &mOld) == 0;
        unsigned long long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        if (!mSet || pages == 0) {
            mSet = false;
            return;
        }
        rlimit limit = mOld;
        limit.rlim_cur = rlim_t(pages * (unsigned long long)sysconf(_SC_PAGESIZE) + headroomBytes);
        if (mOld.rlim_max != RLIM_INFINITY && limit.rlim_cur > mOld.rlim_max)
            limit.rlim_cur = mOld.rlim_max;
        mSet = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressSpaceLimit()
    {
        if (mSet)
            setrlimit(RLIMIT_AS, &mOld);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    bool IsSet() const
    {
        return mSet;
    }

private:
    rlimit mOld{};
    bool mSet = false;
};
