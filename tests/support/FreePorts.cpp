#include "tests/support/FreePorts.h"

#include "platform/LocalPort.h"

#include <sys/socket.h>

#include <mutex>
#include <set>
#include <utility>

namespace {

// A port once given out may be bound by its program only later, and the
// kernel may offer it again meanwhile: no port is given out twice.
uint16_t UnusedPort(int type)
{
    static std::mutex lock;
    static std::set<std::pair<int, uint16_t>> given;
    std::lock_guard<std::mutex> hold(lock);
    for (int attempt = 0; attempt < 100; attempt++) {
        uint16_t port = type == SOCK_DGRAM ? FreeLocalUdpPort() : FreeLocalTcpPort();
        if (port == 0)
            return 0;
        if (given.insert({type, port}).second)
            return port;
    }
    return 0;
}

} // namespace

uint16_t FreeUdpPort()
{
    return UnusedPort(SOCK_DGRAM);
}

uint16_t FreeTcpPort()
{
    return UnusedPort(SOCK_STREAM);
}
