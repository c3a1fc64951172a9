#include "tests/peers/FakeWarcraftSession.h"

#include "tests/support/Bytes.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads errno, so call it right after the failure, before anything that may set errno, such as
// Close.
std::string Errno(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

FakeWarcraftSession::~FakeWarcraftSession()
{
    Close();
}

bool FakeWarcraftSession::Connect(uint16_t port, int receiveBuffer)
{
    // One object can connect several times; an open connection is dropped first. Recorded messages
    // stay until Clear.
    Close();
    mError.clear();
    mHostClosed = false;
    mHostReset = false;
    // Blocking at first, so that connect returns a final result. It becomes non-blocking
    // afterwards, because Poll and Send rely on EAGAIN to tell that nothing can be done now.
    mSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (mSocket < 0) {
        mError = Errno("socket");
        return false;
    }
    // Has to be set before connect, since TCP settles its window scaling in the handshake. A small
    // buffer makes the host's writes back up sooner; 0 keeps the system's default.
    if (receiveBuffer > 0)
        ::setsockopt(mSocket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the handshake from the listen backlog, without the host's loop.
    if (::connect(mSocket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        mError = Errno(("connect to 127.0.0.1:" + std::to_string(port)).c_str());
        Close();
        return false;
    }
    ::fcntl(mSocket, F_SETFL, ::fcntl(mSocket, F_GETFL) | O_NONBLOCK);
    return true;
}

// Can be called repeatedly: the -1 keeps a descriptor from being closed twice. The records and the
// mHostClosed flag stay readable.
void FakeWarcraftSession::Close()
{
    if (mSocket >= 0)
        ::close(mSocket);
    mSocket = -1;
}

void FakeWarcraftSession::SetPump(std::function<void()> pump, Millis slice)
{
    mPump = std::move(pump);
    mSlice = slice;
}

// The outcome of the wait is not reported; callers simply try their recv or send again and go by
// its result.
void FakeWarcraftSession::WaitSocket(bool forWrite, int ms)
{
    if (mSocket < 0)
        return;
    pollfd p{mSocket, short(forWrite ? POLLOUT : POLLIN), 0};
    ::poll(&p, 1, ms);
}

// Goes on after partial sends until all bytes are out. After a false, some of them may already
// have gone, so the stream can end inside a message.
bool FakeWarcraftSession::Send(const std::vector<uint8_t>& bytes, Millis timeout)
{
    auto deadline = Clock::now() + timeout;
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Checked in each round, since the pump may have closed the socket.
        if (mSocket < 0) {
            mError = "send on a closed socket";
            return false;
        }
        // With MSG_NOSIGNAL a connection closed by the host gives an error here instead of a
        // SIGPIPE, which would end the test process.
        ssize_t n = ::send(mSocket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            mError = Errno("send");
            return false;
        }
        // Looked at only when nothing could be sent, so a timeout of 0 still gets one try.
        if (Clock::now() >= deadline) {
            mError = "send timed out";
            return false;
        }
        // Room appears only when the host reads. A host that runs on this thread can do so only
        // within the pump.
        WaitSocket(true, int(mSlice.count()));
        if (mPump)
            mPump();
    }
    return true;
}

// True means that the request was sent, not that the host accepted it; the answer has to be waited
// for.
bool FakeWarcraftSession::Join(uint32_t gameId, const std::string& name, uint32_t entryKey)
{
    return Send(ReqJoin(gameId, entryKey, name));
}

size_t FakeWarcraftSession::Poll()
{
    // While reading is off, the data stays in the kernel's buffers, and a close by the host goes
    // unnoticed.
    if (mSocket < 0 || !mReading || mHostClosed)
        return 0;
    size_t total = 0;
    uint8_t buffer[65536];
    // Bounded, so a flood cannot keep the test in here.
    for (int i = 0; i < 1000; ++i) {
        ssize_t n = ::recv(mSocket, buffer, sizeof buffer, 0);
        if (n > 0) {
            mPending.insert(mPending.end(), buffer, buffer + n);
            total += size_t(n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            mHostClosed = true; // an end of stream or a reset, which the host may cause
            mHostReset = n < 0;
        }
        break;
    }
    mBytesReceived += total;
    // All messages completed in one round share one arrival time. This comes before the check
    // below, so that whole messages that arrived along with the close are not reported as
    // leftovers.
    if (total > 0)
        Record(Clock::now());
    if (mHostClosed && !mPending.empty())
        mProblems.push_back(std::to_string(mPending.size()) +
                            " bytes left at the close are no whole message");
    return total;
}

void FakeWarcraftSession::Record(Clock::time_point arrival)
{
    std::vector<W3gsMessage> split;
    bool broken = false;
    size_t used = W3gsMessage::Split(mPending.data(), mPending.size(), split, &broken);
    // An incomplete message stays for the next round: of 20 bytes that come as 12 and 8, the first
    // 12 wait here until the rest arrives.
    mPending.erase(mPending.begin(), mPending.begin() + std::ptrdiff_t(used));
    // Once the framing is lost, the start of the next message is unknown, so the rest is dropped.
    if (broken) {
        mProblems.push_back("the host's stream does not frame: " + Hex(mPending));
        mPending.clear();
    }
    // Collected and sent together after the loop, one for each game data message, and so behind
    // the pongs of the same batch.
    std::vector<uint8_t> acks;
    for (auto& m : split) {
        if (m.type == kInGameData && mAutoAck) {
            std::vector<uint8_t> ack = InGameChecksum(0);
            acks.insert(acks.end(), ack.begin(), ack.end());
        }
        if (m.header != 0xF7)
            mProblems.push_back("message " + std::to_string(m.type) + " has header " +
                                std::to_string(m.header));
        // Types without a decoder here stay true and are stored unchecked.
        bool decoded = true;
        switch (m.type) {
        case kChatFromHost:
            decoded = DecodeChat(m).has_value();
            break;
        case kSlotInfoJoin:
        case kSlotInfo:
            decoded = DecodeSlotTable(m).has_value();
            break;
        case kPlayerInfo:
            decoded = DecodePlayerInfo(m).has_value();
            break;
        case kMapCheck:
            decoded = DecodeMapCheck(m).has_value();
            break;
        default:
            break;
        }
        if (!decoded)
            mProblems.push_back("message " + std::to_string(m.type) + " does not decode: " + Hex(m.bytes));
        // The size, 4 header bytes and a u32, is checked first so that the clock can be read
        // whole. The host gets its own value back.
        if (m.type == kPingFromHost && mAutoPong && m.bytes.size() == 8) {
            W3gsReader body = m.Body();
            Send(Pong(body.U32()));
        }
        // Moves the message away, so whatever reads m has to stand above.
        mMessages.push_back({arrival, std::move(m)});
    }
    if (!acks.empty())
        Send(acks);
}

bool FakeWarcraftSession::WaitUntil(const std::function<bool()>& done, Millis timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        Poll();
        if (done())
            return true;
        auto now = Clock::now();
        if (now >= deadline)
            return false;
        auto left = std::chrono::ceil<Millis>(deadline - now);
        int slice = int(std::min(left, mSlice).count());
        // A socket at its end, or one with unread data while reading is off, would be readable at
        // once and make the loop spin. So it is not waited on then: without a pump the slice is
        // slept through, with one the pump runs right away.
        if (mReading && !mHostClosed && mSocket >= 0)
            WaitSocket(false, slice);
        else if (!mPump)
            ::poll(nullptr, 0, slice);
        if (mPump)
            mPump();
    }
}

bool FakeWarcraftSession::WaitForMessages(uint8_t type, size_t count, Millis timeout)
{
    return WaitUntil([&] { return CountMessages(type) >= count; }, timeout);
}

// An end of stream and a reset both count; mHostReset tells them apart. With reading off this can
// only time out, unless the close was seen before.
bool FakeWarcraftSession::WaitForClose(Millis timeout)
{
    return WaitUntil([&] { return mHostClosed; }, timeout);
}

void FakeWarcraftSession::ListenFor(Millis window)
{
    WaitUntil([] { return false; }, window);
}

size_t FakeWarcraftSession::CountMessages(uint8_t type) const
{
    size_t count = 0;
    for (const auto& r : mMessages)
        count += r.message.type == type;
    return count;
}

std::vector<uint8_t> FakeWarcraftSession::TypesWithoutPings() const
{
    std::vector<uint8_t> types;
    for (const auto& r : mMessages)
        if (r.message.type != kPingFromHost)
            types.push_back(r.message.type);
    return types;
}

// Chats that do not decode are left out here; Record has noted them as problems.
std::vector<FakeWarcraftSession::Chat> FakeWarcraftSession::Chats() const
{
    std::vector<Chat> chats;
    for (const auto& r : mMessages)
        if (auto chat = DecodeChat(r.message))
            chats.push_back(*chat);
    return chats;
}

std::vector<std::string> FakeWarcraftSession::ChatTexts() const
{
    std::vector<std::string> texts;
    for (const auto& chat : Chats())
        texts.push_back(chat.text);
    return texts;
}

void FakeWarcraftSession::Clear()
{
    mMessages.clear();
    mProblems.clear();
}

std::vector<uint8_t> FakeWarcraftSession::Message(uint8_t type, const std::vector<uint8_t>& body,
                                                  uint8_t header)
{
    std::vector<uint8_t> out = {header, type, 0, 0};
    out.insert(out.end(), body.begin(), body.end());
    // The length includes the header and goes low byte first: 300 bytes (0x012C) become 2C 01. It
    // is filled in last, when the size is known, and has to fit 16 bits.
    out[2] = uint8_t(out.size());
    out[3] = uint8_t(out.size() >> 8);
    return out;
}

// The port appears twice in different byte orders: 6112 (0x17E0) is E0 17 in the field before
// peerKey and 17 E0 in the address, which uses network order.
std::vector<uint8_t> FakeWarcraftSession::ReqJoin(uint32_t gameId, uint32_t entryKey, const std::string& name,
                                                  uint16_t port, uint32_t peerKey)
{
    std::vector<uint8_t> body;
    PutLe32(body, gameId);
    PutLe32(body, entryKey);
    body.push_back(0);
    PutLe16(body, port);
    PutLe32(body, peerKey);
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    // u16 and 14 bytes: a sockaddr_in of the client.
    const std::vector<uint8_t> address = {
        2, 0, uint8_t(port >> 8), uint8_t(port), 127, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    body.insert(body.end(), address.begin(), address.end());
    return Message(kReqJoin, body);
}

std::vector<uint8_t> FakeWarcraftSession::MapSize(uint32_t size)
{
    std::vector<uint8_t> body;
    PutLe32(body, 1);
    body.push_back(1);
    PutLe32(body, size);
    return Message(kMapSize, body);
}

// The body starts with the number of receivers (1), the receiver's id (1), the sender and the
// flag. Only flags 0x10 and 0x20 carry the text; for others it is ignored. "hi" with 0x20 makes 4
// + 4 + 4 + 3 = 15 bytes.
std::vector<uint8_t> FakeWarcraftSession::ChatToHost(uint8_t flag, const std::string& text, uint8_t from)
{
    std::vector<uint8_t> body = {1, 1, from, flag};
    if (flag == 0x20)
        PutLe32(body, 0); // extra flags
    if (flag == 0x10 || flag == 0x20) {
        body.insert(body.end(), text.begin(), text.end());
        body.push_back(0);
    }
    return Message(kChatToHost, body);
}

std::vector<uint8_t> FakeWarcraftSession::GameLoaded()
{
    return Message(kGameLoaded, {});
}

std::vector<uint8_t> FakeWarcraftSession::Pong(uint32_t clock)
{
    std::vector<uint8_t> body;
    PutLe32(body, clock);
    return Message(kPongToHost, body);
}

std::vector<uint8_t> FakeWarcraftSession::InGameChecksum(uint32_t checksum)
{
    std::vector<uint8_t> body = {0};
    PutLe32(body, checksum);
    return Message(kInGameChecksum, body);
}

// Mirrors the layout of ChatToHost, but with a receiver list of any length above 0. Flags other
// than 0x10 and 0x20 are refused, even if their bytes could be read as text.
std::optional<FakeWarcraftSession::Chat> FakeWarcraftSession::DecodeChat(const W3gsMessage& message)
{
    if (message.type != kChatFromHost)
        return std::nullopt;
    W3gsReader body = message.Body();
    Chat chat;
    uint8_t receivers = body.U8();
    chat.receivers = body.Bytes(receivers);
    chat.sender = body.U8();
    chat.flag = body.U8();
    if (chat.flag == 0x20)
        chat.extra = body.U32();
    chat.text = body.CString();
    if (body.Failed() || !body.AtEnd() || receivers == 0 || (chat.flag != 0x10 && chat.flag != 0x20))
        return std::nullopt;
    return chat;
}

std::optional<FakeWarcraftSession::SlotTable> FakeWarcraftSession::DecodeSlotTable(const W3gsMessage& message)
{
    if (message.type != kSlotInfoJoin && message.type != kSlotInfo)
        return std::nullopt;
    W3gsReader body = message.Body();
    SlotTable table;
    uint16_t rest = body.U16();
    uint8_t count = body.U8();
    for (uint8_t i = 0; i < count; ++i)
        table.slots.push_back(body.Bytes(9));
    table.seed = body.U32();
    table.layout = body.U8();
    table.startSpots = body.U8();
    // The first word counts the bytes after itself up to startSpots: the slot count (1), 9 for
    // each slot, the seed (4) and two single bytes. With 12 slots that is 9 * 12 + 7 = 115. The
    // own id and the address of a kSlotInfoJoin are not included.
    if (rest != 9u * count + 7)
        return std::nullopt;
    if (message.type == kSlotInfoJoin) {
        table.ownPid = body.U8();
        table.hostAddress = body.Bytes(16);
    }
    if (body.Failed() || !body.AtEnd())
        return std::nullopt;
    return table;
}

std::optional<FakeWarcraftSession::PlayerInfo>
FakeWarcraftSession::DecodePlayerInfo(const W3gsMessage& message)
{
    if (message.type != kPlayerInfo)
        return std::nullopt;
    W3gsReader body = message.Body();
    PlayerInfo info;
    info.joinCounter = body.U32();
    info.pid = body.U8();
    info.name = body.CString();
    uint16_t one = body.U16();
    std::vector<uint8_t> zeros = body.Bytes(32);
    // The fixed fields are checked as well, so a host that writes anything but 1 and 32 zero bytes
    // there shows up as a problem.
    if (body.Failed() || !body.AtEnd() || one != 1 || zeros != std::vector<uint8_t>(32, 0))
        return std::nullopt;
    return info;
}

std::optional<FakeWarcraftSession::MapCheck> FakeWarcraftSession::DecodeMapCheck(const W3gsMessage& message)
{
    if (message.type != kMapCheck)
        return std::nullopt;
    W3gsReader body = message.Body();
    MapCheck check;
    check.checkWord = body.U32();
    check.path = body.CString();
    check.size = body.U32();
    check.info = body.U32();
    check.crc = body.U32();
    // The hash is optional and read only if exactly 20 bytes are left. Any other remainder stays
    // unread, so the AtEnd check refuses the message.
    if (body.Remaining() == 20)
        check.sha1 = body.Bytes(20);
    if (body.Failed() || !body.AtEnd())
        return std::nullopt;
    return check;
}
