/*
 * Learns port numbers from the kernel: a short-lived socket bound to port 0 is assigned a free
 * one, which getsockname then reads back.
 */
#include "platform/TcpPort.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

uint16_t FreeLocalTcpPort()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = 0;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        port = LocalTcpPortOf(fd);
    // Closing releases the number again, so another socket may take it before the caller binds it.
    close(fd);
    return port;
}

uint16_t LocalTcpPortOf(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int type = 0;
    socklen_t typeLength = sizeof type;
    // The family check comes before the cast to sockaddr_in; SO_TYPE then rejects UDP sockets,
    // which have IPv4 ports too.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.ss_family != AF_INET ||
        getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
        return 0;
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}
