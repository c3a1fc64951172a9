/*
 * Keeps one UDP socket and a log of everything it receives: Poll drains the socket, Record frames
 * and checks each datagram, and the counting and collecting methods work from that log afterwards.
 * The waits are built on WaitUntil, which polls, tests its condition and sleeps on the socket in
 * turn. Nothing is read in the background, so datagrams enter the log only while Poll or one of
 * the waits runs. Messages that do not frame or decode stay in the log and also leave a line of
 * text in mProblems.
 */
#include "tests/peers/FakeWarcraftLan.h"

#include "tests/support/Bytes.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Hex(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", unsigned(value));
    return text;
}

} // namespace

bool FakeWarcraftLan::Open(uint16_t port)
{
    return Open(DatagramAddress::Localhost(port));
}

bool FakeWarcraftLan::Open(const DatagramAddress& local)
{
    mError.clear();
    // The steps run in this order and stop at the first that fails. Datagrams and problems
    // recorded earlier are kept.
    if (!mSocket.Open() || !mSocket.SetNonBlocking() || !mSocket.Bind(local)) {
        mError = "cannot bind UDP " + local.ToString() + ": " + mSocket.LastErrorText();
        mSocket.Close();
        return false;
    }
    return true;
}

void FakeWarcraftLan::SetPump(std::function<void()> pump, Millis slice)
{
    mPump = std::move(pump);
    mSlice = slice;
}

size_t FakeWarcraftLan::Poll()
{
    // Larger than the biggest UDP payload over IPv4 (65507 bytes), so no datagram is cut short.
    std::vector<uint8_t> buffer(65536);
    size_t count = 0;
    // Bounded, so a flood cannot keep the test in here.
    while (count < 10000 && mSocket.IsReadable()) {
        DatagramAddress from;
        auto got = mSocket.Receive(buffer.data(), buffer.size(), from);
        // Any status but Received ends the loop, but only Failed is noted as a problem.
        if (got.status != DatagramSocket::Status::Received) {
            if (got.status == DatagramSocket::Status::Failed)
                mProblems.push_back("receive failed: " + mSocket.LastErrorText());
            break;
        }
        Record(buffer.data(), got.length, from);
        count++;
    }
    return count;
}

void FakeWarcraftLan::Record(const uint8_t* bytes, size_t size, const DatagramAddress& from)
{
    Datagram d;
    d.arrival = Clock::now();
    d.from = from;
    d.bytes.assign(bytes, bytes + size);
    // Whole messages ahead of a bad remainder are still checked and recorded; the remainder only
    // marks the datagram as broken.
    size_t used = W3gsMessage::Split(bytes, size, d.messages, &d.broken);
    d.broken = d.broken || used != size;
    std::string origin = " from " + from.ToString();
    if (d.broken)
        mProblems.push_back("datagram of " + std::to_string(size) + " bytes" + origin +
                            " is no whole message");
    for (const auto& m : d.messages) {
        std::string name = "message " + Hex(m.type) + origin;
        if (m.header != 0xF7)
            mProblems.push_back(name + " has header " + Hex(m.header));
        // Decoding here is only a check and its result is dropped; Collect decodes again on
        // request. A message with a wrong header is still decoded.
        bool decoded = true;
        if (m.type == kCreateGame)
            decoded = DecodeCreateGame(m).has_value();
        else if (m.type == kDecreateGame)
            decoded = DecodeDecreateGame(m).has_value();
        else if (m.type == kServerInfo)
            decoded = DecodeServerInfo(m).has_value();
        else
            mProblems.push_back(name + " is not one the host sends");
        if (!decoded)
            mProblems.push_back(name + " does not decode (" + std::to_string(m.bytes.size()) + " bytes)");
    }
    mDatagrams.push_back(std::move(d));
}

// Polls before testing done, and tests done before the deadline, so even a zero timeout takes in
// what is already waiting.
bool FakeWarcraftLan::WaitUntil(const std::function<bool()>& done, Millis timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        Poll();
        if (done())
            return true;
        auto now = Clock::now();
        // Without a pump nothing can change once the socket is closed, so the wait ends early.
        // With a pump it goes on, since the pump may still make done true.
        if (now >= deadline || (!mPump && !mSocket.IsOpen()))
            return false;
        // Rounded up: 0.4 ms left becomes a wait of 1 ms, where 0 would make the loop spin until
        // the deadline.
        auto left = std::chrono::ceil<Millis>(deadline - now);
        if (mPump) {
            mSocket.WaitReadable(int(std::min(left, mSlice).count()));
            mPump();
        } else {
            mSocket.WaitReadable(int(left.count()));
        }
    }
}

// Counts from the last Clear, not from this call: with two such messages already logged, a count
// of 2 returns at once.
bool FakeWarcraftLan::WaitForMessages(uint8_t type, size_t count, Millis timeout)
{
    return WaitUntil([&] { return CountMessages(type) >= count; }, timeout);
}

void FakeWarcraftLan::ListenFor(Millis window)
{
    WaitUntil([] { return false; }, window);
}

bool FakeWarcraftLan::SendSearch(uint16_t port, uint32_t gameId, uint32_t product, uint32_t version)
{
    // The order of the arguments changes here: the game id comes first in SendSearch but last in
    // SearchGame. All three are uint32_t, so a mix-up would compile.
    return SendRaw(port, SearchGame(product, version, gameId));
}

bool FakeWarcraftLan::SendRaw(uint16_t port, const std::vector<uint8_t>& bytes)
{
    return SendRaw(DatagramAddress::Localhost(port), bytes);
}

bool FakeWarcraftLan::SendRaw(const DatagramAddress& to, const std::vector<uint8_t>& bytes)
{
    // A partial send counts as a failure too. The size is cast to long so that a negative result
    // is compared as signed.
    if (mSocket.SendTo(bytes.data(), bytes.size(), to) != long(bytes.size())) {
        mError = "cannot send to " + to.ToString() + ": " + mSocket.LastErrorText();
        return false;
    }
    return true;
}

// Goes by the type byte alone, so it can exceed the size of the matching decoded list when some
// messages do not decode.
size_t FakeWarcraftLan::CountMessages(uint8_t type) const
{
    size_t count = 0;
    for (const auto& d : mDatagrams)
        for (const auto& m : d.messages)
            count += m.type == type;
    return count;
}

namespace {

// Every recorded message that the decoder takes, with where it came from.
template <typename Message>
std::vector<Message> Collect(const std::vector<FakeWarcraftLan::Datagram>& datagrams,
                             std::optional<Message> (*decode)(const W3gsMessage&))
{
    std::vector<Message> out;
    for (const auto& d : datagrams)
        for (const auto& m : d.messages)
            if (std::optional<Message> decoded = decode(m)) {
                // The decoders see only the message, so the origin is filled in here from its
                // datagram.
                decoded->origin = {d.arrival, d.from};
                out.push_back(std::move(*decoded));
            }
    return out;
}

} // namespace

std::vector<FakeWarcraftLan::CreateGame> FakeWarcraftLan::CreateGames() const
{
    return Collect(mDatagrams, DecodeCreateGame);
}

std::vector<FakeWarcraftLan::DecreateGame> FakeWarcraftLan::DecreateGames() const
{
    return Collect(mDatagrams, DecodeDecreateGame);
}

std::vector<FakeWarcraftLan::ServerInfo> FakeWarcraftLan::ServerInfos() const
{
    return Collect(mDatagrams, DecodeServerInfo);
}

// Leaves mError alone, and datagrams still waiting in the socket will be recorded by the next
// Poll.
void FakeWarcraftLan::Clear()
{
    mDatagrams.clear();
    mProblems.clear();
}

std::vector<uint8_t> FakeWarcraftLan::SearchGame(uint32_t product, uint32_t version, uint32_t gameId,
                                                 uint8_t header)
{
    // The length 16, low byte first, covers these 4 bytes and the three 32-bit fields.
    std::vector<uint8_t> out = {header, kSearchGame, 16, 0};
    PutLe32(out, product);
    PutLe32(out, version);
    PutLe32(out, gameId);
    return out;
}

std::optional<FakeWarcraftLan::CreateGame> FakeWarcraftLan::DecodeCreateGame(const W3gsMessage& message)
{
    // The exact size, 4 header bytes plus three 32-bit fields, is checked first, so the reads need
    // no failure check.
    if (message.type != kCreateGame || message.bytes.size() != 16)
        return std::nullopt;
    W3gsReader body = message.Body();
    CreateGame out;
    out.product = body.U32();
    out.patch = body.U32();
    out.gameId = body.U32();
    return out;
}

std::optional<FakeWarcraftLan::DecreateGame> FakeWarcraftLan::DecodeDecreateGame(const W3gsMessage& message)
{
    if (message.type != kDecreateGame || message.bytes.size() != 8)
        return std::nullopt;
    W3gsReader body = message.Body();
    DecreateGame out;
    out.gameId = body.U32();
    return out;
}

std::optional<FakeWarcraftLan::ServerInfo> FakeWarcraftLan::DecodeServerInfo(const W3gsMessage& message)
{
    if (message.type != kServerInfo)
        return std::nullopt;
    W3gsReader body = message.Body();
    ServerInfo out;
    out.product = body.U32();
    out.patch = body.U32();
    out.hostCounter = body.U32();
    out.entryKey = body.U32();
    out.name = body.CString();
    auto head = body.Bytes(out.settingsHead.size());
    out.encodedMapCrc = body.U32();
    std::string rest = body.CString();
    out.slotCount = body.U32();
    out.gameType = body.U32();
    out.word0 = body.U32();
    out.word1 = body.U32();
    out.clock = body.U32();
    out.port = body.U16();
    // The two strings vary in length, so the layout is judged after all reads: neither a short
    // body nor leftover bytes pass. This must stay ahead of the copy of head, which relies on all
    // 12 bytes being there.
    if (body.Failed() || !body.AtEnd())
        return std::nullopt;
    std::copy(head.begin(), head.end(), out.settingsHead.begin());
    out.encodedRest.assign(rest.begin(), rest.end());
    auto settings = DecodeSettings(out.settingsHead, out.encodedMapCrc, out.encodedRest);
    if (!settings)
        return std::nullopt;
    out.settings = std::move(*settings);
    return out;
}

// The three pieces must be joined before decoding because groups run across their borders. The
// masks fall on head[1], head[9] and rest[1], then on every eighth byte. The second group thus
// holds head[10] and head[11], the 4 CRC bytes and rest[0], and its CRC bytes decode to the plain
// bytes 9 to 12, where mapCrc is read.
std::optional<FakeWarcraftLan::Settings> FakeWarcraftLan::DecodeSettings(const std::array<uint8_t, 12>& head,
                                                                         uint32_t encodedMapCrc,
                                                                         const std::vector<uint8_t>& rest)
{
    // Byte 0 of the head comes before the string.
    std::vector<uint8_t> encoded(head.begin() + 1, head.end());
    PutLe32(encoded, encodedMapCrc);
    encoded.insert(encoded.end(), rest.begin(), rest.end());
    std::vector<uint8_t> plain = DecodeGroups(encoded.data(), encoded.size());

    W3gsReader fields(plain.data(), plain.size());
    Settings out;
    out.flags = fields.U32();
    out.afterFlags = fields.U8();
    out.width = fields.U16();
    out.height = fields.U16();
    out.mapCrc = fields.U32();
    out.mapPath = fields.CString();
    out.hostName = fields.CString();
    out.tail = fields.Bytes(fields.Remaining());
    if (fields.Failed())
        return std::nullopt;
    return out;
}

// Bit 0 of the mask is not looked at. For 03 41 43, bit 1 is set, so 41 stays, and bit 2 is clear,
// so 43 becomes 42. The last group may be short, and a mask with nothing after it adds nothing.
std::vector<uint8_t> FakeWarcraftLan::DecodeGroups(const uint8_t* encoded, size_t size)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < size) {
        uint8_t mask = encoded[i++];
        for (int j = 0; j < 7 && i < size; j++, i++)
            out.push_back((mask & (1 << (j + 1))) ? encoded[i] : uint8_t(encoded[i] - 1));
    }
    return out;
}

std::vector<uint8_t> FakeWarcraftLan::DecodeStatString(const uint8_t* encoded, size_t size)
{
    // Must come before the read of encoded[0]. A size of 1 is fine: the groups are then empty and
    // the raw byte is returned alone.
    if (size == 0)
        return {};
    std::vector<uint8_t> out = {encoded[0]};
    std::vector<uint8_t> groups = DecodeGroups(encoded + 1, size - 1);
    out.insert(out.end(), groups.begin(), groups.end());
    return out;
}
