/*
 * Turns a slot's raw bytes into display texts and moves them to and from a packet. The entry form
 * is the slot form with the in-use flag in front, so the entry methods build on the slot methods.
 */
#include "records/SlotRecord.h"

#include "records/PacketFields.h"

#include <wx/intl.h>

wxString SlotRecord::GetStateText() const
{
    if (!mPresent)
        return wxGetTranslation("<unused>");
    if (mSlotStatus == StatusOpen)
        return wxGetTranslation("<free>");
    if (mSlotStatus == StatusClosed)
        return wxGetTranslation("<closed>");
    // A human, or an occupied slot without a computer, has no state text; mAiLevel counts only
    // after this test.
    if (!mComputer)
        return wxString();
    switch (mAiLevel) {
    case 0:
        return wxGetTranslation("Computer (easy)");
    case 1:
        return wxGetTranslation("Computer (normal)");
    case 2:
        return wxGetTranslation("Computer (insane)");
    default:
        return wxString();
    }
}

namespace {

struct RaceText
{
    u8 race;
    const char* name;
    const char* letter;
};

const RaceText Races[] = {
    {1, "Human", "H"}, {2, "Orc", "O"}, {4, "Nightelf", "N"}, {8, "Undead", "U"}, {32, "Random", "R"},
};

const RaceText* FindRace(u8 race)
{
    // Only the low six bits are compared: 66 & 63 is 2, which gives Orc. A value with two of these
    // bits set, such as 3, matches no row.
    for (const RaceText& r : Races)
        if (r.race == (race & 63))
            return &r;
    return nullptr;
}

} // namespace

wxString SlotRecord::GetRaceName() const
{
    const RaceText* r = FindRace(mRace);
    // The table holds untranslated texts; they are translated at each call.
    return wxGetTranslation(r ? r->name : "Unknown");
}

wxString SlotRecord::GetRaceLetter() const
{
    const RaceText* r = FindRace(mRace);
    return wxGetTranslation(r ? r->letter : "?");
}

// Field by field, so that a message ending inside a slot keeps the bytes that came.
void SlotRecord::WriteSlotBytes(Packet& packet) const
{
    packet.WriteU8(mPid);
    packet.WriteU8(mDownloadPercent);
    packet.WriteU8(mSlotStatus);
    packet.WriteU8(mComputer);
    packet.WriteU8(mTeam);
    packet.WriteU8(mColour);
    packet.WriteU8(mRace);
    packet.WriteU8(mAiLevel);
    packet.WriteU8(mHandicap);
}

void SlotRecord::ReadSlotBytes(Packet& packet)
{
    // The order must match WriteSlotBytes, as the bytes carry no field names.
    ReadField(packet, mPid);
    ReadField(packet, mDownloadPercent);
    ReadField(packet, mSlotStatus);
    ReadField(packet, mComputer);
    ReadField(packet, mTeam);
    ReadField(packet, mColour);
    ReadField(packet, mRace);
    ReadField(packet, mAiLevel);
    ReadField(packet, mHandicap);
}

void SlotRecord::WriteEntry(Packet& packet) const
{
    packet.WriteU8(mPresent ? 1 : 0);
    WriteSlotBytes(packet);
}

void SlotRecord::ReadEntry(Packet& packet)
{
    ReadFlag(packet, mPresent);
    ReadSlotBytes(packet);
}
