/*
 * Checks the stat string coding of filePacket against exact bytes and by round trips. The first
 * source byte goes out raw, then come groups of up to seven bytes, each behind a mask byte, and a
 * 0 ends the string. An odd byte travels unchanged with its mask bit set, an even one plus 1 with
 * the bit clear, so 0x62 becomes 0x63. Encode makes the bytes that the round trips hand to
 * ReadStatString.
 */
#include "records/Packet.h"
#include "tests/support/Bytes.h"

#include <gtest/gtest.h>

namespace {

std::vector<u8> Encode(const std::vector<u8>& source)
{
    filePacket in;
    in.Write(source.data(), u32(source.size()));
    filePacket out;
    // Write left the cursor of in at its end and nothing rewinds it, so the expected bytes hold
    // only if the whole content is encoded, wherever the cursor stands.
    out.WriteStatString(in);
    return Bytes(out);
}

} // namespace

TEST(StatString, EncodesGroupsWithRawFirstByte)
{
    struct Case
    {
        const char* name;
        std::vector<u8> source;
        std::vector<u8> encoded;
    };
    // Bit n of a mask belongs to the n-th byte of its group, and bit 0 is set in each mask. In the
    // second group of "two groups", 0x10 becomes 0x11 and the odd 0x01 sets bit 2, so the mask is
    // 0x01 + 0x04 = 0x05.
    const Case cases[] = {
        {"empty", {}, {0x00}},
        {"one byte", {0x4D}, {0x4D, 0x00}},
        {"two even", {0x61, 0x62, 0x00}, {0x61, 0x01, 0x63, 0x01, 0x00}},
        {"two groups",
         {0x4D, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x10, 0x01},
         {0x4D, 0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0F, 0x05, 0x11, 0x01, 0x00}},
        // Exactly one full group of alternating parity.
        {"full group",
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
         {0x01, 0x55, 0x03, 0x03, 0x05, 0x05, 0x07, 0x07, 0x09, 0x00}},
        {"odd byte opens a group",
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF},
         {0x01, 0x55, 0x03, 0x03, 0x05, 0x05, 0x07, 0x07, 0x09, 0x03, 0xFF, 0x00}},
        // An empty map path: its 0 goes out raw and ends the string for a reader.
        {"zero first byte", {0x00, 0x41, 0x00}, {0x00, 0x03, 0x41, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(Encode(c.source)), Hex(c.encoded));
    }
}

TEST(StatString, EncodesAtTheCursorOfItsPacket)
{
    filePacket in;
    const u8 source[] = {0x4D};
    in.Write(source, 1);
    filePacket out;
    const u8 prefix[] = {0xAA, 0xBB, 0xCC};
    out.Write(prefix, 3);
    // The two encoded bytes replace 0xBB and 0xCC, which leaves the cursor behind the terminator
    // at 3.
    out.SetPosition(1);
    out.WriteStatString(in);
    EXPECT_EQ(Hex(Bytes(out)), Hex({0xAA, 0x4D, 0x00}));
    EXPECT_EQ(out.GetPosition(), 3u);
}

TEST(StatString, DecodesBackToTheSource)
{
    // No source here begins with 0, as its raw first byte would read as the terminator. A later 0,
    // as in the second source, survives because it travels as 0x01.
    const std::vector<std::vector<u8>> sources = {
        {0x4D},
        {0x61, 0x62, 0x00},
        {0x4D, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x10, 0x01},
        {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
        {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(Hex(source));
        filePacket encoded;
        std::vector<u8> bytes = Encode(source);
        encoded.Write(bytes.data(), u32(bytes.size()));
        encoded.SetPosition(0);
        filePacket decoded;
        ASSERT_EQ(encoded.ReadStatString(decoded), 0);
        EXPECT_EQ(Hex(Bytes(decoded)), Hex(source));
        EXPECT_EQ(decoded.GetPosition(), 0u);
        EXPECT_EQ(encoded.GetPosition(), encoded.GetSize());
    }
}

TEST(StatString, LongSourceHasNoZeroBeforeItsEnd)
{
    std::vector<u8> source(1000);
    // 37 is odd, so 256 values in a row cover each byte value once, 0 included; those zeros must
    // travel as 0x01.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = u8(1 + i * 37); // first byte not 0
    std::vector<u8> encoded = Encode(source);
    // Raw byte, 999 bytes in 143 groups with a mask each, terminator.
    ASSERT_EQ(encoded.size(), 1u + 999 + 143 + 1);
    for (size_t i = 0; i + 1 < encoded.size(); ++i)
        ASSERT_NE(encoded[i], 0) << "at " << i;
    EXPECT_EQ(encoded.back(), 0);

    filePacket packet;
    packet.Write(encoded.data(), u32(encoded.size()));
    packet.SetPosition(0);
    filePacket decoded;
    ASSERT_EQ(packet.ReadStatString(decoded), 0);
    EXPECT_EQ(Bytes(decoded), source);
}

TEST(StatString, DecodeEdgeCases)
{
    // Only the terminator: success, the cursor passes it, the destination is untouched.
    {
        filePacket packet;
        const u8 bytes[] = {0x00, 0x77};
        packet.Write(bytes, 2);
        packet.SetPosition(0);
        filePacket destination;
        const u8 held[] = {0x11, 0x22};
        destination.Write(held, 2);
        destination.SetPosition(1);
        EXPECT_EQ(packet.ReadStatString(destination), 0);
        EXPECT_EQ(packet.GetPosition(), 1u);
        EXPECT_EQ(Hex(Bytes(destination)), Hex({0x11, 0x22}));
        EXPECT_EQ(destination.GetPosition(), 1u);
    }
    // No terminator inside the content: -1 and nothing moves.
    {
        filePacket packet;
        const u8 bytes[] = {0x41, 0x01, 0x63};
        packet.Write(bytes, 3);
        packet.SetPosition(0);
        filePacket destination;
        EXPECT_EQ(packet.ReadStatString(destination), -1);
        EXPECT_EQ(packet.GetPosition(), 0u);
        EXPECT_EQ(destination.GetSize(), 0u);
        EXPECT_FALSE(packet.HasError());
    }
    // No buffer at all.
    {
        filePacket packet;
        filePacket destination;
        EXPECT_EQ(packet.ReadStatString(destination), -1);
    }
    // Mask bit 0 is not looked at; decoding writes at the destination's cursor.
    {
        filePacket packet;
        const u8 bytes[] = {0x4D, 0x02, 0x41, 0x43, 0x00};
        packet.Write(bytes, 5);
        packet.SetPosition(0);
        filePacket destination;
        const u8 held[] = {0x99};
        destination.Write(held, 1);
        // Mask 0x02 has bit 1 set, which keeps 0x41, and bit 2 clear, which turns 0x43 into 0x42.
        // Success with content rewinds the destination to 0, unlike the terminator-only case.
        EXPECT_EQ(packet.ReadStatString(destination), 0);
        EXPECT_EQ(Hex(Bytes(destination)), Hex({0x99, 0x4D, 0x41, 0x42}));
        EXPECT_EQ(destination.GetPosition(), 0u);
    }
}
