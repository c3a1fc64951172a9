/*
 * Fills one game's list entry from a server packet, a recorded-game section or replay data, and
 * writes it out as the body of a LAN game announcement. The settings head and map CRC are passed
 * on unchanged, while the map path and host name are packed into a stat string for the LAN and
 * unpacked from one in a replay. A reader that succeeds sets mValid.
 */
#include "records/GameInfo.h"

#include "records/Clock.h"
#include "records/FileFormats.h"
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
    // The server form has no tail, so it gets the constants WriteLanGameInfo sends and the present
    // time.
    mTailWord1 = 0;
    mTailWord2 = 1;
    mTailTime = Clock::GetElapsedTime();
    mValid = true;
}

// Compares version and map only, so two games with different names or hosts on the same map count
// as equal.
bool GameInfo::Equals(const GameInfo& other) const
{
    return mProduct == other.mProduct && mPatch == other.mPatch && mEncodedMapCrc == other.mEncodedMapCrc &&
           mMapPath == other.mMapPath;
}

wxString GameInfo::GetVersionText() const
{
    if (mProduct == 0)
        return wxString();
    // Two digits at least: patch 7 gives "TFT 1.07", patch 26 "TFT 1.26".
    if (mProduct == ProductTft)
        return wxString::Format("TFT 1.%02i", int(mPatch));
    if (mProduct == ProductRoc)
        return wxString::Format("ROC 1.%02i", int(mPatch));
    return wxString::Format("v1.%02i", int(mPatch));
}

wxString GameInfo::GetLanGameName(bool live) const
{
    // The mark goes on before the cut, so it counts towards MaxLanNameBytes.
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

bool GameInfo::SaveSection(Packet& packet) const
{
    GameInfoSection().Write(packet, *this);
    return !packet.HasWriteError();
}

wxString GameInfo::LoadSection(Packet& packet, u32 /*version*/)
{
    if (!GameInfoSection().Read(packet, *this))
        return "Invalid GameInfo start";
    mValid = true;
    return wxString();
}

wxString GameInfo::ReadFromReplay(Packet& data, u32 product, u32 patch, u8 sha1[20])
{
    data.ReadTerminatedString(mName);
    ReadField(data, mSettingsHead, 6);
    ReadField(data, mSettingsHead + 6, 6);
    ReadField(data, mEncodedMapCrc);
    // Data that has ended already is reported by the next stage.
    if (!data.HasError()) {
        filePacket settings;
        if (data.ReadStatString(settings) != 0)
            return "Replay format error (C)";
        settings.ReadTerminatedString(mMapPath);
        settings.ReadTerminatedString(mHostName);
        if (settings.HasError())
            return "Replay format error (C)";
        // Read only to step over a string that lies before the SHA-1.
        settings.ReadStringValue();
        // The hash is stored only from this patch on and with 20 bytes left, so the caller must
        // give sha1 a start value.
        if (patch >= Replay::FirstPatchWithSha1 && settings.GetRemaining() >= 20)
            settings.Read(sha1, 20);
    }
    ReadField(data, mSlotCount);
    ReadField(data, mGameType);
    data.Skip(4);
    mProduct = product;
    mPatch = patch;
    mHostCounter = 0;
    mEntryKey = 0;
    mTailWord1 = 0;
    mTailWord2 = 1;
    // A fixed value instead of the clock, so loading a replay twice gives the same tail.
    mTailTime = 1337;
    mPort = 0;
    mValid = true;
    return wxString();
}
