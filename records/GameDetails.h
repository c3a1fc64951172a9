#pragma once

#include "records/Packet.h"
#include "records/PlayerRecord.h"
#include "records/SlotRecord.h"
#include "records/Types.h"

#include <wx/string.h>

// What a joined Warcraft III client needs: the map check, the random seed and
// layout, 12 slots, 13 player records by id and the state of completeness.
class GameDetails
{
public:
    static constexpr u32 MaxSlots = 12;
    static constexpr u32 MaxPlayers = 13;
    static constexpr u32 Sha1Size = 20;
    static constexpr u32 AddressSize = 16;

    // Bits of mState.
    static constexpr u32 StateOther = 0x1;
    static constexpr u32 StateSlots = 0x2;
    static constexpr u32 StateMapCheck = 0x4;
    static constexpr u32 StatePlayers = 0x8;
    static constexpr u32 StateComplete = 0xF;

    // The W3GS messages whose bodies WritePacketBody writes, by their names.
    static constexpr u32 svSlotInfoJoin = 0x04;
    static constexpr u32 svPlayerInfo = 0x06;
    static constexpr u32 svSlotInfo = 0x09;
    static constexpr u32 svMapCheck = 0x3D;
    // Warcraft III's join request has no body here: result 0, nothing written.
    static constexpr u32 clReqJoin = 0x1E;

    GameDetails() = default;

    bool IsValid() const { return mState == StateComplete; }
    u32 CountObservers() const;
    // A slot of 12 or more, or a player id of 13 or more, gives the record of id 0.
    const PlayerRecord& GetPlayerOfSlot(u32 slot) const;
    PlayerRecord& GetPlayerOfSlot(u32 slot);
    // Slot 0 for id 0, for an id of 13 or more and for an id in no slot.
    const SlotRecord& GetSlotOfPlayer(u8 pid) const;
    SlotRecord& GetSlotOfPlayer(u8 pid);
    // The id as which the viewer's Warcraft III joins.
    u8 GetObserverPid() const;
    // The n-th other observer still in the game, else the first other player, else 0.
    u8 GetOtherObserverPid(u32 n) const;

    // Reads the broadcast server's form of the record at the cursor.
    void ReadFromPacket(Packet& packet);
    // The body of one W3GS message at the cursor: 0, or -2 (nothing written)
    // for a type without a body here. An empty name means the player's own.
    i32 WritePacketBody(warPacket& packet, u32 type, u8 pid = 0, const wxString& name = wxString()) const;

    wxString GetDumpText() const;
    // "Alpha(H) -vs- Beta(O)  Obs: Gamma"; empty unless complete.
    wxString GetTeamsText() const;
    // Recolours the players of a game of at most two sides.
    void AssignSlotColours();

    // The record's section of a recorded-game file (always the current format,
    // with 20 zero bytes for a missing SHA-1). False when a write into the
    // packet could not get its room.
    bool SaveSection(Packet& packet) const;
    // Reads the section at the cursor; the error text, or empty.
    wxString LoadSection(Packet& packet, u32 version);
    // From Warcraft III replay data at the cursor: with playerRecordOnly one
    // player record (after its id byte); otherwise the further player records
    // and the game start record. The error text, or empty.
    wxString ReadFromReplay(Packet& data, bool playerRecordOnly);

    // mSlotCount as far as the slot table can hold it.
    u32 GetTableSlotCount() const { return mSlotCount < MaxSlots ? mSlotCount : MaxSlots; }
    // A slot count from outside, cut to the table with a log line.
    static u8 ClampSlotCount(u32 count);

    u32 mMapCheckWord = 1;
    wxString mMapPath;
    u32 mMapSize = 0;
    u32 mMapInfo = 0;
    u32 mMapCrc = 0;
    bool mHasMapSha1 = false;
    u8 mMapSha1[Sha1Size] = {};
    u32 mDetailsWord1 = 0;
    u32 mDetailsWord2 = 0;
    u32 mRandomSeed = 0;
    u8 mLayout = 0;
    u8 mStartSpots = 0;
    u8 mSlotCount = 0;
    SlotRecord mSlots[MaxSlots];
    PlayerRecord mPlayers[MaxPlayers];
    u8 mLocalPid = 0;
    u8 mHostAddress[AddressSize] = {};
    u32 mState = 0;
    wxString mDetailsText;

private:
    friend struct GameDetailsSection;

    // The parts the server form and the file section share: the map-check
    // fields, then everything from the details words to the state, all 12
    // slot entries and all 13 player entries included.
    void WriteMapCheckFields(Packet& packet) const;
    void ReadMapCheckFields(Packet& packet);
    void WriteTableFields(Packet& packet) const;
    void ReadTableFields(Packet& packet);
    wxString ReadReplayPlayer(Packet& data);
    u32 FindSlotOfPlayer(u8 pid) const;
    bool IsObserverPid(u8 pid) const;
    void WriteSlotTable(warPacket& packet) const;
};
