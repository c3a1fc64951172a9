/*
 * Listens on one TCP port for game clients and holds each accepted connection until its join
 * request names the game it wants. Accepting puts a connection into mPending under its socket's
 * identity; socket events carry that identity back, and ReadJoin uses it to find the connection
 * again. A join takes the connection out of mPending in one of two ways: released to the
 * LanGameHost that ClientCore finds for the host counter, or deleted when there is none.
 * Connections that are lost or send a broken header are deleted too.
 */
#include "lanhost/SessionServer.h"

#include "core/ClientCore.h"
#include "core/SocketByteSource.h"
#include "lanhost/ClientConnection.h"
#include "lanhost/LanGameHost.h"
#include "lanhost/SessionClientSocket.h"
#include "lanhost/SessionServerSocket.h"
#include "records/GameRecord.h"

#include <wx/log.h>
#include <wx/socket.h>

// clang-format off
wxBEGIN_EVENT_TABLE(SessionServer, wxEvtHandler)
    EVT_SOCKET(SessionServer::ID_SESSION_SERVER, SessionServer::OnSessionAccept)
    EVT_SOCKET(SessionServer::ID_SESSION_CLIENT, SessionServer::OnSessionClientSocket)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

constexpr int kPendingNotify = wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG;
constexpr int kHighestPort = 65535;

} // namespace

SessionServer::SessionServer()
{
    Bind();
}

SessionServer::~SessionServer()
{
    mPending.Clear();
    if (mServer) {
        mServer->Notify(false);
        mServer.reset();
    }
}

void SessionServer::Bind()
{
    ClientCore* core = ClientCore::Get();
    if (!core)
        return;
    int port = core->mSessionPort;
    // With mSessionPort at 6112 the attempts run from 6112 to 6131, one port higher after each
    // failure.
    for (int attempt = 0; attempt < kBindAttempts; ++attempt, ++port) {
        // Past the last port the number would wrap to one the system picks.
        std::unique_ptr<SessionServerSocket> server;
        if (port >= 0 && port <= kHighestPort) {
            wxIPV4address address;
            address.AnyAddress();
            address.Service(u16(port));
            server = std::make_unique<SessionServerSocket>(address);
        }
        // No server object means the port was out of range; that uses up an attempt just like a
        // refused bind.
        if (!server || !server->IsOk()) {
            wxLogMessage("Failed to bind session port %d", port);
            continue;
        }
        // The port is read back from the socket, since a session port of 0 lets the system choose
        // one.
        wxIPV4address bound;
        server->GetLocal(bound);
        core->mBoundSessionPort = bound.Service();
        server->SetEventHandler(*this, ID_SESSION_SERVER);
        server->SetNotify(wxSOCKET_CONNECTION_FLAG);
        server->Notify(true);
        server->SetFlags(wxSOCKET_NOWAIT);
        wxLogMessage("Session port %d bound", int(core->mBoundSessionPort));
        mServer = std::move(server);
        return;
    }
    // The games are still announced, with a port nobody answers on.
    core->mBoundSessionPort = u16(port);
}

void SessionServer::OnSessionAccept(wxSocketEvent& event)
{
    if (event.GetSocketEvent() != wxSOCKET_CONNECTION || !mServer)
        return;
    auto connection = std::make_unique<ClientConnection>();
    auto owned = std::make_unique<SessionClientSocket>();
    SessionClientSocket* socket = owned.get();
    if (!mServer->AcceptWith(*socket, false)) {
        wxLogMessage("client[0x%08X] could not be accepted", socket->GetIdentity());
        return;
    }
    // The connection holds the raw pointer from here on; until now an early return destroyed the
    // socket through owned.
    connection->mSocket = owned.release();
    wxIPV4address peer;
    socket->GetPeer(peer);
    wxLogMessage("client[0x%08X] connected from '%s:%i'", socket->GetIdentity(), peer.IPAddress(),
                 int(peer.Service()));
    socket->SetEventHandler(*this, ID_SESSION_CLIENT);
    socket->SetNotify(kPendingNotify);
    socket->Notify(true);
    socket->SetFlags(wxSOCKET_NOWAIT);
    mPending.Append(socket->GetIdentity(), std::move(connection));
}

void SessionServer::OnSessionClientSocket(wxSocketEvent& event)
{
    u32 id = SessionClientSocket::IdentityOf(event);
    switch (event.GetSocketEvent()) {
    case wxSOCKET_INPUT:
        ReadJoin(id);
        break;
    case wxSOCKET_LOST:
        wxLogMessage("client[0x%08X] lost connection", id);
        mPending.Delete(id);
        break;
    default:
        break;
    }
}

void SessionServer::ReadJoin(u32 socketId)
{
    ClientConnection* connection = mPending.Find(socketId);
    if (!connection || !connection->mSocket) {
        // The socket of a late event may be gone already, so it is not touched.
        wxLogMessage("unkonwn client sent us data ? should not happen...");
        return;
    }
    SessionClientSocket& socket = *connection->mSocket;
    // Input events stay off while this call reads. They come back at the end only if the join is
    // still incomplete; on every other way out the connection has left mPending.
    socket.SetNotify(wxSOCKET_LOST_FLAG);
    // Packet and read-ahead belong to the connection, not to this call, so a join split over
    // several input events continues where the last one stopped.
    warPacket& packet = connection->mReceivePacket;
    SocketByteSource stream(socket, &socket.mBytesRead);
    ReadAheadSource source(stream, socket.mReadAhead);
    while (ReceivePacket(packet, source)) {
        // Whatever comes before the join is dropped without closing the connection.
        if (!packet.IsValid() || packet.GetType() != kReqJoin) {
            packet.Clear();
            continue;
        }
        // Each read advances through the packet, so the fields that are not used must still be
        // read to reach the player name.
        u32 hostCounter = packet.ReadU32();
        packet.ReadU32(); // entry key
        packet.ReadU8();
        packet.ReadU16(); // port
        packet.ReadU32();
        packet.ReadString(connection->mPlayerName);
        packet.Clear();
        wxLogMessage("client[0x%08X] is identified as '%s'", socketId, connection->mPlayerName);
        ClientCore* core = ClientCore::Get();
        LanGameHost* host = core ? core->FindSession(hostCounter) : nullptr;
        if (!host) {
            wxLogMessage("client[0x%08X] disconnected, no valid game[0x%08X] found ", socketId, hostCounter);
            mPending.Delete(socketId);
            return;
        }
        std::unique_ptr<ClientConnection> joined = mPending.Release(socketId);
        if (!host->AttachClient(joined))
            return; // never for an accepted connection, which has its socket
        GameRecord* game = host->mGame;
        wxLogMessage("client[0x%08X] attached to game[0x%08X] '%s'", socketId, game ? game->mId : 0u,
                     game ? game->mName : wxString());
        // What followed the join in the same read is the host's to handle now.
        host->ReadClient(socketId);
        return;
    }
    // ReceivePacket returns false for an incomplete packet as well as for a broken one; only the
    // broken one ends the connection.
    if (HasBrokenHeader(packet)) {
        wxLogMessage("client[0x%08X] disconnected after a broken header", socketId);
        mPending.Delete(socketId);
        return;
    }
    socket.SetNotify(kPendingNotify);
}
