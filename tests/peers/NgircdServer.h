#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// A real ngircd on 127.0.0.1 for the IRC tests: its configuration is written
// into a temporary folder, it runs in the foreground as a child of the test,
// and it is stopped by its pid (SIGTERM, then SIGKILL) when the object goes.
// Run as root it drops to nobody once it has read its configuration.
class NgircdServer
{
public:
    struct Options
    {
        // False: no message of the day, so the welcome ends with 422.
        bool motd = true;
        // True: the server sends a PING that must be answered before 001.
        bool requireAuthPing = false;
    };

    NgircdServer();
    explicit NgircdServer(Options options);
    ~NgircdServer();
    NgircdServer(const NgircdServer&) = delete;
    NgircdServer& operator=(const NgircdServer&) = delete;

    // Starts it and waits (bounded) until its port takes connections; a port
    // taken meanwhile makes it exit, and another is tried. False with the
    // reason and its log in Error.
    bool Start();
    // Ends it; nothing when it does not run.
    void Stop();
    bool IsRunning();
    uint16_t Port() const { return mPort; }
    const std::string& Error() const { return mError; }
    // What it logged so far.
    std::string Log() const;

private:
    std::string Config(uint16_t port) const;

    Options mOptions;
    TempDir mDir;
    std::unique_ptr<ChildProcess> mProcess;
    uint16_t mPort = 0;
    std::string mError;
};
