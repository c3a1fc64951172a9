#pragma once

#include "records/GameDetails.h"

#include <wx/string.h>

// Game details with chosen slots and players, filled slot by slot in order.
// Each human slot gets a present player record under its id and name.
class DetailsBuilder
{
public:
    DetailsBuilder& Player(u8 pid, const wxString& name, u8 team, u8 race = 1, u8 colour = 0);
    DetailsBuilder& Observer(u8 pid, const wxString& name, u8 colour = 0);
    DetailsBuilder& Computer(u8 team, u8 race, u8 aiLevel, u8 colour = 0);
    DetailsBuilder& Open();
    DetailsBuilder& Closed();
    // The id the server names as the game's own client (0 until set).
    DetailsBuilder& LocalPid(u8 pid);
    // Marks the player as gone from the game at that time.
    DetailsBuilder& Left(u8 pid, i32 time);

    // State 15 (complete), slot count = the slots added.
    GameDetails Build() const { return mDetails; }

private:
    SlotRecord& NextSlot();
    void AddPlayer(u8 pid, const wxString& name);

    GameDetails mDetails;
    u32 mNext = 0;
};
