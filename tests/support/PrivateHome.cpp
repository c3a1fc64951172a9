/*
 * Makes a runtime folder inside a fresh temporary directory, then hands out launch options whose
 * environment points a child process there.
 */
#include "tests/support/PrivateHome.h"

#include <sys/stat.h>

PrivateHome::PrivateHome()
{
    // Owner-only access, as the XDG specification demands of a runtime directory.
    mkdir(runtime.c_str(), 0700);
}

ChildProcess::Options PrivateHome::Options(std::vector<std::string> argv) const
{
    ChildProcess::Options options;
    options.argv = std::move(argv);
    options.cwd = dir.Path();
    options.env = {{"HOME", dir.Path()},
                   {"XDG_RUNTIME_DIR", runtime},
                   {"XDG_DATA_HOME", std::nullopt},
                   {"XDG_CONFIG_HOME", std::nullopt},
                   {"XDG_CACHE_HOME", std::nullopt},
                   {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                   {"GNOME_KEYRING_CONTROL", std::nullopt}};
    return options;
}
