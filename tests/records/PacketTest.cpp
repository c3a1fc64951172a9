/*
 * Drives the packet byte buffer and its framings from both ends: what a write leaves in the
 * content, and what a later read, Finalize or ReceivePacket makes of it. Reads and writes share
 * one cursor, so a test that reads back what it wrote first moves the cursor to the start. In the
 * receive tests a ChunkSource hands out bytes as they arrive, and the packet itself holds the
 * partial message between calls. A packet that has completed a message is cleared before it
 * receives the next one. Read errors and write errors are separate flags, and both last until
 * Clear or ClearContent.
 */
#include "records/Packet.h"
#include "tests/support/Bytes.h"
#include "tests/support/ChunkSource.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <functional>
#include <memory>
#include <vector>

// The length that Finalize fills in counts the header too: six body bytes give 0x0A (4 + 6) for
// warPacket and 0x0B (5 + 6) for zvkPacket.
TEST(Packet, FramingsTable)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<Packet> packet;
        u8 type;
        // The content right after WriteHeader, while the length field still holds its placeholder:
        // 00 00 for warPacket, AD DE for zvkPacket.
        std::vector<u8> header;
        std::vector<u8> finalized; // the whole content after a 6-byte body and Finalize
        // 0 marks a class without framing and turns off the checks of length, type and validity
        // below.
        u32 headerSize;
        // Only a framing's 16-bit length field limits what Finalize accepts.
        bool finalizesOver65535;
    };
    const std::vector<u8> body = {1, 2, 3, 4, 5, 6};
    Case cases[] = {
        {"warPacket",
         std::make_unique<warPacket>(),
         0x1E,
         {0xF7, 0x1E, 0x00, 0x00},
         {0xF7, 0x1E, 0x0A, 0x00, 1, 2, 3, 4, 5, 6},
         4,
         false},
        {"zvkPacket",
         std::make_unique<zvkPacket>(),
         0x21,
         {0xEF, 0xBE, 0x21, 0xAD, 0xDE},
         {0xEF, 0xBE, 0x21, 0x0B, 0x00, 1, 2, 3, 4, 5, 6},
         5,
         false},
        // No framing: Finalize leaves every byte as written.
        {"filePacket", std::make_unique<filePacket>(), 0x21, {}, body, 0, true},
        {"Packet", std::make_unique<Packet>(), 0x21, {}, body, 0, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Packet& p = *c.packet;
        // The log lines for a broken header begin with this name too, so renaming a class changes
        // the text expected further down.
        EXPECT_EQ(p.GetClassName(), c.name);
        p.WriteHeader(c.type);
        EXPECT_EQ(Bytes(p), c.header);
        p.Write(body.data(), u32(body.size()));
        EXPECT_TRUE(p.Finalize());
        EXPECT_EQ(Hex(Bytes(p)), Hex(c.finalized));
        EXPECT_EQ(p.GetHeaderSize(), c.headerSize);
        if (c.headerSize) {
            EXPECT_EQ(p.GetLength(), c.headerSize + body.size());
            EXPECT_EQ(p.GetType(), c.type);
            EXPECT_TRUE(p.IsValid());
        }

        // Past 65535 bytes: the framings refuse and keep their length field,
        // the others finalize and change nothing.
        const std::vector<u8> longBody = Pattern(70000, 3);
        // The cursor still stands at the end, so this extends the finalized packet: 10 + 70000 =
        // 70010 bytes for warPacket.
        p.Write(longBody.data(), u32(longBody.size()));
        const std::vector<u8> before = Bytes(p);
        LogCapture log;
        EXPECT_EQ(p.Finalize(), c.finalizesOver65535);
        EXPECT_TRUE(Bytes(p) == before);
    }
    filePacket f;
    f.Write(body.data(), 6);
    // The two classes without a header differ here: with six bytes inside, filePacket reports a
    // length of 0 and Packet reports its size.
    EXPECT_EQ(f.GetLength(), 0u);
    EXPECT_EQ(f.GetType(), 0u);
    Packet plain;
    plain.Write(body.data(), 6);
    EXPECT_EQ(plain.GetLength(), 6u);
}

// Magic and placeholder without the type byte make 4 bytes, one less than the 5-byte header. The
// length field belongs at offsets 3 and 4, so writing it would pass the end; Finalize still
// succeeds and leaves AD DE in place.
TEST(Packet, ShortZvkPacketKeepsPlaceholder)
{
    zvkPacket p;
    p.WriteMagic();
    p.WriteLengthPlaceholder();
    EXPECT_TRUE(p.Finalize());
    EXPECT_EQ(Bytes(p), (std::vector<u8>{0xEF, 0xBE, 0xAD, 0xDE}));
}

// The length fields match the sizes written, so the outcome depends on the leading bytes alone.
// warPacket takes 0xF7 and 0xFF; zvkPacket needs EF BE in that order, and the swapped pair fails.
TEST(Packet, IsValidOfFirstByte)
{
    struct Case
    {
        u8 first;
        bool valid;
    } cases[] = {{0xF7, true}, {0xFF, true}, {0x00, false}, {0xF6, false}, {0xEF, false}};
    for (const auto& c : cases) {
        warPacket p;
        u8 header[4] = {c.first, 0x01, 0x04, 0x00};
        p.Write(header, 4);
        EXPECT_EQ(p.IsValid(), c.valid) << int(c.first);
    }
    zvkPacket z;
    u8 wrong[5] = {0xBE, 0xEF, 0x00, 0x05, 0x00};
    z.Write(wrong, 5);
    EXPECT_FALSE(z.IsValid());
}

TEST(Packet, FinalizeRefusesOverLongPacket)
{
    LogCapture log;
    // 65532 body bytes and the 4-byte header make 65536, one more than a 16-bit length can
    // express.
    std::vector<u8> body(65536 - 4, 0xAB);
    warPacket p;
    p.WriteHeader(0x0C);
    p.Write(body.data(), u32(body.size()));
    ASSERT_EQ(p.GetSize(), 65536u);
    EXPECT_FALSE(p.Finalize());
    EXPECT_EQ(p.GetData()[2], 0);
    EXPECT_EQ(p.GetData()[3], 0);
    EXPECT_FALSE(log.lines.empty());

    // One body byte less gives 65535 (0xFFFF), the largest length the field can hold.
    warPacket fits;
    fits.WriteHeader(0x0C);
    fits.Write(body.data(), u32(body.size() - 1));
    EXPECT_TRUE(fits.Finalize());
    EXPECT_EQ(fits.GetLength(), 65535u);
}

TEST(Packet, LittleEndianIntegers)
{
    filePacket p;
    p.WriteU8(0x12);
    p.WriteU16(0x3456);
    p.WriteU32(0x89ABCDEF);
    EXPECT_EQ(Bytes(p), (std::vector<u8>{0x12, 0x56, 0x34, 0xEF, 0xCD, 0xAB, 0x89}));
    p.SetPosition(0);
    EXPECT_EQ(p.ReadU8(), 0x12);
    EXPECT_EQ(p.ReadU16(), 0x3456);
    EXPECT_EQ(p.ReadU32(), 0x89ABCDEFu);
    EXPECT_FALSE(p.HasError());
    // All 7 bytes are consumed by now. A read past the end returns 0, which could also be data, so
    // a caller has to ask HasError to tell them apart.
    EXPECT_EQ(p.ReadU8(), 0);
    EXPECT_TRUE(p.HasError());
}

TEST(Packet, StickyReadError)
{
    filePacket empty;
    u8 b = 0;
    empty.Read(&b, 0);
    EXPECT_TRUE(empty.HasError()) << "a read of 0 bytes without a buffer fails";

    filePacket p;
    u8 data[4] = {1, 2, 3, 4};
    p.Write(data, 4);
    // Two bytes remain behind the cursor, so the read of 3 is refused as a whole instead of
    // delivering the two that exist.
    p.SetPosition(2);
    u8 out[4] = {9, 9, 9, 9};
    p.Read(out, 3);
    EXPECT_TRUE(p.HasError());
    EXPECT_EQ(p.GetPosition(), 2u);
    EXPECT_EQ(out[0], 9) << "a failed read copies nothing";
    p.Read(out, 1);
    EXPECT_EQ(out[0], 9) << "a read that would fit still fails";
    EXPECT_EQ(p.GetPosition(), 2u);
    // Clear ends the error state and also gives up the buffer, unlike ClearContent, which keeps it
    // for reuse.
    p.Clear();
    EXPECT_FALSE(p.HasError());
    EXPECT_EQ(p.GetSize(), 0u);
    EXPECT_EQ(p.GetData(), nullptr);
}

// In 32 bits 4 + 0xFFFFFFFF is 3, which would pass a plain "cursor + count <= size" check against
// 8 and copy far beyond both buffers. The bounds check must therefore not rely on that sum.
TEST(Packet, ReadCountsThatWouldWrap)
{
    filePacket p;
    u8 data[8] = {};
    p.Write(data, 8);
    p.SetPosition(4);
    u8 out[8];
    p.Read(out, 0xFFFFFFFFu);
    EXPECT_TRUE(p.HasError());
    EXPECT_EQ(p.GetPosition(), 4u);

    filePacket q;
    q.Write(data, 8);
    u32 before = q.GetCapacity();
    q.Write(data, 0xFFFFFFFFu); // cursor + count wraps: nothing is written
    EXPECT_EQ(q.GetSize(), 8u);
    EXPECT_EQ(q.GetCapacity(), before);
}

// ReadString treats a missing NUL as nothing to read: target and cursor stay as they were and no
// error is set. ReadTerminatedString, tested further down, fails in the same situation.
TEST(Packet, Strings)
{
    struct Case
    {
        std::vector<u8> content;
        u32 start;
        wxString expected;
        // Behind the NUL when one was found, even if the text could not be decoded; otherwise the
        // same as start.
        u32 endPosition;
    } cases[] = {
        {{'a', 'b', 0, 'c'}, 0, "ab", 3},
        {{0, 'x'}, 0, "", 1},
        {{'a', 'b', 'c'}, 0, "keep", 0}, // no NUL: nothing moves
        {{'a', 0}, 2, "keep", 2},        // cursor at the end
        {{0xC3, 0xA9, 't', 0xC3, 0xA9, 0}, 0, wxString::FromUTF8("\xC3\xA9t\xC3\xA9"), 6},
        {{0xC3, 0x28, 0}, 0, "", 3}, // undecodable UTF-8 reads as empty
    };
    for (const auto& c : cases) {
        filePacket p;
        p.Write(c.content.data(), u32(c.content.size()));
        p.SetPosition(c.start);
        wxString out = "keep";
        p.ReadString(out);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(p.GetPosition(), c.endPosition);
        EXPECT_FALSE(p.HasError());
    }

    filePacket w;
    w.WriteString("");
    EXPECT_EQ(Bytes(w), std::vector<u8>{0});
    w.WriteString(wxString::FromUTF8("\xC3\xA9"));
    w.WriteRawString("ab");
    EXPECT_EQ(Bytes(w), (std::vector<u8>{0, 0xC3, 0xA9, 0, 'a', 'b'}));
    // Position 1 is just behind the NUL of the empty string. Reading C3 A9 and its NUL moves the
    // cursor to 4, where the raw "ab" begins.
    w.SetPosition(1);
    EXPECT_EQ(w.ReadStringValue(), wxString::FromUTF8("\xC3\xA9"));
    EXPECT_EQ(w.ReadStringValue(), "") << "no NUL behind ab";
}

TEST(Packet, WriteInsideContentOverwrites)
{
    filePacket p;
    u8 data[4] = {1, 2, 3, 4};
    p.Write(data, 4);
    p.SetPosition(1);
    u8 two[2] = {9, 8};
    p.Write(two, 2);
    EXPECT_EQ(Bytes(p), (std::vector<u8>{1, 9, 8, 4}));
    EXPECT_EQ(p.GetPosition(), 3u);
    // The cursor is at 3 of 4 bytes, so this write straddles the end: 9 replaces the 4 and 8
    // extends the content to five bytes.
    p.Write(two, 2);
    EXPECT_EQ(Bytes(p), (std::vector<u8>{1, 9, 8, 9, 8}));
    // A null source is ignored whatever the count; the size stays at 5.
    p.Write(nullptr, 2);
    EXPECT_EQ(p.GetSize(), 5u);
}

TEST(Packet, GrowthAndAppend)
{
    filePacket p;
    // Capacity is handed out in steps, so a request for 10 bytes yields 256.
    EXPECT_TRUE(p.EnsureCapacity(10));
    EXPECT_EQ(p.GetCapacity(), 256u);
    std::vector<u8> big(1000, 7);
    p.Write(big.data(), 1000);
    EXPECT_GE(p.GetCapacity(), 1000u);
    p.SetPosition(0);
    u8 tail[3] = {1, 2, 3};
    // Append writes behind the content wherever the cursor is and leaves the cursor alone: with it
    // at 0, the bytes land at 1000 to 1002.
    p.Append(tail, 3);
    EXPECT_EQ(p.GetSize(), 1003u);
    EXPECT_EQ(p.GetPosition(), 0u);
    EXPECT_EQ(p.GetData()[1002], 3);

    filePacket q;
    q.SetGrowStep(65536);
    q.WriteU8(1);
    EXPECT_EQ(q.GetCapacity(), 65536u);
}

TEST(Packet, ShrinkTo)
{
    filePacket p;
    std::vector<u8> data(100, 1);
    p.Write(data.data(), 100);
    u32 cap = p.GetCapacity();
    // ShrinkTo refuses to grow the buffer, while the current capacity itself is accepted and
    // changes nothing.
    EXPECT_FALSE(p.ShrinkTo(cap + 1));
    EXPECT_EQ(p.GetCapacity(), cap);
    EXPECT_TRUE(p.ShrinkTo(cap));
    EXPECT_EQ(p.GetSize(), 100u);
    // Going below the content size cuts the content and pulls the cursor back with it, here from
    // 100 to 50, so it cannot point past the end.
    EXPECT_TRUE(p.ShrinkTo(50));
    EXPECT_EQ(p.GetCapacity(), 50u);
    EXPECT_EQ(p.GetSize(), 50u);
    EXPECT_EQ(p.GetPosition(), 50u);
    EXPECT_TRUE(p.ShrinkTo(0));
    EXPECT_EQ(p.GetData(), nullptr);
    EXPECT_EQ(p.GetCapacity(), 0u);
    EXPECT_EQ(p.GetSize(), 0u);
    p.WriteU8(5); // usable again after release
    EXPECT_EQ(p.GetSize(), 1u);
}

TEST(ReceivePacket, SplitChunks)
{
    std::vector<u8> msg = WarMessage(0x1E, {1, 2, 3, 4, 5, 6});
    ChunkSource src;
    warPacket p;
    // The 10-byte message is cut inside the header, then right behind it, so the second call knows
    // the length but has no body yet.
    src.Arrive(msg.data(), 2);
    EXPECT_FALSE(ReceivePacket(p, src));
    src.Arrive(msg.data() + 2, 2);
    EXPECT_FALSE(ReceivePacket(p, src));
    src.Arrive(msg.data() + 4, msg.size() - 4);
    EXPECT_TRUE(ReceivePacket(p, src));
    // The cursor is left behind the header, ready for the first body field.
    EXPECT_EQ(p.GetPosition(), 4u);
    EXPECT_EQ(p.GetSize(), p.GetLength());
    EXPECT_EQ(Bytes(p), msg);
}

TEST(ReceivePacket, ByteByByte)
{
    std::vector<u8> msg = WarMessage(0x0F, {9, 8, 7});
    ChunkSource src;
    warPacket p;
    for (size_t i = 0; i < msg.size(); ++i) {
        src.Arrive(&msg[i], 1);
        bool done = ReceivePacket(p, src);
        EXPECT_EQ(done, i + 1 == msg.size()) << i;
    }
    EXPECT_EQ(Bytes(p), msg);
}

TEST(ReceivePacket, JoinedPacketsStayInSocket)
{
    std::vector<u8> a = WarMessage(0x01, {1, 2, 3, 4});
    std::vector<u8> b = WarMessage(0x02, {});
    std::vector<u8> both = a;
    both.insert(both.end(), b.begin(), b.end());
    ChunkSource src;
    src.Arrive(both);
    warPacket p;
    ASSERT_TRUE(ReceivePacket(p, src));
    EXPECT_EQ(Bytes(p), a);
    // ReceivePacket takes no more than the length field announces: 8 bytes go to the first message
    // and the 4 of the second stay in the source.
    EXPECT_EQ(src.Pending(), b.size());
    p.Clear();
    ASSERT_TRUE(ReceivePacket(p, src));
    EXPECT_EQ(Bytes(p), b);
    EXPECT_EQ(p.GetPosition(), 4u);
    p.Clear();
    EXPECT_FALSE(ReceivePacket(p, src));
}

TEST(ReceivePacket, RelayFraming)
{
    zvkPacket out;
    out.WriteHeader(0x28);
    out.WriteU32(0x12345678);
    out.Finalize();
    std::vector<u8> msg = Bytes(out);
    ChunkSource src;
    // The cut after 3 bytes separates magic and type from the length field, so the full size of 9
    // is unknown until the second call.
    src.Arrive(msg.data(), 3);
    zvkPacket in;
    EXPECT_FALSE(ReceivePacket(in, src));
    src.Arrive(msg.data() + 3, msg.size() - 3);
    ASSERT_TRUE(ReceivePacket(in, src));
    EXPECT_EQ(in.GetPosition(), 5u);
    EXPECT_EQ(in.ReadU32(), 0x12345678u);
}

TEST(ReceivePacket, BrokenHeadersLogOnceAndReadNoMore)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<Packet>()> make;
        std::vector<u8> header;
        // After the class name come the length field, the type and a number equal to the header's
        // byte count, so F7 1E 03 00 gives 0x0003, 0x1E and 0x0004.
        const char* info;
    };
    const auto war = [] { return std::make_unique<warPacket>(); };
    const auto zvk = [] { return std::make_unique<zvkPacket>(); };
    const Case cases[] = {
        {"wrong framing byte", war, {0x00, 0x1E, 0x08, 0x00}, "Info: warPacket 0x0008 0x1E 0x0004 "},
        {"length below the header", war, {0xF7, 0x1E, 0x00, 0x00}, "Info: warPacket 0x0000 0x1E 0x0004 "},
        {"length of 3", war, {0xF7, 0x1E, 0x03, 0x00}, "Info: warPacket 0x0003 0x1E 0x0004 "},
        {"relay magic byte-swapped",
         zvk,
         {0xBE, 0xEF, 0x21, 0x0A, 0x00},
         "Info: zvkPacket 0x000A 0x21 0x0005 "},
        {"relay magic of a W3GS message",
         zvk,
         {0xF7, 0x1E, 0x21, 0x0A, 0x00},
         "Info: zvkPacket 0x000A 0x21 0x0005 "},
        {"relay length below the header",
         zvk,
         {0xEF, 0xBE, 0x21, 0x04, 0x00},
         "Info: zvkPacket 0x0004 0x21 0x0005 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ChunkSource src;
        src.Arrive(c.header);
        // Each of these bytes is a valid first byte for warPacket, so a receiver that went on
        // looking for the next header would take some of them, and the Pending check below would
        // show it.
        src.Arrive(std::vector<u8>(20, 0xF7));
        const std::unique_ptr<Packet> packet = c.make();
        Packet& p = *packet;
        // A packet with nothing in it does not count as broken; that takes a complete header.
        EXPECT_FALSE(HasBrokenHeader(p));
        EXPECT_FALSE(ReceivePacket(p, src));
        EXPECT_TRUE(HasBrokenHeader(p));
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[0].text, "Broken header received!");
        EXPECT_EQ(log.lines[1].text, c.info);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(ReceivePacket(p, src));
        EXPECT_EQ(log.lines.size(), 2u) << "logged once";
        EXPECT_EQ(src.Pending(), 20u) << "nothing more is read";
        EXPECT_EQ(p.GetSize(), c.header.size());
    }
}

// A length of 4 is the smallest one accepted, since it covers the header alone. The message is
// complete with no body to wait for.
TEST(ReceivePacket, ExactHeaderLengthIsEmptyBody)
{
    ChunkSource src;
    src.Arrive({0xFF, 0x0A, 0x04, 0x00});
    warPacket p;
    EXPECT_TRUE(ReceivePacket(p, src));
    EXPECT_EQ(p.GetPosition(), 4u);
}

TEST(ReceivePacket, SocketErrorKeepsBytes)
{
    std::vector<u8> msg = WarMessage(0x1E, {1, 2, 3, 4});
    ChunkSource src;
    warPacket p;
    src.Arrive(msg.data(), 5);
    EXPECT_FALSE(ReceivePacket(p, src));
    EXPECT_EQ(p.GetSize(), 5u);
    src.Arrive(msg.data() + 5, msg.size() - 5);
    src.FailNextRead();
    EXPECT_FALSE(ReceivePacket(p, src));
    EXPECT_EQ(p.GetSize(), 5u);
    // Nothing new arrives before this call. It succeeds because the failed read left the last 3
    // bytes in the source and the first 5 in the packet.
    EXPECT_TRUE(ReceivePacket(p, src));
    EXPECT_EQ(Bytes(p), msg);
}

TEST(ReceivePacket, NoInputWaitingDoesNotRead)
{
    std::vector<u8> msg = WarMessage(0x1E, {1, 2});
    ChunkSource src;
    // Only the header of the 6-byte message arrives. The first call takes it, and the second must
    // return without touching the source.
    src.Arrive(msg.data(), 4);
    warPacket p;
    EXPECT_FALSE(ReceivePacket(p, src));
    int reads = src.Reads();
    EXPECT_FALSE(ReceivePacket(p, src));
    EXPECT_EQ(src.Reads(), reads) << "the body is read only when input waits";
}

TEST(Packet, AWriteThatCannotGetItsRoomSetsTheWriteFailureOnly)
{
    // Counts that no 32-bit buffer can hold fail before anything is allocated.
    struct Case
    {
        const char* name;
        bool append;
        u32 position;
        u32 count;
    };
    // With 8 bytes of content, the wrapping ends are 8 + 0xFFFFFFFF = 7 and 8 + 0xFFFFFFF8 = 0.
    // The other two end at 0xFFFFFFF8, which still fits 32 bits, but the capacity rounded up for
    // it does not.
    const Case cases[] = {
        {"write whose end wraps", false, 8, 0xFFFFFFFF},
        {"write whose room would pass 4 GB", false, 0, 0xFFFFFFF8},
        {"append whose end wraps", true, 0, 0xFFFFFFF8},
        {"append whose room would pass 4 GB", true, 0, 0xFFFFFFF0},
    };
    const std::vector<u8> content = Pattern(8, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filePacket p;
        p.Write(content.data(), 8);
        ASSERT_FALSE(p.HasWriteError());
        p.SetPosition(c.position);
        // Called twice per case, so that ClearContent and Clear are each shown to reset a flag
        // that was really set.
        const auto fail = [&] {
            if (c.append)
                p.Append(content.data(), c.count);
            else
                p.Write(content.data(), c.count);
        };
        fail();
        EXPECT_TRUE(p.HasWriteError());
        EXPECT_FALSE(p.HasError()) << "the read error is a flag of its own";
        EXPECT_EQ(Bytes(p), content);
        // It stays through later writes that work, which a saver checks once at the end.
        p.SetPosition(8);
        p.WriteU32(0x0A090807);
        EXPECT_TRUE(p.HasWriteError());
        // A write failure does not block reading, whereas a read error makes later reads fail.
        p.SetPosition(0);
        EXPECT_EQ(p.ReadU8(), content[0]);
        EXPECT_FALSE(p.HasError());
        p.ClearContent();
        EXPECT_FALSE(p.HasWriteError());
        p.Write(content.data(), 8);
        p.SetPosition(c.position);
        fail();
        EXPECT_TRUE(p.HasWriteError());
        p.Clear();
        EXPECT_FALSE(p.HasWriteError());
    }

    // A failed read is no failed write, and writing nothing is no failure.
    filePacket p;
    p.ReadU32();
    EXPECT_TRUE(p.HasError());
    EXPECT_FALSE(p.HasWriteError());
    p.Write(nullptr, 4);
    p.Write(content.data(), 0);
    p.Append(nullptr, 4);
    EXPECT_FALSE(p.HasWriteError());
}

TEST(Packet, IntegerFieldsAtTheEdges)
{
    // A field one byte short fails, moves nothing and makes the later ones fail.
    for (u32 width : {2u, 4u}) {
        SCOPED_TRACE(width);
        filePacket p;
        const u8 data[5] = {1, 2, 3, 4, 5};
        p.Write(data, 5);
        // Leaves width - 1 bytes: position 4 for the 2-byte field, position 2 for the 4-byte one.
        p.SetPosition(5 - (width - 1));
        EXPECT_EQ(width == 2 ? u32(p.ReadU16()) : p.ReadU32(), 0u);
        EXPECT_TRUE(p.HasError());
        EXPECT_EQ(p.GetPosition(), 5 - (width - 1));
        // Moving the cursor does not lift the error, so the read returns 0 although the byte there
        // is 1.
        p.SetPosition(0);
        EXPECT_EQ(p.ReadU8(), 0u);
        EXPECT_EQ(p.GetPosition(), 0u);
    }

    // Writes that fill the buffer exactly, run past it and overwrite inside it.
    filePacket w;
    // A step of 6 lets the 4-byte and 2-byte writes fill the buffer to its last byte, so the next
    // write is the first that has to grow it.
    w.SetGrowStep(6);
    w.WriteU32(0x04030201);
    w.WriteU16(0x0605);
    EXPECT_EQ(w.GetCapacity(), 6u);
    w.WriteU8(7);
    w.WriteU32(0x0B0A0908);
    w.SetPosition(1);
    w.WriteU16(0xEEFF);
    EXPECT_EQ(Bytes(w), (std::vector<u8>{1, 0xFF, 0xEE, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(w.GetPosition(), 3u);
}

TEST(Packet, SkipTerminatedStringsAndClearContent)
{
    filePacket p;
    const u8 data[] = {'a', 'b', 0, 'c', 'd'};
    p.Write(data, sizeof data);
    p.SetPosition(0);
    wxString text = "keep";
    p.ReadTerminatedString(text);
    EXPECT_EQ(text, "ab");
    EXPECT_FALSE(p.HasError());
    // "cd" has no NUL inside the content: a failed read that moves nothing.
    p.ReadTerminatedString(text);
    EXPECT_EQ(text, "ab");
    EXPECT_TRUE(p.HasError());
    EXPECT_EQ(p.GetPosition(), 3u);

    filePacket s;
    s.Write(data, sizeof data);
    s.SetPosition(1);
    // Skipping exactly to the end, 1 + 4 = 5, is allowed; one byte further fails and the cursor
    // stays.
    s.Skip(4);
    EXPECT_EQ(s.GetPosition(), 5u);
    EXPECT_FALSE(s.HasError());
    s.Skip(1);
    EXPECT_TRUE(s.HasError());
    EXPECT_EQ(s.GetPosition(), 5u);

    // ClearContent must keep this same allocation, so a packet that is filled repeatedly need not
    // allocate each time.
    const u8* buffer = s.GetData();
    const u32 capacity = s.GetCapacity();
    s.ClearContent();
    EXPECT_EQ(s.GetSize(), 0u);
    EXPECT_EQ(s.GetPosition(), 0u);
    EXPECT_FALSE(s.HasError());
    EXPECT_EQ(s.GetData(), buffer);
    EXPECT_EQ(s.GetCapacity(), capacity);
}
