#include "tests/support/ChatConnection.h"

#include "lanhost/SessionClientSocket.h"
#include "tests/peers/W3gsMessage.h"
#include "tests/support/EventLoop.h"

namespace {

constexpr uint8_t kChatFromHost = 0x0F;

} // namespace

ChatConnection::ChatConnection()
{
    mPair = LoopbackSockets::Connect(0, std::make_unique<SessionClientSocket>());
    mConnection = std::make_unique<ClientConnection>();
    if (mPair.IsOk())
        mConnection->mSocket = static_cast<SessionClientSocket*>(mPair.local.release());
}

ChatConnection::~ChatConnection()
{
    mConnection.reset();
}

void ChatConnection::Destroy()
{
    Drain();
    mConnection.reset();
}

void ChatConnection::Drain()
{
    if (!mPair.peer)
        return;
    std::vector<u8> more = mPair.DrainPeer();
    mPending.insert(mPending.end(), more.begin(), more.end());
    std::vector<W3gsMessage> messages;
    size_t used = W3gsMessage::Split(mPending.data(), mPending.size(), messages);
    mPending.erase(mPending.begin(), mPending.begin() + std::ptrdiff_t(used));
    for (const W3gsMessage& m : messages) {
        if (m.type != kChatFromHost)
            continue;
        W3gsReader body = m.Body();
        Line line;
        body.U8(); // receivers
        body.U8(); // the receiver
        line.sender = body.U8();
        line.inGame = body.U8() == 0x20;
        if (line.inGame)
            body.U32();
        line.text = body.CString();
        mLines.push_back(line);
    }
}

const std::vector<ChatConnection::Line>& ChatConnection::Lines()
{
    Drain();
    return mLines;
}

std::vector<std::string> ChatConnection::Texts(const std::string& label)
{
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
    if (!mConnection)
        return false;
    const std::string mark = "barrier " + std::to_string(++mBarriers);
    mConnection->SendSystemMessage(wxString::FromUTF8(mark));
    bool arrived = RunEventLoopUntil([&] { return Has("ZVK", mark); }, std::chrono::seconds(5));
    return arrived;
}
