/*
 * Checks the one-line text that FormatPacketDump makes of a packet: a heading with type and
 * length, the bytes as hex pairs, then the same bytes as a quoted character column. Short packets
 * are compared with the whole expected line. A 2000-byte packet is dumped under several limits and
 * taken apart at its quotes, so that sizes, first characters and the truncation note are checked
 * separately.
 */
#include "lanhost/PacketDump.h"
#include "records/Packet.h"
#include "tests/support/Bytes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void Fill(Packet& packet, const std::vector<u8>& bytes)
{
    packet.Write(bytes.data(), u32(bytes.size()));
}

} // namespace

TEST(FormatPacketDump, ShortPacketsWhole)
{
    struct Case
    {
        const char* name;
        std::vector<u8> bytes;
        const char* expected;
    };
    // Type is the second byte, but only once four bytes are held: F7 28 alone gives type 0.
    const Case cases[] = {
        {"20 bytes: a blank after the 16th pair and in the column, '.' below 0x20 and from 0x80",
         {0xF7, 0x28, 0x14, 0x00, 0x01, 0x02, 0x03, 0x10, '/',  'h',
          'e',  'l',  'p',  ' ',  '%',  's',  0x00, 0x7F, 0x80, 'A'},
         "Packet: warPacket, Type: 40(0x28), Length: 20, Data: F7 28 14 00 01 02 03 10 2F 68 65 6C 70 20 25 "
         "73 "
         " 00 7F 80 41 \".(....../help %s .\x7F.A\""},
        {"16 bytes end on the extra blank",
         {0xF7, 0x0C, 0x10, 0x00, 0x64, 0x00, 0x1F, 0x20, 0x7E, 0x81, 0xFF, 'a', 'b', 'c', 'd', 'e'},
         "Packet: warPacket, Type: 12(0xc), Length: 16, Data: F7 0C 10 00 64 00 1F 20 7E 81 FF 61 62 63 64 "
         "65 "
         " \"....d.. ~..abcde \""},
        {"a header alone",
         {0xFF, 0x46, 0x04, 0x00},
         "Packet: warPacket, Type: 70(0x46), Length: 4, Data: FF 46 04 00 \".F..\""},
        {"nothing held, no type", {}, "Packet: warPacket, Type: 0(0x0), Length: 0, Data: \"\""},
        {"shorter than a header, no type",
         {0xF7, 0x28},
         "Packet: warPacket, Type: 0(0x0), Length: 2, Data: F7 28 \".(\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warPacket packet;
        Fill(packet, c.bytes);
        EXPECT_EQ(FormatPacketDump(packet, kPacketDumpLimit), wxString::FromUTF8(c.expected));
    }
}

TEST(FormatPacketDump, LongPacketIsCutAtTheLimit)
{
    struct Case
    {
        u32 limit;
        size_t pairs;
        std::string tail; // after the closing quote of the column
    };
    // A note appears only when bytes are left out: 2000 - 1024 = 976, while a limit equal to the
    // length adds nothing.
    const Case cases[] = {
        {kPacketDumpLimit, 1024, " [976 bytes truncated]"},
        {0, 2000, ""}, // 0 is no limit
        {2000, 2000, ""},
        {1999, 1999, " [1 bytes truncated]"},
    };
    std::vector<u8> bytes = Pattern(2000, 0x20, 1);
    // Bytes 2 and 3 stay 22 23, yet Length must read 2000: it is the count of bytes held, not a
    // value from the header.
    bytes[0] = 0xF7;
    bytes[1] = 0x0C;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        warPacket packet;
        Fill(packet, bytes);
        std::string dump = FormatPacketDump(packet, c.limit).utf8_string();
        const std::string head = "Packet: warPacket, Type: 12(0xc), Length: 2000, Data:";
        ASSERT_EQ(dump.compare(0, head.size(), head), 0) << dump.substr(0, 80);
        // Neither the heading nor the hex pairs contain a quote, so the first one opens the
        // column.
        size_t quote = dump.find('"');
        ASSERT_NE(quote, std::string::npos);
        std::string hex = dump.substr(head.size(), quote - head.size());
        // One " XX" per byte, one extra blank after each 16th, then the blank before the quote.
        EXPECT_EQ(hex.size(), c.pairs * 3 + c.pairs / 16 + 1);
        // 16 pairs take 48 characters, the extra blank one and the 17th pair three, hence 52.
        EXPECT_EQ(hex.substr(0, 52), " F7 0C 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F  30");
        // The column itself holds quote characters; the closing one is the last.
        size_t close = dump.rfind('"');
        ASSERT_NE(close, std::string::npos);
        EXPECT_EQ(close - quote - 1, c.pairs + c.pairs / 16) << "column: a character per byte and the blanks";
        EXPECT_EQ(dump.substr(quote + 1, 18), "..\"#$%&'()*+,-./ 0");
        EXPECT_EQ(dump.substr(close + 1), c.tail);
    }
}
