/*
 * Decides for one player which orders become commentary, and with which verb. All tables share one
 * set of rows; onAction looks an id up in the table's own map first, then in the shared rows, and
 * copies a matching shared row before counting on it. A repeat interval then drops quick repeats,
 * and the row's flags, or those of its category, settle whether mText is filled. The returned
 * record belongs to the table, and a later call for the same id rewrites its text.
 */
#include "chat/ActionNameTable.h"

#include "chat/ActionNameData.h"

#include <wx/translation.h>

namespace {

struct CategoryRule
{
    const char* verb;
    // The verb of rows of kind altKind, when there is one.
    u32 altKind;
    const char* altVerb;
    // In seconds; 0 lets every occurrence count.
    u32 interval;
    u32 defaultFlags;
};

// Lies above 0xFF, so it equals none of the kinds a row is documented to have and the alternative
// verb stays unused.
constexpr u32 NoKind = 0x100;

// Indexed by category; entry 0 stands for every value outside 1 to 14.
constexpr CategoryRule kRules[] = {
    {"", NoKind, "", 0, ActionNameFlags::Hidden},
    {"builds", 0x10, "upgrades to", 5, ActionNameFlags::Report},          // Building
    {"trains", NoKind, "", 5, ActionNameFlags::FirstOnly},                // Unit
    {"researches", NoKind, "", 5, ActionNameFlags::Report},               // Research
    {"uses ability", NoKind, "", 5, ActionNameFlags::Hidden},             // UnitAbility
    {"action", NoKind, "", 0, ActionNameFlags::Hidden},                   // Order
    {"uses ability", NoKind, "", 0, ActionNameFlags::Hidden},             // AbilityOrder
    {"enables", NoKind, "", 0, ActionNameFlags::Hidden},                  // AutocastOn
    {"disables", NoKind, "", 0, ActionNameFlags::Hidden},                 // AutocastOff
    {"revives", NoKind, "", 5, ActionNameFlags::Report},                  // Revive
    {"uses item", NoKind, "", 1, ActionNameFlags::Hidden},                // UseItem
    {"gives away item", 0x12, "swapes item", 1, ActionNameFlags::Hidden}, // MoveItem
    {"buys", NoKind, "", 1, ActionNameFlags::Report},                     // Item
    {"hires", NoKind, "", 1, ActionNameFlags::Report},                    // Neutral
    {"trains", NoKind, "", 3, ActionNameFlags::Report},                   // HeroSkill
};

// The rules are found by position, so a new category needs its entry here in the same order as the
// enum.
static_assert(sizeof kRules / sizeof kRules[0] == ActionCategory::HeroSkill + 1);

const CategoryRule& RuleOf(u32 category)
{
    return category < sizeof kRules / sizeof kRules[0] ? kRules[category] : kRules[0];
}

} // namespace

ActionNameTable::ActionNameTable() : mFallback(0, 0, wxString(), 0, 0, 0)
{
    // Fills the shared rows when the first table is built instead of during the first order.
    Rows();
}

const ActionNameTable::Map& ActionNameTable::Rows()
{
    static const Map rows = [] {
        Map filled;
        fillActionNames(filled);
        return filled;
    }();
    return rows;
}

void ActionNameTable::fillActionNames(Map& rows)
{
    rows.reserve(kActionNameRowCount);
    for (size_t i = 0; i < kActionNameRowCount; ++i) {
        const ActionNameRow& row = kActionNameRows[i];
        setID(rows, row.id, row.kind, row.race, wxString::FromUTF8(row.name), row.category, row.flags);
    }
}

void ActionNameTable::setID(Map& rows, u32 id, u32 kind, u32 race, const wxString& name, u32 category,
                            u32 flags)
{
    // The first id is the map key; the rest are the record's constructor arguments, where name
    // comes before race. An id already present is left untouched.
    rows.try_emplace(id, id, kind, name, race, category, flags);
}

const ActionNameRecord& ActionNameTable::onAction(u32 id, u32 actionId, u32 now)
{
    const u32 kind = actionId == 0x14 ? 0x12 : actionId;

    auto counted = mMap.find(id);
    const ActionNameRecord* found = nullptr;
    if (counted != mMap.end()) {
        found = &counted->second;
    } else {
        auto shared = Rows().find(id);
        if (shared != Rows().end())
            found = &shared->second;
    }
    // A row of kind 0xFF answers every action and an actionId of 0 accepts every row; otherwise
    // the kinds must be equal. A mismatch returns before anything is copied or counted.
    if (!found || (found->mKind != kind && found->mKind != 0xFF && kind != 0))
        return mFallback;
    if (counted == mMap.end()) {
        counted = mMap.emplace(id, *found).first;
        counted->second.mName = wxGetTranslation(found->mName);
    }
    ActionNameRecord& row = counted->second;

    // The row outlives the call, so without this a throttled or hidden occurrence would still
    // carry the text of an earlier one.
    row.mText.clear();
    // A signed difference, so the throttle also holds across the clock's wrap.
    const u32 interval = repeatInterval(row.mCategory);
    // With an interval of 5 and a last time of 10000, orders up to 15000 are dropped and one at
    // 15001 counts. A dropped order leaves mLastTime alone, so steady repeats cannot extend the
    // wait.
    if (interval > 0 && i32(row.mLastTime + interval * 1000 - now) >= 0)
        return row;

    row.mCount += 1;
    row.mLastTime = now;

    // A row's own flags replace the category's defaults entirely; the two are not combined. Hidden
    // rows have already been counted at this point.
    const u32 flags = row.mFlags ? row.mFlags : defaultFlags(row.mCategory);
    if (flags & (ActionNameFlags::Hidden | ActionNameFlags::Filtered))
        return row;
    if ((flags & ActionNameFlags::SkipFirst) && row.mCount == 1)
        return row;
    wxString prefix;
    if (flags & ActionNameFlags::FirstOnly) {
        if (row.mCount > 1)
            return row;
        prefix = "first ";
    }
    // For a Unit row with default flags this gives "trains first " before translation; the
    // trailing blank lets a name follow directly.
    row.mText = verbText(row.mCategory, row.mKind) + " " + prefix;
    return row;
}

u32 ActionNameTable::repeatInterval(u32 category)
{
    return RuleOf(category).interval;
}

u32 ActionNameTable::defaultFlags(u32 category)
{
    return RuleOf(category).defaultFlags;
}

wxString ActionNameTable::verbText(u32 category, u32 kind)
{
    const CategoryRule& rule = RuleOf(category);
    const char* verb = kind == rule.altKind ? rule.altVerb : rule.verb;
    if (!*verb)
        return wxString();
    return wxGetTranslation(wxString(verb));
}
