/*
 * Registers as an IRC user and joins a channel by reacting to the server's lines on the peer's
 * thread, while the test thread reads the resulting flags and the recorded lines under the shared
 * mutex.
 */
#include "tests/peers/IrcParty.h"

#include <strings.h>

using Lock = std::lock_guard<std::recursive_mutex>;

IrcParty::~IrcParty()
{
    Stop();
}

bool IrcParty::Start(uint16_t port, const std::string& nick, const std::string& channel)
{
    // Set before connecting, because StartConnecting calls OnConnected, which already needs the
    // nick.
    mNick = nick;
    mChannel = channel;
    return StartConnecting(port);
}

void IrcParty::OnConnected()
{
    QueueLocked("NICK " + mNick + "\r\nUSER party 0 * :second party\r\n");
}

void IrcParty::OnLine(const IrcLine& line)
{
    if (line.command == "PING") {
        QueueLocked("PONG :" + line.Last() + "\r\n");
    } else if (line.command == "001") {
        mRegistered = true;
        if (!mChannel.empty())
            QueueLocked("JOIN " + mChannel + "\r\n");
    } else if (line.command == "JOIN" && strcasecmp(line.nick.c_str(), mNick.c_str()) == 0) {
        mJoined = true;
    }
}

bool IrcParty::IsRegistered() const
{
    Lock lock(mMutex);
    return mRegistered;
}

bool IrcParty::IsJoined() const
{
    Lock lock(mMutex);
    return mJoined;
}

std::vector<IrcLine> IrcParty::From(const std::string& nick, const std::string& command) const
{
    std::vector<IrcLine> out;
    // Lines returns a copy made under the lock, so the loop itself needs none.
    for (const IrcLine& line : Lines(command))
        if (strcasecmp(line.nick.c_str(), nick.c_str()) == 0)
            out.push_back(line);
    return out;
}

std::vector<std::string> IrcParty::MessagesFrom(const std::string& nick) const
{
    std::vector<std::string> out;
    for (const IrcLine& line : From(nick, "PRIVMSG"))
        out.push_back(line.Last());
    return out;
}
