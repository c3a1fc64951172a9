/*
 * Keeps the known games in mGames and the LAN hosts that offer them in mSessions, both under the
 * game's id. A host is built on a plain pointer to a record that mGames owns, so a session has to
 * go before its game. UpdateSessions derives from each game's status and offer which hosts should
 * exist, then creates or removes them. A refresh of the server's list marks games stale and later
 * sweeps out those still marked, and the games panel learns of changes through posted
 * notifications.
 */
#include "core/ClientCore.h"

#include "lanhost/LanGameHost.h"
#include "records/GameRecord.h"

#include <wx/log.h>

void ClientCore::LogPrefixed(const char* prefix, const wxString& text)
{
    wxLogMessage("%s%s", prefix, text);
}

// Takes the record over only on success. If the id is already known, the old game stays and the
// caller keeps its record.
bool ClientCore::AddGame(std::unique_ptr<GameRecord>& record)
{
    if (!record)
        return false;
    auto found = mGames.find(record->mId);
    if (found != mGames.end()) {
        LogGames("[AddGame]ERROR: found old game '%s' with same id (%d)", found->second->mName,
                 int(record->mId));
        return false;
    }
    // Copied out first, because record is empty after the move and the notification still needs
    // both values.
    u32 id = record->mId;
    wxString name = record->mName;
    mGames.emplace(id, std::move(record));
    PostNotify(mGamesPanel, NOTIFY_GAMES_CHANGED, int(id), name);
    return true;
}

// The pointer is borrowed from mGames and is valid only until that game is removed.
GameRecord* ClientCore::FindGame(u32 id) const
{
    auto found = mGames.find(id);
    return found == mGames.end() ? nullptr : found->second.get();
}

bool ClientCore::RemoveGame(u32 id)
{
    auto found = mGames.find(id);
    if (found == mGames.end())
        return false;
    // The host refers to the record and goes first.
    RemoveSession(id);
    mGames.erase(found);
    PostNotify(mGamesPanel, NOTIFY_GAMES_CHANGED);
    return true;
}

void ClientCore::RemoveGames(int kind)
{
    for (auto it = mGames.begin(); it != mGames.end();) {
        GameRecord& game = *it->second;
        u32 id = it->first;
        // Advanced before RemoveGame can erase the current entry, as erasing invalidates the
        // iterator to it.
        ++it;
        bool remove = false;
        if (kind == REMOVE_SERVER_GAMES) {
            remove = game.mSource == SourceServer;
        } else if (kind == REMOVE_STALE_GAMES && game.mStale) {
            // A game whose data has begun to arrive stays as a local one.
            if (game.mPhase >= PhaseReceiving)
                game.mStatus = StatusLocal;
            else
                remove = true;
        }
        LanGameHost* host = FindSession(id);
        // A game with a connected client is kept even when it was selected for removal, since
        // removing it would take the host away too.
        if (remove && !(host && host->GetClientCount() > 0))
            RemoveGame(id);
    }
    PostNotify(mGamesPanel, NOTIFY_GAMES_CHANGED);
}

void ClientCore::ClearGames()
{
    // No host may outlive the record it refers to.
    ClearSessions();
    mGames.clear();
}

// HandleGameList clears the mark again for each game the server still lists, so the marks left
// over show which ones are gone.
void ClientCore::MarkGamesStale()
{
    for (auto& [id, game] : mGames)
        game->mStale = 1;
}

// Only games that have not finished are marked. The next game list asks for their information
// again, and HandleGameInfo then resumes them.
void ClientCore::MarkGamesBroken()
{
    for (auto& [id, game] : mGames) {
        if (game->mPhase < PhaseFinished) {
            game->mPhase = PhaseBroken;
            game->mResumeCursor.reset();
        }
    }
}

void ClientCore::AddSession(GameRecord* record)
{
    if (!record)
        return;
    if (mSessions.count(record->mId)) {
        LogSessions("Trying to add sessions that is already existent: 0x%08X", record->mId);
        return;
    }
    mSessions.emplace(record->mId, std::make_unique<LanGameHost>(record));
}

LanGameHost* ClientCore::FindSession(u32 id) const
{
    auto found = mSessions.find(id);
    return found == mSessions.end() ? nullptr : found->second.get();
}

bool ClientCore::RemoveSession(u32 id)
{
    auto found = mSessions.find(id);
    if (found == mSessions.end())
        return false;
    // Out of the store before its destructor announces the end of the game.
    std::unique_ptr<LanGameHost> host = std::move(found->second);
    mSessions.erase(found);
    host.reset();
    return true;
}

void ClientCore::RemoveIdleSessions()
{
    for (auto it = mSessions.begin(); it != mSessions.end();) {
        u32 id = it->first;
        bool idle = it->second->GetClientCount() == 0;
        ++it;
        if (idle)
            RemoveSession(id);
    }
}

void ClientCore::ClearSessions()
{
    // Starts from the beginning each round, so no iterator is held while a host's destructor runs.
    while (!mSessions.empty())
        RemoveSession(mSessions.begin()->first);
}

// Sends the waiting replies one by one, latest start time first: hosts with times 100, 300 and 200
// answer in the order 300, 200, 100. With onlyWhenAll, two waiting hosts out of three send nothing
// yet.
void ClientCore::SendOrderedServerInfo(bool onlyWhenAll)
{
    if (onlyWhenAll) {
        size_t holding = 0;
        for (auto& [id, host] : mSessions)
            if (host->HasPendingReply())
                holding++;
        if (holding != mSessions.size())
            return;
    }
    for (;;) {
        LanGameHost* newest = nullptr;
        for (auto& [id, host] : mSessions) {
            if (!host->HasPendingReply() || !host->mGame)
                continue;
            if (!newest || host->mGame->mStartTime > newest->mGame->mStartTime)
                newest = host.get();
        }
        if (!newest)
            return;
        // The address leaves the host before the reply goes out and is freed after it. The loop
        // ends once no host with a game reports a pending reply.
        std::unique_ptr<DatagramAddress> address = std::move(newest->mPendingReplyAddress);
        newest->SendServerInfo(address.get());
        FreeDatagramAddress(address);
    }
}

// Works in two passes: the first settles the offers, the second brings the hosts into line. Only
// OfferNone and OfferAuto are switched by status, so a choice such as OfferUserOn survives. If the
// newest game has just ended and nothing is live, it drops to OfferNone and returns to OfferAuto
// before any host is touched, so its host stays.
void ClientCore::UpdateSessions(bool notify)
{
    bool anyLive = false;
    GameRecord* newest = nullptr;
    for (auto& [id, game] : mGames) {
        if (!game->mGameInfo)
            continue;
        if (IsLiveStatus(game->mStatus)) {
            if (game->mOffer == OfferNone)
                game->mOffer = OfferAuto;
            anyLive = true;
        } else if (game->mOffer == OfferAuto) {
            game->mOffer = OfferNone;
        }
        if (!newest || game->mStartTime > newest->mStartTime)
            newest = game.get();
    }
    // With nothing live the newest game is offered, whatever its status.
    if (!anyLive && newest && newest->mOffer == OfferNone)
        newest->mOffer = OfferAuto;

    for (auto& [id, game] : mGames) {
        // mShowAllGames overrides the offers without changing them, so they apply again once it is
        // off.
        bool wanted = mShowAllGames != 0 || game->mOffer == OfferAuto || game->mOffer == OfferUserOn;
        LanGameHost* host = FindSession(id);
        if (wanted) {
            if (!host && game->mGameInfo) {
                if (notify)
                    PostNotify(mGamesPanel, NOTIFY_GAME_CHANGED, int(id));
                AddSession(game.get());
            }
        } else if (host) {
            if (host->GetClientCount() > 0) {
                // A watched game stays on the LAN.
                game->mOffer = OfferAuto;
            } else {
                // This erases from mSessions, not from mGames, which the loop is walking. The host
                // pointer is dead afterwards.
                RemoveSession(id);
                if (notify)
                    PostNotify(mGamesPanel, NOTIFY_GAME_CHANGED, int(id));
            }
        }
    }
}

void ClientCore::OnSessionsChanged(NotifyEvent&)
{
    UpdateSessions(true);
}
