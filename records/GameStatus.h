#pragma once

#include "records/Types.h"

// Index of a game's status in the games list (GameRecord::mStatus).
enum GameStatus : u32 {
    StatusComingUp = 0,
    StatusAboutToStart = 1,
    StatusDelaying = 2,
    StatusLive = 3,
    StatusCompleted = 4,
    StatusBroken = 5,
    StatusLocal = 6,
};

// Entries of StatusNames and StatusColours.
constexpr u32 StatusCount = 7;

// A list row's text colour; the Games page turns it into a toolkit colour.
struct StatusColour
{
    u8 mRed;
    u8 mGreen;
    u8 mBlue;

    bool operator==(const StatusColour&) const = default;
};

extern const char* const StatusNames[StatusCount];
extern const StatusColour StatusColours[StatusCount];

// Statuses 0 to 3 are games still running (or about to).
constexpr bool IsLiveStatus(u32 status)
{
    return status <= StatusLive;
}
