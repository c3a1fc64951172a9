/*
 * Checks a table of action rows as built into the program, and the CMake script that turns rows of
 * text into such a table. The first tests walk the raw row array and compare tallies with fixed
 * numbers, then look rows up in the id map, where an id that occurs twice keeps its first row. A
 * further test feeds each id of that map to one shared table object and counts, by category, the
 * rows that produce text. The last tests run the script in a child process on a small input and
 * look at its exit code, its messages and the file it writes.
 */
#include "chat/ActionNameData.h"
#include "chat/ActionNameTable.h"

#include "records/LittleEndian.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ObjectCode.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <tuple>

using namespace std::chrono_literals;

namespace {

// Comparing two of these compares keys as well as counts, so a key that is missing or unexpected
// fails a test even when all the other counts agree.
typedef std::map<u32, u32> Counts;

// An id whose upper half is 0x000D is an order. A four-character code cannot fall in that range,
// because its characters start at '0' (0x30) and its upper half is therefore at least 0x3030.
bool IsOrderId(u32 id)
{
    return (id >> 16) == 0x000D;
}

bool IsCodeChar(u8 c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

// Tallies the raw array rather than the map, so rows with a repeated id count too. A change to the
// row data has to be matched in the per-category numbers and in the totals below; the 14 row
// counts add up to 1432.
TEST(ActionNameDataTest, RowsMatchTheirCounts)
{
    using namespace ActionCategory;
    using namespace ActionNameFlags;
    // Per category: rows, then rows by kind, by race and by non-zero flags.
    const struct
    {
        u32 category;
        u32 rows;
        Counts kinds, races, flags;
    } expected[] = {
        {Building,
         58,
         {{0x11, 41}, {0x10, 13}, {0, 3}, {0x12, 1}},
         {{1, 16}, {2, 13}, {3, 13}, {4, 15}, {0, 1}},
         {{SkipFirst, 10}, {Filtered, 9}, {Hidden, 4}}},
        {Unit,
         120,
         {{0x10, 77}, {0, 43}},
         {{1, 23}, {2, 27}, {3, 22}, {4, 25}, {5, 10}, {0, 13}},
         {{Report, 24}, {Hidden, 11}}},
        {Research, 80, {{0x10, 80}}, {{1, 21}, {2, 19}, {3, 22}, {4, 18}}, {}},
        {UnitAbility, 83, {{0, 83}}, {{1, 15}, {2, 17}, {3, 28}, {4, 23}}, {}},
        {Order, 10, {{0x12, 5}, {0x10, 3}, {0x11, 2}}, {{0, 10}}, {}},
        {AbilityOrder, 187, {{0x12, 86}, {0x10, 72}, {0x11, 29}}, {{0, 187}}, {}},
        {AutocastOn, 33, {{0x10, 33}}, {{0, 33}}, {}},
        {AutocastOff, 32, {{0x10, 32}}, {{0, 32}}, {}},
        {Revive, 10, {{0x12, 10}}, {{0, 10}}, {}},
        {UseItem, 6, {{0xFF, 6}}, {{0, 6}}, {}},
        {MoveItem, 7, {{0x12, 6}, {0x13, 1}}, {{0, 7}}, {}},
        {Item, 274, {{0x10, 274}}, {{0, 274}}, {}},
        {Neutral, 416, {{0x10, 416}}, {{0, 416}}, {}},
        {HeroSkill, 116, {{0x10, 116}}, {{1, 16}, {2, 16}, {3, 17}, {4, 19}, {5, 48}}, {}},
    };

    ASSERT_EQ(kActionNameRowCount, 1432u);
    std::map<u32, u32> rows;
    std::map<u32, Counts> kinds, races, flags;
    Counts allKinds, allFlags;
    // Distinct combinations of category, race and kind. They catch a row whose values moved
    // between groups while the separate tallies still add up.
    std::set<std::tuple<u32, u32, u32>> groups;
    u32 codes = 0, orders = 0;
    for (size_t i = 0; i < kActionNameRowCount; ++i) {
        const ActionNameRow& row = kActionNameRows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " \"" << row.name << "\"");
        rows[row.category] += 1;
        kinds[row.category][row.kind] += 1;
        races[row.category][row.race] += 1;
        // Zero flags stay out of the per-category tally, which is why most categories expect an
        // empty map, but they are counted in allFlags.
        if (row.flags)
            flags[row.category][row.flags] += 1;
        allKinds[row.kind] += 1;
        allFlags[row.flags] += 1;
        groups.insert({row.category, row.race, row.kind});
        if (IsOrderId(row.id)) {
            ++orders;
            EXPECT_GE(row.id, 0x000D0003u);
            EXPECT_LE(row.id, 0x000D02C0u);
            // The range test relies on the numeric order of the category constants, with the order
            // categories lying together from Order to MoveItem.
            EXPECT_TRUE(row.category >= Order && row.category <= MoveItem);
        } else {
            ++codes;
            // Visits the four bytes from the highest down, so 0x68746F77 is checked as 'h', 't',
            // 'o', 'w'. The shift must be signed for the loop to end after 0.
            for (int shift = 24; shift >= 0; shift -= 8)
                EXPECT_TRUE(IsCodeChar(u8(row.id >> shift)));
            EXPECT_TRUE(row.category <= UnitAbility || row.category >= Item);
        }
    }
    for (const auto& c : expected) {
        SCOPED_TRACE(testing::Message() << "category " << c.category);
        EXPECT_EQ(rows[c.category], c.rows);
        EXPECT_EQ(kinds[c.category], c.kinds);
        EXPECT_EQ(races[c.category], c.races);
        // Indexing creates an empty map for a category that had no flagged row, and that equals
        // the empty expectation.
        EXPECT_EQ(flags[c.category], c.flags);
    }
    // The loop above looks only at the expected categories; this count catches a row in some other
    // one.
    EXPECT_EQ(rows.size(), 14u);
    EXPECT_EQ(allKinds, (Counts{{0x10, 1116}, {0, 129}, {0x12, 108}, {0x11, 72}, {0xFF, 6}, {0x13, 1}}));
    EXPECT_EQ(allFlags, (Counts{{0, 1374}, {Report, 24}, {SkipFirst, 10}, {Filtered, 9}, {Hidden, 15}}));
    EXPECT_EQ(groups.size(), 51u);
    EXPECT_EQ(codes, 1147u);
    // The sum of the seven order categories: 10 + 187 + 33 + 32 + 10 + 6 + 7. With the 1147 codes
    // it gives the 1432 rows.
    EXPECT_EQ(orders, 285u);
}

TEST(ActionNameDataTest, FillKeepsTheFirstRowOfAnId)
{
    const ActionNameTable::Map& rows = ActionNameTable::Rows();
    // Two fewer than the array's 1432 rows, since two rows repeat an earlier id.
    EXPECT_EQ(rows.size(), 1430u);
    std::set<u32> seen;
    for (size_t i = 0; i < kActionNameRowCount; ++i) {
        const ActionNameRow& row = kActionNameRows[i];
        // Only the first row of an id is compared with the map; a later one may differ in name or
        // kind.
        if (!seen.insert(row.id).second)
            continue;
        auto found = rows.find(row.id);
        ASSERT_NE(found, rows.end()) << row.name;
        EXPECT_EQ(found->second.mName, wxString::FromUTF8(row.name));
        EXPECT_EQ(found->second.mKind, row.kind) << row.name;
    }
    const struct
    {
        u32 id;
        const char* name;
    } repeated[] = {{0x000D0016, "patrol ground"}, {0x000D0050, "unload all units (Zepellin/Ship/NE Mine)"}};
    for (const auto& r : repeated) {
        EXPECT_EQ(rows.at(r.id).mName, r.name);
        EXPECT_EQ(rows.at(r.id).mKind, 0x11u);
        EXPECT_EQ(rows.at(r.id).mCategory,
                  r.id == 0x000D0016 ? ActionCategory::Order : ActionCategory::AbilityOrder);
    }
}

// Compares whole records for rows that are easy to damage: unbalanced brackets, double spaces and
// trailing spaces would not survive trimming or tidying of the names.
TEST(ActionNameDataTest, SpotRowsKeepTheirNamesExactly)
{
    using namespace ActionCategory;
    using namespace ActionNameFlags;
    const struct
    {
        u32 id;
        u32 kind;
        u32 race;
        u32 category;
        u32 flags;
        const char* name;
    } spots[] = {
        // The slips of the names stay as they are.
        {Code("Amic"), 0, 1, UnitAbility, 0, "Call to Arms (for all nearby peasants"},
        {0x000D004F, 0x12, 0, AbilityOrder, 0, "unload single unit (Zepellin/Ship/Orc Burrow/NE Mine"},
        {0x000D00D4, 0x10, 0, AbilityOrder, 0, "Metamorphosis ((NE DH ultimate)"},
        {Code("Arpm"), 0, 4, UnitAbility, 0, "Spirit Touch  (obsidian statue)"},
        {Code("ANdr"), 0x10, 5, HeroSkill, 0, "Life Drain  (Dark Ranger)"},
        {0x000D007D, 0x12, 0, AbilityOrder, 0, "Mass Teleportation  (HU Archmage)"},
        {Code("rej5"), 0x10, 0, Item, 0, "Lesser Scroll of Replenishment "},
        {Code("rej6"), 0x10, 0, Item, 0, "Greater Scroll of Replenishment "},
        {Code("nane"), 0x10, 0, Neutral, 0, "Arachnathid Earth-borer "},
        {0x000D026A, 0x10, 0, AbilityOrder, 0, "Storm, Earth and Fire (Hero: Pandaren Brewmaster ultimate) "},
        // Codes that differ only in case are different rows.
        {Code("Hpal"), 0x10, 1, Unit, Report, "Paladin"},
        {Code("hpea"), 0x10, 1, Unit, Hidden, "Peasant"},
        {Code("ugol"), 0x12, 4, Building, 0, "Haunted gold mine"},
        {Code("haro"), 0, 0, Building, 0, "Arcane Observatory"},
        {0x000D0021, 0x13, 0, MoveItem, 0, "give away item"},
        {0x000D02C0, 0x10, 0, AutocastOff, 0, "autocast: Incinerate (Firelord)"},
    };
    const ActionNameTable::Map& rows = ActionNameTable::Rows();
    for (const auto& s : spots) {
        SCOPED_TRACE(s.name);
        auto found = rows.find(s.id);
        ASSERT_NE(found, rows.end());
        const ActionNameRecord& row = found->second;
        EXPECT_EQ(row.mId, s.id);
        EXPECT_EQ(row.mKind, s.kind);
        EXPECT_EQ(row.mRace, s.race);
        EXPECT_EQ(row.mCategory, s.category);
        EXPECT_EQ(row.mFlags, s.flags);
        EXPECT_EQ(row.mName, wxString(s.name));
        // The map's rows hold no running state: count, time and text are still empty.
        EXPECT_EQ(row.mCount, 0u);
        EXPECT_EQ(row.mLastTime, 0u);
        EXPECT_TRUE(row.mText.empty());
    }
    for (u32 absent : {Code("hpal"), Code("HPAL"), Code("hPal")})
        EXPECT_EQ(rows.count(absent), 0u) << std::hex << absent;

    // An order action carries the id little-endian at offset 3.
    const u8 placement[] = {0x11, 0x40, 0x00, 0x77, 0x6F, 0x74, 0x68};
    // The bytes 77 6F 74 68 load as 0x68746F77, which is the code "htow". The count is asserted
    // first because at() throws on a missing id.
    ASSERT_EQ(rows.count(LoadLe32(placement + 3)), 1u);
    EXPECT_EQ(rows.at(LoadLe32(placement + 3)).mName, "Town Hall");
}

TEST(ActionNameDataTest, RowsThatCanGiveALine)
{
    using namespace ActionCategory;
    // Each row is offered every order kind, twice, far apart; a row gives a
    // line when any of those occurrences is reported.
    const Counts expected = {{Building, 43}, {Unit, 66},     {Research, 80},  {Revive, 10},
                             {Item, 274},    {Neutral, 416}, {HeroSkill, 116}};
    ActionNameTable table;
    Counts reporting;
    // 1430 ids with 8 calls each advance the time by 114,400,000, far below the limit of u32, so
    // it never wraps.
    u32 time = 100000;
    for (const auto& [id, row] : ActionNameTable::Rows()) {
        bool reported = false;
        for (int round = 0; round < 2; ++round)
            for (u32 action : {0x10u, 0x11u, 0x12u, 0x13u}) {
                time += 10000;
                // The |= evaluates its right side even when reported is already true, so each row
                // gets all eight calls.
                reported |= !table.onAction(id, action, time).mText.empty();
            }
        // A category without a reporting row gets no entry, so the comparison below also proves
        // that the seven categories absent from expected give no line.
        if (reported)
            reporting[row.mCategory] += 1;
    }
    EXPECT_EQ(reporting, expected);
}

namespace {

struct ScriptRun
{
    ChildProcess::Result result;
    // Kept apart from output so that a missing file can be told from an empty one.
    bool wroteOutput;
    std::string output;
};

ScriptRun RunScript(const std::string& data)
{
    TempDir dir;
    WriteFile(dir / "rows.txt", data);
    const std::string output = dir / "rows.cpp";
    ChildProcess::Options options;
    // CMake handles these arguments in order, so the -D definitions must come before -P for the
    // script to see them.
    options.argv = {ZVK_CMAKE_COMMAND, "-DINPUT=" + (dir / "rows.txt"), "-DOUTPUT=" + output, "-P",
                    SourceDir() + "/chat/EmbedActionNames.cmake"};
    // Braced initialisers are evaluated left to right, so the script has finished before the file
    // is looked for.
    ScriptRun run{RunProcess(options, 60s), FileExists(output), ""};
    if (run.wroteOutput)
        run.output = ReadFile(output);
    return run;
}

// Two rows among four lines, covering both forms of id, "-" for no flags, two joined flags and a
// name that ends in a space.
const char* const kGoodRows = "# a comment\n"
                              "\n"
                              "htow       0x11 1 Building  -                \"Town Hall\"\n"
                              "0x000D0003 0x12 0 Order     Report|SkipFirst \"rightclick \"\n";

} // namespace

TEST(ActionNameDataTest, BuildScriptTurnsRowsIntoCode)
{
    const ScriptRun run = RunScript(kGoodRows);
    ASSERT_TRUE(run.result.exited);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
    ASSERT_TRUE(run.wroteOutput);
    // The name moves ahead of the category in the output, and the "-" flag becomes 0.
    EXPECT_NE(
        run.output.find("{0x68746f77u /* htow */, 0x11, 1, \"Town Hall\", ActionCategory::Building, 0},"),
        std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("{0x000D0003u, 0x12, 0, \"rightclick \", ActionCategory::Order, "
                              "ActionNameFlags::Report | ActionNameFlags::SkipFirst},"),
              std::string::npos)
        << run.output;
    // The comment and the blank line are not counted as rows.
    EXPECT_NE(run.output.find("kActionNameRowCount = 2;"), std::string::npos) << run.output;
}

TEST(ActionNameDataTest, BuildScriptStopsAtABadRow)
{
    // Several cases sit just beside a valid value: 0x000D0002 and 0x000D02C1 lie one outside the
    // order range, 0x0D0003 has the right value but too few digits, and 17 is 0x11 in decimal. A
    // name with an inner quote still ends in a quote, so it gets its own message instead of
    // "malformed line".
    const struct
    {
        const char* row;
        const char* reason;
    } cases[] = {
        {"htow 0x11 1 Building \"Town Hall\"", "malformed line"},
        {"htow 0x11 1 Building - \"Town Hall", "malformed line"},
        {"htow 0x11 1 Building - Town Hall", "malformed line"},
        {"htow 0x11 1 Building - \"Town Hall\" extra", "malformed line"},
        {"htow 0x11 1 Building Reprot \"Town Hall\"", "unknown flag 'Reprot'"},
        {"htow 0x11 1 Building Report|Hiden \"Town Hall\"", "unknown flag 'Hiden'"},
        {"htow 0x11 1 Building 0 \"Town Hall\"", "unknown flag '0'"},
        {"htw 0x11 1 Building - \"Town Hall\"", "bad id"},
        {"htoww 0x11 1 Building - \"Town Hall\"", "bad id"},
        {"ht-w 0x11 1 Building - \"Town Hall\"", "bad id"},
        {"0x000E0003 0x12 0 Order - \"rightclick\"", "bad id"},
        {"0x0D0003 0x12 0 Order - \"rightclick\"", "bad id"},
        {"0x000D0002 0x12 0 Order - \"rightclick\"", "order id out of range"},
        {"0x000D02C1 0x12 0 Order - \"rightclick\"", "order id out of range"},
        {"htow 0x14 1 Building - \"Town Hall\"", "unknown kind"},
        {"htow 17 1 Building - \"Town Hall\"", "unknown kind"},
        {"htow 0x11 6 Building - \"Town Hall\"", "unknown race"},
        {"htow 0x11 1 Buildings - \"Town Hall\"", "unknown category"},
        {"htow 0x11 1 Building - \"Town \"Hall\"\"", "quote or backslash in the name"},
        {"htow 0x11 1 Building - \"Town\\Hall\"", "quote or backslash in the name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // The bad row follows good ones, which are checked the same way.
        const ScriptRun run = RunScript(std::string(kGoodRows) + c.row + "\n");
        ASSERT_TRUE(run.result.exited);
        EXPECT_NE(run.result.exitCode, 0);
        EXPECT_NE(run.result.output.find(c.reason), std::string::npos) << run.result.output;
        // The two good rows ahead of the bad one must not leave a partial file behind.
        EXPECT_FALSE(run.wroteOutput);
    }
}
