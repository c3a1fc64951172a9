#include "records/GameInfo.h"

#include "records/Clock.h"
#include "records/PacketFields.h"
#include "records/Utf8Text.h"

GameInfo::GameInfo(const wxString& name, u16 port) : mName(name), mHostName("Zarvokast"), mPort(port) {}

void GameInfo::ReadFromPacket(Packet& packet)
{
    ReadField(packet, mProduct);
    ReadField(packet, mPatch);
    ReadField(packet, mHostCounter);
    ReadField(packet, mEntryKey);
    ReadField(packet, mSettingsHead, SettingsHeadSize);
    ReadField(packet, mEncodedMapCrc);
    ReadField(packet, mMapPath);
    ReadField(packet, mSlotCount);
    ReadField(packet, mGameType);
    mTailWord1 = 0;
    mTailWord2 = 1;
    mTailTime = Clock::GetElapsedTime();
    mValid = true;
}

bool GameInfo::Equals(const GameInfo& other) const
{
    return mProduct == other.mProduct && mPatch == other.mPatch && mEncodedMapCrc == other.mEncodedMapCrc &&
           mMapPath == other.mMapPath;
}

wxString GameInfo::GetVersionText() const
{
    if (mProduct == 0)
        return wxString();
    if (mProduct == ProductTft)
        return wxString::Format("TFT 1.%02i", int(mPatch));
    if (mProduct == ProductRoc)
        return wxString::Format("ROC 1.%02i", int(mPatch));
    return wxString::Format("v1.%02i", int(mPatch));
}

wxString GameInfo::GetLanGameName(bool live) const
{
    return CutToUtf8Size(live ? "!" + mName : mName, MaxLanNameBytes);
}

void GameInfo::WriteLanGameInfo(warPacket& packet, bool live) const
{
    packet.WriteU32(mProduct);
    packet.WriteU32(mPatch);
    packet.WriteU32(mHostCounter);
    packet.WriteU32(mEntryKey);
    packet.WriteString(GetLanGameName(live));
    packet.Write(mSettingsHead, SettingsHeadSize);
    packet.WriteU32(mEncodedMapCrc);

    filePacket settingsRest;
    settingsRest.WriteString(mMapPath);
    settingsRest.WriteString(mHostName);
    settingsRest.WriteU8(0);
    packet.WriteStatString(settingsRest);

    packet.WriteU32(mSlotCount);
    packet.WriteU32(mGameType);
    packet.WriteU32(0);
    packet.WriteU32(1);
    packet.WriteU32(Clock::GetElapsedTime());
    packet.WriteU16(mPort);
}
