/*
 * Tests how fast LanGameHost feeds a stored game to a connected Warcraft III. A test appends
 * records to the game's data, then calls Step, which moves the manual clock, runs PumpGame once
 * and parses what arrived at the loopback peer. The pacing state lives in the connection
 * (mNextSend, mCarry, mSpeed, mAcks and others), so tests set it directly and check it between
 * ticks. A tick's budget is the elapsed time times the speed plus the carry, and a slot goes out
 * only while its time is less than what is left of it. Cases that share one fixture rewind with
 * PlayFromNow and reset the fields that rewinding leaves alone.
 */
#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "lanhost/LanGameHost.h"
#include "lanhost/SessionClientSocket.h"
#include "records/GameData.h"
#include "records/GameRecord.h"
#include "tests/peers/W3gsMessage.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/DetailsBuilder.h"
#include "tests/support/LanGames.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/ManualClock.h"
#include "tests/support/W3gsRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace W3gsRecords;

namespace {

// Together with the socket's identity this forms the "[%08X:%08X]" prefix of the host's log lines,
// which the tests rebuild to find them.
constexpr u32 kGameId = 0x4711;

// What one tick wrote to Warcraft III.
struct Sent
{
    std::vector<W3gsMessage> messages;
    // A slot with an increment but no actions counts here too; Parse calls a slot empty only if it
    // is 6 bytes long and its increment is 0.
    int slots = 0;      // time slots with actions or time
    int emptySlots = 0; // the paused game's F7 0C 06 00 00 00
    u32 gameMs = 0;     // the sum of the slots' increments
    std::vector<std::string> chat;
    // False once PumpGame has ended the connection. From then on the fixture's c must not be used.
    bool alive = true; // the connection is still attached
};

// A host whose game has two players and two observers (the viewer 2 and
// Gamma 4), and one connection in the game on a loopback socket. The test
// moves the program's clock and runs the in-game tick by hand.
class Pacing : public CoreFixture
{
protected:
    static constexpr u32 kStart = 100000;

    void SetUp() override
    {
        CoreFixture::SetUp();
        core = StartCore();
        ASSERT_NE(core, nullptr);
        clock = std::make_unique<ManualClock>(kStart);
        game = LanGames::Make(kGameId, "Paced", StatusCompleted, 0);
        DetailsBuilder details;
        details.Player(1, "Alpha", 0).Player(3, "Beta", 1).Observer(2, "Viewer").Observer(4, "Gamma");
        details.LocalPid(2);
        game->mGameDetails = std::make_unique<GameDetails>(details.Build());
        game->mGameData = std::make_unique<GameData>();
        data = game->mGameData.get();
        host = std::make_unique<LanGameHost>(game.get());
        // Without this the host's own timer could run a tick between two Steps, and the counts per
        // tick would no longer be exact.
        LanGameHostTestAccess::StopTicking(*host);

        pair = LoopbackSockets::Connect(0, std::make_unique<SessionClientSocket>());
        ASSERT_TRUE(pair.IsOk());
        // The raw pointer is kept because Step goes on reading the byte counter after the
        // connection has handed the socket over to the host.
        socket = static_cast<SessionClientSocket*>(pair.local.release());
        auto connection = std::make_unique<ClientConnection>();
        connection->mSocket = socket;
        connection->mGame = game.get();
        connection->mPlayerName = "Viewer";
        connection->mInGame = true;
        connection->mSpeed = 1.0;
        // Each chat role speaks through a player of the game other than the viewer (pid 2): 4 is
        // Gamma, 1 is Alpha. The second member is the text put before the line.
        connection->mSenders[ChatRoleSystem] = {4, ""};
        connection->mSenders[ChatRoleObserver] = {4, "[Obs] "};
        connection->mSenders[ChatRoleWizard] = {1, "[Wiz] "};
        c = connection.get();
        host->mClients.Append(socket->GetIdentity(), std::move(connection));
        Load();
    }
    void TearDown() override
    {
        // The host and its connection hold plain pointers to the game, so the host goes first. The
        // clock goes after both, and before the core that the base class takes down.
        host.reset();
        game.reset();
        clock.reset();
        CoreFixture::TearDown();
    }

    // As the game-loaded step leaves a connection: first send 500 ms later.
    void Load()
    {
        c->mNextSend = clock->Now() + 500;
        data->Seek(c->mCursor, 0);
    }
    // Ticks from now on without the loading delay.
    void PlayFromNow()
    {
        // With the send time at now, the next Step of 100 ms has exactly 100 ms times the speed to
        // spend, plus mCarry. Neither this nor Load resets mCarry, mGameClock, mLastSlotTime or
        // mRecordedLag.
        c->mNextSend = clock->Now();
        data->Seek(c->mCursor, 0);
    }

    void Append(u32 time, const std::vector<u8>& bytes)
    {
        ASSERT_EQ(data->Append(time, u32(bytes.size()), bytes.data()), GameData::AppendDone);
    }
    // count time slots of increment ms with one action each, the first at from.
    u32 AppendSlots(int count, u16 increment = 100, u32 from = 0)
    {
        u32 time = from;
        for (int i = 0; i < count; ++i, time += increment)
            Append(time, TimeSlot(increment, {Block(1, {0x03, u8(i)})}));
        return time;
    }

    // One tick of the host after ms; with ack, Warcraft III acknowledges
    // every slot it got. Unless read is off, the peer reads what the tick
    // wrote.
    Sent Step(u32 ms = 100, bool ack = true, bool read = true)
    {
        clock->Advance(ms);
        // The counter runs on over the socket's life, so the difference is what this tick wrote.
        // It tells ReadPeer how many bytes to wait for, so a tick that writes nothing does not
        // wait for data.
        const u32 before = socket->mBytesWritten;
        Sent sent;
        sent.alive = host->PumpGame(*c);
        // Valid even when PumpGame returned false: the host then keeps the socket among its
        // closing ones until a later Tick.
        const u32 count = socket->mBytesWritten - before;
        std::vector<u8> bytes;
        if (read) {
            bytes = pair.ReadPeer(count, 2s);
            EXPECT_EQ(bytes.size(), count) << "the peer got what the socket took";
        }
        Parse(bytes, sent);
        // An ended connection is gone from the host's clients, so c is touched only while alive.
        // Setting mAcks directly stands for the acknowledgement messages and keeps the limit on
        // outstanding slots out of tests that are about something else.
        if (sent.alive && ack)
            c->mAcks = c->mWrittenSlots;
        return sent;
    }
    static void Parse(const std::vector<u8>& bytes, Sent& sent)
    {
        // Message layout: F7, the type, a 16-bit length with the low byte first, then the body. In
        // a time slot (0C) bytes 4 and 5 are the increment, so 64 00 is 100 ms.
        W3gsMessage::Split(bytes.data(), bytes.size(), sent.messages);
        for (const W3gsMessage& m : sent.messages) {
            if (m.type == 0x0C && m.bytes.size() >= 6) {
                u16 increment = u16(m.bytes[4] | (m.bytes[5] << 8));
                (m.bytes.size() == 6 && increment == 0 ? sent.emptySlots : sent.slots) += 1;
                sent.gameMs += increment;
            }
            if (m.type == 0x0F) {
                W3gsReader body = m.Body();
                // The body of a chat message (0F) starts with a count and that many recipients,
                // then the sender and a flag. Flag 0x20 has four more bytes before the text, which
                // must be skipped or the string would start too early.
                body.Bytes(body.U8());
                body.U8();
                if (body.U8() == 0x20)
                    body.U32();
                sent.chat.push_back(body.CString());
            }
        }
    }
    // Ticks until done holds for a tick, at most limit ticks; the ticks run.
    int StepUntil(const std::function<bool(const Sent&)>& done, int limit, bool ack = true)
    {
        // Returns the number of the tick for which done held, counted from 1, or -1 if the limit
        // was reached. done is called once for each tick, so it may add up values as it goes.
        for (int i = 1; i <= limit; ++i)
            if (done(Step(100, ack)))
                return i;
        return -1;
    }

    ClientCore* core = nullptr;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<GameRecord> game;
    GameData* data = nullptr;
    std::unique_ptr<LanGameHost> host;
    LoopbackSockets pair;
    SessionClientSocket* socket = nullptr; // the connection's, then the host's
    ClientConnection* c = nullptr;
};

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST_F(Pacing, NothingWithinHalfASecondOfLoadingAlsoAcrossTheClockWrap)
{
    // The second start lies 256 ms before the 32-bit clock wraps, so the send time, 500 ms later,
    // is 244, a smaller number than the current time. The host has to judge by the wrapped
    // difference; comparing the two values directly would make the first slot due at once.
    for (u32 start : {u32(kStart), u32(0xFFFFFF00)}) {
        SCOPED_TRACE(testing::Message() << "loaded at " << start);
        data->Seek(c->mCursor, 0);
        clock->Set(start);
        Load();
        // The first round ends with 50 ms carried, which would let the second round send a slot
        // more than expected in its first sending tick.
        c->mCarry = 0;
        if (data->mRecordCount == 0)
            AppendSlots(100, 50);
        for (int tick = 1; tick <= 5; ++tick)
            EXPECT_TRUE(Step().messages.empty()) << "tick " << tick;
        // 100 ms past the delay: one 50 ms slot fits, the next equals what is left.
        EXPECT_EQ(Step().gameMs, 50u);
        // 50 ms carried plus 100 new ones make 150: two slots of 50 go out, and the third equals
        // the remaining 50 and waits.
        EXPECT_EQ(Step().gameMs, 100u);
    }
}

// The comparison is strict, so playback stays one slot behind the budget. The first tick has 100
// ms for a 100 ms slot and carries it all; each later tick has 200, sends one slot and carries 100
// again. Ten such ticks give a game clock of 1000.
TEST_F(Pacing, ASlotWhoseIncrementEqualsTheBudgetWaitsATick)
{
    AppendSlots(50);
    PlayFromNow();
    EXPECT_EQ(Step().slots, 0) << "100 ms of budget, a 100 ms slot";
    EXPECT_EQ(c->mCarry, 100u);
    for (int tick = 0; tick < 10; ++tick) {
        Sent sent = Step();
        EXPECT_EQ(sent.slots, 1);
        EXPECT_EQ(c->mCarry, 100u);
    }
    EXPECT_EQ(c->mGameClock, 1000u);
}

TEST_F(Pacing, GameTimeAdvancesAtSpeedTimesRealTime)
{
    AppendSlots(1000);
    // Speed 0.0 is the pause: each tick sends one empty slot and the game clock stands still. At
    // 0.5 a tick is worth 50 ms, so the 50 ticks are worth 2500, of which 2400 are sent and the
    // last 100 wait.
    for (double speed : {1.0, 2.0, 4.0, 0.0, 0.5}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        PlayFromNow();
        c->mSpeed = speed;
        c->mCarry = 0;
        c->mGameClock = 0;
        Sent total;
        for (int tick = 0; tick < 50; ++tick) {
            Sent sent = Step();
            total.slots += sent.slots;
            total.emptySlots += sent.emptySlots;
            total.gameMs += sent.gameMs;
        }
        const u32 expected = u32(5000 * speed);
        // Whole slots: at most one slot and the truncated milliseconds are carried.
        EXPECT_LE(total.gameMs, expected);
        EXPECT_GE(total.gameMs + 100 + 50, expected);
        EXPECT_EQ(c->mGameClock, total.gameMs);
        EXPECT_EQ(total.emptySlots, speed == 0.0 ? 50 : 0);
    }
}

// A tick may still send with five slots unacknowledged, so six go out before the host stops.
// Blocked ticks must not save up their time: after 13 of them one acknowledgement releases a
// single slot, not a burst.
TEST_F(Pacing, AtMostFiveSlotsOutstandingAlsoAfterAPause)
{
    const struct
    {
        const char* what;
        int pauseTicks; // acknowledged empty slots before
    } cases[] = {{"from the start", 0}, {"after a 10 s pause", 101}};
    AppendSlots(500);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        PlayFromNow();
        c->mSpeed = 0.0;
        for (int i = 0; i < k.pauseTicks; ++i)
            EXPECT_EQ(Step().emptySlots, 1);
        c->mSpeed = 1.0;
        c->mCarry = 0;
        // Drops the credit that the paused ticks have built up by leaving mNextSend behind the
        // clock; otherwise the second case would start with a burst.
        c->mNextSend = clock->Now();
        const u32 acked = c->mAcks;
        int slots = 0;
        LogCapture log;
        for (int tick = 0; tick < 20; ++tick)
            slots += Step(100, false).slots;
        EXPECT_EQ(slots, 6) << "six slots, then nothing without acknowledgements";
        EXPECT_TRUE(log.Contains(wxString::Format("[%08X:%08X] Warcraft does not progress fast enough, sending "
                                                  "nothing this time. send: %d  ackn: %d",
                                                  kGameId, socket->GetIdentity(), int(acked + 6), int(acked))));
        for (int ack = 1; ack <= 3; ++ack) {
            c->mAcks = acked + ack;
            int more = 0;
            for (int tick = 0; tick < 3; ++tick)
                more += Step(100, false).slots;
            EXPECT_EQ(more, 1) << "one slot per acknowledgement";
        }
        // Leaves no slot outstanding, so the next case starts with the full allowance.
        c->mAcks = c->mWrittenSlots;
    }
}

// The credit is a quarter of the pause, at most 5000 ms: 4000 gives 1000, 10000 gives 2500, and
// 60000 would give 15000 but is capped. It is held as the distance of mNextSend behind the clock,
// so the first tick after the pause spends it all. That tick may send up to 50 slots at once, so
// the limit on outstanding slots does not cut a tick short.
TEST_F(Pacing, APauseIsPartlyReplayedOnResumption)
{
    const struct
    {
        u32 pause; // ms
        u32 credit;
    } cases[] = {{4000, 1000}, {10000, 2500}, {60000, 5000}};
    AppendSlots(1000);
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.pause << " ms paused");
        PlayFromNow();
        c->mSpeed = 0.0;
        // The first paused tick starts the pause; the last comes k.pause later.
        for (u32 t = 0; t <= k.pause; t += 100)
            Step();
        EXPECT_EQ(clock->Now() - c->mNextSend, k.credit);
        c->mSpeed = 1.0;
        c->mCarry = 0;
        // The tick's own 100 ms and the credit; the slot that equals the rest waits.
        EXPECT_EQ(Step().gameMs, k.credit);
        EXPECT_EQ(c->mPauseStart, 0u);
    }
}

// Below speed 2 a slot inside a lag costs the difference of the record times: at 1.0, 3000 ms pay
// for ten slots of 300, which is 1000 ms of game time. From speed 2 on it costs its own increment,
// so 3000 ms at 2.0 pay for 6000.
TEST_F(Pacing, ARecordedLagIsPacedByRecordTimesBelowSpeedTwo)
{
    // Inside the lag the slots' own increments (100) are a third of their
    // record times' differences (300).
    Append(0, StartLag(3));
    for (int i = 0; i < 200; ++i)
        Append(u32(300 * i), TimeSlot(100, {Block(1, {0x03, 0})}));
    const struct
    {
        double speed;
        u32 gameMs; // sent in 3 s of real time
    } cases[] = {{1.0, 1000}, {1.5, 1500}, {2.0, 6000}, {4.0, 12000}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << k.speed);
        PlayFromNow();
        c->mSpeed = k.speed;
        c->mCarry = 0;
        c->mGameClock = 0;
        // The case before left the time of a late slot and a lag in progress. Rewinding the cursor
        // clears neither, though the lag's start is read again from the first record.
        c->mLastSlotTime = 0;
        c->mRecordedLag = false;
        u32 sent = 0;
        for (int tick = 0; tick < 30; ++tick)
            sent += Step().gameMs;
        EXPECT_LE(sent, k.gameMs);
        // The tolerance is one record step of 300 ms, enough for the slot that still waits when
        // the 30 ticks are over.
        EXPECT_GE(sent + 300, k.gameMs);
        EXPECT_EQ(c->mGameClock, sent) << "the game clock grows by the slots' own increments";
        EXPECT_TRUE(c->mRecordedLag);
    }
}

// The record at 4900 follows one at 5000. As an unsigned difference the -100 would be almost 2^32
// ms, some 49 days, and playback would stand still; the slot has to cost nothing instead. Ten
// ticks are enough only if that holds.
TEST_F(Pacing, ASlotRecordedEarlierInALagTakesNoTime)
{
    Append(0, TimeSlot(100, {Block(1, {0x03, 0})}));
    Append(5000, StartLag(3));
    Append(5000, TimeSlot(100, {Block(1, {0x03, 1})}));
    Append(4900, TimeSlot(100, {Block(1, {0x03, 2})}));
    Append(5200, TimeSlot(100, {Block(1, {0x03, 3})}));
    // Closing the data makes running out of records the end of the game. Without it the host would
    // go on waiting for more.
    data->Close();
    PlayFromNow();
    int slots = 0;
    bool alive = true;
    for (int tick = 0; tick < 10 && alive; ++tick) {
        Sent sent = Step();
        slots += sent.slots;
        alive = sent.alive;
    }
    EXPECT_EQ(slots, 4);
    EXPECT_FALSE(alive) << "the game plays to its end";
}

TEST_F(Pacing, HaltsWithoutDataAndResumesWhenEnoughIsBuffered)
{
    const struct
    {
        const char* what;
        u32 ahead; // ms of data appended while halted
        bool close;
        bool resumes;
    } cases[] = {
        {"more than 5 s ahead", 5100, false, true},
        {"exactly 5 s ahead", 5000, false, false},
        {"the store closed", 200, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Appended records and a closed store stay with the fixture, so each case builds a new
        // one. The first pass takes down what the test framework has just set up.
        TearDown();
        SetUp();
        const char* const haltLine = "Game halted due to lack of data from server.";
        u32 end = AppendSlots(3);
        PlayFromNow();
        int sentSlots = 0;
        ASSERT_GT(StepUntil([&](const Sent& s) { return (sentSlots += s.slots) == 3; }, 10), 0);
        // Ticks without a record to read: 14 in a row are borne. A record read
        // in the next tick starts the count again, and the 15th in a row halts.
        const auto starve = [&](int ticks) {
            // Each starved tick must pass without a slot and without the line, and the speed must
            // still be 1.0 afterwards: the halt comes on the 15th tick and not gradually.
            for (int tick = 1; tick <= ticks; ++tick) {
                Sent sent = Step();
                EXPECT_EQ(sent.slots, 0) << "starved tick " << tick;
                EXPECT_FALSE(Contains(sent.chat, haltLine)) << "starved tick " << tick;
            }
            EXPECT_EQ(c->mSpeed, 1.0);
        };
        starve(14);
        end = AppendSlots(1, 100, end);
        EXPECT_EQ(Step().slots, 1);
        starve(14);
        EXPECT_TRUE(Contains(Step().chat, haltLine)) << "the 15th starved tick in a row";
        EXPECT_EQ(c->mSpeed, 0.0);
        // A halt is speed 0 together with this mark in mStarveTicks.
        EXPECT_EQ(c->mStarveTicks, LanGameHost::kHalted);
        // Halted: an empty slot every tick, the line once.
        for (int tick = 0; tick < 5; ++tick) {
            Sent sent = Step();
            EXPECT_EQ(sent.emptySlots, 1);
            EXPECT_TRUE(sent.chat.empty());
        }
        // The cursor rests after the last slot, at time end - 100.
        AppendSlots(int(k.ahead / 100), 100, end);
        if (k.close)
            data->Close();
        Sent sent = Step();
        EXPECT_EQ(Contains(sent.chat, "Game data available, resuming game..."), k.resumes);
        EXPECT_EQ(c->mSpeed, k.resumes ? 1.0 : 0.0);
        if (k.resumes) {
            EXPECT_EQ(c->mStarveTicks, 0);
            // The game-time note follows in the same tick.
            ASSERT_EQ(sent.chat.size(), 2u);
            EXPECT_EQ(sent.chat[1].rfind("Game time ", 0), 0u) << sent.chat[1];
            EXPECT_EQ(c->mTimeNoteDue, 0u) << "shown once";
        }
    }
}

// While a player lags, a gap in the data is part of the game. The starved ticks are still counted,
// beyond the tolerated number, but they neither stop playback nor show the halt line.
TEST_F(Pacing, NoHaltInsideARecordedLag)
{
    Append(0, StartLag(3));
    PlayFromNow();
    std::vector<std::string> chat;
    for (int tick = 0; tick < 40; ++tick) {
        Sent sent = Step();
        chat.insert(chat.end(), sent.chat.begin(), sent.chat.end());
    }
    EXPECT_EQ(chat, std::vector<std::string>{"[Wiz]  <<Beta laggs >>"});
    EXPECT_EQ(c->mSpeed, 1.0);
    EXPECT_GT(c->mStarveTicks, LanGameHost::kStarveTicksTolerated);
}

// At 2.0 or 4.0 a tick can pay for more than the one slot that arrives, so each tick ends with no
// data left, and the 21st such tick resets the speed. At 1.0 the speed is already normal and no
// line may appear.
TEST_F(Pacing, CaughtUpAboveNormalSpeedFor21TicksResetsTheSpeed)
{
    const struct
    {
        double speed;
        int resetAt; // tick of the line, -1 none
    } cases[] = {{4.0, 21}, {2.0, 21}, {1.0, -1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << k.speed);
        TearDown();
        SetUp();
        PlayFromNow();
        c->mSpeed = k.speed;
        // A live game: one new slot arrives per tick.
        u32 time = 0;
        int resetAt = -1;
        for (int tick = 1; tick <= 30; ++tick, time += 100) {
            Append(time, TimeSlot(100, {Block(1, {0x03, 0})}));
            Sent sent = Step();
            if (Contains(sent.chat, "Reset speed to normal.")) {
                EXPECT_EQ(resetAt, -1) << "once";
                resetAt = tick;
            }
        }
        EXPECT_EQ(resetAt, k.resetAt);
        EXPECT_EQ(c->mSpeed, k.resetAt > 0 ? 1.0 : k.speed);
    }
}

// After the 400 ms slot, 200 of the 600 ms remain, less than the 500 carried in, so going on would
// spend the carry. If the tick before ended caught up, the host stops there and drops the rest.
// Otherwise it sends one more slot, and the next one equals the remaining 100, which is carried.
TEST_F(Pacing, RightAfterCatchingUpTheCarryIsNotSpent)
{
    const struct
    {
        int missing; // ticks that ended caught up before
        int slots;
        u32 carry;
    } cases[] = {{1, 1, 0}, {0, 2, 100}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "missing " << k.missing);
        TearDown();
        SetUp();
        Append(0, TimeSlot(400, {Block(1, {0x03, 0})}));
        AppendSlots(3, 100, 400);
        PlayFromNow();
        c->mCarry = 500;
        c->mMissingCount = k.missing;
        // 600 ms of budget: the 400 ms slot, then 200 left against 500 carried.
        EXPECT_EQ(Step().slots, k.slots);
        EXPECT_EQ(c->mCarry, k.carry);
    }
}

TEST_F(Pacing, ChatAndCommentaryGoWithTheirSlotInOneTick)
{
    core->mPrompt[ClientCore::PROMPT_PREFIX][ChatRoleObserver] = "<";
    core->mPrompt[ClientCore::PROMPT_POSTFIX][ChatRoleObserver] = ">";
    // This leave must not reach Warcraft III; the host only counts it in mSuppressedLeaves.
    Append(0, PlayerLeft(3));
    Append(0, TimeSlot(100, {Block(1, {0x03, 0})}));
    Append(100, Chat(0x0F, 4, "hello"));
    Append(100, StartLag(3));
    Append(100, TimeSlot(100, {Block(1, {0x03, 1})}));
    PlayFromNow();
    c->mSpeed = 4.0;
    Sent sent = Step();
    std::vector<u8> types;
    for (const W3gsMessage& m : sent.messages)
        types.push_back(m.type);
    EXPECT_EQ(Hex(types), Hex({0x0C, 0x0F, 0x10, 0x0F, 0x0C}))
        << "no leave, the observer's line, the lag with its commentary";
    EXPECT_EQ(sent.chat, (std::vector<std::string>{"[Obs] <Gamma: hello>", "[Wiz]  <<Beta laggs >>"}));
    // With a single recipient, byte 4 is the count, byte 5 the recipient and byte 6 the sender.
    EXPECT_EQ(sent.messages[1].bytes[6], 4) << "the observer role's player";
    EXPECT_EQ(sent.messages[3].bytes[6], 1) << "the wizard role's player";
    EXPECT_EQ(c->mSentSlots, 2u);
    EXPECT_EQ(c->mWrittenSlots, 2u);
    EXPECT_EQ(c->mSuppressedLeaves, 1);
}

// The slot is 1511 bytes: 4 of header, 2 of increment, 2 of checksum, 3 of block header and 1500
// of action. The buffer therefore goes from 2048 to 3022 bytes, although this record alone would
// still fit the old size. The bytes sent must equal the record exactly.
TEST_F(Pacing, TheSlotBufferGrowsToTwiceTheRecord)
{
    core->mVerbose = 0x1;
    std::vector<u8> big = TimeSlot(100, {Block(1, std::vector<u8>(1500, 0x01))});
    Append(0, big);
    PlayFromNow();
    // Gives the first tick 200 ms, so the 100 ms slot does not have to wait for a second one.
    c->mCarry = 100;
    LogCapture log;
    Sent sent = Step();
    ASSERT_EQ(sent.messages.size(), 1u);
    EXPECT_EQ(sent.messages[0].bytes, big);
    EXPECT_EQ(log.Texts(), std::vector<wxString>{wxString::Format("resize buffer: 2048 -> %d", int(2 * big.size()))});
    EXPECT_EQ(host->mSlotBufferSize, 2 * big.size());
}

TEST_F(Pacing, TheEndOfTheDataEndsTheConnectionOnceThePeerHasReadIt)
{
    for (bool peerCloses : {true, false}) {
        SCOPED_TRACE(peerCloses ? "the peer reads to the end and closes" : "the peer reads nothing more");
        TearDown();
        SetUp();
        AppendSlots(5);
        data->Close();
        PlayFromNow();
        c->mSpeed = 4.0;
        // Taken now because the host destroys the socket before the case is over.
        const u32 id = socket->GetIdentity();
        // 400 ms pay for three slots, and the fourth equals the remaining 100. The next tick has
        // 500 ms, sends the last two and reaches the end of the data.
        EXPECT_EQ(Step().slots, 3);
        // An acknowledgement that the host has not read when the data ends.
        const u8 ack[] = {0xF7, 0x27, 0x09, 0x00, 0, 0, 0, 0, 0};
        // Closing a TCP socket with unread input can reset the connection and throw away data
        // still on its way to the peer. This leaves such input behind, so the last slots arrive
        // only if the host reads it before closing.
        pair.peer->Write(ack, sizeof ack);
        ASSERT_EQ(pair.peer->LastWriteCount(), sizeof ack);
        LogCapture log;
        // When the peer does not read, last.slots stays 0 because nothing was parsed; those two
        // slots are counted further down in late.
        Sent last = Step(100, true, peerCloses);
        ASSERT_FALSE(last.alive);
        EXPECT_TRUE(log.Contains(wxString::Format("[%08X:%08X] 'Viewer' finished", kGameId, id)));
        EXPECT_EQ(host->GetClientCount(), 0u);
        EXPECT_EQ(LanGameHostTestAccess::ClosingSocketCount(*host), 1u);
        if (peerCloses) {
            EXPECT_EQ(last.slots, 2);
            // The sending side is shut: the peer reads the end of the stream
            // (and the toolkit closes the peer's side then).
            EXPECT_TRUE(pair.ReadPeer(1, 200ms).empty());
            EXPECT_TRUE(pair.peer->IsClosed());
        }
        clock->Advance(100);
        host->Tick();
        // The host keeps the socket until the peer has closed too, or until kCloseTimeout has
        // passed for a peer that never does.
        EXPECT_EQ(LanGameHostTestAccess::ClosingSocketCount(*host), peerCloses ? 0u : 1u);
        if (!peerCloses) {
            clock->Advance(LanGameHost::kCloseTimeout);
            host->Tick();
            EXPECT_EQ(LanGameHostTestAccess::ClosingSocketCount(*host), 0u);
            // Closed without unread input: the last slots still arrive.
            Sent late;
            Parse(pair.ReadPeer(1000, 500ms), late);
            EXPECT_EQ(late.slots, 2);
            EXPECT_TRUE(pair.peer->IsClosed());
        }
    }
}

// Converting a double that does not fit the integer type, or NaN, is undefined in C++. 100 ms at
// 1e300 is 1e302, so the host has to bound the budget before converting it; NaN has to end up as
// no budget. In both cases nothing may be left in the carry.
TEST_F(Pacing, ASpeedOutOfRangeKeepsTheArithmeticDefined)
{
    const struct
    {
        const char* what;
        double speed;
        int slots;
    } cases[] = {
        {"a speed whose budget no integer holds sends what there is", 1e300, 100},
        {"no speed at all sends nothing", std::nan(""), 0},
    };
    AppendSlots(100);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        PlayFromNow();
        c->mSpeed = k.speed;
        c->mCarry = 0;
        EXPECT_EQ(Step().slots, k.slots);
        EXPECT_EQ(c->mCarry, 0u);
    }
}

// The slots of a tick are gathered and written once. Each is 13 bytes (0D 00), so the single dump
// has length 39, and its type and leading bytes are those of the first slot.
TEST_F(Pacing, EachTickThatWritesDumpsItsOneWrite)
{
    core->mVerbose = 0x200;
    AppendSlots(3, 100);
    PlayFromNow();
    c->mSpeed = 4.0;
    LogCapture log;
    Sent sent = Step();
    ASSERT_EQ(sent.slots, 3);
    std::vector<wxString> dumps;
    for (const wxString& line : log.Texts())
        if (line.StartsWith(wxString::Format("[%08X:%08X] Send: ", kGameId, socket->GetIdentity())))
            dumps.push_back(line);
    ASSERT_EQ(dumps.size(), 1u) << "one write for the tick's three slots";
    EXPECT_TRUE(dumps[0].Contains("Type: 12(0xc), Length: 39, Data: F7 0C 0D 00 64 00")) << dumps[0];
    log.lines.clear();
    c->mSpeed = 0.0;
    Step();
    EXPECT_TRUE(log.lines.empty()) << "the paused game's empty slot is not dumped";
}
