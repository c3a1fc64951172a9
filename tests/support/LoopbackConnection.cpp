/*
 * Wraps the accepted end of a loopback pair in a ClientConnection, and extracts system messages
 * from captured log lines.
 */
#include "tests/support/LoopbackConnection.h"

#include "lanhost/SessionClientSocket.h"

LoopbackConnection LoopbackConnection::Open()
{
    LoopbackConnection out;
    out.pair = LoopbackSockets::Connect(0, std::make_unique<SessionClientSocket>());
    if (!out.pair.IsOk())
        return {};
    out.connection = std::make_unique<ClientConnection>();
    // The cast holds because Connect accepts into the very socket passed in. After release the
    // pair no longer owns it, so pair.IsOk() turns false.
    out.connection->mSocket = static_cast<SessionClientSocket*>(out.pair.local.release());
    return out;
}

std::vector<wxString> SystemLines(const LogCapture& log)
{
    static const wxString kHead = "Send system msg: '";
    std::vector<wxString> out;
    for (const auto& line : log.lines)
        if (line.text.StartsWith(kHead) && line.text.EndsWith("'"))
            out.push_back(line.text.Mid(kHead.length(), line.text.length() - kHead.length() - 1));
    return out;
}
