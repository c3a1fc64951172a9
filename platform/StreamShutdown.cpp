/*
 * Half-closes a socket with SHUT_WR; the descriptor stays open, so closing it remains the caller's
 * job.
 */
#include "platform/StreamShutdown.h"

#include <sys/socket.h>

bool ShutdownStreamOutput(int descriptor)
{
    return descriptor >= 0 && shutdown(descriptor, SHUT_WR) == 0;
}
