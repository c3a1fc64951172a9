#pragma once

#include "records/Types.h"

#include <wx/string.h>

class Packet;

// The record of one player id of a game.
struct PlayerRecord
{
    static constexpr u32 AddressSize = 16;

    bool mPresent = false;
    u32 mJoinCounter = 0;
    wxString mName;
    // Socket addresses: u16 family, u16 port (network order), IPv4, 8 zero bytes.
    u8 mAddress1[AddressSize] = {};
    u8 mAddress2[AddressSize] = {};
    // Cached index of the player's slot, -1 until found; look-ups fill it.
    mutable i32 mSlotIndex = -1;
    // Game time at which the player left; -1 while in the game.
    i32 mLeftTime = -1;

    // mName, or "<error>" for an id not in use.
    wxString GetName() const { return mPresent ? mName : wxString("<error>"); }

    // The entry of the server form and the file section: u8 present (any
    // non-zero byte reads as 1), u32 join counter, name, both addresses.
    void WriteEntry(Packet& packet) const;
    void ReadEntry(Packet& packet);
};
