/*
 * Checks how a game's information is written as a LAN announcement, read from the server's packet
 * form, compared, and turned into version text. The LAN tests take a fixed record from SmallInfo,
 * have LanBody write it into a finalized warPacket, and compare the body without its header;
 * LanName picks the announced name out of that body. The reading tests fill a filePacket by hand,
 * rewind it and pass it to ReadFromPacket. Tests that look at the time field hold a ManualClock
 * before the record is written or read.
 */
#include "records/GameInfo.h"
#include "tests/support/Bytes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

namespace {

GameInfo SmallInfo()
{
    GameInfo info("Game", 10385);
    info.mProduct = ProductTft;
    info.mPatch = 22;
    // LanBodyBytes spells these values out byte by byte, so a change here must be made there too;
    // this one appears as 44 33 22 11.
    info.mHostCounter = 0x11223344;
    info.mEntryKey = 0xAABBCCDD;
    for (u8 i = 0; i < 12; ++i)
        info.mSettingsHead[i] = u8(i + 1);
    info.mEncodedMapCrc = 0x0D0E0F10;
    info.mMapPath = "Ab";
    info.mHostName = "Zk";
    info.mSlotCount = 12;
    info.mGameType = 9;
    return info;
}

std::vector<u8> LanBody(const GameInfo& info, bool live)
{
    warPacket p;
    p.WriteHeader(0x30);
    info.WriteLanGameInfo(p, live);
    // Finalize fills in the length field, so it has to run before GetLength is compared with the
    // size.
    EXPECT_TRUE(p.Finalize());
    EXPECT_EQ(p.GetLength(), p.GetSize());
    // Skipping the 4 header bytes puts the first product byte at index 0, which the offsets in the
    // tests count on.
    return Bytes(p, 4);
}

// The NUL-terminated name at offset 16 of a LAN body.
std::string LanName(const std::vector<u8>& body)
{
    std::string name;
    // Four 32-bit fields come before the name: product, patch, host counter and entry key. The
    // size check ends the loop if no NUL follows.
    for (size_t i = 16; i < body.size() && body[i]; ++i)
        name += char(body[i]);
    return name;
}

} // namespace

// A name and a port do not make a record valid; ReadsServerForm shows IsValid turning true after
// ReadFromPacket.
TEST(GameInfo, NewRecord)
{
    GameInfo info("Name", 6113);
    EXPECT_EQ(info.mName, "Name");
    EXPECT_EQ(info.mPort, 6113);
    EXPECT_EQ(info.mHostName, "Zarvokast");
    EXPECT_FALSE(info.IsValid());
    EXPECT_TRUE(info.mMapPath.empty());
    EXPECT_EQ(info.mProduct, 0u);
}

TEST(GameInfo, LanBodyBytes)
{
    ManualClock clock(0x01020304);
    const GameInfo info = SmallInfo();
    const std::vector<u8> head = {0x50, 0x58, 0x33, 0x57, 0x16, 0x00, 0x00, 0x00,
                                  0x44, 0x33, 0x22, 0x11, 0xDD, 0xCC, 0xBB, 0xAA};
    // The settings head and the map CRC go out as stored. In the encoded part an even byte is sent
    // one higher with its mask bit clear, and an odd byte is sent unchanged with its bit set, so
    // no zero appears before the closing NUL. 'b' 0x62 becomes 0x63, a NUL becomes 0x01, and 'k'
    // 0x6B stays. 'k' is the fourth byte after the mask, so bit 4 joins bit 0 to give 0x11.
    const std::vector<u8> settings = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
                                      0x10, 0x0F, 0x0E, 0x0D,
                                      // "Ab\0" "Zk\0" "\0" encoded: raw 'A', mask 0x11 ('k' odd)
                                      0x41, 0x11, 0x63, 0x01, 0x5B, 0x6B, 0x01, 0x01, 0x00};
    // Slot count 12, game type 9, the words 0 and 1, the clock value, then the port: 10385 is
    // 0x2891, sent low byte first as 91 28.
    const std::vector<u8> tail = {0x0C, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01, 0x91, 0x28};
    EXPECT_EQ(Hex(LanBody(info, true)), Hex(Concat({head, {'!', 'G', 'a', 'm', 'e', 0}, settings, tail})));
    EXPECT_EQ(Hex(LanBody(info, false)), Hex(Concat({head, {'G', 'a', 'm', 'e', 0}, settings, tail})));
}

TEST(GameInfo, LanBodyIgnoresTailFields)
{
    ManualClock clock(77);
    GameInfo info = SmallInfo();
    info.mTailWord1 = 5;
    info.mTailWord2 = 6;
    info.mTailTime = 7;
    const std::vector<u8> body = LanBody(info, false);
    // The last 14 bytes are two 32-bit words, the 32-bit time and the 16-bit port. The stored 5, 6
    // and 7 do not show up: the words go out as 0 and 1, and the time comes from the clock.
    const std::vector<u8> tail(body.end() - 14, body.end());
    EXPECT_EQ(Hex(tail), Hex({0, 0, 0, 0, 1, 0, 0, 0, 77, 0, 0, 0, 0x91, 0x28}));
}

// The announced name may take 31 bytes of UTF-8, and the '!' of a live game counts among them.
// Sixteen 2-byte characters need 32 bytes, so 15 are kept; their 30 bytes plus '!' just fit.
TEST(GameInfo, LanNameIsCutToWholeCharacters)
{
    const wxString ascii31(wxUniChar('a'), 31);
    const wxString twoByte(wxUniChar(0xE9), 16);     // 32 bytes
    const wxString threeByte(wxUniChar(0x20AC), 11); // 33 bytes
    struct Case
    {
        const char* name;
        wxString title;
        bool live;
        wxString announced;
    };
    const Case cases[] = {
        {"31 ASCII, live", ascii31, true, "!" + ascii31.Left(30)},
        {"31 ASCII", ascii31, false, ascii31},
        {"2-byte", twoByte, false, twoByte.Left(15)},
        {"2-byte, live", twoByte, true, "!" + twoByte.Left(15)},
        {"3-byte", threeByte, false, threeByte.Left(10)},
        {"3-byte, live", threeByte, true, "!" + threeByte.Left(10)},
        {"empty, live", "", true, "!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameInfo info = SmallInfo();
        info.mName = c.title;
        const std::string written = LanName(LanBody(info, c.live));
        EXPECT_LE(written.size(), 31u);
        // FromUTF8 gives an empty string for invalid UTF-8, so a name cut inside a character would
        // not match.
        EXPECT_EQ(wxString::FromUTF8(written), c.announced);
    }
}

TEST(GameInfo, ReadsServerForm)
{
    ManualClock clock(4242);
    filePacket p;
    p.WriteU32(ProductRoc);
    p.WriteU32(26);
    p.WriteU32(0x01010101);
    p.WriteU32(0x02020202);
    const u8 head[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xFF, 0xFE};
    p.Write(head, 12);
    p.WriteU32(0xCAFEBABE);
    p.WriteString("Maps\\(2)Echo.w3x");
    p.WriteU32(10);
    p.WriteU32(0x4001);
    // Writing leaves the cursor at the end, so it must go back to 0 before the record can be read.
    p.SetPosition(0);

    GameInfo info("Listed", 7000);
    info.mHostName = "Other";
    info.ReadFromPacket(p);
    EXPECT_FALSE(p.HasError());
    EXPECT_EQ(p.GetPosition(), p.GetSize());
    EXPECT_EQ(info.mProduct, ProductRoc);
    EXPECT_EQ(info.mPatch, 26u);
    EXPECT_EQ(info.mHostCounter, 0x01010101u);
    EXPECT_EQ(info.mEntryKey, 0x02020202u);
    EXPECT_EQ(std::vector<u8>(info.mSettingsHead, info.mSettingsHead + 12), std::vector<u8>(head, head + 12));
    EXPECT_EQ(info.mEncodedMapCrc, 0xCAFEBABEu);
    EXPECT_EQ(info.mMapPath, "Maps\\(2)Echo.w3x");
    EXPECT_EQ(info.mSlotCount, 10u);
    EXPECT_EQ(info.mGameType, 0x4001u);
    // The packet holds no tail fields. Reading sets them to 0, 1 and the current clock value, the
    // same values the LAN form sends.
    EXPECT_EQ(info.mTailWord1, 0u);
    EXPECT_EQ(info.mTailWord2, 1u);
    EXPECT_EQ(info.mTailTime, 4242u);
    EXPECT_TRUE(info.IsValid());
    // Not part of the server form.
    EXPECT_EQ(info.mName, "Listed");
    EXPECT_EQ(info.mHostName, "Other");
    EXPECT_EQ(info.mPort, 7000);
}

TEST(GameInfo, ShortServerFormKeepsUnreadFields)
{
    filePacket p;
    p.WriteU32(ProductTft);
    p.WriteU32(24);
    p.WriteU32(3);
    p.WriteU32(4);
    const u8 head[5] = {1, 2, 3, 4, 5}; // ends inside the settings head
    p.Write(head, 5);
    p.SetPosition(0);

    GameInfo info;
    info.mSettingsHead[0] = 0xAB;
    info.mEncodedMapCrc = 0x1234;
    info.mMapPath = "old";
    info.mSlotCount = 7;
    info.ReadFromPacket(p);
    EXPECT_TRUE(p.HasError());
    EXPECT_EQ(info.mPatch, 24u);
    EXPECT_EQ(info.mEntryKey, 4u);
    // A read that lacks bytes copies nothing, so even the five head bytes that are there are not
    // taken over. The later fields keep their old values rather than the 0 that a failed ReadU32
    // returns.
    EXPECT_EQ(info.mSettingsHead[0], 0xAB);
    EXPECT_EQ(info.mEncodedMapCrc, 0x1234u);
    EXPECT_EQ(info.mMapPath, "old");
    EXPECT_EQ(info.mSlotCount, 7u);
    // Validity does not tell that the packet was read in full; a caller has to ask the packet's
    // HasError for that.
    EXPECT_TRUE(info.IsValid());
}

TEST(GameInfo, MapPathCutShortEndsTheRecord)
{
    // The message ends inside the map path: what follows it is not read from the path's bytes.
    filePacket p;
    p.WriteU32(ProductTft);
    p.WriteU32(24);
    p.WriteU32(3);
    p.WriteU32(4);
    const u8 head[12] = {};
    p.Write(head, 12);
    p.WriteU32(0x5678);
    // WriteRawString adds no NUL. Were reading to go on from the start of the path, the slot count
    // would be made of "Maps", 0x7370614D.
    p.WriteRawString("Maps\\FrozenThrone\\(4)Tw");
    p.SetPosition(0);

    GameInfo info;
    info.mMapPath = "old";
    info.mSlotCount = 7;
    info.mGameType = 8;
    info.ReadFromPacket(p);
    EXPECT_TRUE(p.HasError());
    EXPECT_EQ(info.mEncodedMapCrc, 0x5678u);
    EXPECT_EQ(info.mMapPath, "old");
    EXPECT_EQ(info.mSlotCount, 7u);
    EXPECT_EQ(info.mGameType, 8u);
    EXPECT_TRUE(info.IsValid());
}

TEST(GameInfo, EqualsComparesProductPatchCrcAndPath)
{
    const GameInfo base = SmallInfo();
    struct Case
    {
        const char* name;
        void (*change)(GameInfo&);
        bool equal;
    };
    const Case cases[] = {
        {"name", [](GameInfo& g) { g.mName = "Other"; }, true},
        {"host counter", [](GameInfo& g) { g.mHostCounter = 1; }, true},
        {"entry key", [](GameInfo& g) { g.mEntryKey = 1; }, true},
        {"product", [](GameInfo& g) { g.mProduct = ProductRoc; }, false},
        {"patch", [](GameInfo& g) { g.mPatch = 23; }, false},
        {"map crc", [](GameInfo& g) { g.mEncodedMapCrc ^= 1; }, false},
        {"map path case", [](GameInfo& g) { g.mMapPath = "AB"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameInfo other = SmallInfo();
        c.change(other);
        EXPECT_EQ(base.Equals(other), c.equal);
        // Equality has to hold or fail the same way from either side.
        EXPECT_EQ(other.Equals(base), c.equal);
    }
}

TEST(GameInfo, VersionText)
{
    struct Case
    {
        u32 product;
        u32 patch;
        const char* text;
    };
    // The patch is padded to two digits, so 5 becomes 1.05. An unknown product gets a plain "v",
    // while product 0 gives empty text even with a patch set.
    const Case cases[] = {
        {ProductTft, 22, "TFT 1.22"},
        {ProductRoc, 5, "ROC 1.05"},
        {0x12345678, 7, "v1.07"},
        {0, 22, ""},
    };
    for (const Case& c : cases) {
        GameInfo info;
        info.mProduct = c.product;
        info.mPatch = c.patch;
        EXPECT_EQ(info.GetVersionText(), c.text);
    }
}
