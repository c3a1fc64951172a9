/*
 * Makes both ends of a TCP connection within one thread: a server on a free port, a client that
 * connects to it, then the accept. The read helpers rely on the no-wait flags that Connect sets
 * last.
 */
#include "tests/support/LoopbackSockets.h"

#include <sys/socket.h>

LoopbackSockets LoopbackSockets::Connect(int bufferSize, std::unique_ptr<wxSocketBase> accepted)
{
    LoopbackSockets pair;
    wxIPV4address any;
    any.Hostname("127.0.0.1");
    any.Service(0);
    pair.server = std::make_unique<wxSocketServer>(any, wxSOCKET_REUSEADDR);
    if (!pair.server->IsOk())
        return {};
    wxIPV4address bound;
    pair.server->GetLocal(bound);

    pair.peer = std::make_unique<wxSocketClient>(wxSOCKET_BLOCK);
    if (bufferSize > 0)
        pair.peer->SetInitialSocketBuffers(bufferSize, bufferSize);
    wxIPV4address target;
    target.Hostname("127.0.0.1");
    target.Service(bound.Service());
    // Can finish before anyone accepts, because the kernel completes the handshake for a listening
    // socket.
    if (!pair.peer->Connect(target, true))
        return {};
    if (accepted) {
        if (!pair.server->AcceptWith(*accepted, true))
            return {};
        pair.local = std::move(accepted);
    } else {
        pair.local.reset(pair.server->Accept(true));
        if (!pair.local)
            return {};
    }
    // The accepted socket exists only now, so its buffers are set afterwards, while the peer's
    // were set before connecting.
    if (bufferSize > 0) {
        pair.local->SetOption(SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
        pair.local->SetOption(SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    }
    pair.local->SetFlags(wxSOCKET_NOWAIT);
    pair.peer->SetFlags(wxSOCKET_NOWAIT);
    return pair;
}

std::vector<u8> LoopbackSockets::DrainPeer()
{
    std::vector<u8> got;
    u8 buffer[65536];
    while (true) {
        peer->Read(buffer, sizeof buffer);
        u32 n = peer->LastReadCount();
        // Zero bytes means nothing is waiting or the connection has ended; the two look the same
        // here.
        if (n == 0)
            break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

std::vector<u8> LoopbackSockets::ReadPeer(size_t count, std::chrono::milliseconds timeout)
{
    std::vector<u8> got;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Draining takes whatever is there, so the result can exceed count, or fall short when time
    // runs out.
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        peer->WaitForRead(0, 10);
        std::vector<u8> more = DrainPeer();
        got.insert(got.end(), more.begin(), more.end());
    }
    return got;
}
