#include "records/SlotRecord.h"

#include <wx/intl.h>

wxString SlotRecord::GetStateText() const
{
    if (!mPresent)
        return wxGetTranslation("<unused>");
    if (mSlotStatus == StatusOpen)
        return wxGetTranslation("<free>");
    if (mSlotStatus == StatusClosed)
        return wxGetTranslation("<closed>");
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
    for (const RaceText& r : Races)
        if (r.race == (race & 63))
            return &r;
    return nullptr;
}

} // namespace

wxString SlotRecord::GetRaceName() const
{
    const RaceText* r = FindRace(mRace);
    return wxGetTranslation(r ? r->name : "Unknown");
}

wxString SlotRecord::GetRaceLetter() const
{
    const RaceText* r = FindRace(mRace);
    return wxGetTranslation(r ? r->letter : "?");
}

void SlotRecord::SetWireBytes(const u8* bytes)
{
    mPid = bytes[0];
    mDownloadPercent = bytes[1];
    mSlotStatus = bytes[2];
    mComputer = bytes[3];
    mTeam = bytes[4];
    mColour = bytes[5];
    mRace = bytes[6];
    mAiLevel = bytes[7];
    mHandicap = bytes[8];
}

void SlotRecord::GetWireBytes(u8* bytes) const
{
    bytes[0] = mPid;
    bytes[1] = mDownloadPercent;
    bytes[2] = mSlotStatus;
    bytes[3] = mComputer;
    bytes[4] = mTeam;
    bytes[5] = mColour;
    bytes[6] = mRace;
    bytes[7] = mAiLevel;
    bytes[8] = mHandicap;
}
