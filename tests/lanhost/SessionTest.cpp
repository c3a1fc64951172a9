/*
 * Plays a Warcraft III client against the session server over a socket and checks the messages it
 * receives, the log lines and the host's state. A test offers a game under an id, connects and
 * joins, then calls Tick, which is when lobby refreshes, the start and the removal of failed
 * connections take place. A connection counts as pending on the server until its join is handled,
 * and as a client of the game's host once attached. The fake and the log both keep collecting, so
 * a test clears them before the step it wants to judge. Socket events are handled while the event
 * loop runs, so a wait stands between an action on the fake's side and the check of its effect.
 */
#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "lanhost/LanGameHost.h"
#include "lanhost/SessionClientSocket.h"
#include "lanhost/SessionServer.h"
#include "records/Clock.h"
#include "tests/support/Bytes.h"
#include "tests/support/DetailsBuilder.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LanGames.h"
#include "tests/support/SessionFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
using Fake = FakeWarcraftSession;

namespace {

// Loops that need a game of their own per case count up from this id, so that neither the hosts
// nor the log lines of two cases can be confused.
constexpr u32 kGame = 0x00C0FFEE;

// Two players, the viewer (observer 2, the game's own client) and one more observer.
GameDetails SmallDetails()
{
    DetailsBuilder b;
    b.Player(1, "Alpha", 0, 1, 3).Observer(2, "Viewer").Player(3, "Beta", 1, 2, 4).Observer(4, "Delta");
    GameDetails d = b.LocalPid(2).Build();
    d.mMapPath = "Maps\\(2)EchoIsles.w3x";
    // Four different bytes, so a seed sent in the wrong byte order would not compare equal in the
    // decoded slot table.
    d.mRandomSeed = 0x01020304;
    return d;
}

// The texts of the system lines without their lobby decoration.
std::vector<std::string> LobbyTexts(const Fake& fake)
{
    std::vector<std::string> out;
    // The five characters of "[ZVK]" are cut off. A line without them gets a "!" in front instead
    // of passing unnoticed: "[ZVK]Hello" gives "Hello", a bare "Hello" gives "!Hello", which no
    // expected list contains.
    for (const auto& chat : fake.Chats())
        out.push_back(chat.text.rfind("[ZVK]", 0) == 0 ? chat.text.substr(5) : "!" + chat.text);
    return out;
}

class Session : public SessionFixture
{
protected:
    // Verbose must be on for the "Send SlotInfos", "Send PlayerInfos" and "Send MapInfos" lines;
    // the test of the quiet log sets mVerbose back to 0 itself. The tests that need a start set
    // mStartRequested by hand.
    std::string ExtraIni() const override { return "[Misc]\nVerbose=1\nQuickStart=0\n"; }

    // Comparing the end of the line is what separates "] Disconnected" from "] Disconnected.", two
    // different ways for a connection to end; a search for the shorter text would match both.
    bool LogEndsWith(const char* tail) const
    {
        return std::any_of(log->lines.begin(), log->lines.end(),
                           [tail](const LogCapture::Line& l) { return l.text.EndsWith(tail); });
    }
    // The one line of the log that begins with "client[0x" and ends with the text.
    bool ClientLine(const std::string& tail) const
    {
        // The length check leaves room for exactly eight characters of identity: 9 for "client[0x"
        // plus 8 digits make 17, and the tail, which brings the closing bracket, makes up the
        // rest. Thus "client[0x0000002A] lost connection" has 17 + 17 = 34 characters. Both
        // lengths are taken after the conversion from UTF-8, so they count characters and not
        // bytes.
        for (const wxString& line : log->Texts())
            if (line.StartsWith("client[0x") && line.EndsWith(wxString::FromUTF8(tail)) &&
                line.length() == 17 + wxString::FromUTF8(tail).length())
                return true;
        return false;
    }
};

} // namespace

TEST_F(Session, JoinNamingNoOfferedGameIsClosedWithoutAByte)
{
    struct Case
    {
        const char* name;
        u32 id;
        const char* line;
    };
    // 0x0BADBEEF is listed by the server but switched off, so it has no host.
    GameRecord* listed = LanGames::Add(*core, 0x0BADBEEF, "Listed", StatusLive, 5);
    ASSERT_NE(listed, nullptr);
    listed->mOffer = OfferUserOff;
    core->UpdateSessions(false);
    ASSERT_EQ(Host(0x0BADBEEF), nullptr);
    // A game that can be joined is there as well, so the refusals below are due to the id and not
    // to a server without games. Its client count also shows that a stranger is not attached to
    // some other game.
    ASSERT_NE(Offer(kGame, "Final", SmallDetails(), false), nullptr);
    const Case cases[] = {
        {"an id no game has", 0x00001234, "] disconnected, no valid game[0x00001234] found "},
        {"a listed game that is not offered", 0x0BADBEEF, "] disconnected, no valid game[0x0BADBEEF] found "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The line with the name 'Stranger' is the same in both cases, so the first case's line
        // would satisfy the second if it stayed in the log.
        log->lines.clear();
        ASSERT_TRUE(fake.Connect(sessionPort));
        ASSERT_TRUE(fake.Join(c.id, "Stranger"));
        EXPECT_TRUE(fake.WaitForClose(2000ms));
        EXPECT_EQ(fake.BytesReceived(), 0u);
        EXPECT_TRUE(ClientLine(c.line));
        // The name is logged even though the join is refused.
        EXPECT_TRUE(ClientLine("] is identified as 'Stranger'"));
        EXPECT_EQ(server->GetPendingCount(), 0u);
        EXPECT_EQ(Host(kGame)->GetClientCount(), 0u);
    }
}

// Details complete at the join: the ping at once, then slots, the other
// players in ascending order, the map check and the welcome, all before any
// tick; a later refresh sends none of it again.
TEST_F(Session, JoinGetsThePingAtOnceThenTheLobbyInOrder)
{
    for (bool withSha1 : {false, true}) {
        SCOPED_TRACE(withSha1 ? "details with the map's SHA-1" : "details without SHA-1");
        GameDetails details = SmallDetails();
        details.mHasMapSha1 = withSha1;
        // The bytes run from 0xA0 to 0xB3, all different, so a shifted or shortened hash is
        // noticed. They are filled in both rounds; mHasMapSha1 alone decides whether the hash is
        // sent.
        for (u8 i = 0; i < 20; ++i)
            details.mMapSha1[i] = u8(0xA0 + i);
        // The bool counts as 0 or 1, which gives the ids 0x00C0FFEE and 0x00C0FFEF and so a fresh
        // game in each round.
        const u32 id = kGame + withSha1;
        ASSERT_NE(Offer(id, "Final", details, false), nullptr);
        log->lines.clear();
        ASSERT_TRUE(JoinLobby(id));

        // The ping's place has to be checked here, because the list of types compared next leaves
        // pings out.
        EXPECT_EQ(fake.Messages().front().message.type, Fake::kPingFromHost);
        EXPECT_EQ(fake.TypesWithoutPings(),
                  (std::vector<uint8_t>{Fake::kSlotInfoJoin, Fake::kPlayerInfo, Fake::kPlayerInfo,
                                        Fake::kPlayerInfo, Fake::kMapCheck, Fake::kChatFromHost}));
        std::vector<uint8_t> pids;
        // Each decoder yields a value just for its own message type, so one pass over the messages
        // can sort out slot tables, player infos and map checks.
        for (const auto& r : fake.Messages()) {
            if (auto table = Fake::DecodeSlotTable(r.message)) {
                EXPECT_EQ(table->ownPid, 2) << "Warcraft III joins as the game's own observer";
                EXPECT_EQ(table->slots.size(), 4u);
                EXPECT_EQ(table->seed, 0x01020304u);
            }
            if (auto player = Fake::DecodePlayerInfo(r.message))
                pids.push_back(player->pid);
            if (auto check = Fake::DecodeMapCheck(r.message)) {
                EXPECT_EQ(check->path, "Maps\\(2)EchoIsles.w3x");
                EXPECT_EQ(check->sha1.has_value(), withSha1);
                if (check->sha1)
                    EXPECT_EQ(*check->sha1, std::vector<uint8_t>(details.mMapSha1, details.mMapSha1 + 20));
            }
        }
        // Pid 2 is missing because the client is that player itself: it learns its own pid from
        // the slot table.
        EXPECT_EQ(pids, (std::vector<uint8_t>{1, 3, 4}));
        EXPECT_EQ(LobbyTexts(fake), (std::vector<std::string>{"Welcome to Zarvokast game 'Final', "}));
        EXPECT_EQ(fake.ChatTexts().size(), 1u);
        EXPECT_TRUE(fake.Problems().empty()) << fake.Problems().front();
        EXPECT_TRUE(log->Contains("] Send SlotInfos"));
        EXPECT_TRUE(log->Contains("] Send PlayerInfos"));
        EXPECT_TRUE(log->Contains("] Send MapInfos"));
        EXPECT_TRUE(log->Contains("ownplayerid1: 2 \n"));
        EXPECT_TRUE(ClientLine("] attached to game[0x" +
                               std::string(wxString::Format("%08X", id).utf8_str()) + "] 'Final'"));

        fake.Clear();
        // 600 ms is past the refresh interval of 500 ms, so a refresh does take place. The single
        // ping proves it, and the empty list then means that nothing was repeated rather than that
        // nothing ran.
        Tick(600);
        EXPECT_EQ(fake.TypesWithoutPings(), std::vector<uint8_t>{}) << "a part is sent once per connection";
        EXPECT_EQ(fake.CountMessages(Fake::kPingFromHost), 1u);
        EXPECT_TRUE(Leave(id));
    }
}

TEST_F(Session, WithoutVerboseOnlyTheDetailsLineIsLogged)
{
    core->mVerbose = 0;
    ASSERT_NE(Offer(kGame, "Final", SmallDetails(), false), nullptr);
    ASSERT_TRUE(JoinLobby(kGame));
    EXPECT_TRUE(log->Contains(wxString::Format("[%08X:", kGame)));
    EXPECT_TRUE(log->Contains("] Send Details"));
    EXPECT_TRUE(log->Contains("ownplayerid1: 2 \n")) << "written whatever Verbose says";
    EXPECT_FALSE(log->Contains("Send SlotInfos"));
    EXPECT_FALSE(log->Contains("Send PlayerInfos"));
    EXPECT_FALSE(log->Contains("Send MapInfos"));
}

// A message too long for its u16 length is logged and left out; the rest of
// the lobby goes on.
TEST_F(Session, MessageTooLongForItsLengthIsNotSent)
{
    GameDetails details = SmallDetails();
    // Index 3 is "Delta", the last player added by SmallDetails. The list below therefore has two
    // player infos where a normal lobby has three, while the map check and the welcome still
    // follow.
    details.mPlayers[3].mName = wxString(wxUniChar('n'), 70000);
    ASSERT_NE(Offer(kGame, "Final", details, false), nullptr);
    ASSERT_TRUE(JoinLobby(kGame));
    EXPECT_EQ(fake.TypesWithoutPings(),
              (std::vector<uint8_t>{Fake::kSlotInfoJoin, Fake::kPlayerInfo, Fake::kPlayerInfo,
                                    Fake::kMapCheck, Fake::kChatFromHost}));
    // The size is 44 bytes around the name: 4 of header, 4 zero bytes, the pid, the name's
    // terminator, 2 more bytes and 32 zero bytes, the layout PlayerInfoBytes builds. With 70000
    // characters that is 70044, above the 65535 a u16 can hold.
    EXPECT_TRUE(log->Contains("] message 0x06 of 70044 bytes is too long to send"));
    EXPECT_TRUE(fake.Problems().empty()) << fake.Problems().front();
}

TEST_F(Session, DetailsInTwoStepsSendTheRestAtTheNextRefresh)
{
    GameDetails details = SmallDetails();
    // With the slots known but the details not complete, the join can send the slot table and has
    // to hold back the player infos, the map check and the welcome.
    details.mState = GameDetails::StateOther | GameDetails::StateSlots;
    GameRecord* game = Offer(kGame, "Final", details, false);
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(Join(kGame));
    // Gives a message that should not have been sent the time to arrive; without the wait the
    // check for its absence could pass too early.
    fake.ListenFor(50ms);
    EXPECT_EQ(fake.TypesWithoutPings(), std::vector<uint8_t>{Fake::kSlotInfoJoin});

    game->mGameDetails->mState = GameDetails::StateComplete;
    fake.Clear();
    // The interval must be exceeded, not just reached: at exactly kLobbyRefresh nothing goes out,
    // and one millisecond more sends the remaining parts.
    Tick(LanGameHost::kLobbyRefresh);
    EXPECT_EQ(fake.TypesWithoutPings(), std::vector<uint8_t>{})
        << "not more than 500 ms since the last refresh";
    Tick(1);
    EXPECT_EQ(fake.TypesWithoutPings(),
              (std::vector<uint8_t>{Fake::kPlayerInfo, Fake::kPlayerInfo, Fake::kPlayerInfo, Fake::kMapCheck,
                                    Fake::kChatFromHost}));
}

TEST_F(Session, WithoutDetailsOnlyPings)
{
    // The game data is there but the details are not, which shows that the data alone releases no
    // part of the lobby.
    ASSERT_NE(Offer(kGame, "Final", std::nullopt, true), nullptr);
    ASSERT_TRUE(Join(kGame));
    Tick(600);
    Tick(600);
    EXPECT_EQ(fake.TypesWithoutPings(), std::vector<uint8_t>{});
    EXPECT_EQ(fake.CountMessages(Fake::kPingFromHost), 3u) << "one at the join, one per tick";
}

TEST_F(Session, StreamingDelayIsAnnouncedOnceThenCountedDown)
{
    i64 wall = 1700000000;
    // Two clocks are at work. Tick moves the program's clock, which decides when a refresh is due,
    // while this wall time decides how much of the delay is left.
    Clock::SetWallTimeSource([&wall] { return wall; });
    GameRecord* game = Offer(kGame, "Final", SmallDetails(), false);
    ASSERT_NE(game, nullptr);
    game->mPhase = PhaseDelaying;
    // 125 seconds ahead, shown as 02min 05s. The steps of the wall clock below leave 125, 125, 1
    // and 0 seconds, and the last one goes 30 seconds past the end.
    game->mDelayEndTime = u32(wall + 125);
    ASSERT_TRUE(JoinLobby(kGame));
    fake.Clear();

    // The first refresh sends two lines, the announcement and the first countdown; the four after
    // it send one countdown each. That makes six lines from five refreshes.
    Tick(501);
    Tick(501);
    wall += 124;
    Tick(501);
    wall += 1;
    Tick(501);
    // Past the end the remaining time has to stay at zero. The end time is unsigned, so a plain
    // subtraction would wrap to a huge value here.
    wall += 30;
    Tick(501);
    Tick(100); // no refresh
    // The source refers to the local variable wall and must not be called after it is gone.
    Clock::SetWallTimeSource(nullptr);
    EXPECT_EQ(LobbyTexts(fake), (std::vector<std::string>{
                                    "Remote game has been started. Please wait for end of streaming delay.",
                                    "Delay ends in 02min 05s",
                                    "Delay ends in 02min 05s",
                                    "Delay ends in 00min 01s",
                                    "Delay ends in 00min 00s",
                                    "Delay ends in 00min 00s",
                                }));
}

TEST_F(Session, JoinSubscribesAGameThatNeedsIt)
{
    // The expected subscription is the value after the join, and logged says whether the join
    // wrote the subscribing line. A game is subscribed when it is neither complete nor subscribed
    // already.
    struct Case
    {
        const char* name;
        u32 source;
        u32 subscription;
        bool complete;
        u32 expected;
        bool logged;
    };
    const Case cases[] = {
        {"a complete game (a loaded file)", SourceFile, SubscriptionNone, true, SubscriptionNone, false},
        {"a server game never subscribed", SourceServer, SubscriptionNone, false,
         SubscriptionDetailsRequested, true},
        {"a server game already subscribed", SourceServer, SubscriptionDetails, false, SubscriptionDetails,
         false},
    };
    u32 id = kGame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        GameRecord* game = Offer(id, "Final", SmallDetails(), c.complete);
        ASSERT_NE(game, nullptr);
        // Source and subscription have to be set before the join, because the join is the moment
        // they are looked at.
        game->mSource = c.source;
        game->mSubscription = c.subscription;
        // Closing the data is what makes IsComplete true; a game whose data is still open counts
        // as incomplete.
        if (c.complete)
            game->mGameData->Close();
        ASSERT_EQ(game->IsComplete(), c.complete);
        log->lines.clear();
        ASSERT_TRUE(Join(id));
        EXPECT_EQ(game->mSubscription, c.expected);
        EXPECT_EQ(log->Contains(wxString::Format("[svr] [%08X] Subscribing game details...", id)), c.logged);
        // Searches without the id as well, so that a case expecting no subscription also fails if
        // a line for another game appears.
        EXPECT_EQ(log->Contains("Subscribing game"), c.logged);
        EXPECT_TRUE(Leave(id));
    }
}

namespace {

// The slot bytes as DetailsBuilder makes them: download 100, occupied, AI 1,
// handicap 100.
std::vector<u8> SlotBytes(u8 pid, u8 team, u8 colour, u8 race)
{
    // Nine bytes per slot, the size that SlotInfo uses for its length field.
    return {pid, 100, 2, 0, team, colour, race, 1, 100};
}

// Builds the message from the layout and not with the host's code, so an error there cannot cancel
// itself out. For "ZVK" the body has 5 + 3 + 3 + 32 = 43 bytes and the message 47 with its header.
std::vector<u8> PlayerInfoBytes(u8 pid, const std::string& name)
{
    std::vector<u8> body = {0, 0, 0, 0, pid};
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    body.push_back(1);
    body.push_back(0);
    body.resize(body.size() + 32, 0);
    return Fake::Message(Fake::kPlayerInfo, body);
}

// 2 on 2 with the viewer (5) and three further observers: n = 4.
GameDetails FourObservers()
{
    DetailsBuilder b;
    b.Player(1, "A1", 0, 1, 3).Player(2, "A2", 0, 2, 4).Player(3, "B1", 1, 4, 6).Player(4, "B2", 1, 8, 8);
    b.Observer(5, "Viewer", 12).Observer(6, "O6", 12).Observer(7, "O7", 12).Observer(8, "O8", 12);
    GameDetails d = b.LocalPid(5).Build();
    // The seed, the layout and the number of start spots come back as the last six bytes of
    // SlotInfo. The two functions have to be changed together.
    d.mRandomSeed = 0x0A0B0C0D;
    d.mLayout = 3;
    d.mStartSpots = 4;
    return d;
}

// Takes just the colours, the one part of the table that differs between the cases; teams and
// races repeat the players of FourObservers.
std::vector<u8> SlotInfo(const std::vector<u8>& colours)
{
    const u8 teams[8] = {0, 0, 1, 1, 12, 12, 12, 12};
    const u8 races[8] = {1, 2, 4, 8, 32, 32, 32, 32};
    std::vector<u8> body;
    // The length of the table that follows, not counting these two bytes: 1 for the number of
    // slots, 8 times 9 for the slots, 4 for the seed and 1 each for layout and start spots, 79 in
    // all.
    PutLe16(body, 9 * 8 + 7);
    body.push_back(8);
    for (u8 i = 0; i < 8; ++i) {
        std::vector<u8> slot = SlotBytes(u8(i + 1), teams[i], colours[i], races[i]);
        body.insert(body.end(), slot.begin(), slot.end());
    }
    PutLe32(body, 0x0A0B0C0D);
    body.push_back(3);
    body.push_back(4);
    return Fake::Message(Fake::kSlotInfo, body);
}

} // namespace

// The start, byte for byte: observers renamed after the roles they lend
// their names to, the slot table (recoloured for a game of two sides), the
// countdown; the stored details keep their colours.
TEST_F(Session, StartSequenceRenamesObserversAndSendsTheCountdown)
{
    // The messages are those sent at the start without pings. The arrays pids and labels hold, for
    // each of the four roles, the player it speaks as and the text put before its lines.
    struct Case
    {
        const char* name;
        bool changeNames;
        bool changeColors;
        std::vector<std::vector<u8>> messages;
        int pids[4];
        const char* labels[4];
    };
    const std::vector<u8> original = {3, 4, 6, 8, 12, 12, 12, 12};
    // The two players of each side get a pair of colours, 5 and 0 against 2 and 1. The observers
    // keep 12.
    const std::vector<u8> recoloured = {5, 0, 2, 1, 12, 12, 12, 12};
    // A rename takes two messages: the player leaves, then a player info with the same pid brings
    // him back under the new name. The order matters, since the pid has to be free before it is
    // given out again.
    const std::vector<u8> left6 = {0xF7, 0x07, 0x09, 0x00, 6, 7, 0, 0, 0};
    const std::vector<u8> left7 = {0xF7, 0x07, 0x09, 0x00, 7, 7, 0, 0, 0};
    const std::vector<u8> left8 = {0xF7, 0x07, 0x09, 0x00, 8, 7, 0, 0, 0};
    const std::vector<u8> countdown = {0xF7, 0x0A, 0x04, 0x00};
    const std::vector<u8> countdownEnd = {0xF7, 0x0B, 0x04, 0x00};
    // The viewer, pid 5, lends his name to no role, which leaves 6, 7 and 8 for four roles. With
    // names changed the first three roles get a player each and need no label, while the fourth
    // shares pid 6 and is marked "[Wiz] ". With names kept all four speak as 6 and only the label
    // tells them apart.
    const Case cases[] = {
        {"player names and colours changed",
         true,
         true,
         {left6, PlayerInfoBytes(6, "ZVK"), left7, PlayerInfoBytes(7, "Obs"), left8,
          PlayerInfoBytes(8, "Irc"), SlotInfo(recoloured), countdown, countdownEnd},
         {6, 7, 8, 6},
         {"", "", "", "[Wiz] "}},
        {"names kept, colours changed",
         false,
         true,
         {SlotInfo(recoloured), countdown, countdownEnd},
         {6, 6, 6, 6},
         {"[ZVK] ", "[Obs] ", "[Irc] ", "[Wiz] "}},
        {"names changed, colours kept",
         true,
         false,
         {left6, PlayerInfoBytes(6, "ZVK"), left7, PlayerInfoBytes(7, "Obs"), left8,
          PlayerInfoBytes(8, "Irc"), SlotInfo(original), countdown, countdownEnd},
         {6, 7, 8, 6},
         {"", "", "", "[Wiz] "}},
        {"names and colours kept",
         false,
         false,
         {SlotInfo(original), countdown, countdownEnd},
         {6, 6, 6, 6},
         {"[ZVK] ", "[Obs] ", "[Irc] ", "[Wiz] "}},
    };
    u32 id = kGame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core->mChangePlayerNames = c.changeNames;
        core->mChangeColors = c.changeColors;
        GameRecord* game = Offer(++id, "Final", FourObservers(), true);
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(JoinLobby(id));
        // Removes the lobby's messages, so that what is collected from here on is the start alone.
        fake.Clear();

        Connection(id)->mStartRequested = true;
        Tick();
        std::vector<std::string> got;
        for (const auto& r : fake.Messages())
            if (r.message.type != Fake::kPingFromHost)
                got.push_back(Hex(r.message.bytes));
        // Compared as hex text, so that a failure prints readable bytes for both sides.
        std::vector<std::string> expected;
        for (const auto& m : c.messages)
            expected.push_back(Hex(m));
        EXPECT_EQ(got, expected);
        ClientConnection* connection = Connection(id);
        ASSERT_NE(connection, nullptr);
        EXPECT_TRUE(connection->mStarted);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(connection->mSenders[k].mPid, c.pids[k]) << "role " << k;
            EXPECT_EQ(connection->mSenders[k].mLabel, c.labels[k]) << "role " << k;
        }
        // The colours are changed for the message and not in the record. If the stored slots were
        // altered, the next use of these details would begin from colours that are no longer the
        // game's own.
        for (u32 i = 0; i < 8; ++i)
            EXPECT_EQ(game->mGameDetails->mSlots[i].mColour, original[i]) << "slot " << i;

        fake.Clear();
        Tick();
        EXPECT_EQ(fake.TypesWithoutPings(), std::vector<uint8_t>{}) << "the start is sent once";
        EXPECT_TRUE(Leave(id));
    }
}

TEST_F(Session, StartRequestedBeforeTheDataWaitsForIt)
{
    GameRecord* game = Offer(kGame, "Final", FourObservers(), false);
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(JoinLobby(kGame));
    // The request is kept while the data is missing: two ticks pass without a countdown, and the
    // first tick after the data appears starts the game without a new request.
    Connection(kGame)->mStartRequested = true;
    fake.Clear();
    Tick();
    Tick();
    EXPECT_EQ(fake.CountMessages(Fake::kCountdownStart), 0u);
    EXPECT_FALSE(Connection(kGame)->mStarted);

    // An empty data object is enough for the start; no record has to be in it.
    game->mGameData = std::make_unique<GameData>();
    Tick();
    EXPECT_EQ(fake.CountMessages(Fake::kCountdownStart), 1u);
    EXPECT_EQ(fake.CountMessages(Fake::kCountdownEnd), 1u);
    EXPECT_TRUE(Connection(kGame)->mStarted);
}

TEST_F(Session, StartingSpeedFollowsTheGame)
{
    // The speed drops to 1.0 when the data is complete or the status is no longer live. The cases
    // with a completed and a broken status have data that is still open, so there the status alone
    // decides.
    struct Case
    {
        const char* name;
        u32 status;
        bool complete;
        double lobbySpeed;
        double expected;
    };
    const Case cases[] = {
        {"a live game keeps 4.0", StatusLive, false, 4.0, 4.0},
        {"a live game keeps the viewer's lobby speed", StatusLive, false, 2.0, 2.0},
        {"a complete game plays at 1.0", StatusLocal, true, 4.0, 1.0},
        {"a completed status plays at 1.0", StatusCompleted, false, 3.0, 1.0},
        {"a broken one too", StatusBroken, false, 4.0, 1.0},
    };
    u32 id = kGame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The data is always present, otherwise the start would wait and the single tick below
        // would not be enough.
        GameRecord* game = Offer(++id, "Final", SmallDetails(), true, c.status);
        ASSERT_NE(game, nullptr);
        if (c.complete)
            game->mGameData->Close();
        ASSERT_EQ(game->IsComplete(), c.complete);
        ASSERT_TRUE(Join(id));
        ClientConnection* connection = Connection(id);
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(connection->mSpeed, 4.0) << "the initial speed";
        // Takes the place of the viewer's own choice in the lobby. It must be set before the
        // start, because the start is what keeps or replaces it.
        connection->mSpeed = c.lobbySpeed;
        connection->mStartRequested = true;
        Tick();
        ASSERT_TRUE(Connection(id)->mStarted);
        EXPECT_EQ(Connection(id)->mSpeed, c.expected);
        EXPECT_TRUE(Leave(id));
    }
}

// The game-loaded step: nothing but its line before the start; after it every
// present player is reported loaded, the viewer too, and the replay begins
// 500 ms later; a second message changes nothing.
TEST_F(Session, GameLoadedOnlyAfterTheStartAndOnce)
{
    GameRecord* game = Offer(kGame, "Final", FourObservers(), true);
    ASSERT_NE(game, nullptr);
    // The name holds a format specifier on purpose. It has to appear unchanged in the log line,
    // which it would not if the name were used as part of a format string.
    ASSERT_TRUE(JoinLobby(kGame, "Vi%sewer"));
    LanGameHost* host = Host(kGame);
    ClientConnection* connection = Connection(kGame);
    ASSERT_NE(connection, nullptr);
    fake.Clear();

    // Called directly, without a message from the client. Before the start the call may write its
    // line, but it must not put the connection into the game.
    host->OnGameLoaded(connection);
    EXPECT_TRUE(log->Contains("] 'Vi%sewer' is ready, game starting"));
    EXPECT_FALSE(connection->mInGame);
    connection->mStartRequested = true;
    Tick();
    ASSERT_TRUE(connection->mStarted);
    fake.Clear();
    log->lines.clear();

    connection->mCursor.mRecords = 7; // stands for a position somewhere in the data
    host->OnGameLoaded(connection);
    fake.ListenFor(50ms);
    std::vector<std::string> loaded;
    for (const auto& r : fake.Messages())
        loaded.push_back(Hex(r.message.bytes));
    std::vector<std::string> expected;
    // Players 1 to 8 in ascending order, with the viewer's own pid 5 among them: his client also
    // has to be told that he has loaded.
    for (u8 pid = 1; pid <= 8; ++pid)
        expected.push_back(Hex({0xF7, 0x08, 0x05, 0x00, pid}));
    EXPECT_EQ(loaded, expected);
    EXPECT_TRUE(connection->mInGame);
    // An exact comparison is possible because the clock moves by hand and no tick lies between the
    // call and this check.
    EXPECT_EQ(connection->mNextSend, clock->Now() + 500);
    EXPECT_EQ(connection->mLastTimestepLine, clock->Now());
    // The cursor goes from 7 back to the beginning, so the replay starts with the first record
    // whatever the position was before.
    EXPECT_EQ(connection->mCursor.mRecords, 0u);

    fake.Clear();
    log->lines.clear();
    // If a second message were treated like the first, the cursor would be reset and the players
    // reported again in the middle of the replay. It leaves one log line and sends nothing.
    host->OnGameLoaded(connection);
    fake.ListenFor(50ms);
    EXPECT_EQ(fake.Messages().size(), 0u);
    EXPECT_EQ(log->lines.size(), 1u);
    Tick();
    EXPECT_EQ(fake.CountMessages(Fake::kPingFromHost), 0u) << "no pings in the game";
}

// The four ways a connection can end here, with whether the host tells the core.
TEST_F(Session, EndingsAndTheirNotifications)
{
    ASSERT_NE(Offer(kGame, "Final", SmallDetails(), false), nullptr);
    // Delivers the waiting events before counting, since a notification still in the queue would
    // be missed. The checks for 0 depend on this as much as the check for 1.
    auto sessionsChanged = [this] {
        DeliverPendingEvents();
        std::vector<int> posted = PostedToCore();
        return std::count(posted.begin(), posted.end(), int(NOTIFY_SESSIONS_CHANGED));
    };

    // Lost before the join: the pending entry goes.
    ASSERT_TRUE(fake.Connect(sessionPort));
    // The server must have accepted the connection before it is closed; otherwise the count of 0
    // below could be the one from before the accept and prove nothing.
    ASSERT_TRUE(RunEventLoopUntil([&] { return server->GetPendingCount() == 1; }, 2000ms));
    fake.Close();
    EXPECT_TRUE(RunEventLoopUntil([&] { return server->GetPendingCount() == 0; }, 2000ms));
    EXPECT_TRUE(ClientLine("] lost connection"));

    // Lost after the join: "Disconnected", nothing posted.
    ASSERT_TRUE(Join(kGame));
    EXPECT_TRUE(Leave(kGame));
    EXPECT_TRUE(log->Contains(wxString::Format("[%08X:", kGame)));
    EXPECT_TRUE(LogEndsWith("] Disconnected"));
    EXPECT_EQ(sessionsChanged(), 0);

    // Found closed after input: "Disconnected." and one post. The fake reads
    // all first, so its close is an end of stream and not a reset.
    ASSERT_TRUE(Join(kGame));
    fake.ListenFor(50ms);
    ASSERT_TRUE(fake.Send(Fake::Pong(1)));
    EXPECT_TRUE(Leave(kGame));
    EXPECT_TRUE(LogEndsWith("] Disconnected."));
    EXPECT_EQ(sessionsChanged(), 1);

    // The host goes: its connection closes.
    ASSERT_TRUE(Join(kGame));
    // Ends the session from the host's side while a client is attached. The client notices it as a
    // closed connection.
    EXPECT_TRUE(core->RemoveSession(kGame));
    EXPECT_TRUE(fake.WaitForClose(2000ms));
}

// The identity in the log lines and lists is a counter of accepts: the
// system hands the same descriptor to the next connection at once.
TEST_F(Session, EachAcceptGetsANewIdentity)
{
    std::vector<unsigned long> ids;
    for (int i = 0; i < 3; ++i) {
        // Each round must contribute exactly one line. Lines left from the round before would be
        // collected again and spoil the count of three.
        log->lines.clear();
        ASSERT_TRUE(fake.Connect(sessionPort));
        ASSERT_TRUE(RunEventLoopUntil([&] { return server->GetPendingCount() == 1; }, 2000ms));
        fake.Close();
        ASSERT_TRUE(RunEventLoopUntil([&] { return server->GetPendingCount() == 0; }, 2000ms));
        for (const wxString& line : log->Texts()) {
            // Skips the nine characters of "client[0x" and reads the eight digits after them as
            // hexadecimal.
            unsigned long id = 0;
            if (line.EndsWith("] lost connection") && line.Mid(9, 8).ToULong(&id, 16))
                ids.push_back(id);
        }
    }
    ASSERT_EQ(ids.size(), 3u);
    // Only the order is required, not steps of one, so the test holds even if other accepts take
    // numbers in between.
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_LT(ids[1], ids[2]);
}

// Bytes a Warcraft III client should never send, and sequences a careless
// one might: each is handled and the connection closes cleanly or carries on.
TEST_F(Session, OddInputIsHandledAndNothingBreaks)
{
    struct Case
    {
        const char* name;
        std::vector<u8> bytes;
        bool attached;   // the client is attached afterwards
        bool closed;     // the host closes the connection
        const char* log; // a line that shows the handling
    };
    const auto join = Fake::ReqJoin(kGame, 0, "Viewer");
    const auto pong = Fake::Pong(77);
    // A length of 0 is less than the four bytes of the header itself. Code that moved on by this
    // length would stay at the same place for good, so the connection has to be closed.
    const std::vector<u8> zeroLength = {0xF7, 0x1E, 0x00, 0x00};
    // The length of 8 is right for the bytes given; only the first byte, which should be 0xF7, is
    // wrong. The two faults are thus tested apart from each other.
    const std::vector<u8> zeroHeader = {0x00, 0x1E, 0x08, 0x00, 1, 2, 3, 4};
    // The log shows types in decimal: 34 is 0x22, and 30 is 0x1E, the join itself, which an
    // attached client's connection no longer knows. Broken input is logged as a broken header
    // before the join, but after it ends in the "Disconnected." way.
    const Case cases[] = {
        {"a join and a message in one segment", Concat({join, Fake::Message(0x22, {})}), true, false,
         "] unknown packet: 34"},
        {"two joins in one segment", Concat({join, join}), true, false, "] unknown packet: 30"},
        {"a length of 0 before the join", zeroLength, false, true, "Broken header received!"},
        {"header byte 0x00 before the join", zeroHeader, false, true, "Broken header received!"},
        {"a length of 0 after the join", Concat({join, zeroLength}), false, true, "] Disconnected."},
        {"header byte 0x00 after the join", Concat({join, zeroHeader}), false, true, "] Disconnected."},
        {"other messages before the join are dropped", Concat({pong, join}), true, false,
         "] attached to game"},
    };
    // One game serves all the cases, so each has to leave the host and the pending list empty, or
    // the next one would count a leftover client.
    ASSERT_NE(Offer(kGame, "Final", SmallDetails(), false), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->lines.clear();
        ASSERT_TRUE(fake.Connect(sessionPort));
        ASSERT_TRUE(fake.Send(c.bytes));
        // When the connection stays open there is no close to wait for, so the wait is for the
        // client count and the log line together. Its result is not looked at here because the
        // checks after it cover the same conditions.
        if (c.closed)
            EXPECT_TRUE(fake.WaitForClose(2000ms));
        else
            fake.WaitUntil([&] { return Host(kGame)->GetClientCount() == 1 && log->Contains(c.log); },
                           2000ms);
        EXPECT_TRUE(log->Contains(c.log));
        EXPECT_EQ(Host(kGame)->GetClientCount(), c.attached ? 1u : 0u);
        EXPECT_EQ(server->GetPendingCount(), 0u);
        EXPECT_TRUE(fake.Problems().empty()) << fake.Problems().front();
        fake.Close();
        EXPECT_TRUE(RunEventLoopUntil(
            [&] { return Host(kGame)->GetClientCount() == 0 && server->GetPendingCount() == 0; }, 2000ms));
        fake.Clear();
    }
}

// A client that stops reading: what its socket does not take waits whole;
// once the queue runs over, the next tick ends the connection the
// "Disconnected." way, and what reached the client is whole messages.
TEST_F(Session, ClientThatStopsReadingIsDroppedAtTheNextTick)
{
    ASSERT_NE(Offer(kGame, "Final", SmallDetails(), false), nullptr);
    ASSERT_TRUE(fake.Connect(sessionPort, 4096));
    ASSERT_TRUE(fake.Join(kGame, "Viewer"));
    ASSERT_TRUE(RunEventLoopUntil([&] { return Host(kGame)->GetClientCount() == 1; }, 2000ms));
    fake.SetReading(false);
    ClientConnection* connection = Connection(kGame);
    ASSERT_NE(connection, nullptr);
    const wxString line(wxUniChar('y'), 200);
    size_t lines = 0;
    // The limit on the number of lines ends the loop if the write queue never runs over; the check
    // after it then reports that instead of the test hanging.
    while (!connection->mSocket->HasWriteFailed() && lines < 100000) {
        connection->SendSystemMessage(line);
        ++lines;
    }
    ASSERT_TRUE(connection->mSocket->HasWriteFailed()) << "the queue never ran over";
    // Counts 215 bytes per line, the 200 characters of text and 15 around them. The sum must
    // exceed the queue's limit, which shows that the write failed because the queue was full and
    // not earlier for another reason.
    EXPECT_GT(lines * 215, SessionClientSocket::kWriteQueueLimit);
    EXPECT_EQ(Host(kGame)->GetClientCount(), 1u) << "a failed write deletes nothing on the spot";

    log->lines.clear();
    Tick();
    EXPECT_EQ(Host(kGame)->GetClientCount(), 0u);
    EXPECT_TRUE(LogEndsWith("] Disconnected."));
    // A second tick on the host, now empty, so that the count below can tell one notification from
    // one at every tick.
    Tick();
    DeliverPendingEvents();
    std::vector<int> posted = PostedToCore();
    EXPECT_EQ(std::count(posted.begin(), posted.end(), int(NOTIFY_SESSIONS_CHANGED)), 1)
        << "once when the list became empty, not at a tick of an empty host";

    // The queue of a failed connection is dropped, so only its last message
    // may reach the client cut short, at the close.
    fake.SetReading(true);
    EXPECT_TRUE(fake.WaitForClose(5000ms));
    // One kind of problem is allowed, the remainder of a message at the close. Any other would
    // mean that a message was cut in the middle of the stream.
    for (const std::string& problem : fake.Problems())
        EXPECT_NE(problem.find("left at the close"), std::string::npos) << problem;
    EXPECT_GT(fake.CountMessages(Fake::kChatFromHost), 0u);
}

TEST_F(Session, ClientThatClosesWhileTheHostWritesIsDropped)
{
    ASSERT_NE(Offer(kGame, "Final", SmallDetails(), false), nullptr);
    ASSERT_TRUE(Join(kGame));
    // The host does not know of the close yet, so the connection can still be fetched and written
    // to. The pointer stays valid because a failed write removes nothing; the tick does that.
    fake.Close();
    ClientConnection* connection = Connection(kGame);
    ASSERT_NE(connection, nullptr);
    // No event is delivered in between, so the connection stays while it
    // writes; the client's reset makes a write fail within a few.
    for (int i = 0; i < 10000 && !connection->mSocket->HasWriteFailed(); ++i)
        connection->SendSystemMessage("still there?");
    EXPECT_TRUE(connection->mSocket->HasWriteFailed());
    Tick();
    EXPECT_EQ(Host(kGame)->GetClientCount(), 0u);
    // The lost event that follows finds nothing.
    Pump();
    Pump();
    EXPECT_EQ(Host(kGame)->GetClientCount(), 0u);
}

// The whole lobby through the fake: join, details, welcome, a start set by
// the test, the countdown, and the load.
TEST_F(Session, WarcraftJoinsPassesTheLobbyAndGetsTheCountdown)
{
    GameRecord* game = Offer(kGame, "Final", FourObservers(), true);
    ASSERT_NE(game, nullptr);
    // The fake answers the host's pings here, so the lobby and the start run with replies coming
    // in, as they would with a real client.
    fake.SetAutoPong(true);
    ASSERT_TRUE(JoinLobby(kGame));
    Connection(kGame)->mStartRequested = true;
    Tick();
    EXPECT_EQ(fake.CountMessages(Fake::kCountdownEnd), 1u);
    LanGameHost* host = Host(kGame);
    host->OnGameLoaded(Connection(kGame));
    fake.ListenFor(50ms);
    EXPECT_EQ(fake.CountMessages(Fake::kPlayerLoaded), 8u);
    std::vector<uint8_t> types = fake.TypesWithoutPings();
    // The first nine messages are the slot table, seven player infos, which is the eight players
    // without the viewer, and the map check. The welcome and the messages of the start follow them
    // in the same list, because nothing is cleared in this test.
    std::vector<uint8_t> lobby(types.begin(), types.begin() + 9);
    EXPECT_EQ(lobby, (std::vector<uint8_t>{Fake::kSlotInfoJoin, Fake::kPlayerInfo, Fake::kPlayerInfo,
                                           Fake::kPlayerInfo, Fake::kPlayerInfo, Fake::kPlayerInfo,
                                           Fake::kPlayerInfo, Fake::kPlayerInfo, Fake::kMapCheck}));
    EXPECT_TRUE(fake.Problems().empty()) << fake.Problems().front();
    EXPECT_TRUE(Connection(kGame)->mInGame);
}
