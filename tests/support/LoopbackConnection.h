#pragma once

#include "lanhost/ClientConnection.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackSockets.h"

#include <memory>
#include <vector>

// A ClientConnection whose socket is the accepted end of a loopback pair, so
// everything it sends really goes out; the peer end stands for Warcraft III.
struct LoopbackConnection
{
    LoopbackSockets pair;
    std::unique_ptr<ClientConnection> connection;

    // Empty members when the pair cannot be made.
    static LoopbackConnection Open();
    bool IsOk() const { return pair.peer && connection && connection->mSocket; }
};

// The undecorated texts of the system lines sent while the capture ran, in
// order, as SendSystemMessage logs them.
std::vector<wxString> SystemLines(const LogCapture& log);
