#pragma once

#include "chat/ActionNameRecord.h"

#include <unordered_map>

// One player's table of Warcraft III object and order names: looks up the id
// of each order action and decides whether this occurrence is reported.
//
// Every table starts from the same rows, filled once per process and never
// changed; a table copies a row into its own map the first time an order
// matches it, so the 13 tables of an analyser cost little until used.
class ActionNameTable
{
public:
    typedef std::unordered_map<u32, ActionNameRecord> Map;

    ActionNameTable();
    ActionNameTable(const ActionNameTable&) = delete;
    ActionNameTable& operator=(const ActionNameTable&) = delete;

    // The row of id when this table answers actionId with it (0x14 counts as
    // 0x12), else the fallback record (id 0). Its mText is empty unless this
    // occurrence at game time now (ms) is to be reported; then it is the
    // verb, a blank and "first " for a first-only row.
    const ActionNameRecord& onAction(u32 id, u32 actionId, u32 now);

    // The rows every table starts from, keyed by id, names untranslated.
    static const Map& Rows();

    // Seconds in which a row of the category counts only once.
    static u32 repeatInterval(u32 category);
    // The flags of a row of the category whose own flags are 0.
    static u32 defaultFlags(u32 category);
    // Translated; kind is the row's.
    static wxString verbText(u32 category, u32 kind);

private:
    static void fillActionNames(Map& rows);
    // The first row of an id stays; a later one is dropped.
    static void setID(Map& rows, u32 id, u32 kind, u32 race, const wxString& name, u32 category, u32 flags);

    // The rows this table has counted, names translated.
    Map mMap;
    const ActionNameRecord mFallback;
};
