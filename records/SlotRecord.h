#pragma once

#include "records/Types.h"

#include <wx/string.h>

class Packet;

// One entry of a game's slot table: an in-use flag and the 9 bytes of a
// Warcraft III slot.
struct SlotRecord
{
    // The 9 slot bytes as Warcraft III sends them (mPresent is ours).
    static constexpr u32 WireSize = 9;
    static constexpr u8 ObserverTeam = 12;
    enum SlotStatus : u8 { StatusOpen = 0, StatusClosed = 1, StatusOccupied = 2 };

    u8 mPresent = 0;
    u8 mPid = 0;
    u8 mDownloadPercent = 0;
    u8 mSlotStatus = 0;
    u8 mComputer = 0;
    u8 mTeam = 0;
    u8 mColour = 0;
    u8 mRace = 0;
    u8 mAiLevel = 0;
    u8 mHandicap = 0;

    bool IsOccupied() const { return mPresent && mSlotStatus == StatusOccupied; }
    bool IsPlayer() const { return IsOccupied() && mPid != 0 && mComputer == 0 && mTeam != ObserverTeam; }
    bool IsObserver() const { return IsOccupied() && mPid != 0 && mComputer == 0 && mTeam == ObserverTeam; }
    bool IsComputer() const { return IsOccupied() && mPid == 0 && mComputer == 1; }

    // "<unused>", "<free>", "<closed>", "Computer (easy)"...; empty for a human.
    wxString GetStateText() const;
    wxString GetRaceName() const;
    wxString GetRaceLetter() const;

    // The 9 slot bytes, mPid first, as the slot tables and replays hold them.
    void WriteSlotBytes(Packet& packet) const;
    void ReadSlotBytes(Packet& packet);
    // The 10-byte entry of the server form and the file section: mPresent
    // (any non-zero byte reads as 1), then the 9 slot bytes.
    void WriteEntry(Packet& packet) const;
    void ReadEntry(Packet& packet);
};
