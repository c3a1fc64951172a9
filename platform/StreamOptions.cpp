/*
 * Turns off Nagle's algorithm through TCP_NODELAY; a negative descriptor gives false without a
 * system call.
 */
#include "platform/StreamOptions.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

bool SendWithoutDelay(int descriptor)
{
    int on = 1;
    return descriptor >= 0 && setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}
