/*
 * Compares the encoders and decoders of FakeWarcraftSession with messages spelled out as bytes. An
 * encoder's whole output is compared at once, while input for a decoder first goes through One,
 * because decoders take a split message and not raw bytes. Each decoder also gets input that is
 * wrong in one place and must return nothing for it. Bytes 2 and 3 hold the length of the whole
 * message including its 4 header bytes, so a message put together in steps needs its final size
 * there before it is split.
 */
#include "tests/peers/FakeWarcraftSession.h"

#include <gtest/gtest.h>

#include <vector>

// The session side's codec against bytes built by hand, so that the session
// tests built on it check the host and not the fake.
namespace {

using Bytes = std::vector<uint8_t>;
using Fake = FakeWarcraftSession;

W3gsMessage One(const Bytes& bytes)
{
    std::vector<W3gsMessage> out;
    // Split must use up the input, so a wrong length in a hand-built message shows here and is not
    // mistaken for a decoder's refusal.
    EXPECT_EQ(W3gsMessage::Split(bytes.data(), bytes.size(), out), bytes.size());
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? W3gsMessage{} : out[0];
}

} // namespace

// Port 6112 is 0x17E0 and appears twice in the join request: as E0 17 in the message's own field
// and as 17 E0, in network order, inside the sockaddr. The length 0x26 is 38, the 36 fixed bytes
// plus "Vi".
TEST(FakeWarcraftSession, EncodesItsMessages)
{
    // 36 bytes and the name: game id, entry key, 0, port 6112, peer key, "Vi", sockaddr.
    EXPECT_EQ(Fake::ReqJoin(0x01020304, 0x0A0B0C0D, "Vi", 6112, 7),
              (Bytes{0xF7, 0x1E, 0x26, 0x00, 0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, 0x00,
                     0xE0, 0x17, 0x07, 0x00, 0x00, 0x00, 'V',  'i',  0x00, 0x02, 0x00, 0x17, 0xE0,
                     127,  0,    0,    1,    0,    0,    0,    0,    0,    0,    0,    0}));
    EXPECT_EQ(Fake::MapSize(1234), (Bytes{0xF7, 0x42, 0x0D, 0x00, 1, 0, 0, 0, 1, 0xD2, 0x04, 0, 0}));
    EXPECT_EQ(Fake::GameLoaded(), (Bytes{0xF7, 0x23, 0x04, 0x00}));
    EXPECT_EQ(Fake::Pong(0x11223344), (Bytes{0xF7, 0x46, 0x08, 0x00, 0x44, 0x33, 0x22, 0x11}));
    // Only type, payload and header byte are given; the length 5 comes from 4 header bytes and 1
    // of payload.
    EXPECT_EQ(Fake::Message(0x22, {9}, 0xFF), (Bytes{0xFF, 0x22, 0x05, 0x00, 9}));
}

TEST(FakeWarcraftSession, DecodesChatLines)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool decodes;
        uint8_t sender;
        uint8_t flag;
        const char* text;
        Bytes receivers;
        // Four bytes that follow the flag only when it is 0x20; a lobby line has none and reads as
        // 0.
        uint32_t extra;
    };
    // After the header come the receiver count, the receivers, the sender, the flag and the text,
    // whose NUL must be the last byte. The row with count 9 has only 6 bytes behind the count.
    const Case cases[] = {
        {"lobby", {0xF7, 0x0F, 0x0B, 0x00, 1, 0xFF, 3, 0x10, 'h', 'i', 0}, true, 3, 0x10, "hi", {0xFF}, 0},
        {"game",
         {0xF7, 0x0F, 0x0F, 0x00, 1, 0xFF, 4, 0x20, 0, 0, 0, 0, 'h', 'i', 0},
         true,
         4,
         0x20,
         "hi",
         {0xFF},
         0},
        // Chat replayed from a recording keeps what its player sent.
        {"game with extra flags",
         {0xF7, 0x0F, 0x0F, 0x00, 1, 0xFF, 4, 0x20, 1, 0, 0, 0, 'h', 'i', 0},
         true,
         4,
         0x20,
         "hi",
         {0xFF},
         1},
        {"two receivers",
         {0xF7, 0x0F, 0x10, 0x00, 2, 1, 3, 4, 0x20, 2, 0, 0, 0, 'g', 'g', 0},
         true,
         4,
         0x20,
         "gg",
         {1, 3},
         2},
        {"no receiver", {0xF7, 0x0F, 0x0A, 0x00, 0, 3, 0x10, 'h', 'i', 0}, false},
        {"receivers past the end", {0xF7, 0x0F, 0x0B, 0x00, 9, 0xFF, 3, 0x10, 'h', 'i', 0}, false},
        {"no NUL", {0xF7, 0x0F, 0x0A, 0x00, 1, 0xFF, 3, 0x10, 'h', 'i'}, false},
        {"a byte after the NUL", {0xF7, 0x0F, 0x0C, 0x00, 1, 0xFF, 3, 0x10, 'h', 'i', 0, 0}, false},
        {"another flag", {0xF7, 0x0F, 0x0B, 0x00, 1, 0xFF, 3, 0x11, 'h', 'i', 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto chat = Fake::DecodeChat(One(c.bytes));
        // Has to end the test on a mismatch: rows that must not decode leave text null, and
        // comparing a string with that is undefined.
        ASSERT_EQ(chat.has_value(), c.decodes);
        if (chat) {
            EXPECT_EQ(chat->receivers, c.receivers);
            EXPECT_EQ(chat->sender, c.sender);
            EXPECT_EQ(chat->flag, c.flag);
            EXPECT_EQ(chat->extra, c.extra);
            EXPECT_EQ(chat->text, c.text);
        }
    }
}

TEST(FakeWarcraftSession, DecodesTheLobbyMessages)
{
    // svSlotInfoJoin of one slot: 30 + 9 bytes.
    const Bytes slot = {2, 100, 2, 0, 12, 1, 32, 1, 100};
    // The 0x10 after the length counts 16 bytes: 1 for the slot count, 9 for the slot, 4 for the
    // seed, 1 for the layout and 1 for the start spots. The own id and the address lie outside it.
    Bytes join = {0xF7, 0x04, 0x27, 0x00, 0x10, 0x00, 0x01};
    join.insert(join.end(), slot.begin(), slot.end());
    join.insert(join.end(), {0x04, 0x03, 0x02, 0x01, 0x03, 0x02, 0x02});
    join.insert(join.end(), 16, 0xAB);
    auto table = Fake::DecodeSlotTable(One(join));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->slots, std::vector<Bytes>{slot});
    EXPECT_EQ(table->seed, 0x01020304u);
    EXPECT_EQ(table->layout, 3);
    EXPECT_EQ(table->startSpots, 2);
    EXPECT_EQ(table->ownPid, 2);
    EXPECT_EQ(table->hostAddress, Bytes(16, 0xAB));
    // svSlotInfo: 13 + 9 bytes, no own id or address.
    Bytes final = {0xF7, 0x09, 0x16, 0x00, 0x10, 0x00, 0x01};
    final.insert(final.end(), slot.begin(), slot.end());
    final.insert(final.end(), {0x04, 0x03, 0x02, 0x01, 0x03, 0x02});
    EXPECT_TRUE(Fake::DecodeSlotTable(One(final)));
    Bytes wrongRest = final;
    // Claims 17 bytes where 16 follow. The message length is still right, so only a check of this
    // inner length can refuse it.
    wrongRest[4] = 0x11;
    EXPECT_FALSE(Fake::DecodeSlotTable(One(wrongRest)));

    // svPlayerInfo: 44 bytes and the name.
    Bytes player = {0xF7, 0x06, 0x2E, 0x00, 5, 0, 0, 0, 3, 'O', 'b', 0, 1, 0};
    player.insert(player.end(), 32, 0);
    auto info = Fake::DecodePlayerInfo(One(player));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->joinCounter, 5u);
    EXPECT_EQ(info->pid, 3);
    EXPECT_EQ(info->name, "Ob");
    Bytes notZero = player;
    // Changes the last of the 32 bytes appended above, which the decoder requires to be zero.
    notZero.back() = 1;
    EXPECT_FALSE(Fake::DecodePlayerInfo(One(notZero)));

    // svMapCheck: 21 bytes and the path, 20 more with the SHA-1.
    Bytes check = {0xF7, 0x3D, 0x17, 0x00, 1, 0, 0, 0, 'M', 0, 0x10, 0, 0, 0, 0x20, 0, 0, 0, 0x30, 0, 0, 0};
    // Gives 22: 4 header bytes, a 4-byte field, "M" with its NUL and three more 4-byte fields.
    check[2] = uint8_t(check.size());
    auto plain = Fake::DecodeMapCheck(One(check));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->path, "M");
    EXPECT_EQ(plain->size, 0x10u);
    EXPECT_EQ(plain->info, 0x20u);
    EXPECT_EQ(plain->crc, 0x30u);
    EXPECT_FALSE(plain->sha1);
    Bytes withSha1 = check;
    withSha1.insert(withSha1.end(), 20, 0x5A);
    withSha1[2] = uint8_t(withSha1.size());
    auto full = Fake::DecodeMapCheck(One(withSha1));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->sha1, Bytes(20, 0x5A));
    // With 23 bytes it matches neither the plain size of 22 nor the 42 with a hash.
    Bytes odd = check;
    odd.push_back(0);
    odd[2] = uint8_t(odd.size());
    EXPECT_FALSE(Fake::DecodeMapCheck(One(odd)));
}
