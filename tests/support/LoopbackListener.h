#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

// 127.0.0.1 at the port, for bind and connect.
sockaddr_in LoopbackAddress(uint16_t port);

// A non-blocking TCP socket listening on 127.0.0.1 at a free port, with the
// receive buffer size (when above 0) that accepted sockets start with. The
// descriptor and its port; -1 with the reason in error when it cannot be made.
struct LoopbackListener
{
    int fd = -1;
    uint16_t port = 0;

    static LoopbackListener Open(std::string& error, int receiveBuffer = 0);
};
