/*
 * Checks the record that describes one game: its map, its 12 slots and its 13 player entries,
 * numbered 0 to 12. The record is filled either from the broadcast server's message, which
 * ServerForm writes, or by DetailsBuilder. It is then turned into packet bodies, looked up by slot
 * or player id, given colours, or printed as text. Slots and players refer to one another by id
 * and by a cached slot index, and many tests turn on what happens when that link is missing or out
 * of range. Reading runs strictly in field order, so a short message leaves the later fields as
 * they were.
 */
#include "records/GameDetails.h"
#include "records/Clock.h"
#include "tests/support/Bytes.h"
#include "tests/support/DetailsBuilder.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The port is in network byte order, 0x17E0 = 6112. The eight bytes not listed are zero.
const u8 HostAddress[16] = {0x02, 0x00, 0x17, 0xE0, 0x7F, 0x00, 0x00, 0x01};

// Two slots: player 1 "Ann" in team 0, observer 2 "Obs".
GameDetails TwoSlots()
{
    GameDetails d = DetailsBuilder().Player(1, "Ann", 0, 1, 0).Observer(2, "Obs", 1).LocalPid(2).Build();
    // Values with distinct bytes, such as the seed 0x12345678, make a wrong byte order or a
    // swapped field visible in the expected bodies.
    d.mPlayers[1].mJoinCounter = 7;
    d.mRandomSeed = 0x12345678;
    d.mLayout = 3;
    d.mStartSpots = 2;
    std::copy(HostAddress, HostAddress + 16, d.mHostAddress);
    d.mMapPath = "M";
    d.mMapSize = 0x1000;
    d.mMapInfo = 0xA1B2C3D4;
    d.mMapCrc = 0x55667788;
    return d;
}

// Builds a whole packet the way a sender would and returns what follows its 4-byte header. The
// result code is checked here, so callers name it only when it is not 0.
std::vector<u8> Body(const GameDetails& d, u32 type, u8 pid = 0, const wxString& name = wxString(),
                     i32 expectedResult = 0)
{
    warPacket p;
    p.WriteHeader(u8(type));
    EXPECT_EQ(d.WritePacketBody(p, type, pid, name), expectedResult);
    EXPECT_TRUE(p.Finalize());
    return Bytes(p, 4);
}

// The leading length does not count its own two bytes: 1 for the count, 18 for the slots and 6 for
// the tail make 25, or 0x19.
const std::vector<u8> SlotTableOfTwo = {
    0x19, 0x00, 0x02, // 9 x 2 + 7, count
    0x01, 0x64, 0x02, 0x00, 0x00, 0x00,
    0x01, 0x01, 0x64, // pid 1, 100%, occupied, human, team 0, colour 0, human
    0x02, 0x64, 0x02, 0x00, 0x0C, 0x01,
    0x20, 0x01, 0x64,                   // pid 2, team 12, colour 1, random
    0x78, 0x56, 0x34, 0x12, 0x03, 0x02, // seed, layout, start spots
};

// Writes the broadcast server's form of game details, field by field.
struct ServerForm
{
    // Parts have to be written in the order Head, Slots, Players, Tail, because the form has no
    // field marks. A test cuts the message by leaving out the later calls.
    filePacket p;
    ServerForm& U8(u8 v)
    {
        p.WriteU8(v);
        return *this;
    }
    ServerForm& U32(u32 v)
    {
        p.WriteU32(v);
        return *this;
    }
    ServerForm& Str(const wxString& s)
    {
        p.WriteString(s);
        return *this;
    }
    ServerForm& Raw(const std::vector<u8>& bytes)
    {
        p.Write(bytes.data(), u32(bytes.size()));
        return *this;
    }
    // slotCount is written as given and is independent of the slot table, which lets a test send a
    // count the table can't hold.
    ServerForm& Head(u8 slotCount)
    {
        Str("Maps\\X.w3x").U32(1234).U32(0x99).U32(2).U32(0xC0C0).U32(11).U32(22).U32(0x5EED);
        U8(1).U8(4).Raw(std::vector<u8>(HostAddress, HostAddress + 16)).U8(slotCount);
        return *this;
    }
    // Slots: {present, pid, team}; the rest zero-filled.
    ServerForm& Slots(const std::vector<std::array<u8, 3>>& slots)
    {
        // The table has a fixed 12 entries of 10 bytes, however many slots are in use.
        for (u32 i = 0; i < 12; ++i) {
            std::array<u8, 3> s = i < slots.size() ? slots[i] : std::array<u8, 3>{0, 0, 0};
            // Present, pid, download percent, status, computer, team, colour, race, computer
            // level, handicap. The colour is the slot's index, so a shifted read shows.
            Raw({s[0], s[1], 100, 2, 0, s[2], u8(i), 1, 1, 100});
        }
        return *this;
    }
    ServerForm& Players()
    {
        for (u32 pid = 0; pid < 13; ++pid) {
            // Presence is sent as 5 to check that any non-zero byte counts. The counter, pid x 10,
            // and the name tell the entries apart.
            U8(pid == 1 || pid == 2 ? 5 : 0).U32(pid * 10).Str(wxString::Format("P%u", pid));
            // Both 16-byte addresses are filled from the pid, the second with 0x80 added: for
            // player 12 they hold 0x0C and 0x8C.
            Raw(std::vector<u8>(16, u8(pid))).Raw(std::vector<u8>(16, u8(0x80 + pid)));
        }
        return *this;
    }
    ServerForm& Tail() { return U8(2).Str("details").U32(15); }
    // Rewinds for reading. The packet belongs to the form, so tests can look at its error state
    // through form.p afterwards.
    Packet& Done()
    {
        p.SetPosition(0);
        return p;
    }
};

} // namespace

// An index or a leaving time of -1 means not known or not left; 0 would be a valid slot and a
// valid time.
TEST(GameDetails, NewRecord)
{
    GameDetails d;
    EXPECT_FALSE(d.IsValid());
    EXPECT_EQ(d.mMapCheckWord, 1u);
    EXPECT_FALSE(d.mHasMapSha1);
    EXPECT_EQ(d.GetTeamsText(), "");
    for (const SlotRecord& s : d.mSlots)
        EXPECT_EQ(s.mPresent, 0);
    for (const PlayerRecord& p : d.mPlayers) {
        EXPECT_FALSE(p.mPresent);
        EXPECT_EQ(p.mSlotIndex, -1);
        EXPECT_EQ(p.mLeftTime, -1);
    }
}

TEST(GameDetails, ReadsServerForm)
{
    ServerForm form;
    // The third slot is not present yet names pid 1, to show that the link from player to slot is
    // set from unused entries too.
    form.Head(2).Slots({{1, 1, 0}, {7, 2, 12}, {0, 1, 0}}).Players().Tail();
    const std::vector<u8> sha1(20, 0x5A);
    form.Raw(sha1);
    Packet& p = form.Done();

    GameDetails d;
    d.ReadFromPacket(p);
    EXPECT_FALSE(p.HasError());
    EXPECT_EQ(p.GetRemaining(), 0u);
    EXPECT_EQ(d.mMapPath, "Maps\\X.w3x");
    EXPECT_EQ(d.mMapSize, 1234u);
    EXPECT_EQ(d.mMapInfo, 0x99u);
    EXPECT_EQ(d.mMapCheckWord, 2u);
    EXPECT_EQ(d.mMapCrc, 0xC0C0u);
    EXPECT_EQ(d.mDetailsWord1, 11u);
    EXPECT_EQ(d.mDetailsWord2, 22u);
    EXPECT_EQ(d.mRandomSeed, 0x5EEDu);
    EXPECT_EQ(d.mLayout, 1);
    EXPECT_EQ(d.mStartSpots, 4);
    EXPECT_EQ(std::vector<u8>(d.mHostAddress, d.mHostAddress + 16),
              std::vector<u8>(HostAddress, HostAddress + 16));
    EXPECT_EQ(d.mSlotCount, 2);
    EXPECT_EQ(d.mSlots[0].mPresent, 1);
    EXPECT_EQ(d.mSlots[1].mPresent, 1); // 7 counts as 1
    EXPECT_EQ(d.mSlots[2].mPresent, 0);
    EXPECT_EQ(d.mSlots[1].mPid, 2);
    EXPECT_EQ(d.mSlots[1].mTeam, 12);
    EXPECT_EQ(d.mSlots[1].mColour, 1);
    EXPECT_EQ(d.mSlots[1].mHandicap, 100);
    // Slot 2 names pid 1 again and wins; the unused slots name pid 0.
    EXPECT_EQ(d.mPlayers[1].mSlotIndex, 2);
    EXPECT_EQ(d.mPlayers[2].mSlotIndex, 1);
    // Slots 3 to 11 are filled with pid 0, and the last one read stays.
    EXPECT_EQ(d.mPlayers[0].mSlotIndex, 11);
    EXPECT_TRUE(d.mPlayers[1].mPresent);
    EXPECT_FALSE(d.mPlayers[3].mPresent);
    EXPECT_EQ(d.mPlayers[2].mJoinCounter, 20u);
    EXPECT_EQ(d.mPlayers[2].mName, "P2");
    EXPECT_EQ(d.mPlayers[12].mAddress1[15], 12);
    EXPECT_EQ(d.mPlayers[12].mAddress2[0], 0x8C);
    EXPECT_EQ(d.mLocalPid, 2);
    EXPECT_EQ(d.mDetailsText, "details");
    EXPECT_EQ(d.mState, 15u);
    EXPECT_TRUE(d.IsValid());
    EXPECT_TRUE(d.mHasMapSha1);
    EXPECT_EQ(std::vector<u8>(d.mMapSha1, d.mMapSha1 + 20), sha1);
}

// The hash is an optional tail. None is no error, but a partial one sets the packet's error state,
// and neither sets the flag or changes the bytes held before.
TEST(GameDetails, MapSha1OnlyWhenAllTwentyBytesCame)
{
    struct Case
    {
        const char* name;
        size_t sha1Bytes;
        bool hasSha1;
        bool error;
    };
    const Case cases[] = {
        {"none", 0, false, false},
        {"19 bytes", 19, false, true},
        {"1 byte", 1, false, true},
        {"20 bytes", 20, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerForm form;
        form.Head(2).Slots({}).Players().Tail().Raw(std::vector<u8>(c.sha1Bytes, 0x33));
        GameDetails d;
        // A marker byte: it has to survive unless all twenty bytes arrive.
        d.mMapSha1[0] = 0x11;
        d.ReadFromPacket(form.Done());
        EXPECT_EQ(d.mHasMapSha1, c.hasSha1);
        EXPECT_EQ(form.p.HasError(), c.error);
        EXPECT_EQ(d.mMapSha1[0], c.hasSha1 ? 0x33 : 0x11);
        // The state comes before the hash and is therefore kept in each case.
        EXPECT_EQ(d.mState, 15u);
    }
}

// Fields behind the cut keep their earlier values instead of becoming zero or empty. Reading into
// a used record can thus leave a mix of new and old data, which callers recognise by the packet's
// error state.
TEST(GameDetails, ShortServerFormKeepsUnreadFields)
{
    ServerForm form;
    form.Head(2).Slots({{1, 1, 0}, {1, 2, 12}});
    form.p.WriteU8(1); // player 0 begins, then the message ends
    GameDetails d;
    d.mPlayers[0].mName = "kept";
    d.mPlayers[0].mJoinCounter = 99;
    d.mLocalPid = 9;
    d.mState = 8;
    d.mDetailsText = "old";
    d.ReadFromPacket(form.Done());
    EXPECT_TRUE(form.p.HasError());
    EXPECT_EQ(d.mSlots[1].mPid, 2);
    // The presence byte was the last to arrive, so it is taken, while the counter and name of the
    // same player are not.
    EXPECT_TRUE(d.mPlayers[0].mPresent);
    EXPECT_EQ(d.mPlayers[0].mJoinCounter, 99u);
    EXPECT_EQ(d.mPlayers[0].mName, "kept");
    EXPECT_EQ(d.mLocalPid, 9);
    EXPECT_EQ(d.mState, 8u);
    EXPECT_EQ(d.mDetailsText, "old");
    EXPECT_FALSE(d.mHasMapSha1);
}

TEST(GameDetails, AMessageEndingInsideASlotEntryKeepsTheBytesThatCame)
{
    // Slot 1's entry: present (5 reads as 1), pid 3, 40 %, occupied, human,
    // team 1, colour 4, undead, insane, handicap 90.
    const std::vector<u8> entry = {5, 3, 40, 2, 0, 1, 4, 8, 2, 90};
    // What the record should hold after a complete read: the same bytes, except that presence is
    // reduced to 0 or 1.
    const std::vector<u8> read = {1, 3, 40, 2, 0, 1, 4, 8, 2, 90};
    // Lists the fields in the order of the message, so that a prefix of the message corresponds to
    // a prefix of this list.
    const auto fields = [](const SlotRecord& s) {
        return std::vector<u8>{s.mPresent, s.mPid,  s.mDownloadPercent, s.mSlotStatus, s.mComputer, s.mTeam,
                               s.mColour,  s.mRace, s.mAiLevel,         s.mHandicap};
    };
    // Runs from 0 to 10 bytes inclusive, covering both a cut before the entry and one right behind
    // it.
    for (size_t arrived = 0; arrived <= entry.size(); ++arrived) {
        SCOPED_TRACE(std::to_string(arrived) + " bytes of the entry");
        ServerForm form;
        form.Head(2).Raw({1, 1, 100, 2, 0, 0, 0, 1, 1, 100});
        form.Raw(std::vector<u8>(entry.begin(), entry.begin() + arrived));
        GameDetails d;
        SlotRecord& slot = d.mSlots[1];
        slot.mPresent = 0;
        // 0xEE occurs nowhere in the entry, so an untouched field can't be mistaken for one that
        // was read.
        slot.mPid = slot.mDownloadPercent = slot.mSlotStatus = slot.mComputer = slot.mTeam = 0xEE;
        slot.mColour = slot.mRace = slot.mAiLevel = slot.mHandicap = 0xEE;
        std::vector<u8> expected = fields(slot);
        // With 3 bytes arrived the expected list is 1, 3, 40 and then seven times 0xEE.
        std::copy(read.begin(), read.begin() + arrived, expected.begin());

        d.ReadFromPacket(form.Done());
        // True even for the complete entry, since the remaining slots are missing.
        EXPECT_TRUE(form.p.HasError());
        EXPECT_EQ(Hex(fields(slot)), Hex(expected));
        EXPECT_EQ(d.mSlots[0].mPid, 1);
        EXPECT_EQ(d.mPlayers[1].mSlotIndex, 0);
        // Only an entry read whole names its player's slot.
        EXPECT_EQ(d.mPlayers[3].mSlotIndex, arrived == entry.size() ? 1 : -1);
    }
}

TEST(GameDetails, TextCutShortEndsTheRecord)
{
    // A text without its NUL is where the message ended: nothing behind it is taken from its bytes.
    {
        ServerForm form;
        // Written without the closing NUL. If the reader went on, it could take size and checksum
        // from the letters of the path.
        form.p.WriteRawString("Maps\\(2)BootyBay.w3m");
        GameDetails d;
        d.ReadFromPacket(form.Done());
        EXPECT_TRUE(form.p.HasError());
        EXPECT_TRUE(d.mMapPath.empty());
        EXPECT_EQ(d.mMapSize, 0u);
        EXPECT_EQ(d.mMapInfo, 0u);
        // Still the value of a new record, not a zero written by a failed read.
        EXPECT_EQ(d.mMapCheckWord, 1u);
        EXPECT_EQ(d.mMapCrc, 0u);
    }
    {
        ServerForm form;
        form.Head(2).Slots({{1, 1, 0}, {1, 2, 12}});
        form.U8(1).U32(5).p.WriteRawString(wxString(wxUniChar('n'), 40)); // player 0's name, cut
        GameDetails d;
        d.ReadFromPacket(form.Done());
        EXPECT_TRUE(form.p.HasError());
        // The counter stands before the name and arrived whole; the cut name is dropped rather
        // than kept in part.
        EXPECT_EQ(d.mPlayers[0].mJoinCounter, 5u);
        EXPECT_TRUE(d.mPlayers[0].mName.empty());
        EXPECT_EQ(d.mPlayers[0].mAddress1[0], 0);
        EXPECT_EQ(d.mPlayers[0].mAddress2[0], 0);
        EXPECT_FALSE(d.mPlayers[1].mPresent);
        EXPECT_EQ(d.mState, 0u);
    }
}

// The count is limited both when it is read and when it is sent, because mSlotCount is a plain
// field that other code can set. Without the second limit a count of 255 would reach past the 12
// slots.
TEST(GameDetails, SlotCountAboveTwelveIsClamped)
{
    LogCapture log;
    ServerForm form;
    form.Head(200).Slots({{1, 1, 0}}).Players().Tail();
    GameDetails d;
    d.ReadFromPacket(form.Done());
    EXPECT_EQ(d.mSlotCount, 12);
    EXPECT_TRUE(log.Contains("200 slots"));

    // A count set past the table by any other reader still sends 12 slots only.
    d.mSlotCount = 255;
    const std::vector<u8> table = Body(d, GameDetails::svSlotInfo);
    ASSERT_EQ(table.size(), 2u + 1 + 12 * 9 + 6);
    // The length is little-endian: 12 x 9 + 7 = 115, two less than the 117 bytes of the table.
    EXPECT_EQ(table[0] | (table[1] << 8), 12 * 9 + 7);
    EXPECT_EQ(table[2], 12);
    // The join form adds one byte of player id and the 16-byte host address.
    EXPECT_EQ(Body(d, GameDetails::svSlotInfoJoin).size(), table.size() + 17);
}

TEST(GameDetails, PacketBodies)
{
    GameDetails d = TwoSlots();
    EXPECT_EQ(Hex(Body(d, GameDetails::svSlotInfo)), Hex(SlotTableOfTwo));
    // Then the observer's id and the host address.
    EXPECT_EQ(Hex(Body(d, GameDetails::svSlotInfoJoin)),
              Hex(Concat({SlotTableOfTwo, {0x02}, std::vector<u8>(HostAddress, HostAddress + 16)})));
    EXPECT_EQ(Body(d, GameDetails::svSlotInfoJoin).size(), 44u);

    const std::vector<u8> zeros(32, 0);
    // The join counter comes first as four little-endian bytes, then the id and the name with its
    // NUL. In all 4 + 1 + 4 + 2 + 32 = 43 bytes.
    EXPECT_EQ(Hex(Body(d, GameDetails::svPlayerInfo, 1)),
              Hex(Concat({{0x07, 0, 0, 0, 0x01, 'A', 'n', 'n', 0, 0x01, 0x00}, zeros})));
    EXPECT_EQ(Body(d, GameDetails::svPlayerInfo, 1).size(), 43u);
    // A name passed by the caller replaces the recorded one; an empty name means the record's own.
    EXPECT_EQ(Hex(Body(d, GameDetails::svPlayerInfo, 1, "Bo")),
              Hex(Concat({{0x07, 0, 0, 0, 0x01, 'B', 'o', 0, 0x01, 0x00}, zeros})));

    // After the leading word come the path with its NUL, then size, info and checksum, lowest byte
    // first: 0x1000 is sent as 00 10 00 00.
    const std::vector<u8> mapCheck = {0x01, 0x00, 0x00, 0x00, 'M',  0x00, 0x00, 0x10, 0x00,
                                      0x00, 0xD4, 0xC3, 0xB2, 0xA1, 0x88, 0x77, 0x66, 0x55};
    EXPECT_EQ(Hex(Body(d, GameDetails::svMapCheck)), Hex(mapCheck));
    // The flag alone decides whether the 20 hash bytes follow, so the body is 18 or 38 bytes long
    // here.
    d.mHasMapSha1 = true;
    for (u8 i = 0; i < 20; ++i)
        d.mMapSha1[i] = u8(0xE0 + i);
    std::vector<u8> sha1(d.mMapSha1, d.mMapSha1 + 20);
    EXPECT_EQ(Hex(Body(d, GameDetails::svMapCheck)), Hex(Concat({mapCheck, sha1})));

    // A join request succeeds with nothing to write, whereas a type without a body here gives -2.
    // In both cases the packet gets no body bytes.
    EXPECT_TRUE(Body(d, GameDetails::clReqJoin, 0, "", 0).empty());
    EXPECT_TRUE(Body(d, 0x05, 0, "", -2).empty());
    EXPECT_TRUE(Body(d, 0x30, 0, "", -2).empty());
}

// Id 200 has no entry, so counter and name come from player 0, but the id asked for is still the
// one sent.
TEST(GameDetails, PlayerInfoOfAnIdOutsideTheTable)
{
    GameDetails d = TwoSlots();
    d.mPlayers[0].mJoinCounter = 3;
    d.mPlayers[0].mName = "none";
    const std::vector<u8> body = Body(d, GameDetails::svPlayerInfo, 200);
    EXPECT_EQ(Hex(std::vector<u8>(body.begin(), body.begin() + 10)),
              Hex({0x03, 0, 0, 0, 200, 'n', 'o', 'n', 'e', 0}));
}

TEST(GameDetails, SlotAndPlayerLookups)
{
    GameDetails d = DetailsBuilder().Observer(3, "Obs").Open().Player(5, "Five", 1).Build();
    // Forgets the cached index, so that the next lookup has to search the slots.
    d.mPlayers[5].mSlotIndex = -1;

    EXPECT_EQ(&d.GetSlotOfPlayer(0), &d.mSlots[0]);
    EXPECT_EQ(&d.GetSlotOfPlayer(5), &d.mSlots[2]);
    EXPECT_EQ(d.mPlayers[5].mSlotIndex, 2); // found and cached
    // A lookup returns a reference and must give some slot, so an unknown id gets slot 0. The
    // caller can't tell this from a real hit without comparing the slot's pid.
    EXPECT_EQ(&d.GetSlotOfPlayer(9), &d.mSlots[0]);
    EXPECT_EQ(d.mPlayers[9].mSlotIndex, -1); // not found: nothing cached
    EXPECT_EQ(&d.GetSlotOfPlayer(13), &d.mSlots[0]);
    EXPECT_EQ(&d.GetSlotOfPlayer(255), &d.mSlots[0]);
    // The cache is trusted over the slots.
    d.mPlayers[5].mSlotIndex = 1;
    EXPECT_EQ(&d.GetSlotOfPlayer(5), &d.mSlots[1]);

    EXPECT_EQ(&d.GetPlayerOfSlot(0), &d.mPlayers[3]);
    EXPECT_EQ(&d.GetPlayerOfSlot(2), &d.mPlayers[5]);
    EXPECT_EQ(&d.GetPlayerOfSlot(1), &d.mPlayers[0]); // open slot: pid 0
    EXPECT_EQ(&d.GetPlayerOfSlot(12), &d.mPlayers[0]);
    // The largest u32 checks that the index is compared as unsigned and not just against 12.
    EXPECT_EQ(&d.GetPlayerOfSlot(0xFFFFFFFF), &d.mPlayers[0]);
    // The player table ends at 12, so 13 is the first pid that must fall back to player 0.
    d.mSlots[2].mPid = 13;
    EXPECT_EQ(&d.GetPlayerOfSlot(2), &d.mPlayers[0]);
}

// The order of choice is the own id if it observes, then player 1 if that one observes, then the
// first observer in slot order, and finally the own id even though it plays.
TEST(GameDetails, ObserverPid)
{
    struct Case
    {
        const char* name;
        std::function<GameDetails()> make;
        u8 observer;
    };
    const Case cases[] = {
        {"own id observes",
         [] { return DetailsBuilder().Player(1, "A", 0).Observer(4, "O").LocalPid(4).Build(); }, 4},
        {"own id plays, player 1 observes",
         [] { return DetailsBuilder().Player(3, "A", 0).Observer(1, "O").LocalPid(3).Build(); }, 1},
        {"first observer slot",
         [] {
             // Observer 6 sits in an earlier slot than observer 5, so slot order and not the lower
             // id decides.
             return DetailsBuilder().Player(1, "A", 0).Observer(6, "O").Observer(5, "P").LocalPid(1).Build();
         },
         6},
        {"no observer",
         [] { return DetailsBuilder().Player(1, "A", 0).Player(2, "B", 1).LocalPid(2).Build(); }, 2},
        // The look-up of an id in no slot falls back to slot 0: that slot's
        // observer is not the own id.
        {"own id in no slot",
         [] { return DetailsBuilder().Observer(3, "O").Player(1, "A", 0).LocalPid(0).Build(); }, 3},
        {"own id unknown",
         [] { return DetailsBuilder().Observer(3, "O").Player(1, "A", 0).LocalPid(9).Build(); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.make().GetObserverPid(), c.observer);
    }
}

// The argument counts through the observers in slot order, leaving out the own id and those who
// left. When it runs past them, a player who takes part is used, and 0 if there is none.
TEST(GameDetails, OtherObserverPid)
{
    GameDetails d = DetailsBuilder()
                        .Player(1, "A", 0)
                        .Observer(2, "Me")
                        .Observer(3, "Gone")
                        .Observer(4, "O4")
                        .Player(5, "B", 1)
                        .Observer(6, "O6")
                        .LocalPid(2)
                        .Left(3, 1000)
                        .Build();
    // The plain count does include the own id and the departed observer, so it can't serve as the
    // limit for the index.
    EXPECT_EQ(d.CountObservers(), 4u);
    EXPECT_EQ(d.GetOtherObserverPid(0), 4); // own 2 and the departed 3 are skipped
    EXPECT_EQ(d.GetOtherObserverPid(1), 6);
    EXPECT_EQ(d.GetOtherObserverPid(2), 1); // none left: the first other player

    GameDetails alone =
        DetailsBuilder().Player(1, "A", 0).Observer(2, "Me").Player(3, "B", 1).LocalPid(2).Build();
    EXPECT_EQ(alone.GetOtherObserverPid(0), 1);

    // Observer 3 left at time 0, which counts as gone because only -1 stands for still present.
    GameDetails observersOnly =
        DetailsBuilder().Observer(2, "Me").Observer(3, "Gone").LocalPid(2).Left(3, 0).Build();
    EXPECT_EQ(observersOnly.GetOtherObserverPid(0), 0);
}

TEST(GameDetails, TeamsText)
{
    GameDetails d = DetailsBuilder()
                        .Player(1, "Alpha", 0, 1)
                        .Observer(2, "Gamma")
                        .Player(3, "Beta", 1, 2)
                        .Computer(1, 8, 2)
                        .Observer(4, "Delta")
                        .Open()
                        .Build();
    // Members of a team are joined with a plus sign and teams with -vs-, each with its race
    // letter. Observers follow in slot order without one, and the open slot adds nothing.
    EXPECT_EQ(d.GetTeamsText(), "Alpha(H) -vs- Beta(O) + Computer (insane) (U)  Obs: Gamma, Delta");
    // State 15 gives the text and 7 does not, although the slots are unchanged.
    d.mState = 7;
    EXPECT_EQ(d.GetTeamsText(), "");

    // A computer in the observers' team or above takes no part; teams join in team order.
    GameDetails odd = DetailsBuilder()
                          .Player(1, "Late", 5, 32)
                          .Computer(12, 4, 0)
                          .Computer(200, 4, 0)
                          .Player(2, "Early", 0, 4)
                          .Build();
    // Team 0 comes before team 5 although its player sits in a later slot. The computers of teams
    // 12 and 200 are left out.
    EXPECT_EQ(odd.GetTeamsText(), "Early(N) -vs- Late(R)");
}

// One against one draws a colour per side. Other two-sided games up to three a side take fixed
// colours by position: 5, 0, 7 for the side that appears first and 2, 1, 9 for the other. With 2v2
// in alternating slots this gives 5, 2, 0, 1. Four a side and three teams keep what they had.
TEST(GameDetails, AssignSlotColours)
{
    struct Case
    {
        const char* name;
        std::function<GameDetails()> make;
        // The draws handed out in order. A draw of 4 picks the same colour for the first side as a
        // draw of 1, namely 2, so large values stay within the choice.
        std::vector<int> random;
        std::vector<u8> colours; // of the first slots, after assignment
    };
    const Case cases[] = {
        {"1v1, first picks",
         [] { return DetailsBuilder().Player(1, "A", 0).Player(2, "B", 1).Build(); },
         {0, 0},
         {1, 4}},
        {"1v1, second picks",
         [] { return DetailsBuilder().Player(1, "A", 0).Player(2, "B", 1).Build(); },
         {4, 1},
         {2, 5}},
        {"1v1, third picks",
         [] { return DetailsBuilder().Player(1, "A", 0).Player(2, "B", 1).Build(); },
         {2, 5},
         {1, 7}},
        {"1v1, sides by appearance",
         [] { return DetailsBuilder().Observer(3, "O", 9).Player(1, "A", 6).Computer(2, 1, 1).Build(); },
         {1, 2},
         {9, 2, 7}},
        {"1v1 beside a computer of team 12",
         [] { return DetailsBuilder().Player(1, "A", 0).Computer(12, 1, 1, 8).Player(2, "B", 1).Build(); },
         {0, 0},
         {1, 8, 4}},
        {"2v2",
         [] {
             return DetailsBuilder()
                 .Player(1, "A", 3)
                 .Player(2, "B", 4)
                 .Player(3, "C", 3)
                 .Player(4, "D", 4)
                 .Build();
         },
         {},
         {5, 2, 0, 1}},
        {"3v3 with a computer",
         [] {
             return DetailsBuilder()
                 .Player(1, "A", 0)
                 .Player(2, "B", 0)
                 .Computer(0, 1, 1)
                 .Player(4, "D", 1)
                 .Player(5, "E", 1)
                 .Player(6, "F", 1)
                 .Build();
         },
         {},
         {5, 0, 7, 2, 1, 9}},
        {"4v4 unchanged",
         [] {
             // The teams alternate through i % 2, giving four players each, and colour 10 shows
             // that nothing was assigned.
             DetailsBuilder b;
             for (u8 i = 0; i < 8; ++i)
                 b.Player(u8(i + 1), "P", i % 2, 1, 10);
             return b.Build();
         },
         {},
         {10, 10, 10, 10, 10, 10, 10, 10}},
        {"three teams unchanged",
         [] {
             return DetailsBuilder()
                 .Player(1, "A", 0, 1, 3)
                 .Player(2, "B", 1, 1, 3)
                 .Player(3, "C", 2, 1, 3)
                 .Build();
         },
         {},
         {3, 3, 3}},
        {"1v2 by positions",
         [] { return DetailsBuilder().Player(1, "A", 0, 1, 11).Player(2, "B", 1).Player(3, "C", 1).Build(); },
         {},
         {5, 2, 1}},
        {"observers, open and closed slots stay",
         [] {
             return DetailsBuilder()
                 .Observer(1, "O", 11)
                 .Open()
                 .Closed()
                 .Player(2, "A", 0)
                 .Player(3, "B", 0)
                 .Build();
         },
         {},
         {11, 0, 0, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t next = 0;
        std::vector<int> random = c.random;
        // The source refers to the local list and its position. Once the list is used up it gives
        // 0, which keeps a case without draws from reading past the end.
        SetRandomSource([&] { return next < random.size() ? random[next++] : 0; });
        GameDetails d = c.make();
        d.AssignSlotColours();
        // Taken out again before next and random go out of scope, since the source holds
        // references to both.
        SetRandomSource({});
        std::vector<u8> colours;
        for (size_t i = 0; i < c.colours.size(); ++i)
            colours.push_back(d.mSlots[i].mColour);
        EXPECT_EQ(colours, c.colours);
        EXPECT_EQ(next, random.size()); // one draw per duelling slot
    }
}

TEST(GameDetails, SlotTexts)
{
    struct Case
    {
        u8 present;
        u8 status;
        u8 computer;
        u8 ai;
        const char* state;
    };
    // Presence is checked before status, so an unused slot with status 2 and a computer is still
    // unused. An occupied slot has a text only for a computer of level 0 to 2; a human or level 3
    // gives an empty one.
    const Case states[] = {
        {0, 2, 1, 2, "<unused>"},
        {1, 0, 0, 0, "<free>"},
        {1, 1, 0, 0, "<closed>"},
        {1, 2, 1, 0, "Computer (easy)"},
        {1, 2, 1, 1, "Computer (normal)"},
        {1, 2, 1, 2, "Computer (insane)"},
        {1, 2, 1, 3, ""},
        {1, 2, 0, 2, ""},
    };
    for (const Case& c : states) {
        SlotRecord s;
        s.mPresent = c.present;
        s.mSlotStatus = c.status;
        s.mComputer = c.computer;
        s.mAiLevel = c.ai;
        EXPECT_EQ(s.GetStateText(), c.state);
    }

    struct Race
    {
        u8 race;
        const char* name;
        const char* letter;
    };
    // The bits 0x40 and 0x80 are ignored: 0x41 reads as 1 and 0xE0 as 32. What remains must be a
    // single known race, so 3, which is 1 + 2, is unknown.
    const Race races[] = {
        {1, "Human", "H"},   {2, "Orc", "O"},      {4, "Nightelf", "N"},  {8, "Undead", "U"},
        {32, "Random", "R"}, {0x41, "Human", "H"}, {0xE0, "Random", "R"}, {3, "Unknown", "?"},
        {0, "Unknown", "?"}, {16, "Unknown", "?"},
    };
    for (const Race& r : races) {
        SlotRecord s;
        s.mRace = r.race;
        // Printed as int on failure, because a u8 would come out as a character.
        EXPECT_EQ(s.GetRaceName(), r.name) << int(r.race);
        EXPECT_EQ(s.GetRaceLetter(), r.letter) << int(r.race);
    }

    PlayerRecord player;
    player.mName = "Ann";
    // The name is set but the player is not present, and presence decides.
    EXPECT_EQ(player.GetName(), "<error>");
    player.mPresent = true;
    EXPECT_EQ(player.GetName(), "Ann");
}

// Holds the exact layout of the dump, padding included, as the columns only line up with fixed
// widths.
TEST(GameDetails, DumpText)
{
    GameDetails d = DetailsBuilder()
                        .Player(1, "Ann", 0, 2, 3)
                        .Observer(2, "Obs", 11)
                        .Computer(1, 8, 1, 4)
                        .Closed()
                        .Build();
    const u8 address[16] = {0x02, 0x00, 0x17, 0xE0, 192, 168, 0, 7};
    std::copy(address, address + 16, d.mPlayers[1].mAddress1);
    d.mSlots[4].mPresent = 1;
    d.mSlots[4].mSlotStatus = 3; // no such status
    d.mPlayers[1].mLeftTime = 123456;

    const wxString text = d.GetDumpText();
    wxArrayString lines = wxSplit(text, '\n');
    // Twelve slots, then players 1 to 12, then the empty piece behind the last line feed. Player 0
    // has no line.
    ASSERT_EQ(lines.size(), 12u + 12u + 1u); // the text ends with a line feed
    // The address is read from the bytes as port 0x17E0 = 6112, then four numbers padded to three
    // digits. The second address was not set and prints as zeros.
    EXPECT_EQ(lines[0], "Slot 0: Ann              id: 1, team: 0, race:Orc     , col: 3, "
                        "addr1:192.168.000.007:06112, addr2:000.000.000.000:00000, handicap:100");
    // An observer shows a mark in place of the team number and has no handicap at the end.
    EXPECT_EQ(lines[1], "Slot 1: Obs              id: 2, (Obs)  , race:Random  , col:11, "
                        "addr1:000.000.000.000:00000, addr2:000.000.000.000:00000");
    EXPECT_EQ(lines[2], "Slot 2: Computer (normal)  team: 1, race:Undead    , col: 4, handicap:100");
    EXPECT_EQ(lines[3], "Slot 3: <closed>       ");
    EXPECT_EQ(lines[4], "<error>");
    EXPECT_EQ(lines[5], "Slot 5: <unused>       ");
    EXPECT_EQ(lines[12], "Player 1: used, Ann            , slot: 0, left:   123456");
    EXPECT_EQ(lines[14], "Player 3: free,                , slot:-1, left:       -1");
    EXPECT_EQ(lines[23], "Player12: free,                , slot:-1, left:       -1");
    EXPECT_EQ(lines[24], "");
}
