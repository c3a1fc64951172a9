#include "lanhost/LanGameHost.h"

#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "lanhost/SessionClientSocket.h"
#include "records/Clock.h"
#include "records/GameRecord.h"

#include <wx/log.h>

// clang-format off
wxBEGIN_EVENT_TABLE(LanGameHost, wxEvtHandler)
    EVT_TIMER(LanGameHost::ID_HOST_TIMER, LanGameHost::OnTimer)
wxEND_EVENT_TABLE()
// clang-format on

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

bool LanGameHost::OnSearchGame(std::unique_ptr<DatagramAddress>& address)
{
    if (mPendingReplyAddress) {
        SendServerInfo(address.get());
        return true;
    }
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
    if (i64(u32(now - mLastAnnounce)) > i64(core->mSessionIdleTime)) {
        mLastAnnounce = now;
        BroadcastCreateGame();
    }
    if (mPendingReplyAddress && u32(now - mPendingReplyTime) > kReplyHoldTime) {
        if (core->mVerbose & 0x1)
            wxLogMessage("time is up -> sending ordered serverinfo");
        core->SendOrderedServerInfo(false);
    }
    // The attached connections are pumped here, in list order, once the
    // session server attaches them.
    ServiceClosingSockets();
}
