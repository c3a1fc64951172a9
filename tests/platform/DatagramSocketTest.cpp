/*
 * Exercises PosixDatagramSocket with real sockets on loopback, then the double that can stand in
 * for it. The tests open sockets through one helper, send from one to another, and check the
 * status, length and sender that Receive reports. They cover empty, exactly fitting and over-long
 * datagrams, a port already taken, and sockets with no descriptor behind them. The last test shows
 * that DatagramSocket::Create follows whichever kind is installed at the time.
 */
#include "platform/PosixDatagramSocket.h"
#include "tests/support/Bytes.h"
#include "tests/support/FakeDatagramSocket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// A socket set up as the client sets up its own, but bound to loopback at a free port.
void OpenOnLoopback(PosixDatagramSocket& s)
{
    ASSERT_TRUE(s.Open()) << s.LastErrorText();
    ASSERT_TRUE(s.SetNonBlocking()) << s.LastErrorText();
    ASSERT_TRUE(s.AllowBroadcast()) << s.LastErrorText();
    ASSERT_TRUE(s.Bind(DatagramAddress::Localhost(0))) << s.LastErrorText();
    // Binding to port 0 lets the system choose, so the real port is known only from
    // GetLocalAddress, which the tests use as the destination. A failed ASSERT here leaves only
    // this helper; the calling test goes on.
    ASSERT_NE(s.GetLocalAddress().GetPort(), 0);
}

void Send(PosixDatagramSocket& from, const std::vector<uint8_t>& bytes, const DatagramAddress& to)
{
    // For an empty datagram the expected result is 0, which differs from the -1 of a failed send.
    ASSERT_EQ(from.SendTo(bytes.data(), bytes.size(), to), long(bytes.size())) << from.LastErrorText();
}

} // namespace

TEST(DatagramSocket, SendsAndReceivesOnLoopback)
{
    PosixDatagramSocket a, b;
    OpenOnLoopback(a);
    OpenOnLoopback(b);
    EXPECT_EQ(a.GetLocalAddress().GetIp(), 0x7F000001u);

    EXPECT_FALSE(b.IsReadable());
    uint8_t buffer[64];
    // A recognisable address, so that a write to it by an empty Receive would show.
    DatagramAddress from(1, 2, 3, 4, 5);
    auto none = b.Receive(buffer, sizeof buffer, from);
    EXPECT_EQ(none.status, DatagramSocket::Status::Nothing);
    EXPECT_EQ(from, DatagramAddress(1, 2, 3, 4, 5)) << "nothing received leaves the sender alone";

    // A short one, one that fills the buffer exactly, and an empty one, in order.
    const std::vector<std::vector<uint8_t>> sent = {Pattern(16, 1), Pattern(64, 1), {}};
    for (const auto& bytes : sent)
        Send(a, bytes, b.GetLocalAddress());
    for (const auto& bytes : sent) {
        SCOPED_TRACE(bytes.size());
        // The empty datagram must also make the socket readable and come back as Received with
        // length 0; taking 0 bytes for "nothing there" would lose it.
        ASSERT_TRUE(b.WaitReadable(2000));
        auto got = b.Receive(buffer, sizeof buffer, from);
        ASSERT_EQ(got.status, DatagramSocket::Status::Received);
        ASSERT_EQ(got.length, bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + got.length), bytes);
        EXPECT_EQ(from, a.GetLocalAddress());
    }
    EXPECT_FALSE(b.IsReadable());
    EXPECT_EQ(b.Receive(buffer, sizeof buffer, from).status, DatagramSocket::Status::Nothing);
}

// Linux would hand over the first 64 bytes of a longer datagram as if whole.
TEST(DatagramSocket, OverLongDatagramIsReportedAndDroppedWhole)
{
    PosixDatagramSocket a, b;
    OpenOnLoopback(a);
    OpenOnLoopback(b);
    Send(a, Pattern(100, 1), b.GetLocalAddress());
    Send(a, Pattern(65, 1), b.GetLocalAddress());
    Send(a, Pattern(10, 1), b.GetLocalAddress());

    uint8_t buffer[64];
    DatagramAddress from;
    // 65 is the smallest length that does not fit the 64-byte buffer. The reported length is that
    // of the whole datagram, 100 and then 65, not the part that would fit.
    for (size_t length : {100u, 65u}) {
        ASSERT_TRUE(b.WaitReadable(2000));
        auto got = b.Receive(buffer, sizeof buffer, from);
        EXPECT_EQ(got.status, DatagramSocket::Status::TooLong);
        EXPECT_EQ(got.length, length);
    }
    ASSERT_TRUE(b.WaitReadable(2000));
    auto next = b.Receive(buffer, sizeof buffer, from);
    ASSERT_EQ(next.status, DatagramSocket::Status::Received) << "nothing of the long ones is left over";
    ASSERT_EQ(next.length, 10u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10), Pattern(10, 1));
}

TEST(DatagramSocket, BindToPortInUseIsReportedAndSendingStillWorks)
{
    PosixDatagramSocket holder, late;
    OpenOnLoopback(holder);
    ASSERT_TRUE(late.Open());
    ASSERT_TRUE(late.SetNonBlocking());
    // The address is the very one the holder is bound to, port included, so this Bind must fail,
    // yet leave the descriptor open for the send below.
    EXPECT_FALSE(late.Bind(holder.GetLocalAddress()));
    EXPECT_EQ(late.LastError(), EADDRINUSE);
    EXPECT_EQ(late.LastErrorText(), "Address already in use");
    EXPECT_TRUE(late.IsOpen());

    // The unbound socket still sends, from a port the system picks.
    Send(late, Pattern(8, 1), holder.GetLocalAddress());
    ASSERT_TRUE(holder.WaitReadable(2000));
    uint8_t buffer[64];
    DatagramAddress from;
    EXPECT_EQ(holder.Receive(buffer, sizeof buffer, from).status, DatagramSocket::Status::Received);
    EXPECT_NE(from.GetPort(), 0);
    EXPECT_NE(from.GetPort(), holder.GetLocalAddress().GetPort());
}

// A socket never opened, one closed, and one the system refused to create:
// every call fails at once without touching a descriptor.
TEST(DatagramSocket, ClosedOrMissingSocketDoesNothing)
{
    PosixDatagramSocket closed;
    OpenOnLoopback(closed);
    closed.Close();
    // The second Close must be harmless, as the descriptor is already gone.
    closed.Close();

    PosixDatagramSocket refused;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    // With a soft limit of 0 the process gets no new descriptor, while those already open keep
    // working, so Open fails with EMFILE.
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    // Both results are kept in variables and checked only after the limit is restored; an
    // assertion that returned in between would leave the rest of the process without new
    // descriptors.
    bool opened = refused.Open();
    int error = refused.LastError();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, EMFILE);

    PosixDatagramSocket never;
    PosixDatagramSocket* sockets[] = {&never, &closed, &refused};
    PosixDatagramSocket receiver;
    OpenOnLoopback(receiver);
    for (auto* s : sockets) {
        EXPECT_FALSE(s->IsOpen());
        EXPECT_FALSE(s->SetNonBlocking());
        // Checked right after SetNonBlocking, so the refused socket must by now report EBADF
        // instead of the EMFILE left by Open.
        EXPECT_EQ(s->LastError(), EBADF);
        EXPECT_FALSE(s->AllowBroadcast());
        EXPECT_FALSE(s->Bind(DatagramAddress::Localhost(0)));
        EXPECT_EQ(s->GetLocalAddress(), DatagramAddress());
        const uint8_t bytes[] = {0xF7, 0x33, 0x08, 0x00, 1, 0, 0, 0};
        EXPECT_EQ(s->SendTo(bytes, sizeof bytes, receiver.GetLocalAddress()), -1);

        // A poll on a negative descriptor ignores it and sleeps for the full timeout. The 1000 ms
        // bound tells that apart from an immediate return, with room for a slow machine.
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(s->WaitReadable(3000));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000))
            << "no waiting on a missing socket";
        uint8_t buffer[64];
        DatagramAddress from(9, 9, 9, 9, 9);
        EXPECT_EQ(s->Receive(buffer, sizeof buffer, from).status, DatagramSocket::Status::Nothing);
        EXPECT_EQ(from, DatagramAddress(9, 9, 9, 9, 9));
        s->Close();
    }
    // The receiver was the target of all three sends in the loop, so a datagram that got out would
    // turn up here.
    EXPECT_FALSE(receiver.WaitReadable(200)) << "nothing left through a dead socket";
}

// What a core test relies on: while a double is installed, the code under
// test gets it instead of a system socket, and the test sees what it did.
TEST(DatagramSocket, TestDoubleReplacesSystemSockets)
{
    // Held outside the block so that the record outlives both the socket and the installed double;
    // "Destroyed" can only be looked for once the socket is gone.
    std::shared_ptr<FakeDatagramSocket::State> state;
    {
        FakeDatagramSocket::Installed fake;
        state = fake.state;
        state->failBind = EADDRINUSE;
        auto s = DatagramSocket::Create();
        EXPECT_TRUE(s->Open());
        EXPECT_FALSE(s->Bind(DatagramAddress::Any(10384)));
        EXPECT_EQ(s->LastError(), EADDRINUSE);
        const uint8_t bytes[] = {0xF7, 0x33, 0x08, 0x00, 1, 0, 0, 0};
        // The double reports the full 8 bytes as sent, though Bind has just failed.
        EXPECT_EQ(s->SendTo(bytes, sizeof bytes, DatagramAddress::Broadcast(6112)), 8);
    }
    EXPECT_EQ(state->sockets, 1);
    // The failed Bind is recorded like a successful one, with its address as text, while LastError
    // leaves no entry.
    const std::vector<std::string> calls = {"Open", "Bind 0.0.0.0:10384", "SendTo 255.255.255.255:6112",
                                            "Destroyed"};
    EXPECT_EQ(state->calls, calls);
    ASSERT_EQ(state->sent.size(), 1u);
    EXPECT_EQ(state->sent[0].address, DatagramAddress::Broadcast(6112));
    auto real = DatagramSocket::Create();
    EXPECT_NE(dynamic_cast<PosixDatagramSocket*>(real.get()), nullptr) << "the system's sockets are back";
}
