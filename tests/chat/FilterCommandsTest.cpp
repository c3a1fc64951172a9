/*
 * Checks the commands that switch chat and pings on and off for observers and players, and the one
 * that lists the players. A typed line is judged by three things: its reply, the values left in
 * the core, and the change notices that reached a recorder standing in for the settings window.
 * The recorder is attached once the base fixture has started the core and detached before the base
 * stops it. Further tests check that help has no side effects, that the ini file is untouched, and
 * how teams, observers and marks are laid out.
 */
#include "records/GameRecord.h"
#include "tests/chat/CommandFixture.h"
#include "tests/support/DetailsBuilder.h"
#include "tests/support/EventLoop.h"
#include "tests/support/NotifyReceiver.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Lines = std::vector<wxString>;

// Also serves as the marker of a refused line: the test expects no settings notice where a row's
// reply equals this text.
const Lines kChatUsage = {"Usage: /chat [<on/off/1/0/*> [<on/off/1/0>]]",
                          "Show/Hide observer chat (1st arg) and player chat (2nd arg)."};
const Lines kPingUsage = {"Usage: /ping [<on/off/1/0/1-/*> [<on/off/1/0>]]",
                          "Show/Hide observer map pings (1st arg) and player map pings (2nd arg)."};

// A viewer's connection whose settings window is a recorder.
class FilterCommands : public CommandFixture
{
protected:
    // The base comes first because it starts the core that the window is attached to.
    void SetUp() override
    {
        CommandFixture::SetUp();
        core->SetSettingsWindow(&settingsWindow);
    }
    void TearDown() override
    {
        // Asks for the running core instead of using the member, because a test may have stopped
        // and restarted it. The window is detached before the base tears down, so the core does
        // not keep a pointer to a member of this fixture.
        if (ClientCore* running = ClientCore::Get())
            running->SetSettingsWindow(nullptr);
        CommandFixture::TearDown();
    }

    // NOTIFY_SETTINGS_CHANGED that reached the settings window since the last look.
    size_t SettingsNotices()
    {
        // Notices arrive through the event loop, so pending events have to be delivered before
        // counting.
        DeliverPendingEvents();
        const size_t count = size_t(std::count_if(
            settingsWindow.got.begin(), settingsWindow.got.end(),
            [](const NotifyReceiver::Received& r) { return std::get<0>(r) == NOTIFY_SETTINGS_CHANGED; }));
        // Emptying the record makes the next call count new notices only. Without it the second
        // row of a table would already see two.
        settingsWindow.got.clear();
        return count;
    }

    NotifyReceiver settingsWindow;
};

} // namespace

TEST_F(FilterCommands, ChatSwitchesObserverAndPlayerChat)
{
    struct Case
    {
        const char* typed;
        i32 observer, player; // before
        Lines replies;
        i32 observerAfter, playerAfter;
    };
    // A missing argument leaves its setting alone, as does * in first place: "/chat 0" from 1, 1
    // gives 0, 1 and "/chat * off" gives 1, 0. Words match in any letter case, blanks and tabs
    // both separate them, and a third word is ignored. A bad second word also stops the first from
    // taking effect, as "/chat 0 yes" shows.
    const Case cases[] = {
        {"/chat", 1, 0, {"Chat: Observer: on,  Player: off"}, 1, 0},
        {"/chat 0", 1, 1, {"Chat: Observer: off,  Player: on"}, 0, 1},
        {"/chat * off", 1, 1, {"Chat: Observer: on,  Player: off"}, 1, 0},
        {"/chat ON 1", 0, 0, {"Chat: Observer: on,  Player: on"}, 1, 1},
        {"/chat on 1 extra", 0, 0, {"Chat: Observer: on,  Player: on"}, 1, 1},
        {"/chat \t Off\t\tOFF  ", 1, 1, {"Chat: Observer: off,  Player: off"}, 0, 0},
        {"/chat 1 0", 0, 1, {"Chat: Observer: on,  Player: off"}, 1, 0},
        // Any non-zero value counts as on.
        {"/chat", 7, 0, {"Chat: Observer: on,  Player: off"}, 7, 0},
        // Bad words change nothing and show the usage.
        {"/chat off *", 1, 1, kChatUsage, 1, 1},
        {"/chat 1-", 1, 1, kChatUsage, 1, 1},
        {"/chat on-", 1, 1, kChatUsage, 1, 1},
        {"/chat 2", 1, 1, kChatUsage, 1, 1},
        {"/chat 0 yes", 1, 1, kChatUsage, 1, 1},
        {"/chat On0", 1, 1, kChatUsage, 1, 1},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typed);
        core->mObserverChat = t.observer;
        core->mPlayerChat = t.player;
        EXPECT_EQ(Type(t.typed), t.replies);
        EXPECT_EQ(core->mObserverChat, t.observerAfter);
        EXPECT_EQ(core->mPlayerChat, t.playerAfter);
        // An accepted line sends exactly one notice, even a bare "/chat" that changes no value; a
        // refused one sends none.
        EXPECT_EQ(SettingsNotices(), t.replies == kChatUsage ? 0u : 1u);
    }
}

TEST_F(FilterCommands, PingSwitchesObserverAndPlayerPings)
{
    struct Case
    {
        const char* typed;
        i32 observer, player;
        Lines replies;
        i32 observerAfter, playerAfter;
    };
    // A setting is made of two bits, 2 for the ping itself and 1 for its message. So 3 reads "ping
    // + msg", 2 "ping", 1 "off + msg" and 0 "off". The word "1-" or "on-" stores 2, while "1" or
    // "on" stores 3: "/ping 1- 0" turns 3, 3 into 2, 0.
    const Case cases[] = {
        {"/ping", 3, 0, {"Ping: Observer: ping + msg,  Player: off"}, 3, 0},
        {"/ping", 1, 2, {"Ping: Observer: off + msg,  Player: ping"}, 1, 2},
        {"/ping 1- 0", 3, 3, {"Ping: Observer: ping,  Player: off"}, 2, 0},
        {"/ping on- ON-", 0, 0, {"Ping: Observer: ping,  Player: ping"}, 2, 2},
        {"/ping on 1", 0, 0, {"Ping: Observer: ping + msg,  Player: ping + msg"}, 3, 3},
        {"/ping * off", 2, 3, {"Ping: Observer: ping,  Player: off"}, 2, 0},
        {"/ping 0\t1- more", 3, 0, {"Ping: Observer: off,  Player: ping"}, 0, 2},
        {"/ping 2", 3, 3, kPingUsage, 3, 3},
        {"/ping 1 *", 0, 0, kPingUsage, 0, 0},
        {"/ping -1", 0, 0, kPingUsage, 0, 0},
        {"/ping 1-- 0", 0, 0, kPingUsage, 0, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typed);
        core->mObsPing = t.observer;
        core->mPlayerPing = t.player;
        EXPECT_EQ(Type(t.typed), t.replies);
        EXPECT_EQ(core->mObsPing, t.observerAfter);
        EXPECT_EQ(core->mPlayerPing, t.playerAfter);
        EXPECT_EQ(SettingsNotices(), t.replies == kPingUsage ? 0u : 1u);
    }
}

TEST_F(FilterCommands, HelpModeChangesNothingAndNotifiesNoOne)
{
    // Known values to compare with afterwards; a handler that acted in help mode could alter them
    // or send a notice.
    core->mObserverChat = 1;
    core->mObsPing = 3;
    EXPECT_EQ(Type("/help chat"), kChatUsage);
    EXPECT_EQ(Type("/help ping"), kPingUsage);
    EXPECT_EQ(Type("/help pl"), (Lines{"\"pl\" is an alias for \"players\"", "Usage: /players",
                                       "Prints information about all players."}));
    EXPECT_EQ(core->mObserverChat, 1);
    EXPECT_EQ(core->mObsPing, 3);
    EXPECT_EQ(SettingsNotices(), 0u);
}

// The settings change in memory only: neither the commands nor the core's
// exit write them to the ini file.
TEST_F(FilterCommands, TheIniFileStaysAsItWas)
{
    // Window and connection are let go before the core they work with is stopped.
    core->SetSettingsWindow(nullptr);
    viewer = {};
    StopCore();
    // Read after the first stop, so whatever a core writes on its way out is already part of the
    // text compared with.
    const std::string before = ReadFile(IniPath());
    // An empty text would let the comparisons below pass for a file that was never written or
    // read.
    ASSERT_FALSE(before.empty());
    core = StartCore();
    ASSERT_NE(core, nullptr);
    viewer = LoopbackConnection::Open();
    ASSERT_TRUE(viewer.IsOk());
    // The replies prove that the settings did change in memory, without which an unchanged file
    // would mean nothing.
    EXPECT_EQ(Type("/chat 0 0"), Lines{"Chat: Observer: off,  Player: off"});
    EXPECT_EQ(Type("/ping 1- 0"), Lines{"Ping: Observer: ping,  Player: off"});
    EXPECT_EQ(ReadFile(IniPath()), before);
    viewer = {};
    StopCore();
    // Compared again after the stop, since settings could also be saved on exit.
    EXPECT_EQ(ReadFile(IniPath()), before);
}

TEST_F(FilterCommands, PlayersAreListedByTeamWithTheirMarks)
{
    struct Case
    {
        const char* name;
        std::optional<GameDetails> details;
        Lines lines;
    };
    // Observers of replays from patch 1.29 on sit in team 24.
    GameDetails lateObservers =
        DetailsBuilder().Player(1, "Alpha", 0).Player(3, "Beta", 1).LocalPid(3).Build();
    // The third slot starts as a copy of Beta's and then gets its own pid and team.
    lateObservers.mSlots[2] = lateObservers.mSlots[1];
    lateObservers.mSlots[2].mPid = 4;
    lateObservers.mSlots[2].mTeam = 24;
    // Player entries are indexed by pid, so entry 4 belongs to the slot above. "Late" is present
    // and named, which leaves the team number as the reason for its absence from the list.
    lateObservers.mPlayers[4].mPresent = true;
    lateObservers.mPlayers[4].mName = "Late";
    // With one player on each side the heading is "Players:", with larger teams "Team 1:" and so
    // on. Teams are numbered by rank: of teams 5 and 2, team 2 becomes "Team 1". In these rows
    // "(Host)" goes to pid 1 and "(Streamer)" to the local pid; a row without pid 1 shows no host.
    // The last number given to Computer picks the word: 0 easy, 1 normal, 2 insane.
    const Case cases[] = {
        {"one against one",
         DetailsBuilder()
             .Player(1, "Alpha", 0)
             .Observer(2, "Viewer")
             .Player(3, "Beta", 1)
             .Observer(4, "%s%n")
             .LocalPid(2)
             .Build(),
         {"Players:", " - Alpha (Host)", " - Beta", "Observers:", " - Viewer (Streamer)", " - %s%n"}},
        {"two against two, teams counted in order whatever their numbers",
         DetailsBuilder()
             .Player(1, "A1", 5)
             .Player(2, "B1", 2)
             .Player(3, "A2", 5)
             .Player(4, "B2", 2)
             .LocalPid(9)
             .Build(),
         {"Team 1:", " - B1", " - B2", "Team 2:", " - A1 (Host)", " - A2", "Observers:"}},
        {"the host streams",
         DetailsBuilder().Player(1, "Alpha", 0).Player(2, "Beta", 1).LocalPid(1).Build(),
         {"Players:", " - Alpha (Streamer) (Host)", " - Beta", "Observers:"}},
        {"a computer in a team, open and closed slots between",
         DetailsBuilder()
             .Player(2, "Alpha", 0)
             .Open()
             .Computer(0, 1, 1)
             .Closed()
             .Player(3, "Beta", 1)
             .Computer(1, 2, 2)
             .LocalPid(3)
             .Build(),
         {"Team 1:", " - Alpha", " - Computer (normal)", "Team 2:", " - Beta (Streamer)",
          " - Computer (insane)", "Observers:"}},
        {"a lone computer",
         DetailsBuilder().Player(1, "Alpha", 0).Computer(1, 1, 0).LocalPid(1).Build(),
         {"Players:", " - Alpha (Streamer) (Host)", " - Computer (easy)", "Observers:"}},
        {"a team above the observers' is neither counted nor listed",
         lateObservers,
         {"Players:", " - Alpha (Host)", " - Beta (Streamer)", "Observers:"}},
        {"no details yet", std::nullopt, {"Players:", "Observers:"}},
    };
    GameRecord game(0x1234);
    viewer.connection->mGame = &game;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Each row gets its own copy of the details; a row without any leaves the pointer null,
        // and the command then prints the bare headings.
        game.mGameDetails = t.details ? std::make_unique<GameDetails>(*t.details) : nullptr;
        EXPECT_EQ(Type("/players anything"), t.lines);
        EXPECT_EQ(Type("/pl"), t.lines);
    }
    // The game is a local of this test, while the connection lives until TearDown, so the pointer
    // has to be cleared before the test returns.
    viewer.connection->mGame = nullptr;
    EXPECT_EQ(Type("/players"), (Lines{"Players:", "Observers:"})) << "a connection without a game";
}
