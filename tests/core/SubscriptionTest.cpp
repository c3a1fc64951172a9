#include "core/ClientCore.h"
#include "records/GameRecord.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/LanGames.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using Subscription = CoreFixture;

// Until the server link sends them, the calls set the state and log, as
// they do while the link is down.
TEST_F(Subscription, SubscribingSetsTheStateAndLogs)
{
    struct Case
    {
        const char* name;
        u32 before;
        int call; // 1 with details, 0 without, -1 unsubscribe
        u32 after;
        const char* line;
    };
    const Case cases[] = {
        {"details of a new game", SubscriptionNone, 1, SubscriptionDetailsRequested,
         "[svr] [0000ABCD] Subscribing game details..."},
        {"the data after the details", SubscriptionDetails, 0, SubscriptionDataRequested,
         "[svr] [0000ABCD] Subscribing game..."},
        {"details again of a started game", SubscriptionStarted, 1, SubscriptionDetailsRequested,
         "[svr] [0000ABCD] Subscribing game details..."},
        {"unsubscribing waits for the server", SubscriptionStarted, -1, SubscriptionStarted,
         "[svr] [0000ABCD] Unsubscribing game..."},
    };
    ClientCore* core = StartCore();
    ASSERT_NE(core, nullptr);
    GameRecord* game = LanGames::Add(*core, 0xABCD, "Final", StatusLive, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->mSubscription = c.before;
        LogCapture log;
        if (c.call < 0)
            core->UnsubscribeGame(game);
        else
            core->SubscribeGame(game, c.call == 1);
        EXPECT_EQ(game->mSubscription, c.after);
        EXPECT_EQ(log.Texts(), std::vector<wxString>{c.line});
    }
    LogCapture log;
    core->SubscribeGame(nullptr, true);
    core->UnsubscribeGame(nullptr);
    EXPECT_TRUE(log.lines.empty());
}
