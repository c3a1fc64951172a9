/*
 * Checks how the core keeps its game records and their LAN hosts: adding, removing by id or by
 * class, marking stale or broken, and deciding again which games are offered. The fixture starts a
 * core whose page notifications go to a receiver, and the tests compare what was posted, which
 * datagrams left and which records remain. Reading the posted notifications empties them, while
 * sent datagrams pile up until a test clears them, so a test that counts exactly first discards
 * what its setup caused.
 */
#include "core/ClientCore.h"
#include "lanhost/LanGameHost.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LanGames.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NotifyReceiver.h"

#include <set>

namespace {

using Received = NotifyReceiver::Received;
using Bytes = std::vector<u8>;

// The 8-byte packet expected when a game is withdrawn: two type bytes, the length 8 and the id,
// both little-endian. Id 7 gives F7 33 08 00 07 00 00 00.
Bytes Decreate(u32 id)
{
    return {0xF7, 0x33, 0x08, 0x00, u8(id), u8(id >> 8), u8(id >> 16), u8(id >> 24)};
}

// A started core whose Games page is a receiver (which outlives the core).
class GameStore : public CoreFixture
{
protected:
    void SetUp() override
    {
        // The base must be set up before a core can start. A failed assertion here also keeps the
        // test body from running with a null core.
        CoreFixture::SetUp();
        core = StartCore();
        ASSERT_NE(core, nullptr);
        core->SetGamesPanel(&panel);
    }

    std::vector<Received> Posted()
    {
        // Notifications wait in the event queue, so they are delivered before the list is taken.
        // Each call returns only what came since the last one.
        DeliverPendingEvents();
        std::vector<Received> got = std::move(panel.got);
        panel.got.clear();
        return got;
    }
    // The svDecreateGame ids sent so far, in order.
    std::vector<u32> Withdrawn()
    {
        // Other datagrams are skipped by size and second byte. Nothing is consumed, so a later
        // call returns the earlier ids again, followed by the new ones.
        std::vector<u32> ids;
        for (const auto& d : Datagrams().sent)
            if (d.bytes.size() == 8 && d.bytes[1] == 0x33)
                ids.push_back(u32(d.bytes[4]) | u32(d.bytes[5]) << 8 | u32(d.bytes[6]) << 16 |
                              u32(d.bytes[7]) << 24);
        return ids;
    }
    // A host for the game, watched by that many Warcraft III clients.
    LanGameHost* Host(GameRecord* game, size_t clients)
    {
        // The new host is looked up by id afterwards; the result is null if none was made. The
        // game itself must not be null.
        core->AddSession(game);
        LanGameHost* host = core->FindSession(game->mId);
        if (host)
            LanGameHostTestAccess::AddConnections(*host, clients);
        return host;
    }
    std::set<u32> GameIds() const
    {
        std::set<u32> ids;
        for (const auto& [id, game] : core->mGames)
            ids.insert(id);
        return ids;
    }

    ClientCore* core = nullptr;
    NotifyReceiver panel;
};

} // namespace

TEST_F(GameStore, KeepsOneRecordPerIdAndTellsTheGamesPage)
{
    std::unique_ptr<GameRecord> none;
    EXPECT_FALSE(core->AddGame(none));

    // The percent signs show that the name reaches the log as plain text: used as a format string,
    // it would come out changed.
    auto first = LanGames::Make(7, "50% off %s", StatusLive, 100);
    // Taken before AddGame empties the pointer, so that the stored record can be compared by
    // identity.
    GameRecord* stored = first.get();
    EXPECT_TRUE(core->AddGame(first));
    EXPECT_EQ(first, nullptr) << "the store owns it now";
    EXPECT_EQ(core->FindGame(7), stored);
    EXPECT_EQ(core->FindGame(8), nullptr);

    auto second = LanGames::Make(7, "Second", StatusLive, 200);
    LogCapture log;
    EXPECT_FALSE(core->AddGame(second));
    ASSERT_NE(second, nullptr) << "a refused record stays the caller's";
    EXPECT_EQ(log.Texts(),
              std::vector<wxString>{"[g] [AddGame]ERROR: found old game '50% off %s' with same id (7)"});
    EXPECT_EQ(core->FindGame(7), stored);
    // Two adds but one notification: the refused duplicate posts nothing.
    EXPECT_EQ(Posted(), (std::vector<Received>{{NOTIFY_GAMES_CHANGED, 7, "50% off %s"}}));
}

TEST_F(GameStore, RemovingAGameDeletesItsHostFirst)
{
    LanGames::Add(*core, 7, "Seven", StatusLive, 100);
    core->UpdateSessions(false);
    ASSERT_NE(core->FindSession(7), nullptr);
    Posted();
    Datagrams().sent.clear();

    EXPECT_FALSE(core->RemoveGame(99));
    EXPECT_TRUE(Posted().empty());

    // A host points at its game's record, so it has to go while the record still exists. Its going
    // sends the one datagram checked below.
    EXPECT_TRUE(core->RemoveGame(7));
    EXPECT_EQ(core->FindGame(7), nullptr);
    EXPECT_EQ(core->FindSession(7), nullptr);
    ASSERT_EQ(Datagrams().sent.size(), 1u);
    EXPECT_EQ(Datagrams().sent[0].bytes, Decreate(7));
    EXPECT_EQ(Datagrams().sent[0].address.ToString(), "127.0.0.1:6112");
    EXPECT_EQ(Posted(), (std::vector<Received>{{NOTIFY_GAMES_CHANGED, 0, ""}}));
    EXPECT_FALSE(core->RemoveGame(7));
}

// Server games go when the connection ends, stale ones after a game list;
// a game a Warcraft III client watches stays either way.
TEST_F(GameStore, RemovesAClassOfGamesExceptWatchedOnes)
{
    struct Game
    {
        u32 id;
        u32 source;
        u32 stale;
        u32 phase;
        size_t clients; // a host with this many clients when not 0
    };
    // Server games are 1, 3, 4, 6 and 7; clients hold 3 and 7, so removing that class takes 1, 4
    // and 6. Of the stale ones, 5 and 6 go, while 2, 4 and 7 stay because they are receiving or
    // finished, and turn local. Game 3 stays only for its client and keeps its live status.
    const Game games[] = {
        {1, SourceServer, 0, PhaseListed, 0},   {2, SourceFile, 1, PhaseFinished, 0},
        {3, SourceServer, 1, PhaseDelaying, 1}, {4, SourceServer, 1, PhaseReceiving, 0},
        {5, SourceReplay, 1, PhaseDetails, 0},  {6, SourceServer, 1, PhaseListed, 0},
        {7, SourceServer, 1, PhaseFinished, 2},
    };
    const struct
    {
        int kind;
        std::set<u32> left;
        std::set<u32> local; // given status 6
    } cases[] = {
        {ClientCore::REMOVE_SERVER_GAMES, {2, 3, 5, 7}, {}},
        {ClientCore::REMOVE_STALE_GAMES, {1, 2, 3, 4, 7}, {2, 4, 7}},
        {0, {1, 2, 3, 4, 5, 6, 7}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The ids are used again in each case, and a leftover record would make the store refuse
        // the new one.
        core->ClearGames();
        for (const Game& g : games) {
            GameRecord* game = LanGames::Add(*core, g.id, "game", StatusLive, 100);
            game->mSource = g.source;
            game->mStale = g.stale;
            game->mPhase = g.phase;
            if (g.clients)
                Host(game, g.clients);
        }
        Posted();

        core->RemoveGames(c.kind);
        EXPECT_EQ(GameIds(), c.left);
        for (u32 id : c.left)
            EXPECT_EQ(core->FindGame(id)->mStatus, c.local.count(id) ? u32(StatusLocal) : u32(StatusLive))
                << id;
        for (const Game& g : games) {
            if (g.clients) {
                EXPECT_NE(core->FindSession(g.id), nullptr) << g.id;
            }
        }
        std::vector<Received> posted = Posted();
        // Removing server games leaves 4 of 7, so 3 + 1 = 4 notifications; kind 0 removes nothing
        // and still posts the final one.
        ASSERT_EQ(posted.size(), 7 - c.left.size() + 1) << "one per removal and one at the end";
        for (const Received& r : posted)
            EXPECT_EQ(r, (Received{NOTIFY_GAMES_CHANGED, 0, ""}));
    }
}

TEST_F(GameStore, MarksEveryGameStaleAndUnfinishedOnesBroken)
{
    for (u32 phase = PhaseListed; phase <= PhaseBroken; phase++) {
        GameRecord* game = LanGames::Add(*core, 10 + phase, "game", StatusLive, 100);
        game->mPhase = phase;
        // Each record gets a cursor, so that its loss shows exactly which phases were broken.
        game->mResumeCursor = std::make_unique<GameDataCursor>();
    }
    core->MarkGamesStale();
    core->MarkGamesBroken();
    for (u32 phase = PhaseListed; phase <= PhaseBroken; phase++) {
        SCOPED_TRACE(phase);
        GameRecord* game = core->FindGame(10 + phase);
        EXPECT_EQ(game->mStale, 1u);
        // This relies on the numeric order of the phases: from PhaseFinished upwards, both phase
        // and cursor are left alone.
        bool unfinished = phase < PhaseFinished;
        EXPECT_EQ(game->mPhase, unfinished ? u32(PhaseBroken) : phase);
        EXPECT_EQ(game->mResumeCursor == nullptr, unfinished);
    }
}

TEST_F(GameStore, KeepsOneHostPerGameAndWithdrawsEachHostThatGoes)
{
    GameRecord* games[3];
    for (u32 id = 1; id <= 3; id++)
        games[id - 1] = LanGames::Add(*core, id, "game", StatusCompleted, 100);
    core->AddSession(nullptr);
    EXPECT_TRUE(core->mSessions.empty());

    LanGameHost* first = Host(games[0], 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mGame, games[0]);
    {
        LogCapture log;
        core->AddSession(games[0]);
        EXPECT_EQ(log.Texts(),
                  std::vector<wxString>{"[s] Trying to add sessions that is already existent: 0x00000001"});
        EXPECT_EQ(core->FindSession(1), first);
    }
    Host(games[1], 1);
    Host(games[2], 0);
    EXPECT_EQ(core->FindSession(4), nullptr);
    EXPECT_FALSE(core->RemoveSession(4));

    // Hosts 1 and 3 have no clients and go; host 2 has one and stays.
    core->RemoveIdleSessions();
    EXPECT_EQ(core->FindSession(1), nullptr);
    EXPECT_NE(core->FindSession(2), nullptr) << "watched";
    EXPECT_EQ(core->FindSession(3), nullptr);
    EXPECT_EQ(Withdrawn(), (std::vector<u32>{1, 3}));

    // Removal by id takes the host even though a client watches it.
    EXPECT_TRUE(core->RemoveSession(2));
    EXPECT_TRUE(core->mSessions.empty());
    EXPECT_EQ(Withdrawn(), (std::vector<u32>{1, 3, 2}));
    EXPECT_EQ(GameIds(), (std::set<u32>{1, 2, 3})) << "the records stay";
}

// What a lost connection runs: a watched download stays, broken, on the LAN.
TEST_F(GameStore, AWatchedServerGameOutlivesTheConnection)
{
    GameRecord* watched = LanGames::Add(*core, 1, "watched", StatusLive, 300);
    watched->mPhase = PhaseReceiving;
    watched->mResumeCursor = std::make_unique<GameDataCursor>();
    GameRecord* listed = LanGames::Add(*core, 2, "listed", StatusLive, 200);
    GameRecord* loaded = LanGames::Add(*core, 3, "loaded", StatusLocal, 100);
    loaded->mSource = SourceFile;
    loaded->mPhase = PhaseFinished;
    loaded->mOffer = OfferUserOn;
    core->UpdateSessions(false);
    LanGameHost* host = core->FindSession(1);
    ASSERT_NE(host, nullptr);
    LanGameHostTestAccess::AddConnections(*host, 1);
    ASSERT_NE(listed, nullptr);

    // Game 2 goes with its host, which withdraws it first. Game 1 is kept by its client and then
    // marked broken, losing its cursor. The idle host of game 3 is withdrawn next, and the last
    // call hosts it again because the user switched it on. After the removal, the pointer to game
    // 2 must not be used.
    core->MarkGamesStale();
    core->RemoveGames(ClientCore::REMOVE_SERVER_GAMES);
    core->MarkGamesBroken();
    core->RemoveIdleSessions();
    core->UpdateSessions(false);

    EXPECT_EQ(GameIds(), (std::set<u32>{1, 3}));
    EXPECT_EQ(watched->mPhase, u32(PhaseBroken));
    EXPECT_EQ(watched->mResumeCursor, nullptr);
    EXPECT_EQ(watched->mOffer, u32(OfferAuto));
    EXPECT_EQ(core->FindSession(1), host) << "the same host, never withdrawn";
    EXPECT_EQ(loaded->mPhase, u32(PhaseFinished));
    EXPECT_NE(core->FindSession(3), nullptr) << "offered again";
    EXPECT_EQ(Withdrawn(), (std::vector<u32>{2, 3}));
}

// A host that lost its last client makes the core decide again.
TEST_F(GameStore, SessionsChangedNotificationRunsTheOfferRule)
{
    GameRecord* game = LanGames::Add(*core, 5, "five", StatusCompleted, 100);
    LanGames::Add(*core, 6, "six", StatusCompleted, 200);
    game->mOffer = OfferUserOn;
    core->UpdateSessions(false);
    ASSERT_NE(core->FindSession(5), nullptr);
    Posted();
    // Changing the field alone does not touch the host; the rule has to run first.
    game->mOffer = OfferUserOff;

    PostNotify(core, NOTIFY_SESSIONS_CHANGED);
    EXPECT_NE(core->FindSession(5), nullptr) << "only when delivered";
    DeliverPendingEvents();
    EXPECT_EQ(core->FindSession(5), nullptr);
    // Only game 5 is reported, under its own id, so the same run posts nothing about game 6.
    EXPECT_EQ(Posted(), (std::vector<Received>{{NOTIFY_GAME_CHANGED, 5, ""}}));
}

// Every offered game's end-of-game notice leaves before the UDP socket closes.
TEST_F(GameStore, ShutdownWithdrawsEveryGameBeforeTheSocketCloses)
{
    for (u32 id : {0x30u, 0x10u, 0x20u})
        LanGames::Add(*core, id, "game", StatusLive, id);
    core->UpdateSessions(false);
    ASSERT_EQ(core->mSessions.size(), 3u);
    Datagrams().calls.clear();
    Datagrams().sent.clear();

    StopCore();
    // The call list proves the order: a notice sent after Close would show up behind it.
    EXPECT_EQ(Datagrams().calls, (std::vector<std::string>{"SendTo 127.0.0.1:6112", "SendTo 127.0.0.1:6112",
                                                           "SendTo 127.0.0.1:6112", "Close"}));
    std::vector<u32> withdrawn = Withdrawn();
    // Compared as a set because the order among the games does not matter; the size check below
    // catches a game withdrawn twice, which the set would hide.
    EXPECT_EQ(std::set<u32>(withdrawn.begin(), withdrawn.end()), (std::set<u32>{0x10, 0x20, 0x30}));
    EXPECT_EQ(withdrawn.size(), 3u);
}
