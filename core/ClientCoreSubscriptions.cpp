// Subscriptions and the download of a game's details and data.
#include "core/ClientCore.h"

#include "core/RelayMessages.h"
#include "lanhost/ClientConnection.h"
#include "lanhost/LanGameHost.h"
#include "records/Clock.h"
#include "records/GameRecord.h"

#include <algorithm>

namespace {

// Keeps the larger value, so a repeated or late message can't take a game back: a field at 3
// raised to 2 stays 3. This holds only while the phase, status and subscription constants are
// ordered by progress.
void RaiseTo(u32& field, u32 value)
{
    field = std::max(field, value);
}

} // namespace

// Asks for a game's details, or for its start and data, and notes which of the two was requested.
// A broken game is prepared first: with held data it gets a resume cursor, without it the phase
// falls back so that the download counts as a new one.
void ClientCore::SubscribeGame(GameRecord* game, bool details)
{
    if (!game)
        return;
    if (game->mPhase == PhaseBroken) {
        if (game->mGameData) {
            // The server sends the data from its first record again.
            if (!game->mResumeCursor)
                ResumeFromStart(*game);
        } else {
            // Nothing held to resume from: an ordinary download.
            game->mPhase = game->mGameDetails ? PhaseDetails : PhaseListed;
            LogServer("[%08X] No data held: the download starts afresh", game->mId);
        }
    }
    zvkPacket message;
    if (clSubscribe{game->mId, details ? 1u : 0u}.Write(message))
        SendWhileLoggedIn(message, "subscription");
    // The server's answer carries only the game id and a flag, so HandleSubscribe relies on this
    // value to tell which request was answered.
    game->mSubscription = details ? SubscriptionDetailsRequested : SubscriptionDataRequested;
    LogServer("[%08X] Subscribing game%s...", game->mId, details ? " details" : "");
}

// Sends the request and leaves mSubscription alone; HandleUnsubscribe resets it when the server
// answers.
void ClientCore::UnsubscribeGame(GameRecord* game)
{
    if (!game)
        return;
    zvkPacket message;
    if (clUnsubscribe{game->mId}.Write(message))
        SendWhileLoggedIn(message, "unsubscription");
    LogServer("[%08X] Unsubscribing game...", game->mId);
}

// Puts the resume cursor on the first held record, reusing a cursor that exists. A game without
// data gets none, and HandleGameData takes a missing cursor to mean that no resume is under way.
void ClientCore::ResumeFromStart(GameRecord& game)
{
    if (!game.mGameData)
        return;
    if (!game.mResumeCursor)
        game.mResumeCursor = std::make_unique<GameDataCursor>();
    game.mGameData->Seek(*game.mResumeCursor, 0);
}

// True once one client of the game's LAN host has started. The handlers below ask this before
// replacing details or data that such a client is using; a game without a session has no viewers.
bool ClientCore::HasStartedViewer(const GameRecord& game) const
{
    LanGameHost* host = FindSession(game.mId);
    if (!host)
        return false;
    for (u32 key : host->mClients.Keys())
        if (ClientConnection* viewer = host->mClients.Find(key); viewer && viewer->mStarted)
            return true;
    return false;
}

// Same walk as HasStartedViewer, but for clients whose start request is still open.
// HandleGameDetails uses it to request the data on their behalf.
bool ClientCore::HasViewerAwaitingStart(const GameRecord& game) const
{
    LanGameHost* host = FindSession(game.mId);
    if (!host)
        return false;
    for (u32 key : host->mClients.Keys())
        if (ClientConnection* viewer = host->mClients.Find(key); viewer && viewer->mStartRequested)
            return true;
    return false;
}

// Touches only games already in PhaseBroken, so the phase must be set before this runs. Held
// details and data stay for a later resume.
void ClientCore::EndDownloads()
{
    for (auto& [id, game] : mGames) {
        if (game->mPhase != PhaseBroken)
            continue;
        // A subscription of the old link means nothing to the next one, so a
        // viewer who joins subscribes again; a cursor of a resume that was
        // under way would drop the wrong records of the next stream.
        game->mSubscription = SubscriptionNone;
        game->mResumeCursor.reset();
    }
}

bool ClientCore::HandleSubscribe(zvkPacket& packet)
{
    svSubscribe answer;
    answer.Read(packet);
    if (answer.mAccepted == 0) {
        LogServer("Game subscription failed");
        return true;
    }
    GameRecord* game = FindGame(answer.mGameId);
    if (!game) {
        LogServer("Game subscription for unknown game received");
        return true;
    }
    // Any state but a pending details request is taken as the answer for the data. Nothing is
    // prepared then, because HandleGameStart provides the data store.
    if (game->mSubscription != SubscriptionDetailsRequested) {
        LogServer("[%08X] Subscribed. Awaiting gamedata...", game->mId);
        return true;
    }
    LogServer("[%08X] Subscribed. Awaiting gamedetails...", game->mId);
    game->mSubscription = SubscriptionDetails;
    // A broken game keeps both for the resume.
    if (game->mPhase == PhaseBroken)
        return true;
    // The data goes on with what is held: the next start of the data
    // rewinds a resume cursor over it.
    if (HasStartedViewer(*game)) {
        LogServer("[%08X] A viewer is watching: the game keeps its details and data", game->mId);
        return true;
    }
    // Empty details wait for HandleGameDetails to fill them. With the data gone, HandleGameData
    // ignores blocks until a start creates a new store.
    game->mGameDetails = std::make_unique<GameDetails>();
    game->SetGameData(nullptr);
    return true;
}

bool ClientCore::HandleUnsubscribe(zvkPacket& packet)
{
    svUnsubscribe answer;
    answer.Read(packet);
    GameRecord* game = FindGame(answer.mGameId);
    if (!game) {
        LogServer("Game unsubscription for unknown game received");
        return true;
    }
    LogServer("[%08X] Unsubscribed.", game->mId);
    game->mSubscription = SubscriptionNone;
    return true;
}

// Reading the message takes only the id and leaves the packet at the details themselves. They are
// read only if the game is neither broken nor being watched; otherwise the held details stay as
// they are.
bool ClientCore::HandleGameDetails(zvkPacket& packet)
{
    svGameDetails answer;
    answer.Read(packet);
    LogServer("[%08X] Got GameDetails", answer.mGameId);
    GameRecord* game = FindGame(answer.mGameId);
    if (!game)
        return true;
    if (!game->mGameDetails)
        game->mGameDetails = std::make_unique<GameDetails>();
    if (game->mPhase != PhaseBroken) {
        if (HasStartedViewer(*game)) {
            LogServer("[%08X] A viewer is watching: the game keeps its details", game->mId);
        } else {
            game->mGameDetails->ReadFromPacket(packet);
            RaiseTo(game->mPhase, PhaseDetails);
            RaiseTo(game->mStatus, StatusAboutToStart);
        }
    }
    PostNotify(mGamesPanel, NOTIFY_GAME_CHANGED, int(game->mId));
    // A viewer who asked for the start before the download broke never asks
    // again; the data follows the request a start sends.
    if (game->mSubscription < SubscriptionDataRequested && HasViewerAwaitingStart(*game))
        SubscribeGame(game, false);
    return true;
}

// Accepts a start only for a game whose details are held and carry the same seed. A delayed start
// just records the times and waits; a start with delay 0 opens the data store or rewinds the held
// one.
bool ClientCore::HandleGameStart(zvkPacket& packet)
{
    svGameStart start;
    start.Read(packet);
    GameRecord* game = FindGame(start.mGameId);
    if (!game || !game->mGameDetails)
        return true;
    if (start.mRandomSeed != game->mGameDetails->mRandomSeed) {
        LogServer("Invalid seed for game 0x%08X on start (%d != %d) !", game->mId,
                  int(game->mGameDetails->mRandomSeed), int(start.mRandomSeed));
        PostNotify(mGamesPanel, NOTIFY_GAME_CHANGED, int(game->mId));
        return true;
    }
    game->mStartDelay = start.mDelay;
    // With a delay of 180 at wall time 1000000 this gives 1000180.
    game->mDelayEndTime = u32(Clock::GetWallTime() + start.mDelay);
    game->mStartTime = start.mStartTime;
    RaiseTo(game->mSubscription, SubscriptionStarted);
    if (start.mDelay > 0) {
        LogServer("[%08X] Game starts in %d seconds", game->mId, int(start.mDelay));
        game->mPhase = PhaseDelaying;
        RaiseTo(game->mStatus, StatusDelaying);
        return true;
    }
    LogServer("[%08X] Details finished. Receiving GameData...", game->mId);
    // Taken before RaiseTo can change the phase, since the choice below depends on the phase the
    // game came in with.
    const bool broken = game->mPhase == PhaseBroken;
    RaiseTo(game->mPhase, PhaseReceiving);
    RaiseTo(game->mStatus, StatusLive);
    // Data is kept for a resume or for a started viewer. In the remaining cases a new store
    // replaces whatever was held, so the stream fills it from empty.
    if (game->mGameData && (broken || HasStartedViewer(*game))) {
        if (!broken)
            LogServer("[%08X] A viewer is watching: the game keeps its data", game->mId);
        // Every stream begins at the first record, also one that follows
        // another before the held records were passed.
        ResumeFromStart(*game);
    } else {
        game->SetGameData(std::make_unique<GameData>());
    }
    return true;
}

bool ClientCore::HandleGameData(zvkPacket& packet)
{
    svGameData block;
    block.Read(packet);
    GameRecord* game = FindGame(block.mGameId);
    if (!game || !game->mGameData)
        return true;
    u32 refused = 0;
    // The cursor is passed by address, so the call can release it; the phase test below depends on
    // that.
    int result = game->mGameData->AppendFromPacket(packet, block.mByteCount, &game->mResumeCursor, &refused);
    if (refused > 0)
        LogServer("[%08X] The game's data store refused %u records", game->mId, unsigned(refused));
    if (result == GameData::PacketTruncated)
        UnsubscribeGame(game);
    // A resuming game stays broken until its cursor is gone. If the link drops before that,
    // EndDownloads still finds it by its phase.
    if (game->mPhase == PhaseBroken && !game->mResumeCursor)
        game->mPhase = PhaseReceiving;
    zvkPacket ack;
    // Echoes the block's tag but reports the total held, not the block's size: 5000 bytes held and
    // 1200 added are acknowledged as 6200.
    if (clGameDataAck{game->mId, block.mBlockTag, game->mGameData->mByteCount}.Write(ack))
        SendToServer(ack);
    PostNotify(mGamesPanel, NOTIFY_GAME_PROGRESS, int(game->mId));
    return true;
}

bool ClientCore::HandleGameFinished(zvkPacket& packet)
{
    svGameFinished finished;
    finished.Read(packet);
    GameRecord* game = FindGame(finished.mGameId);
    if (!game || !game->mGameData)
        return true;
    GameData& data = *game->mGameData;
    // The record count decides whether the download is complete. With 1200 records held and 1201
    // announced, the game is neither closed nor saved, and its phase and subscription stay
    // unchanged.
    if (finished.mRecordCount != data.mRecordCount) {
        LogServer("0x%08X: incorrect number of packets on finish: is=%d should:%d", game->mId,
                  int(data.mRecordCount), int(finished.mRecordCount));
    } else {
        LogServer("[%08X] Download finished.", game->mId);
        data.Close();
        game->mResumeCursor.reset();
        game->mPhase = PhaseFinished;
        RaiseTo(game->mStatus, StatusCompleted);
        game->mSubscription = SubscriptionFinished;
        // An empty path turns saving off. A failed save is only logged, and the game remains
        // finished in memory.
        if (!mGamesPath.empty() && !game->SaveToDirectory(mGamesPath))
            LogServer("[%08X] Could not save the game into '%s'", game->mId, mGamesPath);
        UpdateSessions(false);
    }
    PostNotify(mGamesPanel, NOTIFY_GAME_CHANGED, int(game->mId));
    return true;
}

// Takes up a broken download again if the server still describes the same game and a client is
// connected to its LAN host. The details are requested first; HandleGameDetails then asks for the
// data if a viewer awaits the start.
void ClientCore::ResumeBrokenGame(GameRecord& game, zvkPacket& packet)
{
    GameInfo info(game.mName, mBoundSessionPort);
    info.ReadFromPacket(packet);
    // Held records may only be continued with the game they came from, so differing information
    // leaves the game broken and untouched.
    if (!info.Equals(*game.mGameInfo)) {
        LogServer("[%08X] got different gameinfo for broken game\n", game.mId);
        return;
    }
    LanGameHost* host = FindSession(game.mId);
    if (!host || host->GetClientCount() == 0)
        return;
    if (game.mGameData) {
        game.mResumeCursor.reset();
        ResumeFromStart(game);
    }
    // SubscribeGame finds the cursor set above and keeps it; without held data it takes the game
    // out of PhaseBroken itself.
    SubscribeGame(&game, true);
    LogServer("[%08X] Resubscribing broken game\n", game.mId);
}
