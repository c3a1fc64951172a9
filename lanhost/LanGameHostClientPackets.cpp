#include "lanhost/LanGameHost.h"

#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "lanhost/PacketDump.h"
#include "records/Clock.h"
#include "records/GameRecord.h"

#include <wx/log.h>

namespace {

// clChatToHost flags.
constexpr u8 kChatLobby = 0x10;
constexpr u8 kChatStart = 0x11;
constexpr u8 kChatGame = 0x20;

// Warcraft III's acknowledgement after which the greeting is shown.
constexpr u32 kGreetingAck = 30;

} // namespace

void LanGameHost::HandleLeaveGame(ClientConnection* connection)
{
    wxLogMessage("[%08X:%08X] '%s' leaving", GameId(), connection->GetSocketId(), connection->mPlayerName);
    mClients.Delete(connection->GetSocketId());
    // The last viewer gone: the server may stop sending, unless it never
    // started or has sent everything.
    if (mClients.IsEmpty() && mGame && mGame->mSubscription != SubscriptionNone &&
        mGame->mSubscription != SubscriptionFinished)
        if (ClientCore* core = ClientCore::Get())
            core->UnsubscribeGame(mGame);
}

void LanGameHost::HandleInGameChecksum(ClientConnection& connection)
{
    ClientCore* core = ClientCore::Get();
    connection.mAcks++;
    if (core && (core->mVerbose & 0x2))
        wxLogMessage("[%08X:%08X] Recv clInGameChecksum: send: %d  recv: %d  %s", GameId(),
                     connection.GetSocketId(), int(connection.mSentSlots), int(connection.mAcks),
                     FormatPacketDump(connection.mReceivePacket, kPacketDumpLimit));
    if (connection.mAcks != kGreetingAck || !mGame)
        return;
    if (!mGame->mGreeting.empty())
        connection.SendSystemMessage(mGame->mGreeting);
    if (!mGame->mNotice.empty() && mGame->mNoticeInterval != 0)
        connection.mNoticeDue = Clock::GetElapsedTime() + mGame->mNoticeInterval * 1000;
    if (core && core->mChangePlayerNames)
        connection.DispatchChat("/players");
}

void LanGameHost::HandleChatToHost(ClientConnection& connection)
{
    // A field that cannot be read stays 0 or empty: nothing past the packet is read.
    Packet& packet = connection.mReceivePacket;
    u8 receivers = packet.ReadU8();
    packet.Skip(receivers);
    packet.ReadU8(); // sender
    u8 flag = packet.ReadU8();
    wxString text;
    switch (flag) {
    case kChatGame:
        packet.ReadU32(); // extra flags
        [[fallthrough]];
    case kChatLobby:
        packet.ReadTerminatedString(text);
        connection.DispatchChat(text);
        break;
    case kChatStart:
        connection.RequestStart();
        break;
    default:
        break;
    }
}

void LanGameHost::HandleMapSize(ClientConnection& connection)
{
    Packet& packet = connection.mReceivePacket;
    packet.ReadU32();
    packet.ReadU8();
    // An answer too short to hold the size counts as a missing map.
    u32 size = packet.ReadU32();
    if (size == 0) {
        wxString path = mGame && mGame->mGameInfo ? mGame->mGameInfo->mMapPath : wxString();
        wxLogMessage("[%08X:%08X] map '%s' not found!", GameId(), connection.GetSocketId(), path);
        connection.ShowWelcome(2);
        return;
    }
    wxLogMessage("[%08X:%08X] validated the map with 0x%08X", GameId(), connection.GetSocketId(), size);
    connection.mMapValidated = true;
    connection.ShowWelcome(2);
    ClientCore* core = ClientCore::Get();
    if (core && core->mQuickStart)
        connection.RequestStart();
}
