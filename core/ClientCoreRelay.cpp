// The relay protocol's messages from the server and the client's answers.
#include "core/ClientCore.h"

#include "core/RelayMessages.h"
#include "records/Clock.h"
#include "records/GameRecord.h"
#include "records/Version.h"

// False makes ReceiveServerPackets drop the connection as trashed. Handlers therefore return true
// for any message they have dealt with, even a refused login or an error report.
bool ClientCore::HandleServerPacket(zvkPacket& packet)
{
    if (!mServerSocket || packet.GetSize() < packet.GetHeaderSize() || !packet.IsValid())
        return false;
    // The handlers read on from here, so the position must be at the first byte after the header.
    packet.SetPosition(packet.GetHeaderSize());
    const u32 type = packet.GetType();
    switch (type) {
    case svRelayVersion::kType:
        return HandleRelayVersion(packet);
    case svLogin::kType:
        return HandleLogin(packet);
    case svGameList::kType:
        return HandleGameList(packet);
    case svGameInfo::kType:
        return HandleGameInfo(packet);
    case svSubscribe::kType:
        return HandleSubscribe(packet);
    case svUnsubscribe::kType:
        return HandleUnsubscribe(packet);
    case svGameDetails::kType:
        return HandleGameDetails(packet);
    case svGameStart::kType:
        return HandleGameStart(packet);
    case svGameData::kType:
        return HandleGameData(packet);
    case svGameFinished::kType:
        return HandleGameFinished(packet);
    case svEchoRequest::kType:
        return HandleEchoRequest(packet);
    case svError::kType:
        return HandleError(packet);
    case svMessage::kType:
        return HandleMessage(packet);
    default:
        LogServer("Unknown packet 0x%02X received!", type);
        return false;
    }
}

// Second step of the logon, answering the offer sent by ReadHelloReply. A mismatch disconnects
// without reconnecting, because another try would meet the same version.
bool ClientCore::HandleRelayVersion(zvkPacket& packet)
{
    svRelayVersion answer;
    answer.Read(packet);
    if (!IsVersionAccepted(answer.mVersion, RelayProtocolVersion)) {
        LogServer("Relayversion %s not supported by server", VersionToText(RelayProtocolVersion));
        DisconnectServer(true, "Disconnected: Version mismatch");
        return true;
    }
    LogServer("Authorizing...");
    clLogin login;
    login.mClientVersion = ClientVersion;
    // The server's own version goes back unchanged, patch byte included.
    login.mRelayVersion = answer.mVersion;
    login.mUser = mServerUri.mUser;
    login.mPassword = mServerUri.mPassword;
    zvkPacket message;
    if (login.Write(message))
        SendToServer(message);
    PostStatus(mConnectionState, "Authorizing...");
    return true;
}

bool ClientCore::HandleLogin(zvkPacket& packet)
{
    svLogin answer;
    answer.Read(packet);
    if (answer.mAccepted == 0) {
        LogServer("%s", answer.mReason);
        DisconnectServer(true, "Disconnected: " + answer.mReason);
        return true;
    }
    // Must be set before RequestGameList below, as SendWhileLoggedIn refuses to send in any other
    // state.
    mConnectionState = STATE_LOGGED_IN;
    LogServer("Logged in.");
    if (mUseAutomaticServer)
        mIrcServer = {answer.mIrcHost, i32(answer.mIrcPort), answer.mIrcChannel};
    else
        mIrcServer = {mIRCServerName, mIRCServerPort, mIRCAutoChannel};
    // An answer without pages leaves the earlier page settings in place and posts nothing.
    if (answer.mHasPages) {
        mNewsUrl = answer.mNewsUrl;
        mPageFlags = answer.mPageFlags;
        mPopupWidth = answer.mPopupWidth;
        mPopupHeight = answer.mPopupHeight;
        mPopupUrl = answer.mPopupUrl;
        PostNotify(mMainFrame, NOTIFY_SERVER_PAGES);
    }
    PostStatus(STATE_LOGGED_IN, "Logged in");
    RequestGameList();
    return true;
}

void ClientCore::RequestGameList()
{
    // mProtocol is 0 until the first connection is made, and until then the request is dropped
    // silently. Later requests made while logged out are refused with a log line.
    if (mProtocol == 0)
        return;
    zvkPacket message;
    clGameListRequest().Write(message);
    if (SendWhileLoggedIn(message, "GameList request"))
        LogServer("Refreshing GameList...");
}

// Brings the records into line with the server's list: all are marked stale, each entry read
// clears its game's mark, and the sweep afterwards deals with the rest. Information is requested
// for new games, for those whose status changed and for broken ones. The requests are gathered and
// sent as one block at the end.
bool ClientCore::HandleGameList(zvkPacket& packet)
{
    svGameList list;
    list.Read(packet);
    LogServer("Got GameList with %d games", int(list.mCount));
    MarkGamesStale();
    filePacket requests;
    zvkPacket request;
    u32 read = 0;
    for (; read < list.mCount; ++read) {
        svGameListEntry entry;
        if (!entry.Read(packet))
            break;
        GameRecord* game = FindGame(entry.mGameId);
        std::unique_ptr<GameRecord> added;
        bool ask = true;
        if (!game) {
            added = std::make_unique<GameRecord>(entry.mGameId);
            added->mPhase = PhaseListed;
            added->mSource = SourceServer;
            game = added.get();
        } else {
            // Compared before the new status is stored below, otherwise no change would ever show.
            // A broken game is asked for regardless, because the answer is what resumes it.
            ask = game->mStatus != entry.mStatus || game->mPhase == PhaseBroken;
        }
        if (ask) {
            clGameInfoRequest{entry.mGameId}.Write(request);
            requests.Append(request.GetData(), request.GetSize());
            mPendingInfoRequests++;
        }
        game->mName = entry.mName;
        // Kept as the server sent it; readers of the status guard their look-ups.
        game->mStatus = entry.mStatus;
        game->mStartTime = entry.mStartTime;
        game->mStale = 0;
        // Added only once it is filled in, since AddGame posts the record's name. An id listed
        // twice is found by its second entry and not added again.
        if (added)
            AddGame(added);
    }
    // If the third of five entries cannot be read, read is 2 and the log says 2 of 5.
    if (read < list.mCount)
        LogServer("GameList ends after %u of %u games", unsigned(read), unsigned(list.mCount));
    RemoveGames(REMOVE_STALE_GAMES);
    // Hosts without clients go first, and UpdateSessions then makes new ones for the games still
    // wanted. Hosts with clients are kept through both steps.
    RemoveIdleSessions();
    UpdateSessions(false);
    // With nothing to ask the block is empty, and SendToServer ignores it.
    SendToServer(requests);
    return true;
}

bool ClientCore::HandleGameInfo(zvkPacket& packet)
{
    svGameInfo answer;
    answer.ReadId(packet);
    GameRecord* game = FindGame(answer.mGameId);
    // The game may have been removed since the request. The answer is then accepted without
    // effect, as false would end the connection.
    if (!game)
        return true;
    // A field the message does not hold keeps the record's value.
    answer.mPlayers = game->mComment;
    answer.mStreamer = game->mStreamer;
    answer.mLength = game->mLength;
    answer.mGreeting = game->mGreeting;
    answer.mNotice = game->mNotice;
    answer.mNoticeInterval = game->mNoticeInterval;
    // Reads over the values set above, so the copies back into the record hold either new or
    // unchanged data.
    answer.ReadHead(packet);
    game->mComment = answer.mPlayers;
    game->mStreamer = answer.mStreamer;
    game->mLength = answer.mLength;
    game->mGreeting = answer.mGreeting;
    game->mNotice = answer.mNotice;
    game->mNoticeInterval = answer.mNoticeInterval;
    game->mLengthTime = u32(Clock::GetWallTime());

    // The full information is read only once per game. Later answers refresh just the fields
    // above, except that a broken game uses the rest of the packet to resume.
    if (!game->mGameInfo) {
        auto info = std::make_unique<GameInfo>(game->mName, mBoundSessionPort);
        info->ReadFromPacket(packet);
        // Servers may send a shorter form; what was read is taken.
        if (packet.HasError())
            LogServer("[%08X] Game information ended early", game->mId);
        // Stored before UpdateSessions runs, because that skips games without information and
        // could not create the host.
        game->mGameInfo = std::move(info);
        UpdateSessions(false);
    } else if (game->mPhase == PhaseBroken) {
        ResumeBrokenGame(*game, packet);
    }

    // An answer nobody counted, such as one left after the counter was reset, must not take it
    // below zero.
    if (mPendingInfoRequests > 0)
        mPendingInfoRequests--;
    // Spares the panel a refresh for every answer. With three requests open, the first answer
    // leaves 2 and starts the timer, the second leaves 1 and finds it running, and the third
    // leaves 0, stops it and refreshes at once. If answers are slow, the timer refreshes in
    // between and the next answer starts it again.
    if (mPendingInfoRequests == 0) {
        mRefreshTimer->Stop();
        PostNotify(mGamesPanel, NOTIFY_GAMES_CHANGED);
    } else if (!mRefreshTimer->IsRunning()) {
        mRefreshTimer->StartOnce(mRefreshDelay);
    }
    return true;
}

// Sends the server's value back. It goes through SendToServer directly, so it is answered before
// the login is complete as well.
bool ClientCore::HandleEchoRequest(zvkPacket& packet)
{
    svEchoRequest request;
    request.Read(packet);
    zvkPacket message;
    clEchoReply{request.mValue}.Write(message);
    SendToServer(message);
    return true;
}

// Only reports the error; the connection stays up unless the server closes it.
bool ClientCore::HandleError(zvkPacket& packet)
{
    svError error;
    error.Read(packet);
    wxString text = error.GetMessageText();
    LogServer("%s", text);
    // Comes last because a message box may run a nested event loop in which the connection is
    // replaced. ReceiveServerPackets checks the socket's serial after the handler returns.
    ShowServerMessage(text);
    return true;
}

bool ClientCore::HandleMessage(zvkPacket& packet)
{
    svMessage message;
    message.Read(packet);
    LogServer("%s", message.mText);
    // Shown after logging, so the text is already in the log while a box is open.
    ShowServerMessage(message.mText);
    return true;
}
