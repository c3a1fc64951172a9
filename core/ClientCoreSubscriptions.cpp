#include "core/ClientCore.h"

#include "records/GameRecord.h"

// The messages go out with the server link; while there is none, as while
// the link is down, they are lost and the state is set all the same.
void ClientCore::SubscribeGame(GameRecord* game, bool details)
{
    if (!game)
        return;
    game->mSubscription = details ? SubscriptionDetailsRequested : SubscriptionDataRequested;
    LogServer("[%08X] Subscribing game%s...", game->mId, details ? " details" : "");
}

void ClientCore::UnsubscribeGame(GameRecord* game)
{
    if (!game)
        return;
    LogServer("[%08X] Unsubscribing game...", game->mId);
}
