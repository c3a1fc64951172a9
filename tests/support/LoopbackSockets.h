#pragma once

#include "records/Types.h"

#include <wx/socket.h>

#include <chrono>
#include <memory>
#include <vector>

// A connected pair of toolkit TCP sockets on 127.0.0.1, both in no-wait mode:
// `local` is the accepted side (as a server accepts a peer), `peer` the
// connecting one. Small buffers, when asked for, let a test fill the
// connection with a few kilobytes.
struct LoopbackSockets
{
    std::unique_ptr<wxSocketServer> server;
    std::unique_ptr<wxSocketClient> peer;
    std::unique_ptr<wxSocketBase> local;

    // Empty members when the pair cannot be made. The accepted side is the
    // given socket when there is one (a socket class of the program).
    static LoopbackSockets Connect(int bufferSize = 0, std::unique_ptr<wxSocketBase> accepted = nullptr);
    bool IsOk() const { return server && peer && local; }

    // Reads what reached the peer without waiting.
    std::vector<u8> DrainPeer();
    // Reads at the peer until count bytes have arrived or the time is up.
    std::vector<u8> ReadPeer(size_t count, std::chrono::milliseconds timeout);
};
