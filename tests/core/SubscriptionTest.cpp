#include "core/ClientCore.h"
#include "records/GameRecord.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/LanGames.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using Subscription = CoreFixture;

// While the link is down the messages are not sent (the link says so) and
// the state is set all the same.
TEST_F(Subscription, SubscribingSetsTheStateAndLogs)
{
    struct Case
    {
        const char* name;
        u32 before;
        int call; // 1 with details, 0 without, -1 unsubscribe
        u32 after;
        std::vector<wxString> lines;
    };
    const Case cases[] = {
        {"details of a new game", SubscriptionNone, 1, SubscriptionDetailsRequested,
         {"[svr] Not logged in: subscription not sent", "[svr] [0000ABCD] Subscribing game details..."}},
        {"the data after the details", SubscriptionDetails, 0, SubscriptionDataRequested,
         {"[svr] Not logged in: subscription not sent", "[svr] [0000ABCD] Subscribing game..."}},
        {"details again of a started game", SubscriptionStarted, 1, SubscriptionDetailsRequested,
         {"[svr] Not logged in: subscription not sent", "[svr] [0000ABCD] Subscribing game details..."}},
        {"unsubscribing waits for the server", SubscriptionStarted, -1, SubscriptionStarted,
         {"[svr] Not logged in: unsubscription not sent", "[svr] [0000ABCD] Unsubscribing game..."}},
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
        EXPECT_EQ(log.Texts(), c.lines);
    }
    LogCapture log;
    core->SubscribeGame(nullptr, true);
    core->UnsubscribeGame(nullptr);
    EXPECT_TRUE(log.lines.empty());
}

// A broken game subscribed again resumes past what it holds; without data
// it has nothing to resume from and downloads as any game does.
TEST_F(Subscription, ABrokenGameResumesOrStartsAfresh)
{
    struct Case
    {
        const char* name;
        bool details;
        bool data;
        bool cursorAlready;
        u32 phase;
        bool cursor; // a resume cursor at the start of the data afterwards
    };
    const Case cases[] = {
        {"data held", true, true, false, PhaseBroken, true},
        {"a resume under way keeps its cursor", true, true, true, PhaseBroken, true},
        {"details only", true, false, false, PhaseDetails, false},
        {"nothing held", false, false, false, PhaseListed, false},
    };
    ClientCore* core = StartCore();
    ASSERT_NE(core, nullptr);
    const u8 payload[] = {0xF7, 0x0C, 0x06, 0x00, 0x64, 0x00};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRecord* game = LanGames::Add(*core, 0x500, "Broken", StatusLive, 5);
        ASSERT_NE(game, nullptr);
        game->mPhase = PhaseBroken;
        if (c.details)
            game->mGameDetails = std::make_unique<GameDetails>();
        if (c.data) {
            game->mGameData = std::make_unique<GameData>();
            for (u32 i = 0; i < 3; ++i)
                game->mGameData->Append(100 * i, sizeof payload, payload);
        }
        GameDataCursor* kept = nullptr;
        if (c.cursorAlready) {
            game->mResumeCursor = std::make_unique<GameDataCursor>();
            game->mGameData->Seek(*game->mResumeCursor, 14);
            kept = game->mResumeCursor.get();
        }
        LogCapture log;
        core->SubscribeGame(game, true);
        EXPECT_EQ(game->mPhase, c.phase);
        EXPECT_EQ(game->mResumeCursor != nullptr, c.cursor);
        if (kept) {
            EXPECT_EQ(game->mResumeCursor.get(), kept);
        } else if (game->mResumeCursor) {
            EXPECT_EQ(game->mResumeCursor->mBytes, 0u);
        }
        EXPECT_EQ(log.Contains("starts afresh"), !c.data);
        ASSERT_TRUE(core->RemoveGame(0x500));
    }
}
