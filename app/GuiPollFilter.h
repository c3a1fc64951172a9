#pragma once

#include <cstdint>

// Keeps the version check's socket out of the GUI loop. The toolkit puts a
// socket into the GUI loop's watch whenever it takes it out of blocking
// mode, also for a socket of another thread (it does so at each header line
// of a reply). The GUI thread then handles that socket's readiness itself
// and may wait in a blocking read on it after the other thread has emptied
// it: a server sending slowly froze the GUI for seconds. The socket is told
// apart by the local port it is bound to. GUI thread only.
class GuiPollFilter
{
public:
    // From now on the loop does not watch a TCP socket bound to the port.
    static void Exclude(uint16_t port);
    // The socket is gone: the port may be anyone's again.
    static void Include(uint16_t port);
    static bool Excludes(uint16_t port);
};
