#include "tests/support/FreePorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <utility>

namespace {

// The kernel picks the port, free on every address as the client binds it
// (to any); the probe socket is closed again at once.
uint16_t FreePort(int type)
{
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// A port once given out may be bound by its program only later, and the
// kernel may offer it again meanwhile: no port is given out twice.
uint16_t UnusedPort(int type)
{
    static std::mutex lock;
    static std::set<std::pair<int, uint16_t>> given;
    std::lock_guard<std::mutex> hold(lock);
    for (int attempt = 0; attempt < 100; attempt++) {
        uint16_t port = FreePort(type);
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
