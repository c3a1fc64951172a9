/*
 * Opens listening TCP sockets on the loopback interface for tests. Binding to port 0 lets the
 * kernel choose a free port, which getsockname then reads back into the same address for the
 * caller.
 */
#include "tests/support/LoopbackListener.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

sockaddr_in LoopbackAddress(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

LoopbackListener LoopbackListener::Open(std::string& error, int receiveBuffer)
{
    LoopbackListener listener;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    // Set before listen, so accepted sockets start with it.
    if (fd >= 0 && receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // The order matters: each call runs only if the ones before it succeeded, so errno still
    // belongs to the step that failed.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The text is built before close, which could overwrite errno.
        error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return listener;
    }
    listener.fd = fd;
    listener.port = ntohs(address.sin_port);
    return listener;
}
