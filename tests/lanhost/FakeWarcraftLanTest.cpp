/*
 * Compares messages written out byte by byte with what FakeWarcraftLan and W3gsMessage::Split make
 * of them, in both directions. The decoding tests pass their bytes through One, which splits them
 * and expects exactly one message, and hand that to a decoder whose empty result means refusal.
 * The last two tests use real sockets on this machine: a host socket and a fake exchange
 * datagrams, then two fakes compete for one port. Integers in these messages are little-endian, so
 * 0x2A 0x01 0x00 0x00 reads as 0x12A.
 */
#include "tests/peers/FakeWarcraftLan.h"

#include <gtest/gtest.h>

#include <vector>

// The fake's own codec against bytes built by hand, so that host tests built
// on it check the host and not the fake.
namespace {

using Bytes = std::vector<uint8_t>;

W3gsMessage One(const Bytes& bytes)
{
    std::vector<W3gsMessage> out;
    // Starts as true, so the check below proves that Split itself clears the flag on good input.
    bool broken = true;
    EXPECT_EQ(W3gsMessage::Split(bytes.data(), bytes.size(), out, &broken), bytes.size());
    EXPECT_FALSE(broken);
    EXPECT_EQ(out.size(), 1u);
    // EXPECT_EQ does not leave the function, so an empty result can get this far and must not be
    // indexed.
    return out.empty() ? W3gsMessage{} : out[0];
}

// svServerInfo of game 42 "!Game", settings flags 0x40024001, 116 x 116,
// map CRC DEADBEEF, map "Maps\(2)EchoIsles.w3x", host "Zarvokast", port 10385.
const Bytes kServerInfo = {
    0xF7, 0x30, 0x67, 0x00,                                                 // header, 103 bytes
    0x50, 0x58, 0x33, 0x57, 0x16, 0x00, 0x00, 0x00,                         // W3XP, patch 22
    0x2A, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12,                         // host counter 42, entry key
    '!',  'G',  'a',  'm',  'e',  0x00,                                     // name
    0x00, 0x03, 0x01, 0x41, 0x03, 0x41, 0x01, 0x75, 0x01, 0xA9, 0x75, 0x01, // settings head
    0xEF, 0xBF, 0xAD, 0xDF,                                                 // encoded map CRC
    0x4D, 0x8B, 0x61, 0x71, 0x73, 0x5D, 0x29, 0x33, 0x29, 0x77, 0x45, 0x63, 0x69,
    0x6F, 0x49, 0x73, 0x6D, 0x37, 0x65, 0x73, 0x2F, 0x77, 0x33, 0x79, 0x01, 0xE5,
    0x5B, 0x61, 0x73, 0x77, 0x6F, 0x6B, 0x61, 0x03, 0x73, 0x75, 0x01, 0x01, 0x00, // encoded rest and its NUL
    0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,                               // 12 slots, game type 1
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,                               // 0, 1
    0xE8, 0x03, 0x00, 0x00, 0x91, 0x28,                                           // clock 1000, port 10385
};

} // namespace

TEST(FakeWarcraftLan, EncodesSearchGame)
{
    const Bytes search = {0xF7, 0x2F, 0x10, 0x00, 0x50, 0x58, 0x33, 0x57,
                          0x18, 0x00, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(FakeWarcraftLan::SearchGame(FakeWarcraftLan::kFrozenThrone, 24, 0x01020304), search);
    // The fourth argument replaces the leading 0xF7, and the game id fills the last four bytes.
    EXPECT_EQ(FakeWarcraftLan::SearchGame(0, 0, 7, 0xFF),
              (Bytes{0xFF, 0x2F, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}));
}

TEST(FakeWarcraftLan, SplitsMessages)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        // Counts whole messages only, so it also tells where the unread rest begins.
        size_t used;
        size_t messages;
        bool broken;
    };
    // In the first row 8 + 4 bytes give 12. A cut message or a partial header is merely unfinished
    // input, while a wrong first byte or a length below the 4 header bytes is broken; messages
    // split off before that point are kept.
    const Case cases[] = {
        {"two in one", {0xF7, 0x33, 0x08, 0x00, 1, 0, 0, 0, 0xFF, 0x0A, 0x04, 0x00}, 12, 2, false},
        {"second one cut", {0xF7, 0x0A, 0x04, 0x00, 0xF7, 0x33, 0x08, 0x00, 1}, 4, 1, false},
        {"short header", {0xF7, 0x33, 0x08}, 0, 0, false},
        {"bad header byte", {0xF7, 0x0A, 0x04, 0x00, 0x00, 0x0A, 0x04, 0x00}, 4, 1, true},
        {"length below header", {0xF7, 0x1E, 0x00, 0x00, 1, 2, 3, 4}, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<W3gsMessage> out;
        // Starts as the opposite of the expected value, so a Split that left the flag alone would
        // fail each row.
        bool broken = !c.broken;
        EXPECT_EQ(W3gsMessage::Split(c.bytes.data(), c.bytes.size(), out, &broken), c.used);
        EXPECT_EQ(out.size(), c.messages);
        EXPECT_EQ(broken, c.broken);
    }
}

TEST(FakeWarcraftLan, DecodesCreateAndDecreateGame)
{
    auto create = FakeWarcraftLan::DecodeCreateGame(One(
        {0xF7, 0x31, 0x10, 0x00, 0x50, 0x58, 0x33, 0x57, 0x16, 0x00, 0x00, 0x00, 0x2A, 0x01, 0x00, 0x00}));
    ASSERT_TRUE(create);
    EXPECT_EQ(create->product, FakeWarcraftLan::kFrozenThrone);
    EXPECT_EQ(create->patch, 22u);
    EXPECT_EQ(create->gameId, 0x12Au);
    auto gone = FakeWarcraftLan::DecodeDecreateGame(One({0xF7, 0x33, 0x08, 0x00, 0x2A, 0x01, 0x00, 0x00}));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->gameId, 0x12Au);

    // The decoders check size and type themselves: 12 bytes lack the game id, 9 are one too many
    // for a withdrawal, and in the last line the size fits but type 0x31 is not 0x33.
    EXPECT_FALSE(FakeWarcraftLan::DecodeCreateGame(One({0xF7, 0x31, 0x0C, 0x00, 1, 2, 3, 4, 5, 6, 7, 8})));
    EXPECT_FALSE(FakeWarcraftLan::DecodeDecreateGame(One({0xF7, 0x33, 0x09, 0x00, 1, 0, 0, 0, 0})));
    EXPECT_FALSE(FakeWarcraftLan::DecodeDecreateGame(One({0xF7, 0x31, 0x08, 0x00, 1, 0, 0, 0})));
}

// The first byte stands as it is. After it come groups of one mask byte and up to seven data
// bytes: data byte n of a group is kept if bit n of the mask is set and lowered by one if it is
// clear.
TEST(FakeWarcraftLan, DecodesSettingsStrings)
{
    // Mask 0x01 has bits 1 and 2 clear, so 0x63 becomes 0x62 and the last 0x01 becomes 0x00. The
    // mask itself is dropped, which turns four bytes into three.
    const Bytes short3 = {0x61, 0x01, 0x63, 0x01};
    EXPECT_EQ(FakeWarcraftLan::DecodeStatString(short3.data(), short3.size()), (Bytes{0x61, 0x62, 0x00}));
    // Seven data bytes fill the first group, so the 0x05 at index 9 is the next mask: bit 1 is
    // clear and 0x11 becomes 0x10, bit 2 is set and 0x01 stays.
    const Bytes two = {0x4D, 0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0F, 0x05, 0x11, 0x01};
    EXPECT_EQ(FakeWarcraftLan::DecodeStatString(two.data(), two.size()),
              (Bytes{0x4D, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x10, 0x01}));
    const Bytes one = {0x4D};
    EXPECT_EQ(FakeWarcraftLan::DecodeStatString(one.data(), one.size()), one);
    EXPECT_EQ(FakeWarcraftLan::DecodeStatString(nullptr, 0), Bytes{});
}

TEST(FakeWarcraftLan, DecodesServerInfo)
{
    auto info = FakeWarcraftLan::DecodeServerInfo(One(kServerInfo));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->product, FakeWarcraftLan::kFrozenThrone);
    EXPECT_EQ(info->patch, 22u);
    EXPECT_EQ(info->hostCounter, 42u);
    EXPECT_EQ(info->entryKey, 0x12345678u);
    EXPECT_EQ(info->name, "!Game");
    EXPECT_EQ(info->settingsHead[5], 0x41);
    // The bytes EF BF AD DF as sent. Their group's mask 0xA9 keeps EF and AD and lowers BF and DF
    // by one, which gives the 0xDEADBEEF checked below.
    EXPECT_EQ(info->encodedMapCrc, 0xDFADBFEFu);
    // The 39 bytes without their NUL. They begin with the last data byte of a mask group, which is
    // why 'M' stands before the first mask.
    EXPECT_EQ(info->encodedRest.size(), 38u);
    EXPECT_EQ(info->slotCount, 12u);
    EXPECT_EQ(info->gameType, 1u);
    EXPECT_EQ(info->word0, 0u);
    EXPECT_EQ(info->word1, 1u);
    EXPECT_EQ(info->clock, 1000u);
    EXPECT_EQ(info->port, 10385);
    EXPECT_EQ(info->settings.flags, 0x40024001u);
    EXPECT_EQ(info->settings.afterFlags, 0);
    EXPECT_EQ(info->settings.width, 116);
    EXPECT_EQ(info->settings.height, 116);
    EXPECT_EQ(info->settings.mapCrc, 0xDEADBEEFu);
    EXPECT_EQ(info->settings.mapPath, "Maps\\(2)EchoIsles.w3x");
    EXPECT_EQ(info->settings.hostName, "Zarvokast");
    // The 38 bytes decode to 33: 22 for the path with its NUL, 10 for the host name with its NUL,
    // and this one.
    EXPECT_EQ(info->settings.tail, Bytes{0x00});

    Bytes cut(kServerInfo.begin(), kServerInfo.end() - 1);
    // The length field has to follow the new size, or One would already fail and the decoder's own
    // check would go untested.
    cut[2] = uint8_t(cut.size());
    EXPECT_FALSE(FakeWarcraftLan::DecodeServerInfo(One(cut))) << "port cut short";
    Bytes longer = kServerInfo;
    longer.push_back(0);
    longer[2] = uint8_t(longer.size());
    EXPECT_FALSE(FakeWarcraftLan::DecodeServerInfo(One(longer))) << "a byte after the port";
}

// Records what a host socket sends it and sends from its own port, on loopback.
TEST(FakeWarcraftLan, RecordsAndSendsOnLoopback)
{
    FakeWarcraftLan fake;
    ASSERT_TRUE(fake.Open(0)) << fake.Error();
    PosixDatagramSocket host;
    ASSERT_TRUE(host.Open());
    ASSERT_TRUE(host.Bind(DatagramAddress::Localhost(0)));

    const Bytes create = {0xF7, 0x31, 0x10, 0x00, 0x50, 0x58, 0x33, 0x57, 22, 0, 0, 0, 42, 0, 0, 0};
    const Bytes garbage = {0x00, 0x01, 0x02};
    for (const Bytes* b : {&create, &garbage, &kServerInfo, &create})
        ASSERT_EQ(host.SendTo(b->data(), b->size(), fake.GetAddress()), long(b->size()));
    // The second create is sent last, so its arrival means that the three datagrams before it have
    // been recorded too.
    ASSERT_TRUE(fake.WaitForMessages(FakeWarcraftLan::kCreateGame, 2, FakeWarcraftLan::Millis(2000)));
    ASSERT_EQ(fake.Datagrams().size(), 4u);
    EXPECT_EQ(fake.Datagrams()[0].bytes, create);
    EXPECT_EQ(fake.Datagrams()[0].from, host.GetLocalAddress());
    EXPECT_LE(fake.Datagrams()[0].arrival, fake.Datagrams()[3].arrival);
    auto creates = fake.CreateGames();
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[1].gameId, 42u);
    EXPECT_EQ(creates[1].origin.from, host.GetLocalAddress());
    ASSERT_EQ(fake.ServerInfos().size(), 1u);
    EXPECT_EQ(fake.ServerInfos()[0].settings.hostName, "Zarvokast");
    ASSERT_EQ(fake.Problems().size(), 1u) << "only the garbage";
    EXPECT_NE(fake.Problems()[0].find("3 bytes"), std::string::npos) << fake.Problems()[0];

    ASSERT_TRUE(fake.SendSearch(host.GetLocalAddress().GetPort(), 42));
    ASSERT_TRUE(host.WaitReadable(2000));
    uint8_t buffer[64];
    DatagramAddress from;
    auto got = host.Receive(buffer, sizeof buffer, from);
    ASSERT_EQ(got.status, DatagramSocket::Status::Received);
    // SendSearch was given only a port and a game id; the expected bytes show that it fills in
    // kFrozenThrone and patch 22.
    EXPECT_EQ(Bytes(buffer, buffer + got.length),
              FakeWarcraftLan::SearchGame(FakeWarcraftLan::kFrozenThrone, 22, 42));
    EXPECT_EQ(from, fake.GetAddress()) << "searches leave from the listening port";

    // A pump runs while the fake waits, and an empty window ends on time.
    int pumped = 0;
    fake.SetPump([&] { pumped++; }, FakeWarcraftLan::Millis(5));
    // Drops the four datagrams and the problem recorded so far; the two checks for emptiness at
    // the end depend on it.
    fake.Clear();
    auto start = FakeWarcraftLan::Clock::now();
    fake.ListenFor(FakeWarcraftLan::Millis(100));
    auto took = FakeWarcraftLan::Clock::now() - start;
    EXPECT_GE(took, FakeWarcraftLan::Millis(100));
    // Loose: a loaded machine may hold the process for a while; a fake that
    // forgot its deadline would wait until the test's time-out.
    EXPECT_LT(took, FakeWarcraftLan::Millis(5000));
    // One call every 5 ms would make about 20, but the machine's load decides how many really run.
    EXPECT_GE(pumped, 1);
    EXPECT_TRUE(fake.Datagrams().empty());
    EXPECT_TRUE(fake.Problems().empty());
}

TEST(FakeWarcraftLan, ReportsPortInUse)
{
    FakeWarcraftLan first, second;
    ASSERT_TRUE(first.Open(0)) << first.Error();
    EXPECT_FALSE(second.Open(first.GetPort()));
    // This is the system's wording for EADDRINUSE, so Error must carry the cause and not just the
    // fact that opening failed.
    EXPECT_NE(second.Error().find("Address already in use"), std::string::npos) << second.Error();
}
