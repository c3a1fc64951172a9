/*
 * Checks how the core opens its UDP socket, sends and receives over it and logs what goes wrong,
 * mostly against a socket double. A test writes the port into the ini and starts the core, then
 * steers the double through the state that Datagrams() returns: error codes, a send limit, queued
 * datagrams. What the core did is read back from that state's recorded calls and sent datagrams
 * and from a LogCapture. The state outlives the core, so loops that start or send repeatedly clear
 * it between rounds. The last test repeats the overlong case on real loopback sockets.
 */
#include "core/ClientCore.h"
#include "platform/PosixDatagramSocket.h"
#include "tests/peers/FakeWarcraftLan.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/LogCapture.h"

#include <cerrno>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// Its length of 16 bytes matters to the short-send test, whose limits of 5 and 16 and whose
// expected text "5 of 16 bytes" are counted against it.
const Bytes kAnnounce = {0xF7, 0x31, 0x10, 0x00, 0x50, 0x58, 0x33, 0x57, 22, 0, 0, 0, 7, 0, 0, 0};

class CoreDatagram : public CoreFixture
{
protected:
    // The port is passed as text so that a case can name a value beyond 16 bits. The ini has to be
    // written first, because the core opens and binds its socket while it starts.
    ClientCore* StartWithPort(const std::string& port)
    {
        WriteIni("[Net]\nDatagramPort=" + port + "\n");
        return StartCore();
    }

    // The calls the socket double saw, from the first of the given kind on.
    std::vector<std::string> CallsFrom(const std::string& first)
    {
        auto& calls = Datagrams().calls;
        for (size_t i = 0; i < calls.size(); i++)
            if (calls[i].rfind(first, 0) == 0)
                return std::vector<std::string>(calls.begin() + long(i), calls.end());
        return {};
    }
};

} // namespace

// A port beyond 16 bits loses its upper part: 70000 - 65536 = 4464. The whole call list is
// compared, so the order counts too: both options are set before the bind.
TEST_F(CoreDatagram, OpensANonBlockingBroadcastSocketOnTheLowBitsOfDatagramPort)
{
    const struct
    {
        const char* port;
        const char* bind;
    } cases[] = {
        {"4567", "Bind 0.0.0.0:4567"}, {"70000", "Bind 0.0.0.0:4464"}, // 70000 & 0xFFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        // The double still holds the calls of the round before, up to its Close, and the
        // comparison below expects the list to begin with this round's Open.
        Datagrams().calls.clear();
        StartWithPort(c.port);
        EXPECT_EQ(Datagrams().calls,
                  (std::vector<std::string>{"Open", "SetNonBlocking", "AllowBroadcast", c.bind}));
        StopCore();
        EXPECT_EQ(Datagrams().calls.back(), "Close");
    }
}

// Each failing step is logged with the port and the error; only a socket that
// could not be created at all leaves every later operation without effect.
TEST_F(CoreDatagram, LogsFailedStepsAndGoesOnWithoutThem)
{
    const struct
    {
        const char* name;
        // Points at the error field of the step that is to fail, so one loop body can drive all
        // four cases.
        int FakeDatagramSocket::State::*step;
        const char* text;
        bool usable;
    } cases[] = {
        {"create", &FakeDatagramSocket::State::failOpen, "could not create the UDP socket for port 4567",
         false},
        {"non-blocking", &FakeDatagramSocket::State::failNonBlocking,
         "could not make the UDP socket of port 4567 non-blocking", true},
        {"broadcast", &FakeDatagramSocket::State::failBroadcast,
         "could not allow broadcast on the UDP socket of port 4567", true},
        {"bind", &FakeDatagramSocket::State::failBind, "could not bind the UDP socket to port 4567", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDatagramSocket::State& state = Datagrams();
        // A fresh state drops the error code, calls and queued datagrams of the case before, so
        // that exactly one step fails in each round. The code below must be set before the core
        // starts, as the steps run during the start.
        state = FakeDatagramSocket::State();
        state.*c.step = EADDRINUSE;
        LogCapture log;
        ClientCore* core = StartWithPort("4567");
        std::vector<wxString> failures;
        // Other lines may be logged while the core starts, so just those naming DatagramInit are
        // kept. Exactly one is expected: a socket that could not be created must not also report a
        // failed bind.
        for (const wxString& line : log.Texts())
            if (line.Contains("ClientCore::DatagramInit"))
                failures.push_back(line);
        ASSERT_EQ(failures.size(), 1u) << log.Texts().size();
        EXPECT_TRUE(failures[0].Contains(c.text)) << failures[0];
        EXPECT_TRUE(failures[0].Contains(wxString::Format("error %d: Address already in use", EADDRINUSE)))
            << failures[0];
        EXPECT_EQ(ClientCoreTestAccess::HasDatagramSocket(*core), c.usable);

        // Forgets the calls made during the start, so that the list compared below holds just the
        // two sends.
        state.calls.clear();
        // Something has to be waiting, or DatagramReceive would return false on a working socket
        // as well and the two kinds of case would look the same.
        state.Queue(FakeWarcraftLan::SearchGame(FakeWarcraftLan::kFrozenThrone, 22, 7),
                    DatagramAddress::Localhost(6112));
        // This send takes its target from the settings, which after an ini with nothing but a port
        // lead to this machine; the next one names the same address itself. That is why two equal
        // calls are expected.
        core->DatagramSend(kAnnounce.data(), u32(kAnnounce.size()));
        core->DatagramSendTo(kAnnounce.data(), u32(kAnnounce.size()), DatagramAddress::Localhost(6112));
        std::unique_ptr<u8[]> bytes;
        std::unique_ptr<DatagramAddress> from;
        u32 length = 0;
        EXPECT_EQ(core->DatagramReceive(bytes, length, from), c.usable);
        // The receive leaves no entry in the list. In the other branch front() is evaluated only
        // if the check fails, which means the list has an element.
        if (c.usable)
            EXPECT_EQ(state.calls,
                      (std::vector<std::string>{"SendTo 127.0.0.1:6112", "SendTo 127.0.0.1:6112"}));
        else
            EXPECT_TRUE(state.calls.empty()) << state.calls.front();
        StopCore();
    }
}

// The target is read from the settings at every send, always at port 6112.
TEST_F(CoreDatagram, SendsToTheLanTargetTheSettingsNameAtThatMoment)
{
    const struct
    {
        i32 broadcast;
        i32 localhost;
        const char* custom;
        const char* target; // empty: nothing is sent
    } cases[] = {
        {1, 1, "10.0.0.1", "255.255.255.255:6112"},
        {1, 0, "10.0.0.1", "255.255.255.255:6112"},
        {0, 1, "10.0.0.1", "127.0.0.1:6112"},
        {2, 1, "10.0.0.1", "127.0.0.1:6112"}, // only 1 switches broadcast on
        {0, 0, "192.168.0.255", "192.168.0.255:6112"},
        {0, 2, " 10.1.2.3", "10.1.2.3:6112"}, // only 1 switches this machine on
        {0, 0, "256.0.0.1", ""},              // would carry into the next byte
        {0, 0, "1.2.3.300", ""},
        {0, 0, "1.2.3", ""},
        {0, 0, "lan-gateway", ""},
        {0, 0, "", ""},
    };
    ClientCore* core = StartWithPort("4567");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.custom) + " " + std::to_string(c.broadcast) + std::to_string(c.localhost));
        // The fields are changed on the running core, with no restart between the rows, so a
        // target remembered from an earlier send would show up as a wrong address.
        core->mUseBroadcast = c.broadcast;
        core->mUseLocalhost = c.localhost;
        core->mCustomAddress = c.custom;
        Datagrams().sent.clear();
        LogCapture log;
        core->DatagramSend(kAnnounce.data(), u32(kAnnounce.size()));
        if (*c.target) {
            ASSERT_EQ(Datagrams().sent.size(), 1u);
            EXPECT_EQ(Datagrams().sent[0].address.ToString(), c.target);
            EXPECT_EQ(Datagrams().sent[0].bytes, kAnnounce);
            EXPECT_TRUE(log.lines.empty());
        } else {
            EXPECT_TRUE(Datagrams().sent.empty());
            // An unusable text is reported once until it changes, so this count holds because no
            // two neighbouring bad rows use the same text. Keep that in mind when adding rows.
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_TRUE(
                log.lines[0].text.Contains(wxString("CustomAddress '") + c.custom + "' cannot be used"))
                << log.lines[0].text;
        }
    }
}

// The text from the settings is logged as it stands, and once until it changes.
TEST_F(CoreDatagram, ReportsAnUnusableCustomAddressOncePerText)
{
    ClientCore* core = StartWithPort("4567");
    // With this switch off the custom address comes into use; broadcast is already off after the
    // start.
    core->mUseLocalhost = 0;
    // The text is full of printf conversions. Were it used as a format string, they would consume
    // arguments nobody passed instead of appearing in the line as they stand.
    core->mCustomAddress = "%s%d%n.1.1.1";
    LogCapture log;
    for (int i = 0; i < 3; i++)
        core->DatagramSend(kAnnounce.data(), u32(kAnnounce.size()));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.lines[0].text.Contains("CustomAddress '%s%d%n.1.1.1' cannot be used"))
        << log.lines[0].text;

    // One line exists already. The new bad text adds the second, the good address adds none but
    // makes the core forget the text, and the same bad text then adds the third.
    core->mCustomAddress = "1.1.1.1000";
    core->DatagramSend(kAnnounce.data(), u32(kAnnounce.size()));
    core->mCustomAddress = "1.1.1.1";
    core->DatagramSend(kAnnounce.data(), u32(kAnnounce.size()));
    core->mCustomAddress = "1.1.1.1000";
    core->DatagramSend(kAnnounce.data(), u32(kAnnounce.size()));
    ASSERT_EQ(log.lines.size(), 3u) << "a changed text, and the same text after a good one, are reported";
    EXPECT_TRUE(log.lines[1].text.Contains("'1.1.1.1000'")) << log.lines[1].text;
    // The parts are counted from 1, so the 1000 at the end is number 4.
    EXPECT_TRUE(log.lines[2].text.Contains("number 4 is outside 0 to 255")) << log.lines[2].text;
    EXPECT_EQ(Datagrams().sent.size(), 1u);
}

TEST_F(CoreDatagram, LogsFailedAndShortSendsOfBothKinds)
{
    ClientCore* core = StartWithPort("4567");
    // EACCES is 13 on Linux, the number spelled out in the first line. A limit equal to the size
    // of the data counts as a whole send, for which line is null and nothing may be logged.
    const struct
    {
        int failSend;
        long sendLimit;
        const char* line;
    } cases[] = {
        {EACCES, -1, "ClientCore::DatagramSendTo: could not send (error: 13)"},
        {0, 5, "ClientCore::DatagramSendTo: only sent 5 of 16 bytes"},
        {0, 16, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "whole");
        Datagrams().failSend = c.failSend;
        Datagrams().sendLimit = c.sendLimit;
        LogCapture log;
        core->DatagramSend(kAnnounce.data(), u32(kAnnounce.size()));
        core->DatagramSendTo(kAnnounce.data(), u32(kAnnounce.size()), DatagramAddress(10, 0, 0, 9, 6112));
        if (c.line) {
            // Both calls log under the name DatagramSendTo, also the one made through
            // DatagramSend, so the same line is expected twice.
            EXPECT_EQ(log.Texts(), (std::vector<wxString>{c.line, c.line}));
        } else {
            EXPECT_TRUE(log.lines.empty());
        }
    }
}

// Up to 64 bytes arrive whole with their sender; an empty or longer datagram
// is dropped and ends the caller's draining; nothing waiting leaves the
// outputs as they were.
TEST_F(CoreDatagram, ReceivesUpTo64BytesAndDropsTheRest)
{
    ClientCore* core = StartWithPort("4567");
    const DatagramAddress sender(192, 168, 1, 20, 6112);
    Bytes exact(64), longer(100), small = {0xF7, 0x2F};
    // The bytes run from 1 to 100 without a repeat, so a shifted or incomplete copy cannot compare
    // equal.
    for (size_t i = 0; i < longer.size(); i++)
        longer[i] = u8(i + 1);
    std::copy(longer.begin(), longer.begin() + 64, exact.begin());
    // The two datagrams to be dropped lie between two good ones. Receiving the small one at the
    // end shows that each failed call took exactly one datagram off the queue.
    Datagrams().Queue(exact, sender);
    Datagrams().Queue(longer, sender);
    Datagrams().Queue({}, sender);
    Datagrams().Queue(small, DatagramAddress(10, 0, 0, 1, 999));

    std::unique_ptr<u8[]> bytes;
    std::unique_ptr<DatagramAddress> from;
    u32 length = 0;
    ASSERT_TRUE(core->DatagramReceive(bytes, length, from));
    EXPECT_EQ(Bytes(bytes.get(), bytes.get() + length), exact);
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(*from, sender);
    // The outputs still hold the first datagram here, so the null pointers and the zero length
    // show that a drop resets them.
    for (const char* dropped : {"100 bytes", "empty"}) {
        SCOPED_TRACE(dropped);
        EXPECT_FALSE(core->DatagramReceive(bytes, length, from));
        EXPECT_EQ(bytes, nullptr);
        EXPECT_EQ(from, nullptr);
        EXPECT_EQ(length, 0u);
    }
    ASSERT_TRUE(core->DatagramReceive(bytes, length, from));
    EXPECT_EQ(Bytes(bytes.get(), bytes.get() + length), small);
    EXPECT_EQ(*from, DatagramAddress(10, 0, 0, 1, 999));

    // With an empty queue the call also returns false but must not touch the outputs. The raw
    // pointers are kept to prove that the same objects are still held, not equal copies.
    u8* keptBytes = bytes.get();
    DatagramAddress* keptFrom = from.get();
    EXPECT_FALSE(core->DatagramReceive(bytes, length, from));
    EXPECT_EQ(bytes.get(), keptBytes);
    EXPECT_EQ(from.get(), keptFrom);
    EXPECT_EQ(length, 2u);
    ClientCore::FreeDatagramAddress(from);
    EXPECT_EQ(from, nullptr);
}

// The same over the system's sockets on loopback: Linux would cut a long
// datagram to the buffer; here it is dropped whole.
TEST_F(CoreDatagram, DropsAnOverlongDatagramOnARealSocket)
{
    // Has to come before the start, during which the core opens its socket. Port 0 then lets the
    // system pick a free port, which is read back from the socket as the peer's target.
    UseSystemDatagramSockets();
    ClientCore* core = StartWithPort("0");
    DatagramAddress bound = ClientCoreTestAccess::DatagramAddressOf(*core);
    ASSERT_NE(bound.GetPort(), 0);
    PosixDatagramSocket peer;
    ASSERT_TRUE(peer.Open());
    ASSERT_TRUE(peer.Bind(DatagramAddress::Localhost(0)));
    const Bytes longer(100, 0x2F),
        search = FakeWarcraftLan::SearchGame(FakeWarcraftLan::kFrozenThrone, 22, 9);
    // The long datagram goes first, so that receiving the search afterwards proves that nothing of
    // the long one was left behind.
    for (const Bytes* b : {&longer, &search})
        ASSERT_EQ(peer.SendTo(b->data(), b->size(), DatagramAddress::Localhost(bound.GetPort())),
                  long(b->size()));

    DatagramSocket* socket = ClientCoreTestAccess::Datagram(*core);
    // The outputs start out filled, since a null pointer after the call is what tells a dropped
    // datagram from nothing having arrived.
    std::unique_ptr<u8[]> bytes(new u8[1]);
    std::unique_ptr<DatagramAddress> from;
    u32 length = 5;
    // The core's socket does not block, so without this wait a datagram still on its way would
    // also give false and the drop would not be tested.
    ASSERT_TRUE(socket->WaitReadable(2000));
    EXPECT_FALSE(core->DatagramReceive(bytes, length, from));
    EXPECT_EQ(bytes, nullptr) << "a datagram was there and has been dropped";
    ASSERT_TRUE(socket->WaitReadable(2000));
    ASSERT_TRUE(core->DatagramReceive(bytes, length, from));
    EXPECT_EQ(Bytes(bytes.get(), bytes.get() + length), search);
    EXPECT_EQ(*from, peer.GetLocalAddress());
}
