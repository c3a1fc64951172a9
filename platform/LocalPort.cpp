/*
 * Finds a free port by binding a short-lived socket to port 0 and reading back the number the
 * system chose; it can also read the port of an existing descriptor. The returned port is not
 * reserved, so another socket may take it before the caller binds it.
 */
#include "platform/LocalPort.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The system picks the port, free on every address; the probe socket is
// closed again at once.
uint16_t FreeLocalPort(int type)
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
    // getsockname overwrites the address, replacing the 0 with the chosen port. If either call
    // fails, port stays 0 and the socket is still closed below.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

} // namespace

uint16_t FreeLocalTcpPort()
{
    return FreeLocalPort(SOCK_STREAM);
}

uint16_t FreeLocalUdpPort()
{
    return FreeLocalPort(SOCK_DGRAM);
}

uint16_t LocalTcpPortOf(int fd)
{
    // Has room for an address of any family, so an IPv6 socket is recognised by its family and
    // answered with 0.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int type = 0;
    socklen_t typeLength = sizeof type;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.ss_family != AF_INET ||
        getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
        return 0;
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}
