/*
 * Runs the host side of a joined Warcraft III client on two inputs: a 100 ms timer that sends, and
 * socket events that read or flush. A connection enters through AttachClient and is pumped through
 * the lobby until its start request and the game data are both there; StartGame then sends the
 * countdown, and the client's loaded message sets mInGame, which switches the pump to the replay.
 * LAN searches take a separate path, where one answer may be held so that ClientCore can send the
 * answers of all hosts together. Pumping and packet handling can delete a connection, so callers
 * look it up again by socket id or stop at a false return.
 */
#include "lanhost/LanGameHost.h"

#include "core/ClientCore.h"
#include "core/SocketByteSource.h"
#include "lanhost/ClientConnection.h"
#include "lanhost/PacketDump.h"
#include "lanhost/SessionClientSocket.h"
#include "records/Clock.h"
#include "records/GameRecord.h"

#include <wx/log.h>
#include <wx/socket.h>

// clang-format off
wxBEGIN_EVENT_TABLE(LanGameHost, wxEvtHandler)
    EVT_TIMER(LanGameHost::ID_HOST_TIMER, LanGameHost::OnTimer)
    EVT_SOCKET(LanGameHost::ID_HOST_SOCKET, LanGameHost::OnSocket)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// What an attached client's socket reports; output lets a queued write go on.
constexpr int kClientNotify = wxSOCKET_INPUT_FLAG | wxSOCKET_OUTPUT_FLAG | wxSOCKET_LOST_FLAG;
constexpr u32 kVerboseProgress = 0x1;

void SendBare(ClientConnection& connection, u8 type)
{
    warPacket packet;
    packet.WriteHeader(type);
    connection.SendMessage(packet);
}

// Callers give a pid only for svPlayerInfo, and a name only when StartGame renames an observer.
void SendDetailsMessage(ClientConnection& connection, const GameDetails& details, u32 type, u8 pid = 0,
                        const wxString& name = wxString())
{
    warPacket packet;
    packet.WriteHeader(u8(type));
    details.WritePacketBody(packet, type, pid, name);
    connection.SendMessage(packet);
}

} // namespace

// The early return leaves the timer stopped and the slot buffer empty, so such a host still exists
// but Tick is never called by the timer.
LanGameHost::LanGameHost(GameRecord* game) : mGame(game), mTimer(this, ID_HOST_TIMER)
{
    if (!mGame || !mGame->mGameInfo)
        return;
    GameInfo& info = *mGame->mGameInfo;
    if (ClientCore* core = ClientCore::Get())
        info.mPort = core->mBoundSessionPort;
    // Warcraft III names the game by its host counter when it searches and joins.
    info.mHostCounter = mGame->mId;
    info.mEntryKey = Clock::GetElapsedTime();
    info.mSettingsHead[5] |= 0x40;
    mSlotBuffer = std::make_unique<u8[]>(kInitialSlotBuffer);
    mSlotBufferSize = kInitialSlotBuffer;
    mTimer.Start(kTickInterval, wxTIMER_CONTINUOUS);
}

// The withdrawal takes the id from the game record, so the record must outlive the host.
LanGameHost::~LanGameHost()
{
    mTimer.Stop();
    if (mGame) {
        if (ClientCore* core = ClientCore::Get()) {
            warPacket packet;
            packet.WriteHeader(kDecreateGame);
            packet.WriteU32(GameId());
            packet.Finalize();
            core->DatagramSend(packet.GetData(), packet.GetSize());
        }
    }
    mClients.Clear();
    // These sockets no longer belong to a connection, so clearing mClients does not reach them.
    // Destroy is used rather than delete because wxWidgets may still have events queued for a
    // socket.
    for (ClosingSocket& closing : mClosingSockets)
        closing.socket->Destroy();
}

void LanGameHost::SendChatLine(Packet& packet, const wxString& text, u8 sender)
{
    BuildChatPacket(packet, text, true, sender);
}

u32 LanGameHost::GameId() const
{
    return mGame ? mGame->mId : 0;
}

void LanGameHost::BroadcastCreateGame()
{
    ClientCore* core = ClientCore::Get();
    if (!core || !mGame || !mGame->mGameInfo)
        return;
    warPacket packet;
    packet.WriteHeader(kCreateGame);
    packet.WriteU32(mGame->mGameInfo->mProduct);
    packet.WriteU32(mGame->mGameInfo->mPatch);
    packet.WriteU32(GameId());
    packet.Finalize();
    core->DatagramSend(packet.GetData(), packet.GetSize());
}

void LanGameHost::SendServerInfo(const DatagramAddress* address)
{
    ClientCore* core = ClientCore::Get();
    if (!address || !core || !mGame || !mGame->mGameInfo)
        return;
    if (core->mVerbose & 0x2)
        wxLogMessage("[%08X] send svServerInfo to %d.%d.%d.%d:%d", GameId(), int(address->GetByte(0)),
                     int(address->GetByte(1)), int(address->GetByte(2)), int(address->GetByte(3)),
                     int(address->GetPort()));
    warPacket packet;
    packet.WriteHeader(kServerInfo);
    mGame->mGameInfo->WriteLanGameInfo(packet, IsLiveStatus(mGame->mStatus));
    if (!packet.Finalize()) {
        // Only a map path of tens of kilobytes gets here; no datagram carries it.
        wxLogMessage("[%08X] svServerInfo of %u bytes is too long to send", GameId(),
                     unsigned(packet.GetSize()));
        return;
    }
    core->DatagramSendTo(packet.GetData(), packet.GetSize(), *address);
}

// Only the first search is held. While it waits, a further one is answered directly and the held
// address stays as it was, so mPendingReplyTime still counts from the first.
bool LanGameHost::OnSearchGame(std::unique_ptr<DatagramAddress>& address)
{
    if (mPendingReplyAddress) {
        SendServerInfo(address.get());
        return true;
    }
    // The address and its time are stored before ClientCore is called, because that call works on
    // what the hosts hold. The move leaves the caller's pointer null.
    mPendingReplyAddress = std::move(address);
    mPendingReplyTime = Clock::GetElapsedTime();
    if (ClientCore* core = ClientCore::Get())
        core->SendOrderedServerInfo(true);
    return false;
}

void LanGameHost::OnTimer(wxTimerEvent&)
{
    Tick();
}

void LanGameHost::Tick()
{
    ClientCore* core = ClientCore::Get();
    if (!core)
        return;
    u32 now = Clock::GetElapsedTime();
    // The unsigned difference holds across the clock's wrap: from 0xFFFFFF00 to 0x00000100 it
    // gives 0x200, that is 512 ms. Only then is it widened, so that the comparison with the idle
    // time is signed.
    if (i64(u32(now - mLastAnnounce)) > i64(core->mSessionIdleTime)) {
        mLastAnnounce = now;
        BroadcastCreateGame();
    }
    // The hold is checked once a tick, so an answer goes out at the first tick more than 1000 ms
    // after it was taken, normally by about 1100 ms.
    if (mPendingReplyAddress && u32(now - mPendingReplyTime) > kReplyHoldTime) {
        if (core->mVerbose & 0x1)
            wxLogMessage("time is up -> sending ordered serverinfo");
        core->SendOrderedServerInfo(false);
    }
    // Must come before the return for an empty client list: a socket in mClosingSockets outlives
    // its connection and still needs service when no client is left.
    ServiceClosingSockets();
    if (mClients.IsEmpty())
        return;
    // The pump may delete the connection it is given, so each is looked up again.
    for (u32 key : mClients.Keys()) {
        ClientConnection* connection = mClients.Find(key);
        if (!connection)
            continue;
        // Flushing first brings a write failure to light before the pump queues more data for a
        // dead link.
        if (connection->mSocket)
            connection->mSocket->FlushCounted();
        if (connection->mSocket && connection->mSocket->HasWriteFailed()) {
            DropClient(key);
            continue;
        }
        PumpConnection(connection);
        connection = mClients.Find(key);
        // The pump writes too, so the failure check is repeated, on a fresh lookup because the
        // pump may have deleted the connection.
        if (connection && connection->mSocket && connection->mSocket->HasWriteFailed())
            DropClient(key);
    }
    // The list was not empty when the loop began, so this reports the moment it became empty and
    // does not repeat on later ticks.
    if (mClients.IsEmpty())
        PostSessionsChanged();
}

void LanGameHost::PostSessionsChanged()
{
    if (ClientCore* core = ClientCore::Get())
        PostNotify(core, NOTIFY_SESSIONS_CHANGED);
}

// Does not post the sessions change itself; Tick and ReadClient do that once they find the list
// empty.
bool LanGameHost::DropClient(u32 socketId)
{
    if (!mClients.Find(socketId))
        return false;
    wxLogMessage("[%08X:%08X] Disconnected.", GameId(), socketId);
    mClients.Delete(socketId);
    return true;
}

bool LanGameHost::AttachClient(std::unique_ptr<ClientConnection>& connection)
{
    if (!connection || !connection->mSocket)
        return false;
    // The reference stays good after the connection moves into mClients, since only the owning
    // pointer moves, not the object. It also lets the identity be read in the Append call whatever
    // the order of its arguments.
    SessionClientSocket& socket = *connection->mSocket;
    socket.SetEventHandler(*this, ID_HOST_SOCKET);
    socket.SetNotify(kClientNotify);
    socket.Notify(true);
    // Reads and writes must return at once with what is possible, as they run on the GUI thread.
    socket.SetFlags(wxSOCKET_NOWAIT);
    connection->mGame = mGame;
    // A complete game needs nothing more from the server, and a game that already has any
    // subscription state is not subscribed again, so a second viewer causes no second request.
    if (mGame && !mGame->IsComplete() && mGame->mSubscription == SubscriptionNone)
        if (ClientCore* core = ClientCore::Get())
            core->SubscribeGame(mGame, true);
    ClientConnection* attached = connection.get();
    mClients.Append(socket.GetIdentity(), std::move(connection));
    // The pump may delete the connection, so the raw pointer must not be used after this call.
    PumpConnection(attached);
    return true;
}

void LanGameHost::OnSocket(wxSocketEvent& event)
{
    // The event is matched by identity and not by a stored pointer, so a late event of a
    // connection already gone finds nothing and is dropped.
    u32 id = SessionClientSocket::IdentityOf(event);
    ClientConnection* connection = mClients.Find(id);
    if (!connection || !connection->mSocket)
        return;
    switch (event.GetSocketEvent()) {
    case wxSOCKET_LOST:
        wxLogMessage("[%08X:%08X] Disconnected", GameId(), id);
        mClients.Delete(id);
        break;
    case wxSOCKET_INPUT:
        ReadClient(id);
        break;
    case wxSOCKET_OUTPUT:
        // A failure is left to the tick, which ends the connection.
        connection->mSocket->FlushCounted();
        break;
    default:
        break;
    }
}

void LanGameHost::ReadClient(u32 socketId)
{
    ClientConnection* connection = mClients.Find(socketId);
    if (!connection || !connection->mSocket)
        return;
    SessionClientSocket& socket = *connection->mSocket;
    // Input and output events are switched off while the loop reads, so that they do not call back
    // into this connection; the full set is restored after the loop.
    socket.SetNotify(wxSOCKET_LOST_FLAG);
    SocketByteSource stream(socket, &socket.mBytesRead);
    ReadAheadSource source(stream, socket.mReadAhead);
    // The receive packet belongs to the connection and is cleared only after a message was
    // handled. What a false return leaves in it is therefore still there at the next call.
    while (socket.IsConnected() && ReceivePacket(connection->mReceivePacket, source)) {
        // Neither connection nor socket may be touched after false, not even to restore the notify
        // flags.
        if (!HandleClientPacket(connection))
            return; // the connection is gone
        connection->mReceivePacket.Clear();
    }
    socket.SetNotify(kClientNotify);
    // A header that is no W3GS one leaves nothing more to read on this stream.
    if (HasBrokenHeader(connection->mReceivePacket) || !socket.IsConnected() || socket.IsClosed() ||
        stream.HasFailed()) {
        DropClient(socketId);
        if (mClients.IsEmpty())
            PostSessionsChanged();
    }
}

// Among the messages, only a leave ends the connection and gives false; unknown types are logged
// and reading goes on.
bool LanGameHost::HandleClientPacket(ClientConnection* connection)
{
    if (!connection || !connection->mSocket)
        return false;
    warPacket& packet = connection->mReceivePacket;
    // An invalid packet is skipped with true, so the caller clears it and carries on.
    if (!packet.IsValid())
        return true;
    ClientCore* core = ClientCore::Get();
    i32 verbose = core ? core->mVerbose : 0;
    const u32 gameId = GameId();
    const u32 socketId = connection->GetSocketId();
    if (verbose & 0x200)
        wxLogMessage("[%08X:%08X] Recv: %s", gameId, socketId, FormatPacketDump(packet, kPacketDumpLimit));
    // The handlers read their bodies from the current position, so it has to stand just after the
    // header.
    packet.SetPosition(packet.GetHeaderSize());
    u8 type = u8(packet.GetType());
    switch (type) {
    case kLeaveGame:
        // Deletes the connection, and with it the packet referred to above.
        HandleLeaveGame(connection);
        return false;
    case kGameLoaded:
        OnGameLoaded(connection);
        break;
    // What the viewer does in the game is at most logged; it does not alter the replay.
    case kInGameData:
        if (verbose & 0x2)
            wxLogMessage("[%08X:%08X] Recv clInGameData: %s", gameId, socketId,
                         FormatPacketDump(packet, kPacketDumpLimit));
        break;
    case kInGameChecksum:
        HandleInGameChecksum(*connection);
        break;
    case kChatToHost:
        HandleChatToHost(*connection);
        break;
    case kMapSize:
        HandleMapSize(*connection);
        break;
    // The answer to the ping that PumpLobby sends; nothing is measured from it.
    case kPongToHost:
        break;
    default:
        wxLogMessage("[%08X:%08X] unknown packet: %i", gameId, socketId, int(type));
        break;
    }
    return true;
}

void LanGameHost::PumpConnection(ClientConnection* connection)
{
    if (!connection || !connection->mSocket || !mGame || !ClientCore::Get())
        return;
    if (!connection->mInGame)
        PumpLobby(*connection);
    else
        PumpGame(*connection);
}

// The ping goes out at every call, while the details are looked at only every 500 ms. A start is
// checked at every call as well, so it does not wait for the next refresh.
void LanGameHost::PumpLobby(ClientConnection& connection)
{
    ClientCore* core = ClientCore::Get();
    u32 now = Clock::GetElapsedTime();
    warPacket ping;
    ping.WriteHeader(kPingFromHost);
    ping.WriteU32(now);
    connection.SendMessage(ping);

    GameDetails* details = mGame->mGameDetails.get();
    if (!details)
        return;
    if (u32(now - connection.mLastLobbyRefresh) > kLobbyRefresh) {
        connection.mLastLobbyRefresh = now;
        // The parts that are known but not yet sent to this client. If slots and players are known
        // and the slots were sent, only the players remain. Each part is marked once sent, so it
        // goes out once per connection.
        u32 news = details->mState & ~connection.mInfoSent;
        const bool progress = core->mVerbose & kVerboseProgress;
        const u32 socketId = connection.GetSocketId();
        if (news == 0) {
            if (mGame->mPhase == PhaseDelaying)
                connection.ShowDelayNotice();
        } else {
            // This part has no message of its own. Unmarked, it would keep news from ever reaching
            // 0 and so suppress the delay notice.
            if (news & GameDetails::StateOther)
                connection.mInfoSent |= GameDetails::StateOther;
            if (news & GameDetails::StateSlots) {
                SendDetailsMessage(connection, *details, GameDetails::svSlotInfoJoin);
                connection.mInfoSent |= GameDetails::StateSlots;
                if (progress)
                    wxLogMessage("[%08X:%08X] Send SlotInfos", GameId(), socketId);
            }
            if (news & GameDetails::StatePlayers) {
                const u8 own = details->GetObserverPid();
                wxLogMessage("ownplayerid1: %d \n%s", int(own), details->GetDumpText());
                // Pids start at 1. The viewer's own pid is left out here, as it is in StartGame's
                // renaming.
                for (u8 pid = 1; pid < GameDetails::MaxPlayers; ++pid)
                    if (pid != own && details->mPlayers[pid].mPresent)
                        SendDetailsMessage(connection, *details, GameDetails::svPlayerInfo, pid);
                connection.mInfoSent |= GameDetails::StatePlayers;
                if (progress)
                    wxLogMessage("[%08X:%08X] Send PlayerInfos", GameId(), socketId);
            }
            if (news & GameDetails::StateMapCheck) {
                SendDetailsMessage(connection, *details, GameDetails::svMapCheck);
                connection.mInfoSent |= GameDetails::StateMapCheck;
                if (progress)
                    wxLogMessage("[%08X:%08X] Send MapInfos", GameId(), socketId);
                else
                    wxLogMessage("[%08X:%08X] Send Details", GameId(), socketId);
                // The argument tells two occasions apart: 1 when the map check was sent, 2 when
                // HandleMapSize has the client's answer.
                connection.ShowWelcome(1);
            }
        }
    }
    if (!mGame->mGameData)
        return;
    // A request made before the game data arrived stays set and takes effect at the first pump
    // that finds the data. mStarted keeps the start from running twice.
    if (connection.mStartRequested && !connection.mStarted)
        StartGame(connection);
}

// Expects mGameDetails and ClientCore to exist, which PumpLobby and PumpConnection have checked.
// The order counts: chat senders are chosen first, then observers renamed after them, then slots
// and countdown sent.
void LanGameHost::StartGame(ClientConnection& connection)
{
    ClientCore* core = ClientCore::Get();
    GameDetails& details = *mGame->mGameDetails;
    u32 n = core->mChangePlayerNames ? details.CountObservers() : 1;

    ChatSender* senders = connection.mSenders;
    senders[ChatRoleSystem].mPid = details.GetOtherObserverPid(0);
    // With several observers the sender's seat is itself renamed to the role's text below, so the
    // line needs no label. With one, the label in brackets is all that tells the roles apart.
    senders[ChatRoleSystem].mLabel =
        n > 1 ? wxString() : "[" + core->mPrompt[ClientCore::PROMPT_TEXT][ChatRoleSystem] + "] ";
    for (int role = ChatRoleObserver; role < ChatRoleCount; ++role) {
        // A role gets its own observer only if enough are there, else it shares the system
        // sender's and carries a label. With n = 3, role value 1 passes (3 > 2) and role value 2
        // does not (3 > 3). Without name changes n is 1, so all of them share.
        if (n > u32(role) + 1) {
            senders[role].mPid = details.GetOtherObserverPid(u32(role));
            senders[role].mLabel.clear();
        } else {
            senders[role].mPid = senders[ChatRoleSystem].mPid;
            senders[role].mLabel = "[" + core->mPrompt[ClientCore::PROMPT_TEXT][role] + "] ";
        }
    }

    if (core->mChangePlayerNames) {
        const u8 own = details.GetObserverPid();
        for (u8 pid = 1; pid < GameDetails::MaxPlayers; ++pid) {
            if (!details.mPlayers[pid].mPresent || pid == own || !details.GetSlotOfPlayer(pid).IsObserver())
                continue;
            // An observer that no role uses is shown with a blank name. Where roles share a pid,
            // the first one in role order gives the name.
            wxString name = " ";
            for (int role = 0; role < ChatRoleCount; ++role)
                if (senders[role].mPid == pid) {
                    name = core->mPrompt[ClientCore::PROMPT_TEXT][role];
                    break;
                }
            // The client already knows this pid from the lobby, so the player is reported gone
            // first and then introduced again under the new name.
            warPacket left;
            left.WriteHeader(kPlayerLeft);
            left.WriteU8(pid);
            left.WriteU32(7); // reason
            connection.SendMessage(left);
            SendDetailsMessage(connection, details, GameDetails::svPlayerInfo, pid, name);
        }
    }

    // The colours are changed for Warcraft III only; the stored details keep theirs.
    u8 colours[GameDetails::MaxSlots];
    // The details serve every connection of the game, so the colours are saved here and put back
    // as soon as the slot message is written.
    for (u32 i = 0; i < GameDetails::MaxSlots; ++i)
        colours[i] = details.mSlots[i].mColour;
    if (core->mChangeColors)
        details.AssignSlotColours();
    SendDetailsMessage(connection, details, GameDetails::svSlotInfo);
    for (u32 i = 0; i < GameDetails::MaxSlots; ++i)
        details.mSlots[i].mColour = colours[i];

    // The countdown's end follows its start at once, so the client goes straight to loading.
    SendBare(connection, kCountdownStart);
    SendBare(connection, kCountdownEnd);
    // From here OnGameLoaded accepts the client's loaded message; before it, that message is only
    // logged.
    connection.mStarted = true;
    if (mGame->IsComplete() || mGame->mStatus >= StatusCompleted)
        connection.mSpeed = 1.0;
}

void LanGameHost::OnGameLoaded(ClientConnection* connection)
{
    if (!connection)
        return;
    wxLogMessage("[%08X:%08X] '%s' is ready, game starting", GameId(), connection->GetSocketId(),
                 connection->mPlayerName);
    // Before the start Warcraft III has no game to load; once in it, nothing is left to do.
    if (!connection->mStarted || connection->mInGame || !mGame || !mGame->mGameDetails)
        return;
    const GameDetails& details = *mGame->mGameDetails;
    // Unlike the loops above, this one does not skip the viewer's own pid: every present player is
    // reported loaded.
    for (u8 pid = 1; pid < GameDetails::MaxPlayers; ++pid) {
        if (!details.mPlayers[pid].mPresent)
            continue;
        warPacket loaded;
        loaded.WriteHeader(kPlayerLoaded);
        loaded.WriteU8(pid);
        connection->SendMessage(loaded);
    }
    u32 now = Clock::GetElapsedTime();
    // From the next pump on, the connection gets PumpGame in place of PumpLobby, so the lobby
    // pings stop too.
    connection->mInGame = true;
    connection->mLastTimestepLine = now;
    // Loaded at 10000 ms, the first time slots are due at 10500 ms.
    connection->mNextSend = now + kFirstSendDelay;
    // The cursor belongs to the connection, so each viewer starts at the beginning of the data,
    // however far others have got.
    if (mGame->mGameData)
        mGame->mGameData->Seek(connection->mCursor, 0);
    else
        connection->mCursor.Reset();
}
