#pragma once

#include <cstdint>

// Local ports: free ones, and the one a socket is bound to, to tell one
// socket of the process from the others.

// A port that no socket of the kind is bound to at the moment of the call;
// 0 when the system gives none.
uint16_t FreeLocalTcpPort();
uint16_t FreeLocalUdpPort();
// The local port of an IPv4 TCP socket; 0 for any other descriptor.
uint16_t LocalTcpPortOf(int fd);
