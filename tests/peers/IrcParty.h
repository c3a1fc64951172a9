#pragma once

#include "tests/peers/IrcPeer.h"

#include <string>

// A second user on the IRC server, beside the client under test: it
// registers with its nick, joins its channel once welcomed, answers PING and
// records what the server sends it, so a test can see what the client said
// and speak to it.
class IrcParty : public IrcPeer
{
public:
    IrcParty() = default;
    ~IrcParty() override;

    // Connects to 127.0.0.1:port and registers; with a channel, joins it
    // after the welcome. False (Error says why) when it cannot connect.
    bool Start(uint16_t port, const std::string& nick, const std::string& channel = std::string());

    bool IsRegistered() const;
    // The server echoed the party's join of its channel.
    bool IsJoined() const;
    const std::string& Nick() const { return mNick; }

    // Text of the PRIVMSGs from that nick, in order.
    std::vector<std::string> MessagesFrom(const std::string& nick) const;
    // The server's lines that name the nick as their sender, of that command.
    std::vector<IrcLine> From(const std::string& nick, const std::string& command) const;

protected:
    void OnConnected() override;
    void OnLine(const IrcLine& line) override;

private:
    std::string mNick;
    std::string mChannel;
    bool mRegistered = false;
    bool mJoined = false;
};
