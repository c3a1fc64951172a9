#pragma once

#include <cstdint>

// Local TCP ports, to tell one socket of the process from the others.

// A port that no socket is bound to at the moment of the call; 0 when the
// system gives none.
uint16_t FreeLocalTcpPort();
// The local port of an IPv4 TCP socket; 0 for any other descriptor.
uint16_t LocalTcpPortOf(int fd);
