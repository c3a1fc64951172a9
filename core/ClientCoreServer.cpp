// The server link: the socket, the logon hello, the framed reading, the
// connection states and the reconnection.
#include "core/ClientCore.h"

#include "core/MessageNotifier.h"
#include "core/RelayMessages.h"
#include "core/ServerLinkSocket.h"
#include "platform/StreamOptions.h"
#include "records/LittleEndian.h"
#include "records/Version.h"

#include <cstdint>

namespace {

constexpr wxSocketEventFlags kAllNotifications =
    wxSOCKET_INPUT_FLAG | wxSOCKET_OUTPUT_FLAG | wxSOCKET_CONNECTION_FLAG | wxSOCKET_LOST_FLAG;

void* SerialData(u32 serial)
{
    return reinterpret_cast<void*>(uintptr_t(serial));
}

} // namespace

void ClientCore::InitServerLink()
{
    mServerSocket = nullptr;
    mReceivePacket.reset();
    CreateServerSocket(false);
    mRefreshTimer = std::make_unique<wxTimer>(this, ID_REFRESH_TIMER);
    mReconnectTimer = std::make_unique<wxTimer>(this, ID_RECONNECT_TIMER);
    mPendingInfoRequests = 0;
    mTriesLeft = 0;
    mProtocol = 0;
}

void ClientCore::CloseServerLink()
{
    CreateServerSocket(true);
    mRefreshTimer.reset();
    mReconnectTimer.reset();
    mReceivePacket.reset();
}

void ClientCore::SetMessageNotifier(std::unique_ptr<MessageNotifier> notifier)
{
    mMessageNotifier = std::move(notifier);
}

void ClientCore::CreateServerSocket(bool destroyOnly)
{
    mConnectionState = STATE_DISCONNECTED;
    if (mServerSocket) {
        // Deleted by the toolkit later; its events still queued carry the old
        // serial and are ignored.
        mServerSocket->Destroy();
        mServerSocket = nullptr;
    }
    mServerSocketSerial++;
    if (destroyOnly)
        return;
    mServerSocket = new ServerLinkSocket(wxSOCKET_NONE);
    mServerSocket->SetClientData(SerialData(mServerSocketSerial));
    mServerSocket->SetEventHandler(*this, ID_SERVER_SOCKET);
    mServerSocket->SetNotify(kAllNotifications);
    mServerSocket->Notify(true);
    mServerSocket->SetFlags(wxSOCKET_NOWAIT);
}

void ClientCore::ConnectServer(const wxIPV4address& address, bool fresh)
{
    if (mConnectionState != STATE_DISCONNECTED || !mServerSocket)
        return;
    if (fresh) {
        mServerUri = ServerEntry::Split(mServerHistory.GetHistoryFile(0));
        LogServer("Connecting to %s", mServerUri.mHost);
    } else {
        LogServer("Reconnecting to %s", mServerUri.mHost);
    }
    const u32 serial = mServerSocketSerial;
    bool connected = mServerSocket->Connect(address, false);
    bool failed = !connected && mServerSocket->LastError() != wxSOCKET_WOULDBLOCK;
    mConnectionState = STATE_CONNECTING;
    mServerAddress = address;
    if (mTriesLeft > 0)
        mTriesLeft--;
    PostStatus(STATE_CONNECTING, "Connecting...");
    // A connect refused at once brings no event of its own.
    if (failed && serial == mServerSocketSerial)
        OnServerLost();
}

void ClientCore::DisconnectServer(bool noReconnect, const wxString& reason)
{
    LogServer("Disconnecting...");
    if (mConnectionState == STATE_DISCONNECTED)
        return;
    CreateServerSocket(false);
    MarkGamesStale();
    RemoveGames(REMOVE_SERVER_GAMES);
    MarkGamesBroken();
    EndDownloads();
    RemoveIdleSessions();
    UpdateSessions(false);
    PostStatus(STATE_DISCONNECTED, reason);
    mReconnectTimer->Stop();
    if (!noReconnect && mTriesLeft > 0) {
        mReconnectTimer->StartOnce(mReconnectDelay);
        LogServer("Trying to reconnect in 30 sec (%d trys left)", int(mTriesLeft));
    }
}

void ClientCore::OnServerSocket(wxSocketEvent& event)
{
    // wx 3.2 can still deliver events queued before a socket was destroyed.
    if (!mServerSocket || event.GetClientData() != SerialData(mServerSocketSerial))
        return;
    switch (event.GetSocketEvent()) {
    case wxSOCKET_CONNECTION:
        OnServerConnection();
        break;
    case wxSOCKET_INPUT:
        OnServerInput();
        break;
    case wxSOCKET_LOST:
        OnServerLost();
        break;
    case wxSOCKET_OUTPUT:
        mServerSocket->FlushCounted();
        CheckServerWrites();
        break;
    }
}

void ClientCore::OnServerConnection()
{
    // Each data block waits for its acknowledgement: it must not wait in turn
    // for the server's acknowledgement of the one before.
    if (!SendWithoutDelay(int(mServerSocket->GetSocket())))
        LogServer("Sending without delay refused: acknowledgements may be late");
    mTriesLeft = mAutoReconnect > 0 ? u32(mAutoReconnect) : 0;
    mProtocol = 1;
    mReceivePacket = std::make_unique<zvkPacket>();
    // Answers to the requests of an earlier connection never come.
    mPendingInfoRequests = 0;
    mHelloReplySize = 0;
    LogServer("Handshaking...");
    mConnectionState = STATE_HANDSHAKING;
    u8 hello[kLogonHelloSize];
    StoreLe32(hello, LogonProtocolVersion);
    filePacket message;
    message.Write(hello, sizeof hello);
    SendToServer(message);
    PostStatus(STATE_HANDSHAKING, "Handshaking...");
}

void ClientCore::OnServerInput()
{
    const u32 serial = mServerSocketSerial;
    // No input is reported while the input is handled, also inside the nested
    // loop of a message box; output stays on for the buffered writes.
    mServerSocket->SetNotify(wxSOCKET_LOST_FLAG | wxSOCKET_OUTPUT_FLAG);
    switch (mConnectionState) {
    case STATE_HANDSHAKING:
        ReadHelloReply();
        break;
    case STATE_DISCONNECTED:
        break;
    default:
        ReceiveServerPackets(serial);
        break;
    }
    // A socket made meanwhile keeps the notifications it was made with.
    if (mServerSocket && mServerSocketSerial == serial)
        mServerSocket->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG | wxSOCKET_OUTPUT_FLAG);
}

void ClientCore::ReadHelloReply()
{
    // The reply may come in pieces; a loss before it is whole stays an
    // invalid logon protocol.
    mServerSocket->ReadCounted(mHelloReply + mHelloReplySize, kLogonHelloSize - mHelloReplySize);
    mHelloReplySize += u32(mServerSocket->LastReadCount());
    if (mHelloReplySize < kLogonHelloSize)
        return;
    const u32 version = LoadLe32(mHelloReply);
    if (IsVersionAccepted(version, LogonProtocolVersion)) {
        mConnectionState = STATE_NEGOTIATING;
        LogServer("Negotiating...");
        PostStatus(STATE_NEGOTIATING, "Negotiating...");
        zvkPacket message;
        clRelayVersion offer;
        offer.mVersion = RelayProtocolVersion;
        offer.Write(message);
        SendToServer(message);
        mRelayVersion = RelayProtocolVersion;
    } else if (version == 0) {
        LogServer("Userlimit reached, server is full");
        DisconnectServer(true, "Disconnected: Userlimit reached");
    } else {
        LogServer("Version mismatch: LogonProt %s, %s needed", VersionToText(version),
                  VersionToText(LogonProtocolVersion));
        DisconnectServer(true, "Disconnected: Version mismatch");
    }
}

void ClientCore::ReceiveServerPackets(u32 serial)
{
    auto current = [this, serial] { return mServerSocket && mServerSocketSerial == serial; };
    while (mConnectionState != STATE_DISCONNECTED && current() && mReceivePacket) {
        ServerLinkByteSource stream(*mServerSocket);
        ReadAheadSource source(stream, mServerSocket->mReadAhead);
        if (!ReceivePacket(*mReceivePacket, source)) {
            // A broken header ends the stream: nothing more can be framed.
            if (HasBrokenHeader(*mReceivePacket)) {
                LogServer("Trashed response from server in packet %i", int(mReceivePacket->GetType()));
                DisconnectServer(false, "Disconnected");
            }
            return;
        }
        // Taken out while it is handled: a connection made in a message box's
        // nested loop brings its own packet.
        std::unique_ptr<zvkPacket> packet = std::move(mReceivePacket);
        bool handled = HandleServerPacket(*packet);
        if (!current())
            return;
        if (!handled) {
            LogServer("Trashed response from server in packet %i", int(packet->GetType()));
            DisconnectServer(false, "Disconnected");
            return;
        }
        packet->ClearContent();
        mReceivePacket = std::move(packet);
    }
}

void ClientCore::OnServerLost()
{
    switch (mConnectionState) {
    case STATE_HANDSHAKING:
        LogServer("Invalid logon protocol");
        DisconnectServer(true, "Disconnected: Invalid server");
        break;
    case STATE_CONNECTING:
        LogServer("No server found");
        DisconnectServer(false, "No server found");
        break;
    default:
        LogServer("Connection lost");
        DisconnectServer(false, "Connection lost");
        break;
    }
}

void ClientCore::OnReconnectTimer(wxTimerEvent&)
{
    ConnectServer(mServerAddress, false);
}

void ClientCore::OnRefreshTimer(wxTimerEvent&)
{
    PostNotify(mGamesPanel, NOTIFY_GAMES_CHANGED);
}

void ClientCore::PostStatus(int state, const wxString& text)
{
    PostNotify(mMainFrame, NOTIFY_STATUS, state, text);
    PostNotify(mGamesPanel, NOTIFY_STATUS, state, text);
}

void ClientCore::SendToServer(const Packet& messages)
{
    // While the link is down a message is lost.
    if (!mServerSocket || !mServerSocket->IsConnected() || messages.GetSize() == 0)
        return;
    // Never part of a message: the server could not frame what follows.
    if (messages.HasWriteError()) {
        LogServer("%u bytes for the server lost some of their content, not sent",
                  unsigned(messages.GetSize()));
        return;
    }
    mServerSocket->WriteCounted(messages.GetData(), messages.GetSize());
    CheckServerWrites();
}

bool ClientCore::SendWhileLoggedIn(const Packet& message, const char* what)
{
    if (mConnectionState != STATE_LOGGED_IN) {
        LogServer("Not logged in: %s not sent", what);
        return false;
    }
    SendToServer(message);
    return true;
}

void ClientCore::CheckServerWrites()
{
    if (!mServerSocket || !mServerSocket->HasWriteFailed() || mServerWriteFailSerial == mServerSocketSerial)
        return;
    // Ended from the event loop: the sender goes on with the state it knows.
    mServerWriteFailSerial = mServerSocketSerial;
    CallAfter([this, serial = mServerSocketSerial] {
        if (serial != mServerSocketSerial || mConnectionState == STATE_DISCONNECTED)
            return;
        LogServer("Write to server failed");
        LogServer("Connection lost");
        DisconnectServer(false, "Connection lost");
    });
}

void ClientCore::ShowServerMessage(const wxString& text)
{
    if (mMessageNotifier)
        mMessageNotifier->ShowMessage(text);
}
