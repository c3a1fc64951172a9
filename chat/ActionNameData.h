#pragma once

#include "chat/ActionNameRecord.h"

#include <cstddef>

// One line of chat/ActionNames.txt, which the build turns into kActionNameRows.
struct ActionNameRow
{
    u32 id;
    u32 kind;
    u32 race;
    const char* name; // UTF-8
    u32 category;
    u32 flags;
};

// Every row in the order a table is filled, repeated ids included.
extern const ActionNameRow kActionNameRows[];
extern const size_t kActionNameRowCount;
