#include "records/ReadAhead.h"
#include "tests/support/Bytes.h"
#include "tests/support/ChunkSource.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Three messages back to back; each ends at one of kEnds.
const std::vector<u8> kA = WarMessage(0x01, Pattern(4, 1));
const std::vector<u8> kB = WarMessage(0x02, {});
const std::vector<u8> kC = WarMessage(0x03, Pattern(9, 50));
const std::vector<u8> kStream = Concat({kA, kB, kC});
const size_t kEnds[] = {8, 12, 25};

} // namespace

// However the stream is cut into arrivals and whatever the buffer's size, a
// message comes out whole as soon as its last byte has been read from the
// stream, and the bytes of the message not yet whole are kept, in the packet
// or in the buffer. A failed read of the stream leaves what it did not take
// for later; what the buffer held before it is still served first.
TEST(ReadAhead, MessagesComeOutWholeOnceTheirLastByteArrived)
{
    struct Step
    {
        size_t arrivedUpTo;
        int failAfterReads = -1; // the read after this many reads in this step fails
        bool failureSeen = false; // the source's last read failed
    };
    struct Case
    {
        const char* name;
        u32 capacity;
        std::vector<Step> steps;
    };
    std::vector<Step> byteByByte;
    for (size_t i = 1; i <= kStream.size(); ++i)
        byteByByte.push_back({i});
    const Case cases[] = {
        {"all three in one arrival", ReadAheadBuffer::kDefaultCapacity, {{25}}},
        {"a header split across arrivals", ReadAheadBuffer::kDefaultCapacity, {{2}, {6}, {25}}},
        {"a body split, the next header behind it", ReadAheadBuffer::kDefaultCapacity, {{6}, {10}, {25}}},
        {"byte by byte", ReadAheadBuffer::kDefaultCapacity, byteByByte},
        {"byte by byte, a buffer of the longest message", 13, byteByByte},
        {"one arrival through a buffer of the longest message", 13, {{25}}},
        {"one arrival through a buffer that ends inside each message", 14, {{25}}},
        {"the stream ends inside the last message", ReadAheadBuffer::kDefaultCapacity, {{20}}},
        {"a failed first read", ReadAheadBuffer::kDefaultCapacity, {{10, 0, true}, {25}}},
        {"a failed read while the buffer holds the start of a header",
         ReadAheadBuffer::kDefaultCapacity,
         {{10, 1}, {25}}},
        {"a failed read while the buffer holds the start of a body", 18, {{25, 1}, {25}}},
        {"a failed read with the buffer used up", 12, {{25, 3, true}, {25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkSource stream;
        ReadAheadBuffer buffer(c.capacity);
        ReadAheadSource source(stream, buffer);
        warPacket packet;
        std::vector<std::vector<u8>> got;
        size_t arrived = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.arrivedUpTo);
            stream.Arrive(kStream.data() + arrived, step.arrivedUpTo - arrived);
            arrived = step.arrivedUpTo;
            if (step.failAfterReads >= 0)
                stream.FailRead(step.failAfterReads);
            while (ReceivePacket(packet, source)) {
                got.push_back(Bytes(packet));
                packet.Clear();
            }
            EXPECT_EQ(source.LastReadFailed(), step.failureSeen);
            if (step.failAfterReads < 0) {
                EXPECT_EQ(stream.Pending(), 0u) << "everything that arrived was read";
            }
            const size_t taken = arrived - stream.Pending();

            const size_t whole = size_t(std::count_if(std::begin(kEnds), std::end(kEnds),
                                                      [&](size_t end) { return end <= taken; }));
            ASSERT_EQ(got.size(), whole);
            size_t start = 0;
            for (size_t i = 0; i < whole; ++i) {
                EXPECT_EQ(got[i], std::vector<u8>(kStream.begin() + start, kStream.begin() + kEnds[i])) << i;
                start = kEnds[i];
            }
            // What arrived of the next message: its start in the packet, the rest buffered.
            const std::vector<u8> held = Bytes(packet);
            ASSERT_EQ(held.size() + buffer.GetSize(), taken - start);
            EXPECT_EQ(held, std::vector<u8>(kStream.begin() + start, kStream.begin() + start + held.size()));
        }
    }
}

TEST(ReadAhead, OneReadOfTheStreamServesABurst)
{
    ChunkSource stream;
    ReadAheadBuffer buffer;
    ReadAheadSource source(stream, buffer);
    warPacket packet;
    stream.Arrive(kStream);
    int messages = 0;
    while (ReceivePacket(packet, source)) {
        ++messages;
        packet.Clear();
    }
    EXPECT_EQ(messages, 3);
    EXPECT_EQ(stream.Reads(), 2) << "one read took the burst, one found nothing more";
}

TEST(ReadAhead, ABrokenHeaderInTheBufferStopsTheReading)
{
    LogCapture log;
    ChunkSource stream;
    ReadAheadBuffer buffer;
    ReadAheadSource source(stream, buffer);
    warPacket packet;
    stream.Arrive(Concat({kA, {0x00, 0x1E, 0x08, 0x00}, kB}));
    ASSERT_TRUE(ReceivePacket(packet, source));
    EXPECT_EQ(Bytes(packet), kA);
    packet.Clear();
    EXPECT_FALSE(ReceivePacket(packet, source));
    EXPECT_TRUE(HasBrokenHeader(packet));
    const int reads = stream.Reads();
    EXPECT_FALSE(ReceivePacket(packet, source));
    EXPECT_EQ(stream.Reads(), reads);
    EXPECT_EQ(buffer.GetSize(), kB.size()) << "what follows stays unread";
}
