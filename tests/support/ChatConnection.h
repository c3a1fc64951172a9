#pragma once

#include "lanhost/ClientConnection.h"
#include "tests/peers/FakeWarcraftSession.h"
#include "tests/support/LoopbackConnection.h"

#include <chrono>
#include <string>
#include <vector>

// A loopback connection whose Warcraft III end reads the chat lines it is
// sent, decoded from the wire as Warcraft III gets them.
class ChatConnection
{
public:
    using Line = FakeWarcraftSession::Chat;

    ChatConnection() : mViewer(LoopbackConnection::Open()) {}

    bool IsOk() const { return mViewer.IsOk(); }
    ClientConnection& Connection() { return *mViewer.connection; }
    // Deletes the connection (its socket first, as its destructor does); the
    // lines it sent stay readable.
    void Destroy();

    // Every line that arrived so far, in order.
    const std::vector<Line>& Lines();
    // Texts of the lobby lines that begin with "[" + label + "]", the label
    // taken off.
    std::vector<std::string> Texts(const std::string& label);
    // Whether such a line holds the text.
    bool Has(const std::string& label, const std::string& part);
    // Runs the event loop until such a line holds the text.
    bool WaitFor(const std::string& label, const std::string& part, std::chrono::milliseconds timeout);
    // Sends a system line of its own and waits for it, so every line sent
    // before it has arrived; false when it did not come in time.
    bool Barrier();

private:
    void Drain();

    LoopbackConnection mViewer;
    std::vector<uint8_t> mPending;
    std::vector<Line> mLines;
    int mBarriers = 0;
};
