/*
 * Checks which games UpdateSessions offers and hosts, and what it tells the Games page. The first
 * test runs a table: each case gets its own core, is filled with games and, where the row says so,
 * hosts, then takes one UpdateSessions call, after which offers and hosts are compared with the
 * row. The other two tests change offers by hand between calls and look at the notifications, one
 * after delivery, the other at the moment of posting.
 */
#include "core/ClientCore.h"
#include "lanhost/LanGameHost.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LanGames.h"
#include "tests/support/NotifyReceiver.h"

#include <map>

namespace {

// One game of a case: the state before the rule runs, then in the last two fields the state
// expected after it. The rows are filled by position, so the order of the fields matters.
struct Game
{
    u32 id;
    u32 status;
    u32 offer;
    // Compared unsigned: 0xFFFFFFF0 is later than 5, though as a signed number it would be -16 and
    // lose.
    u32 start;
    bool info;      // its GameInfo has arrived
    bool host;      // a host exists before the rule runs
    // Read only when host is true, since there is nothing to attach clients to otherwise.
    size_t clients; // Warcraft III clients attached to that host
    // Checked apart from hostAfter because the two can differ: with ShowAllGames a game keeps
    // OfferNone or OfferUserOff and still gets a host.
    u32 offerAfter;
    bool hostAfter;
};

struct Case
{
    const char* name;
    // A number and not a bool, so that a case can set 2 and see it count as on.
    i32 showAll;
    std::vector<Game> games;
};

// Short names for the info and host columns, to keep each row of the table on one line.
constexpr bool I = true, NoI = false, H = true, NoH = false;

// The games offered on the LAN: every live game with its information; when
// none is live, the newest; every game the user switched on; none the user
// switched off; all with ShowAllGames; and a watched game keeps its host.
const Case kCases[] = {
    {"of two finished games the later one",
     0,
     {{1, StatusCompleted, OfferNone, 100, I, NoH, 0, OfferNone, NoH},
      {2, StatusCompleted, OfferNone, 200, I, NoH, 0, OfferAuto, H}}},
    {"equal start times: the first met",
     0,
     {{1, StatusCompleted, OfferNone, 200, I, NoH, 0, OfferAuto, H},
      {2, StatusLocal, OfferNone, 200, I, NoH, 0, OfferNone, NoH}}},
    {"start times compare unsigned",
     0,
     {{1, StatusCompleted, OfferNone, 0xFFFFFFF0, I, NoH, 0, OfferAuto, H},
      {2, StatusCompleted, OfferNone, 5, I, NoH, 0, OfferNone, NoH}}},
    {"every live status, and no finished game beside them",
     0,
     {{1, StatusComingUp, OfferNone, 1, I, NoH, 0, OfferAuto, H},
      {2, StatusAboutToStart, OfferNone, 2, I, NoH, 0, OfferAuto, H},
      {3, StatusDelaying, OfferNone, 3, I, NoH, 0, OfferAuto, H},
      {4, StatusLive, OfferNone, 4, I, NoH, 0, OfferAuto, H},
      {5, StatusCompleted, OfferNone, 9, I, NoH, 0, OfferNone, NoH}}},
    {"a live game arrives: the newest finished one loses offer and host",
     0,
     {{1, StatusCompleted, OfferAuto, 500, I, H, 0, OfferNone, NoH},
      {2, StatusLive, OfferNone, 100, I, NoH, 0, OfferAuto, H}}},
    {"the same while a client watches it",
     0,
     {{1, StatusCompleted, OfferAuto, 500, I, H, 1, OfferAuto, H},
      {2, StatusLive, OfferNone, 100, I, NoH, 0, OfferAuto, H}}},
    {"the newest finished game keeps its offer and its host",
     0,
     {{1, StatusBroken, OfferAuto, 200, I, H, 0, OfferAuto, H},
      {2, StatusCompleted, OfferNone, 100, I, NoH, 0, OfferNone, NoH}}},
    {"a live game switched off still counts as live",
     0,
     {{1, StatusLive, OfferUserOff, 100, I, NoH, 0, OfferUserOff, NoH},
      {2, StatusCompleted, OfferNone, 50, I, NoH, 0, OfferNone, NoH}}},
    {"the newest switched off: no other is offered in its place",
     0,
     {{1, StatusCompleted, OfferUserOff, 200, I, NoH, 0, OfferUserOff, NoH},
      {2, StatusCompleted, OfferNone, 100, I, NoH, 0, OfferNone, NoH}}},
    {"switched on or loaded: offered whatever the status",
     0,
     {{1, StatusLocal, OfferUserOn, 10, I, NoH, 0, OfferUserOn, H},
      {2, StatusCompleted, OfferUserOn, 5, I, NoH, 0, OfferUserOn, H},
      {3, StatusLive, OfferUserOn, 1, I, NoH, 0, OfferUserOn, H},
      {4, StatusLive, OfferNone, 2, I, NoH, 0, OfferAuto, H}}},
    {"without its information a game is passed over and gets no host",
     0,
     {{1, StatusLive, OfferNone, 300, NoI, NoH, 0, OfferNone, NoH},
      {2, StatusCompleted, OfferUserOn, 200, NoI, NoH, 0, OfferUserOn, NoH},
      {3, StatusCompleted, OfferNone, 100, I, NoH, 0, OfferAuto, H}}},
    {"a watched game switched off stays, offered automatically",
     0,
     {{1, StatusLive, OfferUserOff, 100, I, H, 1, OfferAuto, H}}},
    {"switched off and unwatched: its host goes",
     0,
     {{1, StatusCompleted, OfferUserOff, 100, I, H, 0, OfferUserOff, NoH},
      {2, StatusLive, OfferNone, 50, I, NoH, 0, OfferAuto, H}}},
    {"ShowAllGames offers every game with its information",
     1,
     {{1, StatusLive, OfferUserOff, 100, I, NoH, 0, OfferUserOff, H},
      {2, StatusCompleted, OfferNone, 50, I, NoH, 0, OfferNone, H},
      {3, StatusCompleted, OfferNone, 500, NoI, NoH, 0, OfferNone, NoH}}},
    {"any ShowAllGames but 0 counts as on",
     2,
     {{1, StatusCompleted, OfferUserOff, 100, I, H, 0, OfferUserOff, H},
      {2, StatusCompleted, OfferNone, 200, I, NoH, 0, OfferAuto, H}}},
};

} // namespace

using OfferRule = CoreFixture;

TEST_F(OfferRule, OffersTheGamesOfTheTable)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ClientCore* core = StartCore();
        core->mShowAllGames = c.showAll;
        // The hosts made during the setup, by game id, to tell a host that was kept from one
        // deleted and made again.
        std::map<u32, LanGameHost*> before;
        for (const Game& g : c.games) {
            GameRecord* game = LanGames::Add(*core, g.id, "game", g.status, g.start, g.info);
            ASSERT_NE(game, nullptr);
            game->mOffer = g.offer;
            if (g.host) {
                // Makes the host without asking the rule, so a case can start from a state the
                // rule has to undo, such as a switched off game that still has one.
                core->AddSession(game);
                before[g.id] = core->FindSession(g.id);
                // A single client decides some cases: the finished game with start 500 loses offer
                // and host to the live one when unwatched, but keeps both with one client.
                LanGameHostTestAccess::AddConnections(*before[g.id], g.clients);
            }
        }

        // One call has to reach the final state, whatever the order of the games in the case.
        core->UpdateSessions(false);
        for (const Game& g : c.games) {
            SCOPED_TRACE(g.id);
            EXPECT_EQ(core->FindGame(g.id)->mOffer, g.offerAfter);
            LanGameHost* host = core->FindSession(g.id);
            EXPECT_EQ(host != nullptr, g.hostAfter);
            if (host && g.host) {
                EXPECT_EQ(host, before[g.id]) << "the host was made again";
            }
            if (host) {
                // The host must serve the very record the core holds for this id.
                EXPECT_EQ(host->mGame, core->FindGame(g.id));
            }
        }
        StopCore();
    }
}

// With notify, the Games page hears of every host made or deleted, in the
// store's order; without it, or without a Games page, nothing is posted.
TEST_F(OfferRule, TellsTheGamesPageOfEachHostMadeOrDeletedWhenAsked)
{
    using Received = NotifyReceiver::Received;
    ClientCore* core = StartCore();
    NotifyReceiver panel;
    // Each start time equals the id, so game 3 is the newest and keeps its automatic host through
    // the whole test; only the hosts of 1 and 2 come and go.
    for (u32 id : {3u, 1u, 2u})
        LanGames::Add(*core, id, "game", StatusCompleted, id);
    core->FindGame(1)->mOffer = OfferUserOn;
    core->UpdateSessions(false);
    core->SetGamesPanel(&panel);
    // Anything posted would only reach the panel here, so the empty list is checked after this.
    DeliverPendingEvents();
    EXPECT_TRUE(panel.got.empty());

    // Swaps the hosts: that of 1 is deleted and that of 2 made, yet without notify the panel hears
    // of neither.
    core->FindGame(1)->mOffer = OfferUserOff;
    core->FindGame(2)->mOffer = OfferUserOn;
    core->UpdateSessions(false);
    DeliverPendingEvents();
    EXPECT_TRUE(panel.got.empty());

    core->FindGame(2)->mOffer = OfferUserOff;
    core->FindGame(1)->mOffer = OfferUserOn;
    core->UpdateSessions(true);
    DeliverPendingEvents();
    // Game 1 gets its host and game 2 loses its own in the same call. The entry for 1 comes first,
    // so deletions are not all reported ahead of new hosts. Game 3 is missing because its host did
    // not change.
    EXPECT_EQ(panel.got, (std::vector<Received>{{NOTIFY_GAME_CHANGED, 1, ""}, {NOTIFY_GAME_CHANGED, 2, ""}}));
    EXPECT_NE(core->FindSession(1), nullptr);
    EXPECT_EQ(core->FindSession(2), nullptr);
    EXPECT_NE(core->FindSession(3), nullptr);

    // The panel is a local of this test, so the core must let go of it before the end. The call
    // below also shows that notify without a panel still deletes the host.
    core->SetGamesPanel(nullptr);
    core->FindGame(1)->mOffer = OfferUserOff;
    core->UpdateSessions(true);
    EXPECT_EQ(core->FindSession(1), nullptr);
}

// With notify, a host to be made is announced to the Games page before it
// exists, and one deleted only once it is gone: at no posting does the host
// of the game named exist.
TEST_F(OfferRule, PostsEachHostChangeWhileThatHostIsAbsent)
{
    // Looks at the store at the moment of posting, not at delivery.
    class PostWatcher : public wxEvtHandler
    {
    public:
        explicit PostWatcher(ClientCore& core) : mCore(core) {}
        // Runs inside the poster's own call, so FindSession sees the store in the middle of
        // UpdateSessions. The event is recorded and not queued, so no delivery is needed.
        void AddPendingEvent(const wxEvent& event) override
        {
            // Holds only while nothing but NotifyEvent is posted to this panel.
            const auto& notify = static_cast<const NotifyEvent&>(event);
            posted.push_back(
                {notify.GetId(), notify.GetValue(), mCore.FindSession(u32(notify.GetValue())) != nullptr});
        }
        struct Post
        {
            int id;
            int value;
            bool hostExisted;
            bool operator==(const Post&) const = default;
        };
        std::vector<Post> posted;

    private:
        ClientCore& mCore;
    };

    ClientCore* core = StartCore();
    PostWatcher panel(*core);
    core->SetGamesPanel(&panel);
    GameRecord* game = LanGames::Add(*core, 4, "game", StatusCompleted, 100);
    LanGames::Add(*core, 5, "newer", StatusCompleted, 200);
    // The panel was set before the games were added, so whatever that posted is dropped here.
    panel.posted.clear();

    game->mOffer = OfferUserOn;
    core->UpdateSessions(true);
    // Proves that the host really was made; otherwise a false hostExisted would say nothing about
    // the order.
    ASSERT_NE(core->FindSession(4), nullptr);
    game->mOffer = OfferUserOff;
    core->UpdateSessions(true);
    ASSERT_EQ(core->FindSession(4), nullptr);
    using Post = PostWatcher::Post;
    // The first call makes hosts for 4, switched on, and 5, the newest; the second deletes that of
    // 4 and leaves 5 alone, which gives three posts.
    EXPECT_EQ(panel.posted, (std::vector<Post>{{NOTIFY_GAME_CHANGED, 4, false},
                                               {NOTIFY_GAME_CHANGED, 5, false},
                                               {NOTIFY_GAME_CHANGED, 4, false}}));
    core->SetGamesPanel(nullptr);
}
