/*
 * Checks how one recorded message is rewritten, logged and judged before it is sent on. Most tests
 * go through the fixture's Analyze, which copies the record into a larger buffer, runs the
 * connection's analyser over it and returns the result code, the rewritten record, the chat lines
 * and the log. The isolate and delete tests bypass that walk: they place the analyser inside a
 * slot through the access class and call a single step. Expected positions are byte offsets in the
 * slot, whose head takes 8 bytes and each block header 3. State on the core and the connection
 * outlives a call, so tests that depend on it set it themselves.
 */
#include "chat/ActionAnalyzer.h"

#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "records/GameRecord.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/DetailsBuilder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ObjectCode.h"
#include "tests/support/W3gsRecords.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace W3gsRecords;

// Sets the analyser up inside one time slot, as the walk does before it
// hands an action to the per-action analysis.
class ActionAnalyzerTestAccess
{
public:
    static void Enter(ActionAnalyzer& a, std::vector<u8>& buffer, size_t size, size_t blockOffset)
    {
        // The packet is the part of the buffer in use and the limit is how far it may grow. All of
        // these point into the vector, so it must not be resized after this call.
        a.mPacketStart = buffer.data();
        a.mPacketEnd = buffer.data() + size;
        a.mPacketLimit = buffer.data() + buffer.size();
        a.mBlockStart = buffer.data() + blockOffset;
        // A block is a player id, a little-endian u16 length and that many bytes of actions. With
        // 15 bytes of actions at offset 8 it ends at 8 + 3 + 15 = 26.
        a.mBlockEnd = a.mBlockStart + 3 + (a.mBlockStart[1] | (a.mBlockStart[2] << 8));
    }
    // Read after a step, because isolating and deleting move the packet's end as well as the
    // block's.
    static size_t PacketSize(const ActionAnalyzer& a) { return size_t(a.mPacketEnd - a.mPacketStart); }
    static size_t BlockStart(const ActionAnalyzer& a) { return size_t(a.mBlockStart - a.mPacketStart); }
    static size_t BlockEnd(const ActionAnalyzer& a) { return size_t(a.mBlockEnd - a.mPacketStart); }
};

namespace {

// Filler of the buffer past the record, which nothing may touch.
constexpr u8 kCanary = 0xCD;

// A connection whose game has two players (1 Alpha, 3 Beta), the viewer's
// observer slot 2 and a recorded observer 4 Gamma.
class Analyzer : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        core = StartCore();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use core and
        // connection unchecked.
        ASSERT_NE(core, nullptr);
        game = std::make_unique<GameRecord>(0x1234);
        DetailsBuilder details;
        details.Player(1, "Alpha", 0).Player(3, "Beta", 1).Observer(2, "Viewer").Observer(4, "Gamma");
        details.LocalPid(2);
        game->mGameDetails = std::make_unique<GameDetails>(details.Build());
        connection = std::make_unique<ClientConnection>();
        // The connection holds a plain pointer to the game, which therefore has to outlive it.
        connection->mGame = game.get();
    }
    void TearDown() override
    {
        // The connection goes first because it points to the game, and both go before the fixture
        // takes the core down.
        connection.reset();
        game.reset();
        CoreFixture::TearDown();
    }

    struct Outcome
    {
        int result;
        // Cut to the length the analyser reported, so inserts and new block headers make it longer
        // than the input.
        std::vector<u8> record;
        std::vector<wxString> lines;
        std::vector<wxString> log;
    };
    // Runs the record through the analyser in a buffer of twice its size, as
    // the pacing gives it, and checks that nothing past the record changed.
    Outcome Analyze(const std::vector<u8>& record, size_t capacity = 0)
    {
        // The bytes past the record are the room that inserts and new block headers need; a
        // capacity equal to the record's size leaves none.
        std::vector<u8> buffer(capacity ? capacity : 2 * record.size(), kCanary);
        std::copy(record.begin(), record.end(), buffer.begin());
        u32 size = u32(record.size());
        wxArrayString lines;
        LogCapture log;
        // The size goes in as the record's length and comes back as the new one. The copy and the
        // canary check below therefore start from what the analyser left, and bytes it added on
        // purpose are not reported.
        int result = connection->mAnalyzer->AnalyzeActionBlock(buffer.data(), size, u32(buffer.size()), lines);
        Outcome out{result, std::vector<u8>(buffer.begin(), buffer.begin() + size), {}, log.Texts()};
        for (const wxString& line : lines)
            out.lines.push_back(line);
        for (size_t i = size; i < buffer.size(); ++i)
            if (buffer[i] != kCanary) {
                // One report is enough, since a stray write usually spoils a whole run of bytes.
                ADD_FAILURE() << "byte " << i << " past the record changed";
                break;
            }
        return out;
    }

    ClientCore* core = nullptr;
    std::unique_ptr<GameRecord> game;
    std::unique_ptr<ClientConnection> connection;
};

// Actions of known lengths: 0x01 pause (1), 0x03 speed (2), 0x10 order (15).
const std::vector<u8> kPause = {0x01};
const std::vector<u8> kSpeed = {0x03, 0x00};
std::vector<u8> Order()
{
    // The opcode and two bytes, four bytes of code and eight of pattern make 15, the length that
    // the isolate and delete tables count with.
    return Concat({{0x10, 0x00, 0x00}, {'w', 'o', 't', 'h'}, Pattern(8, 1)});
}

} // namespace

// One connection serves all the cases, so the loop sets every state field before each of them. A
// case names only what differs from the defaults, which describe an ordinary message in mid-game
// that leaves no trace on the connection.
TEST_F(Analyzer, EachMessageByItsTypeAndSettings)
{
    struct Case
    {
        const char* what;
        std::vector<u8> in;
        std::vector<u8> out = {}; // empty: unchanged
        int result = ActionAnalyzer::ResultSend;
        std::vector<wxString> lines = {};
        std::vector<wxString> log = {};
        // Settings and the connection's state before.
        i32 playerChat = 1;
        i32 observerChat = 1;
        u32 recordsRead = 10; // of mCursor, this one included
        // A leave is early when all the records read before it were suppressed leaves, that is
        // when recordsRead is suppressedBefore + 1. With 3 read, 2 suppressed before means that
        // this one is dropped too, while 1 suppressed means that other data came between and it is
        // sent.
        int suppressedBefore = 0;
        u32 gameClock = 0;
        // When the player whose id the system sender uses leaves, the sender moves to another id.
        // In the cases below 1 or 3 leaves and 4 takes over.
        int systemPid = 1;
        bool lagBefore = false;
        // The connection's state after.
        u32 slotsCounted = 0;
        int suppressedAfter = 0;
        bool lagAfter = false;
        std::optional<std::pair<u8, i32>> leftTime = {}; // player and its mLeftTime; all others -1
        int systemPidAfter = 1;
    };
    // 8 bytes of head, 3 + 3 for the first block and 3 + 15 for the second make 32, with the
    // length and checksum already right.
    const std::vector<u8> slot = TimeSlot(100, {Block(1, Concat({kPause, kSpeed})), Block(3, Order())});
    // The block claims 65535 bytes but the record ends after 3. The walk takes the record's end as
    // the block's end, so both actions fit and no size error is logged.
    const std::vector<u8> overlong = Concat({{0xF7, 0x0C, 0, 0, 100, 0, 0, 0}, {1, 0xFF, 0xFF}, kPause, kSpeed});
    // The block ends at 8 + 3 + 3 = 14, but the order at 11 is 15 bytes long and would end at 26.
    // The logged size error is the difference, 12.
    const std::vector<u8> truncated = Concat({{0xF7, 0x0C, 0, 0, 100, 0, 0, 0}, {1, 3, 0}, {0x10, 0, 0}});
    // The action at 11 claims 65535 points of 8 bytes after 4 bytes of its own, 524284 in all. It
    // would end at 524295, which is 524278 past the block's end at 17. The count must not be
    // followed into memory past the record.
    const std::vector<u8> manyPoints = Concat({{0xF7, 0x0C, 0, 0, 100, 0, 0, 0}, Block(1, {0x16, 0, 0xFF, 0xFF, 9, 9})});
    // The first block ends at 12 and two more bytes follow. A header needs three and would end at
    // 15, one past the record's end at 14, hence the size error of 1.
    const std::vector<u8> cutHeader = Concat({TimeSlot(100, {Block(1, kPause)}), {3, 1}});
    // The unknown 0x99 sits at 12 and its block ends at 15, so the walk stops 3 bytes short and
    // logs -3. A negative size error means bytes left unread, a positive one an overrun.
    const std::vector<u8> unknownAction = TimeSlot(100, {Block(1, {0x01, 0x99, 0x01, 0x01}), Block(3, kSpeed)});
    std::vector<u8> playerChatFromHost = Chat(0x28, 1, "gl hf");
    // Only the type byte differs from the recorded chat; sender, length and text stay.
    playerChatFromHost[1] = 0x0F;
    std::vector<u8> noNul = Chat(0x0F, 4, "hi");
    // The text's closing NUL is the last byte of the record, so the text now runs up to the
    // record's end without one.
    noNul.pop_back();
    const Case cases[] = {
        {.what = "a slot of 8 bytes is counted, not walked",
         .in = {0xF7, 0x0C, 0x08, 0x00, 100, 0, 0xAA, 0xBB},
         .slotsCounted = 1},
        {.what = "a slot of 10 bytes keeps even a wrong length and checksum",
         .in = {0xF7, 0x0C, 0x33, 0x00, 100, 0, 0xAA, 0xBB, 0x01, 0x00},
         .slotsCounted = 1},
        {.what = "from 11 bytes on, the length and checksum are rewritten",
         .in = WithU16(WithU16(slot, 2, 0x99), 6, 0xBEEF),
         .out = slot,
         .slotsCounted = 1},
        {.what = "a right checksum stays", .in = slot, .slotsCounted = 1},
        {.what = "an unknown action ends its block; the next block is walked",
         .in = WithU16(unknownAction, 6, 0),
         .out = unknownAction,
         .log = {"[action] Error: Unknown Action: 99", "[action] SizeError: -3"},
         .slotsCounted = 1},
        {.what = "a block length of 0xFFFF ends with the record",
         .in = overlong,
         .out = WithU16(WithU16(overlong, 2, u16(overlong.size())), 6, SlotChecksum(overlong)),
         .slotsCounted = 1},
        {.what = "an action running past its block logs the overrun",
         .in = truncated,
         .out = WithU16(WithU16(truncated, 2, u16(truncated.size())), 6, SlotChecksum(truncated)),
         .log = {"[action] SizeError: 12"},
         .slotsCounted = 1},
        {.what = "65535 points in a short block",
         .in = manyPoints,
         .out = WithU16(WithU16(manyPoints, 2, u16(manyPoints.size())), 6, SlotChecksum(manyPoints)),
         .log = {"[action] SizeError: 524278"},
         .slotsCounted = 1},
        {.what = "a block header cut off by the record's end",
         .in = cutHeader,
         .out = WithU16(WithU16(cutHeader, 2, u16(cutHeader.size())), 6, SlotChecksum(cutHeader)),
         .log = {"[action] SizeError: 1"},
         .slotsCounted = 1},
        {.what = "an observer's chat becomes an observer line",
         .in = Chat(0x0F, 4, "hi all"),
         .result = ActionAnalyzer::ResultObserverChat,
         .lines = {"Gamma: hi all"},
         .log = {"[Chat] Gamma(Obs): 'hi all'"}},
        {.what = "an observer's chat with ObserverChat off disappears",
         .in = Chat(0x0F, 4, "hi all"),
         .result = ActionAnalyzer::ResultObserverChat,
         .log = {"[Chat] Gamma(Obs): 'hi all'"},
         .observerChat = 0},
        {.what = "a player's chat to the host is sent as from the host",
         .in = Chat(0x28, 1, "gl hf"),
         .out = playerChatFromHost,
         .log = {"[Chat] Alpha: 'gl hf'"}},
        {.what = "a player's chat with PlayerChat off is dropped",
         .in = Chat(0x28, 1, "gl hf"),
         .result = ActionAnalyzer::ResultObserverChat,
         .log = {"[Chat] Alpha: 'gl hf'"},
         .playerChat = 0},
        {.what = "a chat text is logged as it was typed", .in = Chat(0x0F, 3, "100%s %n"), .log = {"[Chat] Beta: '100%s %n'"}},
        {.what = "a chat whose receivers run past the record passes unchanged",
         .in = {0xF7, 0x0F, 12, 0, 255, 0xFF, 4, 0x20, 0, 0, 0, 0}},
        {.what = "a chat without its NUL passes unchanged", .in = noNul},
        {.what = "a sender id of 200 has no name and is no observer",
         .in = Chat(0x0F, 200, "x"),
         .log = {"[Chat] : 'x'"}},
        {.what = "the leave that begins the data is suppressed",
         .in = PlayerLeft(3),
         .result = ActionAnalyzer::ResultDrop,
         .log = {"Found an early leaver, suppressing"},
         .recordsRead = 1,
         .systemPid = 3,
         .suppressedAfter = 1,
         .leftTime = {{3, 0}},
         .systemPidAfter = 4},
        {.what = "a leave after suppressed leaves only is suppressed",
         .in = PlayerLeft(1),
         .result = ActionAnalyzer::ResultDrop,
         .log = {"Found an early leaver, suppressing"},
         .recordsRead = 3,
         .suppressedBefore = 2,
         .suppressedAfter = 3,
         .leftTime = {{1, 0}},
         .systemPidAfter = 4},
        {.what = "a leave after other data is sent",
         .in = PlayerLeft(3),
         .recordsRead = 3,
         .suppressedBefore = 1,
         .gameClock = 5000,
         .systemPid = 3,
         .suppressedAfter = 1,
         .leftTime = {{3, 5000}},
         .systemPidAfter = 4},
        {.what = "a leave of player id 200 writes nothing", .in = PlayerLeft(200), .recordsRead = 5},
        {.what = "a leave without its player id passes unchanged", .in = {0xF7, 0x07, 4, 0}, .recordsRead = 1},
        {.what = "a lag names its first player", .in = StartLag(3), .lines = {"Beta laggs"}, .lagAfter = true},
        {.what = "a lag without a player", .in = {0xF7, 0x10, 5, 0, 0}, .lines = {" laggs"}, .lagAfter = true},
        {.what = "the lag's end", .in = StopLag(3), .lagBefore = true},
        {.what = "another header byte passes as it is", .in = {0xFF, 0x0C, 6, 0, 100, 0}},
        {.what = "a record of one byte", .in = {0xF7}},
        {.what = "an unknown type", .in = {0xF7, 0x22, 4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core->mPlayerChat = c.playerChat;
        core->mObserverChat = c.observerChat;
        connection->mCursor.mRecords = c.recordsRead;
        connection->mSuppressedLeaves = c.suppressedBefore;
        connection->mGameClock = c.gameClock;
        connection->mSenders[ChatRoleSystem].mPid = c.systemPid;
        connection->mRecordedLag = c.lagBefore;
        connection->mSentSlots = 0;
        // An untouched record keeps -1, so a time written to the wrong player shows in the loop at
        // the end.
        for (PlayerRecord& p : game->mGameDetails->mPlayers)
            p.mLeftTime = -1;

        Outcome got = Analyze(c.in);
        EXPECT_EQ(got.result, c.result);
        // Compared as hex text so that a failure prints readable bytes.
        EXPECT_EQ(Hex(got.record), Hex(c.out.empty() ? c.in : c.out));
        EXPECT_EQ(got.lines, c.lines);
        EXPECT_EQ(got.log, c.log);
        EXPECT_EQ(connection->mSentSlots, c.slotsCounted);
        EXPECT_EQ(connection->mSuppressedLeaves, c.suppressedAfter);
        EXPECT_EQ(connection->mRecordedLag, c.lagAfter);
        EXPECT_EQ(connection->mSenders[ChatRoleSystem].mPid, c.systemPidAfter);
        // Every player is checked, not only the one who left, so that the leave of id 200 is also
        // seen to write no time into the table.
        for (u8 pid = 0; pid < GameDetails::MaxPlayers; ++pid) {
            i32 expected = c.leftTime && c.leftTime->first == pid ? c.leftTime->second : -1;
            EXPECT_EQ(game->mGameDetails->mPlayers[pid].mLeftTime, expected) << "player " << int(pid);
        }
    }
}

// A game may have no details at all. The analyser must then do without names and cannot tell
// observers apart, so the chat of id 4, an observer line in the table above, is simply sent.
TEST_F(Analyzer, WithoutDetailsNoNamesAndNoObservers)
{
    game->mGameDetails.reset();
    Outcome got = Analyze(Chat(0x0F, 4, "hi"));
    EXPECT_EQ(got.result, ActionAnalyzer::ResultSend);
    EXPECT_EQ(got.log, std::vector<wxString>{"[Chat] : 'hi'"});
    EXPECT_EQ(Analyze(StartLag(3)).lines, std::vector<wxString>{" laggs"});
    // There is no player record to write the leaving time to, and the leave still goes out.
    EXPECT_EQ(Analyze(PlayerLeft(3)).result, ActionAnalyzer::ResultSend);
}

TEST_F(Analyzer, VerboseDumpsTheSlotBeforeAndAfter)
{
    core->mVerbose = 0x800;
    const std::vector<u8> slot = TimeSlot(100, {Block(1, kSpeed)});
    // The zeroed checksum makes the two dumps differ: bytes 6 and 7 are 00 in the first and hold
    // the computed value in the second.
    Outcome got = Analyze(WithU16(slot, 6, 0));
    std::string pre = "[action]  PreAnalyze: ";
    std::string post = "[action]  PostAnalyze:";
    for (size_t i = 0; i < slot.size(); ++i) {
        // A space, two digits and the closing NUL fill it exactly.
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", i == 6 || i == 7 ? 0 : slot[i]);
        pre += hex;
        std::snprintf(hex, sizeof hex, " %02X", slot[i]);
        post += hex;
    }
    // The block starts at 8 and its length of 5 counts the 3-byte header; its action starts at 11
    // and is 2 bytes long.
    EXPECT_EQ(got.log, (std::vector<wxString>{pre, "[action] action: pos=   8  player=  1     len= 5",
                                              "[action] action: pos=  11     action=  3  len= 2", post}));
    // Other messages are dumped before only.
    EXPECT_EQ(Analyze({0xF7, 0x11, 4, 0}).log, std::vector<wxString>{"[action]  PreAnalyze:  F7 11 04 00"});
}

// Runs added beforehand are appended whole to the next slot, and the length and checksum then
// cover them. A run that does not fit is logged and dropped, not kept for a later slot.
TEST_F(Analyzer, InsertsFollowTheLastBlockWhileTheyFit)
{
    struct Case
    {
        const char* what;
        size_t capacity; // 0: twice the record
        std::vector<u8> record;
        std::vector<std::vector<u8>> inserts;
        std::vector<u8> out;
        std::vector<wxString> log;
    };
    // Each run is a complete block of 3 + 1 + 12 = 16 bytes, the number in the skip message.
    const std::vector<u8> ping1 = Block(2, Concat({{0x68}, Pattern(12, 1)}));
    const std::vector<u8> ping2 = Block(2, Concat({{0x68}, Pattern(12, 50)}));
    const std::vector<u8> slot = TimeSlot(100, {Block(1, kPause)});
    // A slot the u16 length can hardly hold more of.
    const std::vector<u8> big = TimeSlot(100, {Block(1, std::vector<u8>(65520, 0x01))});
    // The slot has 12 bytes. In the second case the buffer has 12 + 16 + 4 = 32, so after the
    // first run 4 bytes are left for the next 16. In the third the buffer has room enough, but the
    // slot of 65531 bytes would grow to 65547, more than a u16 can say.
    const Case cases[] = {
        {"two runs in the order they were added", 64, slot, {ping1, ping2},
         TimeSlot(100, {Block(1, kPause), ping1, ping2}), {}},
        {"a run past the buffer is skipped", slot.size() + ping1.size() + 4, slot, {ping1, ping2},
         TimeSlot(100, {Block(1, kPause), ping1}),
         {"[action] Insert of 16 bytes does not fit the time slot, skipped"}},
        {"a run past what the length field can say is skipped", 0, big, {ping1},
         big, {"[action] Insert of 16 bytes does not fit the time slot, skipped"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& run : c.inserts)
            connection->mAnalyzer->AddInsert(run);
        Outcome got = Analyze(c.record, c.capacity);
        EXPECT_EQ(Hex(got.record), Hex(c.out));
        EXPECT_EQ(got.log, c.log);
        // The list is empty for the next slot.
        EXPECT_EQ(Analyze(slot).record, slot);
    }
}

// An action is isolated by closing the block before it and opening another after it, both under
// the same player id. Each cut costs a 3-byte header, so an action in the middle of a block needs
// 6 bytes of room and one at either end needs 3.
TEST_F(Analyzer, IsolateGivesTheActionABlockOfItsOwn)
{
    struct Case
    {
        const char* what;
        std::vector<u8> blocks; // after the 8-byte slot head
        size_t action;          // offset in the slot
        u32 length;
        size_t room; // bytes the buffer holds past the slot
        // Also true when the action was alone already and nothing had to move.
        bool isolated;
        std::vector<u8> out; // after the head; empty: unchanged
        // Where the caller's action pointer and the analyser's current block must stand
        // afterwards. A header put in front moves the action from 12 to 15, and its block then
        // runs from 12 to 12 + 3 + 15 = 30.
        size_t actionAfter, blockStart, blockEnd;
        bool logged;
    };
    const std::vector<u8> order = Order();
    const Case cases[] = {
        {"the only action of its block changes nothing", Block(5, order), 11, 15, 6, true, {}, 11, 8, 26, false},
        {"the first of two: the rest gets a block", Block(5, Concat({order, kPause})), 11, 15, 6, true,
         Concat({Block(5, order), Block(5, kPause)}), 11, 8, 26, true},
        {"the last of two: what precedes keeps the old block", Block(5, Concat({kPause, order})), 12, 15, 6,
         true, Concat({Block(5, kPause), Block(5, order)}), 15, 12, 30, true},
        {"in the middle: blocks before and after", Concat({Block(5, Concat({kPause, order, kSpeed})), Block(6, kPause)}),
         12, 15, 6, true, Concat({Block(5, kPause), Block(5, order), Block(5, kSpeed), Block(6, kPause)}), 15, 12,
         30, true},
        {"no room for the headers: nothing changes", Block(5, Concat({kPause, order, kSpeed})), 12, 15, 5, false,
         {}, 12, 8, 29, false},
    };
    // The note that an action was isolated is written only in verbose mode; the one about missing
    // room comes without it too.
    core->mVerbose = 0x800;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> in = Concat({{0xF7, 0x0C, 0, 0, 100, 0, 0, 0}, c.blocks});
        std::vector<u8> buffer = in;
        buffer.resize(in.size() + c.room, kCanary);
        ActionAnalyzer& analyzer = *connection->mAnalyzer;
        ActionAnalyzerTestAccess::Enter(analyzer, buffer, in.size(), 8);
        // IsolateAction moves this pointer along with the action, so it is compared again after
        // the call.
        u8* action = buffer.data() + c.action;
        LogCapture log;
        EXPECT_EQ(analyzer.IsolateAction(action, c.length), c.isolated);
        std::vector<u8> expected = c.out.empty() ? in : Concat({{0xF7, 0x0C, 0, 0, 100, 0, 0, 0}, c.out});
        size_t size = ActionAnalyzerTestAccess::PacketSize(analyzer);
        EXPECT_EQ(Hex(std::vector<u8>(buffer.begin(), buffer.begin() + size)), Hex(expected));
        EXPECT_EQ(size_t(action - buffer.data()), c.actionAfter);
        EXPECT_EQ(ActionAnalyzerTestAccess::BlockStart(analyzer), c.blockStart);
        EXPECT_EQ(ActionAnalyzerTestAccess::BlockEnd(analyzer), c.blockEnd);
        EXPECT_EQ(log.Contains("   action isolated."), c.logged);
        // A refusal is logged with the action's length, which is 15 in every case here.
        EXPECT_EQ(log.Contains("No room to isolate an action of 15 bytes"), !c.isolated);
    }
}

// The walk steps on by adding the length to the action pointer, so a deletion has to leave that
// sum at the next byte to read. The sum and the new block end together tell it whether to go on in
// this block or start the next one.
TEST_F(Analyzer, DeleteLeavesTheWalkWhereItGoesOn)
{
    struct Case
    {
        const char* what;
        std::vector<u8> blocks;
        size_t block, action; // offsets in the slot
        size_t room;
        std::vector<u8> out;
        size_t next; // action + length afterwards
        size_t blockEnd;
    };
    const std::vector<u8> order = Order();
    const Case cases[] = {
        {"the only action of the last block: length + 3 bytes shorter",
         Concat({Block(6, kPause), Block(5, order)}), 12, 15, 6, Block(6, kPause), 12, 12},
        {"an action in the middle: the neighbours keep their player", Block(5, Concat({kPause, order, kSpeed})),
         8, 12, 6, Concat({Block(5, kPause), Block(5, kSpeed)}), 12, 12},
        {"without room to split, the action leaves its block in place", Block(5, Concat({kPause, order, kSpeed})),
         8, 12, 0, Block(5, Concat({kPause, kSpeed})), 12, 14},
    };
    // In the middle case the slot is split first, and the walk stops at 12, where the block of the
    // remaining speed action begins. Without room to split, that action slides down to 12 inside
    // the old block, which then ends at 14.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> in = Concat({{0xF7, 0x0C, 0, 0, 100, 0, 0, 0}, c.blocks});
        std::vector<u8> buffer = in;
        buffer.resize(in.size() + c.room, kCanary);
        ActionAnalyzer& analyzer = *connection->mAnalyzer;
        ActionAnalyzerTestAccess::Enter(analyzer, buffer, in.size(), c.block);
        u8* action = buffer.data() + c.action;
        u32 length = u32(order.size());
        LogCapture log;
        analyzer.DeleteAction(action, length);
        // Missing room is logged, but the action is deleted all the same.
        EXPECT_EQ(log.Contains("No room to isolate"), c.room == 0);
        size_t size = ActionAnalyzerTestAccess::PacketSize(analyzer);
        EXPECT_EQ(Hex(std::vector<u8>(buffer.begin(), buffer.begin() + size)),
                  Hex(Concat({{0xF7, 0x0C, 0, 0, 100, 0, 0, 0}, c.out})));
        // Only the sum is checked, because it is what the walk uses; it need not match a position
        // the action itself ever had.
        EXPECT_EQ(size_t(action + length - buffer.data()), c.next);
        EXPECT_EQ(ActionAnalyzerTestAccess::BlockEnd(analyzer), c.blockEnd);
    }
}

// The increment is the little-endian u16 at offset 4: 0x64 and 0x01 give 0x0164, which is 356. A
// record cut off before its sixth byte, another header byte or another message type gives 0.
TEST(ActionTimeIncrement, OnlyATimeSlotHasOne)
{
    const struct
    {
        std::vector<u8> bytes;
        u16 increment;
    } cases[] = {
        {{0xF7, 0x0C, 6, 0, 0x64, 0x01}, 356},
        {{0xF7, 0x0C, 6, 0, 0x64}, 0},
        {{0xFF, 0x0C, 6, 0, 0x64, 0x00}, 0},
        {{0xF7, 0x0F, 6, 0, 0x64, 0x00}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetActionTimeIncrement(c.bytes.data(), u32(c.bytes.size())), c.increment) << Hex(c.bytes);
}

// The steps build on each other: mDayTimeBase carries over from one to the next and is 0 while no
// pause is open, so their order matters. On resume the game clock goes back to the time of the
// first pause, here from 12000 to 7000.
TEST_F(Analyzer, PausesHoldTheDayClock)
{
    struct Step
    {
        const char* what;
        u32 clock; // mGameClock when the slot comes
        std::vector<u8> actions;
        u32 baseAfter, clockAfter;
    };
    // One game: a pause, a second one, the resume, a resume without a pause,
    // then a pause and its resume in one block.
    const Step steps[] = {
        {"a pause freezes the day clock at the game time", 7000, {0x01}, 7000, 7000},
        {"a second pause keeps the first one's time", 9000, {0x01}, 7000, 9000},
        {"the resume takes the paused time back", 12000, {0x02}, 0, 7000},
        {"a resume without a pause changes nothing", 13000, {0x02}, 0, 13000},
        {"a pause and its resume in one block", 15000, {0x01, 0x03, 0x00, 0x02}, 0, 15000},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Set anew for each step to stand for the time that passed, since Analyze itself handles
        // only the one slot.
        connection->mGameClock = s.clock;
        Analyze(TimeSlot(100, {Block(1, s.actions)}));
        EXPECT_EQ(connection->mDayTimeBase, s.baseAfter);
        EXPECT_EQ(connection->mGameClock, s.clockAfter);
    }
}

// Player ids of 13 or more have no table and no name: their blocks are
// walked and sent as they are, while id 12 is analysed like any other.
TEST_F(Analyzer, BlocksOfHighPlayerIdsAreWalkedNotAnalysed)
{
    // The pause at the head of the actions copies this clock into the day time base, so 20000
    // there proves that the block was analysed.
    connection->mGameClock = 20000;
    connection->mDayTimeBase = 0;
    connection->mSenders[ChatRoleSystem].mPid = 4;
    const std::vector<u8> order = OrderAction(0x11, Code("htow"), 10, 20);
    const std::vector<u8> ping = PingAction(1, 2);
    const std::vector<u8> viewerOnly = Concat({{0x62}, Pattern(12, 3)});
    // Each of these would leave a trace for an analysed player: the pause a day time base, the
    // order, transfer, trigger chat and ping a line each. For ids 13 and 200 there must be none.
    const std::vector<u8> actions =
        Concat({{0x01}, order, TransferAction(0, 5, 0), TriggerChatAction("x"), viewerOnly, ping});
    struct Case
    {
        u8 pid;
        std::vector<std::vector<u8>> out; // empty: as recorded
        std::vector<wxString> lines;
        u32 dayTimeBase;
    };
    // The ping comes last, so everything before this offset stays in the player's own block when
    // the ping is split off.
    const size_t beforePing = actions.size() - ping.size();
    const Case cases[] = {
        // The ping gets a block of the system's player; the order's ping, at
        // its target point, is added after the last block.
        {12,
         {Block(12, std::vector<u8>(actions.begin(), actions.begin() + beforePing)), Block(4, ping),
          Block(4, PingAction(10, 20, 0))},
         {" builds Town Hall", " transfers 5 gold to Alpha", " (TriggerChat): x", "MapPing by "},
         20000},
        {13, {}, {}, 0},
        {200, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.pid));
        // The previous case may have left a pause open, and a second pause would keep the first
        // one's time.
        connection->mDayTimeBase = 0;
        const std::vector<u8> in = TimeSlot(100, {Block(c.pid, actions)});
        Outcome got = Analyze(in);
        EXPECT_EQ(Hex(got.record), Hex(c.out.empty() ? in : TimeSlot(100, c.out)));
        EXPECT_EQ(got.lines, c.lines);
        EXPECT_EQ(got.log, std::vector<wxString>{}) << "the walk ends at the block's end";
        EXPECT_EQ(connection->mDayTimeBase, c.dayTimeBase);
    }
}

// Slot numbers count from 0, so slot 1 is Beta. Amounts are read as signed, so 0xFFFFFFFF is -1,
// and an amount of 0 is left out of the line. Slot 12 lies past the last slot and gives no line at
// all.
TEST_F(Analyzer, TransfersNameTheirSlotAndTellAmountsSigned)
{
    struct Case
    {
        std::vector<u8> action;
        std::vector<wxString> lines;
    };
    const Case cases[] = {
        {TransferAction(1, 0xFFFFFFFF, 0), {"Alpha transfers -1 gold to Beta"}},
        {TransferAction(1, 0x80000000, 0x7FFFFFFF),
         {"Alpha transfers -2147483648 gold and 2147483647 lumber to Beta"}},
        {TransferAction(1, 0, 0xFFFFFFFE), {"Alpha transfers -2 lumber to Beta"}},
        // Slot 11 is open: its player record is the one of id 0, nameless.
        {TransferAction(11, 5, 0), {"Alpha transfers 5 gold to "}},
        {TransferAction(12, 5, 0), {}},
        {AllyOptionsAction(11, 0x40), {"Alpha shares control with "}},
        {AllyOptionsAction(12, 0x40), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.action));
        EXPECT_EQ(Analyze(TimeSlot(100, {Block(1, c.action)})).lines, c.lines);
    }
}

// Moving the ping to the system's player needs a block of its own, and so 3 more bytes here.
TEST_F(Analyzer, APingWithoutRoomForItsBlockStaysWithItsPlayer)
{
    connection->mSenders[ChatRoleSystem].mPid = 4;
    const std::vector<u8> in = TimeSlot(100, {Block(3, Concat({{0x01}, PingAction(1, 2)}))});
    // The capacity equals the record's size, so there is no room for a header. The slot goes out
    // as recorded under player 3, and the line about the ping is still shown.
    Outcome got = Analyze(in, in.size());
    EXPECT_EQ(Hex(got.record), Hex(in));
    EXPECT_EQ(got.lines, std::vector<wxString>{"MapPing by Beta"});
    EXPECT_EQ(got.log, std::vector<wxString>{"[action] No room to isolate an action of 13 bytes"});
}
