/*
 * Fills one GameDetails through chained calls. Player, Observer, Computer, Open and Closed each
 * claim the next slot through NextSlot, so call order decides slot order, and the two human kinds
 * then tie a player record to that slot through AddPlayer. LocalPid and Left set single fields and
 * claim no slot.
 */
#include "tests/support/DetailsBuilder.h"

#include <stdexcept>

SlotRecord& DetailsBuilder::NextSlot()
{
    if (mNext >= GameDetails::MaxSlots)
        throw std::logic_error("DetailsBuilder: more than 12 slots");
    mDetails.mState = GameDetails::StateComplete;
    // The count follows each claim, so the details are consistent after any call: with mNext at 0
    // the count becomes 1 and slot 0 is filled.
    mDetails.mSlotCount = u8(mNext + 1);
    SlotRecord& slot = mDetails.mSlots[mNext++];
    slot = SlotRecord();
    slot.mPresent = 1;
    slot.mDownloadPercent = 100;
    slot.mHandicap = 100;
    return slot;
}

void DetailsBuilder::AddPlayer(u8 pid, const wxString& name)
{
    PlayerRecord& player = mDetails.mPlayers[pid];
    player.mPresent = true;
    player.mName = name;
    // NextSlot has already moved mNext on, so it must run first: for the first slot mNext is 1 and
    // the index is 0.
    player.mSlotIndex = i32(mNext - 1);
}

DetailsBuilder& DetailsBuilder::Player(u8 pid, const wxString& name, u8 team, u8 race, u8 colour)
{
    SlotRecord& slot = NextSlot();
    slot.mPid = pid;
    slot.mSlotStatus = SlotRecord::StatusOccupied;
    slot.mTeam = team;
    slot.mRace = race;
    slot.mColour = colour;
    slot.mAiLevel = 1;
    AddPlayer(pid, name);
    return *this;
}

DetailsBuilder& DetailsBuilder::Observer(u8 pid, const wxString& name, u8 colour)
{
    SlotRecord& slot = NextSlot();
    slot.mPid = pid;
    slot.mSlotStatus = SlotRecord::StatusOccupied;
    slot.mTeam = SlotRecord::ObserverTeam;
    slot.mRace = 32;
    slot.mColour = colour;
    slot.mAiLevel = 1;
    AddPlayer(pid, name);
    return *this;
}

DetailsBuilder& DetailsBuilder::Computer(u8 team, u8 race, u8 aiLevel, u8 colour)
{
    SlotRecord& slot = NextSlot();
    slot.mSlotStatus = SlotRecord::StatusOccupied;
    slot.mComputer = 1;
    slot.mTeam = team;
    slot.mRace = race;
    slot.mColour = colour;
    slot.mAiLevel = aiLevel;
    return *this;
}

DetailsBuilder& DetailsBuilder::Open()
{
    NextSlot().mSlotStatus = SlotRecord::StatusOpen;
    return *this;
}

DetailsBuilder& DetailsBuilder::Closed()
{
    NextSlot().mSlotStatus = SlotRecord::StatusClosed;
    return *this;
}

DetailsBuilder& DetailsBuilder::LocalPid(u8 pid)
{
    mDetails.mLocalPid = pid;
    return *this;
}

DetailsBuilder& DetailsBuilder::Left(u8 pid, i32 time)
{
    // AddPlayer leaves this field alone, so Left may come before or after Player.
    mDetails.mPlayers[pid].mLeftTime = time;
    return *this;
}
