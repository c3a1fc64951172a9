#pragma once

#include "tests/support/ChildProcess.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// Python's http.server serving the files of a folder on a free loopback port,
// for as long as the object lives (the process is killed with it).
class StaticHttpServer
{
public:
    // False when it does not listen within the time; the reason in Error.
    bool Start(const std::string& folder, std::chrono::milliseconds timeout = std::chrono::seconds(20));

    uint16_t Port() const { return mPort; }
    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(mPort); }
    const std::string& Error() const { return mError; }

private:
    std::unique_ptr<ChildProcess> mProcess;
    uint16_t mPort = 0;
    std::string mError;
};

// Whether something accepts TCP connections on the loopback port.
bool AcceptsConnections(uint16_t port);
