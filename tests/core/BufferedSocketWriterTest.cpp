#include "core/BufferedSocketWriter.h"
#include "tests/support/Bytes.h"
#include "tests/support/LoopbackSockets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kSmallBuffer = 4096;
constexpr u32 kMessageSize = 1000;

// Message i of a stream: distinct bytes, so a torn or reordered stream shows.
std::vector<u8> Message(u32 i, u32 size = kMessageSize)
{
    return Pattern(size, u8(i), u8(2 * i + 1));
}

struct Written
{
    std::vector<u8> stream; // every byte given to the writer, in order
    size_t taken = 0;       // what the writer said the socket took
};

// Writes message i and checks that what the socket took and what waits add up.
void WriteChecked(BufferedSocketWriter& writer, Written& written, u32 i)
{
    std::vector<u8> m = Message(i);
    size_t before = writer.GetQueuedSize();
    u32 took = writer.Write(m.data(), u32(m.size()));
    ASSERT_FALSE(writer.HasFailed());
    ASSERT_EQ(writer.GetQueuedSize(), before + m.size() - took);
    written.taken += took;
    written.stream.insert(written.stream.end(), m.begin(), m.end());
}

// Writes messages while the peer reads nothing until the writer queues, then
// extra ones more.
void FillUntilQueued(BufferedSocketWriter& writer, Written& written, u32 extra)
{
    u32 i = 0;
    for (; i < 100000 && writer.GetQueuedSize() == 0; ++i)
        ASSERT_NO_FATAL_FAILURE(WriteChecked(writer, written, i));
    ASSERT_GT(writer.GetQueuedSize(), 0u) << "the peer's buffers never filled";
    for (u32 k = 0; k < extra; ++k, ++i)
        ASSERT_NO_FATAL_FAILURE(WriteChecked(writer, written, i));
}

} // namespace

TEST(BufferedSocketWriter, PeerReadingGetsEachMessageAtOnce)
{
    LoopbackSockets pair = LoopbackSockets::Connect();
    ASSERT_TRUE(pair.IsOk());
    BufferedSocketWriter writer(*pair.local, 1 << 20);
    std::vector<u8> sent;
    for (u32 i = 0; i < 5; ++i) {
        std::vector<u8> m = Message(i, 100 + i);
        EXPECT_EQ(writer.Write(m.data(), u32(m.size())), m.size());
        EXPECT_EQ(writer.GetQueuedSize(), 0u);
        sent.insert(sent.end(), m.begin(), m.end());
    }
    EXPECT_EQ(pair.ReadPeer(sent.size(), 2s), sent);
    EXPECT_FALSE(writer.HasFailed());
}

// A peer that stops reading: what its socket does not take waits, and once it
// reads again the stream arrives whole and in order, and the counts of what
// the socket took add up to what arrived.
TEST(BufferedSocketWriter, QueuedBytesFollowInOrderOnceThePeerReads)
{
    LoopbackSockets pair = LoopbackSockets::Connect(kSmallBuffer);
    ASSERT_TRUE(pair.IsOk());
    BufferedSocketWriter writer(*pair.local, 1 << 20);
    Written written;
    ASSERT_NO_FATAL_FAILURE(FillUntilQueued(writer, written, 50));
    // The kernel may still take a few kilobytes meanwhile (a window probe,
    // its buffers' own accounting), never the fifty messages.
    EXPECT_GT(writer.GetQueuedSize(), 50 * kMessageSize - 4 * kSmallBuffer)
        << "later messages wait behind the queue, never bypass it";

    EXPECT_EQ(writer.Flush(), 0u) << "a peer that reads nothing takes nothing";
    std::vector<u8> got;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (got.size() < written.stream.size() && std::chrono::steady_clock::now() < deadline) {
        pair.peer->WaitForRead(0, 10);
        std::vector<u8> more = pair.DrainPeer();
        got.insert(got.end(), more.begin(), more.end());
        written.taken += writer.Flush();
    }
    EXPECT_FALSE(writer.HasFailed());
    EXPECT_EQ(writer.GetQueuedSize(), 0u);
    ASSERT_EQ(got.size(), written.stream.size());
    EXPECT_TRUE(got == written.stream) << "the stream arrived torn or reordered";
    EXPECT_EQ(written.taken, got.size());
}

// The queue holds up to its limit; a message that would pass it fails the
// writer, which then drops its queue and writes nothing more.
TEST(BufferedSocketWriter, OverFullQueueFailsTheWriter)
{
    constexpr size_t kLimit = 16 * 1024;
    LoopbackSockets pair = LoopbackSockets::Connect(kSmallBuffer);
    ASSERT_TRUE(pair.IsOk());
    BufferedSocketWriter writer(*pair.local, kLimit);
    Written written;
    ASSERT_NO_FATAL_FAILURE(FillUntilQueued(writer, written, 0));

    // Fill exactly to the limit: that still fits.
    size_t room = kLimit - writer.GetQueuedSize();
    std::vector<u8> fill = Message(7, u32(room));
    size_t before = writer.GetQueuedSize();
    u32 took = writer.Write(fill.data(), u32(fill.size()));
    ASSERT_FALSE(writer.HasFailed());
    EXPECT_EQ(writer.GetQueuedSize(), before + room - took);
    EXPECT_LE(writer.GetQueuedSize(), kLimit);

    bool failed = false;
    for (u32 i = 0; i < 1000 && !failed; ++i) {
        std::vector<u8> m = Message(i, 64);
        before = writer.GetQueuedSize();
        took = writer.Write(m.data(), u32(m.size()));
        failed = writer.HasFailed();
        if (failed)
            EXPECT_GT(before - took + m.size(), kLimit) << "failed while the message fitted";
        else
            EXPECT_LE(writer.GetQueuedSize(), kLimit);
    }
    ASSERT_TRUE(failed);
    EXPECT_EQ(writer.GetQueuedSize(), 0u);
    std::vector<u8> m = Message(1);
    EXPECT_EQ(writer.Write(m.data(), u32(m.size())), 0u);
    EXPECT_EQ(writer.Flush(), 0u);
    EXPECT_EQ(writer.GetQueuedSize(), 0u);
}

TEST(BufferedSocketWriter, PeerThatClosedFailsTheWriter)
{
    LoopbackSockets pair = LoopbackSockets::Connect();
    ASSERT_TRUE(pair.IsOk());
    BufferedSocketWriter writer(*pair.local, 1 << 20);
    pair.peer->Close();
    std::vector<u8> m = Message(3);
    // The first writes may still be taken; the peer's reset then shows.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!writer.HasFailed() && std::chrono::steady_clock::now() < deadline) {
        writer.Write(m.data(), u32(m.size()));
        pair.local->WaitForLost(0, 10);
    }
    EXPECT_TRUE(writer.HasFailed());
    EXPECT_EQ(writer.Write(m.data(), u32(m.size())), 0u);
}
