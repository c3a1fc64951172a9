#pragma once

#include "records/Packet.h"
#include "records/Types.h"

#include <wx/string.h>

// Product tags of the two Warcraft III editions.
constexpr u32 ProductRoc = 0x57415233; // 'WAR3', Reign of Chaos
constexpr u32 ProductTft = 0x57335850; // 'W3XP', The Frozen Throne

// What Warcraft III shows of a LAN game before joining it.
class GameInfo
{
public:
    // Longest game name in the LAN body, in UTF-8 bytes without the NUL.
    static constexpr size_t MaxLanNameBytes = 31;
    static constexpr u32 SettingsHeadSize = 12;

    explicit GameInfo(const wxString& name = wxString(), u16 port = 0);

    bool IsValid() const { return mValid; }
    // Reads the broadcast server's form of the record at the cursor.
    void ReadFromPacket(Packet& packet);
    // Same product, patch, map CRC and map path (with case).
    bool Equals(const GameInfo& other) const;
    // "TFT 1.22", "ROC 1.05", "v1.07"; empty without a product.
    wxString GetVersionText() const;
    // The svServerInfo body at the cursor; the caller writes header and length.
    void WriteLanGameInfo(warPacket& packet, bool live) const;
    // The game name as announced: "!" in front when live, cut to 31 bytes.
    wxString GetLanGameName(bool live) const;

    // The record's section of a recorded-game file. False when a write into
    // the packet could not get its room.
    bool SaveSection(Packet& packet) const;
    // Reads the section at the cursor; the error text, or empty.
    wxString LoadSection(Packet& packet, u32 version);
    // Reads the game part of Warcraft III replay data at the cursor: name,
    // settings and slot count. Takes the map SHA-1 out of the settings for
    // patch 23 on (sha1 stays as it was otherwise); the error text, or empty.
    wxString ReadFromReplay(Packet& data, u32 product, u32 patch, u8 sha1[20]);

    u32 mProduct = 0;
    u32 mPatch = 0;
    // The byte before the encoded settings string and its first 11 bytes.
    u8 mSettingsHead[SettingsHeadSize] = {};
    u32 mEncodedMapCrc = 0;
    wxString mMapPath;
    u32 mSlotCount = 0;
    u32 mGameType = 0;
    wxString mName;
    u32 mHostCounter = 0;
    u32 mEntryKey = 0;
    bool mValid = false;
    wxString mHostName;
    u32 mTailWord1 = 0;
    u32 mTailWord2 = 0;
    u32 mTailTime = 0;
    u16 mPort = 0;
};
