/*
 * Turns the bytes that reach the peer end of a loopback connection into chat lines that tests can
 * search. Each query goes through Lines, which drains the peer first, so repeating Has in the
 * event loop sees new arrivals. Decoded lines pile up in mLines and are not removed, so an old
 * line can satisfy a later wait.
 */
#include "tests/support/ChatConnection.h"

#include "tests/peers/W3gsMessage.h"
#include "tests/support/EventLoop.h"

void ChatConnection::Destroy()
{
    Drain();
    mViewer.connection.reset();
}

void ChatConnection::Drain()
{
    if (!mViewer.pair.peer)
        return;
    std::vector<u8> more = mViewer.pair.DrainPeer();
    mPending.insert(mPending.end(), more.begin(), more.end());
    std::vector<W3gsMessage> messages;
    // Split returns how many bytes it used; the rest, such as half a message, stays in mPending
    // until more arrives.
    size_t used = W3gsMessage::Split(mPending.data(), mPending.size(), messages);
    mPending.erase(mPending.begin(), mPending.begin() + std::ptrdiff_t(used));
    for (const W3gsMessage& message : messages)
        if (auto chat = FakeWarcraftSession::DecodeChat(message))
            mLines.push_back(*chat);
}

const std::vector<ChatConnection::Line>& ChatConnection::Lines()
{
    Drain();
    return mLines;
}

std::vector<std::string> ChatConnection::Texts(const std::string& label)
{
    // With label "ZVK", the line "[ZVK] barrier 1" yields " barrier 1", its space kept.
    const std::string head = "[" + label + "]";
    std::vector<std::string> out;
    for (const Line& line : Lines())
        if (line.text.compare(0, head.size(), head) == 0)
            out.push_back(line.text.substr(head.size()));
    return out;
}

bool ChatConnection::Has(const std::string& label, const std::string& part)
{
    for (const std::string& text : Texts(label))
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

bool ChatConnection::WaitFor(const std::string& label, const std::string& part, std::chrono::milliseconds timeout)
{
    return RunEventLoopUntil([&] { return Has(label, part); }, timeout);
}

bool ChatConnection::Barrier()
{
    if (!mViewer.connection)
        return false;
    // The rising number keeps an earlier barrier's line from matching: "barrier 1" does not
    // contain "barrier 2".
    const std::string mark = "barrier " + std::to_string(++mBarriers);
    mViewer.connection->SendSystemMessage(wxString::FromUTF8(mark));
    return RunEventLoopUntil([&] { return Has("ZVK", mark); }, std::chrono::seconds(5));
}
