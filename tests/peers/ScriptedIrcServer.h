#pragma once

#include "tests/peers/IrcPeer.h"

// An IRC server that says only what the test tells it to: it listens on
// 127.0.0.1 at a free port, records the client's lines and sends whatever
// bytes the test queues, also those no real server would send (NULs, lines
// cut at a chosen byte, no line end at all).
class ScriptedIrcServer : public IrcPeer
{
public:
    // A receive buffer size (0: the system's) lets a test back up the
    // client's writes with a few kilobytes.
    explicit ScriptedIrcServer(int receiveBuffer = 0);
    ~ScriptedIrcServer() override;

    bool IsListening() const { return Port() != 0; }
    uint16_t Port() const { return ListeningPort(); }
};
