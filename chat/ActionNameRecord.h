#pragma once

#include "records/Types.h"

#include <wx/string.h>

// What a row's category decides: its verb, repeat interval and default flags
// (ActionNameTable).
namespace ActionCategory {
enum : u32 {
    Building = 1,
    Unit = 2,
    Research = 3,
    UnitAbility = 4,
    Order = 5,
    AbilityOrder = 6,
    AutocastOn = 7,
    AutocastOff = 8,
    Revive = 9,
    UseItem = 10,
    MoveItem = 11,
    Item = 12,
    Neutral = 13,
    HeroSkill = 14,
};
}

// How often a row is reported; 0 in a row means its category's default.
namespace ActionNameFlags {
enum : u32 {
    Report = 0x01,
    SkipFirst = 0x02,
    FirstOnly = 0x04,
    Filtered = 0x08,
    Hidden = 0x10,
};
}

// One row of an action-name table: a Warcraft III object or order id with its
// name, and what one player's table has counted of it.
struct ActionNameRecord
{
    ActionNameRecord(u32 id, u32 kind, const wxString& name, u32 race, u32 category, u32 flags)
        : mId(id), mKind(kind), mName(name), mRace(race), mCategory(category), mFlags(flags)
    {}

    // A four-character code in big-endian character order ('hfoo' is
    // 0x68666F6F), or an order id 0x000D0003 to 0x000D02C0.
    u32 mId;
    // The order action answered: 0x10 to 0x13, 0xFF every one, 0 none.
    u32 mKind;
    wxString mName;
    // 0 none, 1 human, 2 orc, 3 night elf, 4 undead, 5 neutral heroes.
    u32 mRace;
    u32 mCategory;
    u32 mFlags;
    // Game time in ms of the last counted occurrence.
    u32 mLastTime = 0;
    u32 mCount = 0;
    // Verb and prefix when the current occurrence is reported, else empty.
    wxString mText;
};
