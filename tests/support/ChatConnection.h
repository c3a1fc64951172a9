#pragma once

#include "lanhost/ClientConnection.h"
#include "tests/support/LoopbackSockets.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// A ClientConnection whose Warcraft III socket is one end of a loopback pair;
// the other end reads the chat lines it sends, as Warcraft III would.
class ChatConnection
{
public:
    // One svChatFromHost, decoded.
    struct Line
    {
        int sender = 0;
        bool inGame = false;
        std::string text; // UTF-8, as sent
    };

    ChatConnection();
    ~ChatConnection();

    bool IsOk() const { return mConnection && mConnection->mSocket; }
    ClientConnection& Connection() { return *mConnection; }
    // Deletes the connection (socket first, as its destructor does); the
    // lines it sent stay readable.
    void Destroy();

    // Every line that arrived so far, in order.
    const std::vector<Line>& Lines();
    // Texts of the lines that begin with the lobby label "[" + label + "]",
    // the label taken off.
    std::vector<std::string> Texts(const std::string& label);
    // Runs the event loop until a line with the label holds the text.
    bool WaitFor(const std::string& label, const std::string& part, std::chrono::milliseconds timeout);
    // Whether a line with the label holds the text.
    bool Has(const std::string& label, const std::string& part);
    // Sends a system line of its own and waits for it, so every line sent
    // before it has arrived; false when it did not come in time.
    bool Barrier();

private:
    void Drain();

    std::unique_ptr<ClientConnection> mConnection;
    LoopbackSockets mPair;
    std::vector<uint8_t> mPending;
    std::vector<Line> mLines;
    int mBarriers = 0;
};
