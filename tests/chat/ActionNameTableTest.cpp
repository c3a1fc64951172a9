/*
 * Drives ActionNameTable with timed orders and compares the record each order returns: its verb
 * text, its count, and whether a row answered at all. The timing tests state their expectations as
 * sequences of steps that Play feeds to a table in order, since an answer depends on what the same
 * table counted before. The static lookups for verb, interval, default flags and analyser flag are
 * checked per category without a table. The last test builds a gettext catalogue in memory and
 * installs it globally for one scope, to show that verbs and names are translated when present in
 * it and left alone otherwise.
 */
#include "chat/ActionNameTable.h"

#include "chat/AnalyzerFlags.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ObjectCode.h"

#include <gtest/gtest.h>

#include <wx/translation.h>

#include <string>
#include <vector>

namespace {

// One call of onAction and what must come back from it. Steps are not independent: the expected
// text and count include the effect of the earlier steps on the same table.
struct Step
{
    u32 id;
    u32 action;
    // Game time in milliseconds, the unit of the 5000 and 5001 boundary cases.
    u32 time;
    // Whether the row answers (else the fallback record comes back).
    bool answered;
    // The expected mText, which is the verb with a trailing space. It is empty when a row answers
    // but has nothing to report, so an empty text alone does not mean the fallback.
    const char* text;
    // The row's count after the step.
    u32 count;
};

// Steps meant for a single table, in order of play. Reordering them changes the expected counts.
struct Sequence
{
    const char* what;
    std::vector<Step> steps;
};

constexpr bool Row = true;
constexpr bool Fallback = false;

// Takes the table by non-const reference because onAction changes its counts, so a caller can play
// several sequences into one table and have the later ones build on the earlier.
void Play(ActionNameTable& table, const Sequence& sequence)
{
    SCOPED_TRACE(sequence.what);
    for (size_t i = 0; i < sequence.steps.size(); ++i) {
        const Step& step = sequence.steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i << " at " << step.time << " ms");
        const ActionNameRecord& record = table.onAction(step.id, step.action, step.time);
        EXPECT_EQ(record.mText, wxString(step.text));
        // The text is compared for both outcomes above; the rest differs. For an answered step the
        // name is only required to be present, as exact names are checked in the translation test.
        if (step.answered) {
            EXPECT_EQ(record.mId, step.id);
            EXPECT_FALSE(record.mName.empty());
            EXPECT_EQ(record.mCount, step.count);
        } else {
            // The fallback is recognised by its zero id, zero kind and empty name. Its count must
            // be 0 whatever the step holds, because step.count is not read here.
            EXPECT_EQ(record.mId, 0u);
            EXPECT_EQ(record.mKind, 0u);
            EXPECT_TRUE(record.mName.empty());
            EXPECT_EQ(record.mCount, 0u);
        }
    }
}

} // namespace

TEST(ActionNameTableTest, OnActionReportsByFlagsAndInterval)
{
    // Letter case is part of the code: Hpal finds a row while hpal gets the fallback, so these
    // spellings must be kept exactly.
    const u32 Hpal = Code("Hpal"), hkni = Code("hkni"), hbar = Code("hbar"), htow = Code("htow");
    const u32 hkee = Code("hkee"), hwtw = Code("hwtw"), hfoo = Code("hfoo"), Rhme = Code("Rhme");
    const u32 AHhb = Code("AHhb"), phea = Code("phea"), ngsp = Code("ngsp"), Amic = Code("Amic");
    const u32 hmil = Code("hmil");
    // Orders are looked up by plain numbers through the same id parameter as the four-letter
    // codes.
    const u32 reviveHero = 0x000D003B, place7 = 0x000D0028, moveTo7 = 0x000D0022;
    const u32 rightclick = 0x000D0003, returnResources = 0x000D0031;
    const u32 patrol = 0x000D0016, unloadAll = 0x000D0050;

    // Count and text are separate results. A repeat counts only when more than the interval has
    // passed: Hpal at 10000 and 15000 stays at 1, since 5000 is not above 5000, while 15001 makes
    // it 2. A counted step may still have an empty text: hkni goes on to 2 and 3 in silence after
    // its first, and hbar is silent at 1 but reported from 2 on.
    const Sequence sequences[] = {
        {"a hero trained 3 s apart is reported once",
         {{Hpal, 0x10, 10000, Row, "trains ", 1}, {Hpal, 0x10, 13000, Row, "", 1}}},
        {"a hero trained 6 s apart is reported twice",
         {{Hpal, 0x10, 10000, Row, "trains ", 1}, {Hpal, 0x10, 16000, Row, "trains ", 2}}},
        {"the interval holds up to exactly 5 s",
         {{Hpal, 0x10, 10000, Row, "trains ", 1},
          {Hpal, 0x10, 15000, Row, "", 1},
          {Hpal, 0x10, 15001, Row, "trains ", 2}}},
        {"a unit of default flags is reported first and only once",
         {{hkni, 0x10, 6000, Row, "trains first ", 1},
          {hkni, 0x10, 20000, Row, "", 2},
          {hkni, 0x10, 40000, Row, "", 3}}},
        {"a barracks is reported from the second one on",
         {{hbar, 0x11, 6000, Row, "", 1},
          {hbar, 0x11, 20000, Row, "builds ", 2},
          {hbar, 0x11, 40000, Row, "builds ", 3}}},
        {"a building of kind 0x10 is an upgrade", {{hkee, 0x10, 6000, Row, "upgrades to ", 1}}},
        {"filtered and hidden rows are counted, never reported",
         {{hwtw, 0x11, 6000, Row, "", 1}, {hwtw, 0x11, 20000, Row, "", 2}, {hfoo, 0x10, 6000, Row, "", 1}}},

        // Nothing is counted in the first interval of the game.
        {"a building within the first 5 s",
         {{htow, 0x11, 5000, Row, "", 0}, {htow, 0x11, 5001, Row, "builds ", 1}}},
        {"a unit within the first 5 s, which does not use up its first",
         {{hkni, 0x10, 4000, Row, "", 0},
          {hkni, 0x10, 5000, Row, "", 0},
          {hkni, 0x10, 5001, Row, "trains first ", 1}}},
        {"research within the first 5 s",
         {{Rhme, 0x10, 5000, Row, "", 0}, {Rhme, 0x10, 5001, Row, "researches ", 1}}},
        {"a revival within the first 5 s",
         {{reviveHero, 0x12, 5000, Row, "", 0}, {reviveHero, 0x12, 5001, Row, "revives ", 1}}},
        {"a hero skill within the first 3 s",
         {{AHhb, 0x10, 3000, Row, "", 0}, {AHhb, 0x10, 3001, Row, "trains ", 1}}},
        {"an item within the first second",
         {{phea, 0x10, 1000, Row, "", 0}, {phea, 0x10, 1001, Row, "buys ", 1}}},
        {"a hire within the first second",
         {{ngsp, 0x10, 1000, Row, "", 0}, {ngsp, 0x10, 1001, Row, "hires ", 1}}},
        {"an item used within the first second",
         {{place7, 0x12, 1000, Row, "", 0}, {place7, 0x12, 1001, Row, "", 1}}},
        {"an item moved within the first second",
         {{moveTo7, 0x12, 1000, Row, "", 0}, {moveTo7, 0x12, 1001, Row, "", 1}}},
        {"orders have no interval",
         {{rightclick, 0x12, 0, Row, "", 1},
          {rightclick, 0x12, 0, Row, "", 2},
          {returnResources, 0x10, 0, Row, "", 1}}},

        {"action 0x14 answers a row of kind 0x12, 0x13 does not",
         {{reviveHero, 0x14, 6000, Row, "revives ", 1},
          {reviveHero, 0x13, 20000, Fallback, "", 0},
          {reviveHero, 0x14, 20000, Row, "revives ", 2}}},
        {"a row of kind 0xFF answers every order",
         {{place7, 0x10, 2000, Row, "", 1},
          {place7, 0x11, 4000, Row, "", 2},
          {place7, 0x12, 6000, Row, "", 3},
          {place7, 0x13, 8000, Row, "", 4},
          {place7, 0x14, 10000, Row, "", 5}}},
        {"a row of kind 0 answers no order",
         {{Amic, 0x10, 6000, Fallback, "", 0},
          {Amic, 0x11, 6000, Fallback, "", 0},
          {Amic, 0x12, 6000, Fallback, "", 0},
          {Amic, 0x13, 6000, Fallback, "", 0},
          {Amic, 0x14, 6000, Fallback, "", 0},
          {hmil, 0x10, 6000, Fallback, "", 0}}},
        {"an order of another kind is not counted",
         {{htow, 0x10, 6000, Fallback, "", 0}, {htow, 0x11, 7000, Row, "builds ", 1}}},
        {"an id of no row, and a code differing in case",
         {{0x12345678, 0x10, 6000, Fallback, "", 0}, {Code("hpal"), 0x10, 6000, Fallback, "", 0}}},
        {"both repeated ids answer kind 0x11 only",
         {{patrol, 0x12, 100, Fallback, "", 0},
          {patrol, 0x11, 100, Row, "", 1},
          {unloadAll, 0x12, 100, Fallback, "", 0},
          {unloadAll, 0x11, 100, Row, "", 1}}},
        {"the interval holds across the clock's wrap",
         {{Hpal, 0x10, 6000, Row, "trains ", 1},
          {Hpal, 0x10, 0x80001770, Row, "trains ", 2},
          {Hpal, 0x10, 0xFFFFF000, Row, "trains ", 3},
          {Hpal, 0x10, 0xFFFFF800, Row, "", 3},
          {Hpal, 0x10, 0x00000800, Row, "trains ", 4}}},
    };
    // In the wrap sequence, 0x00000800 minus 0xFFFFF000 is 6144 ms in unsigned arithmetic, so the
    // step counts. The uncounted step at 0xFFFFF800 lies only 4096 ms back, which shows that the
    // interval runs from the last counted step and not from the last one seen. The jump from 6000
    // to 0x80001770 is exactly 2^31 ms, which a signed difference would turn negative.
    for (const Sequence& sequence : sequences) {
        // A fresh table for each sequence. The first one leaves Hpal counted at 10000, and the
        // second expects its own step at 10000 to be reported with count 1, which a shared table
        // would refuse.
        ActionNameTable table;
        Play(table, sequence);
    }
}

TEST(ActionNameTableTest, TablesCountApart)
{
    const u32 Hpal = Code("Hpal"), hkni = Code("hkni");
    // Both tables exist at the same time, so state shared between them would show in the steps
    // below.
    ActionNameTable first, second;
    Play(first, {"first table",
                 {{Hpal, 0x10, 10000, Row, "trains ", 1}, {hkni, 0x10, 10000, Row, "trains first ", 1}}});
    // The other player's hero and unit are new to the second table.
    Play(second, {"second table",
                  {{Hpal, 0x10, 12000, Row, "trains ", 1}, {hkni, 0x10, 12000, Row, "trains first ", 1}}});
    // Continues from the first table's own steps at 10000: Hpal is only 2000 ms later and stays at
    // 1, while hkni is 20000 ms later and rises to 2 without text because its first report is
    // spent.
    Play(first, {"first table again", {{Hpal, 0x10, 12000, Row, "", 1}, {hkni, 0x10, 30000, Row, "", 2}}});
    // Counts never reach the rows that later tables start from.
    ActionNameTable later;
    // If counting changed the common starting rows, hkni would begin above 0 here and "trains
    // first " would not come back.
    Play(later, {"a later table",
                 {{Hpal, 0x10, 6000, Row, "trains ", 1}, {hkni, 0x10, 6000, Row, "trains first ", 1}}});
}

TEST(ActionNameTableTest, CategoriesDecideVerbIntervalAndDefaults)
{
    using namespace ActionNameFlags;
    const struct
    {
        // Besides the named categories the list holds 0, 15 and 0xFFFFFFFF, which must give empty
        // verbs, no interval and Hidden instead of failing.
        u32 category;
        // The verb for rows of kind 0x10, 0x11, 0x12, 0x13, 0xFF and 0.
        const char* verbs[6];
        // In seconds, unlike the milliseconds passed to onAction: the 5 of Building goes with the
        // 5000 ms boundary in the sequences above. 0 means that repeats count at once, even at the
        // same time.
        u32 interval;
        // The flags a category gives by default; a single row can behave otherwise. Building has
        // Report, yet hbar is silent on its first count.
        u32 defaults;
        // The analyser setting that goes with the category. It is 0 for exactly those categories
        // whose default is Hidden.
        u32 analyzerFlag;
    } categories[] = {
        {0, {"", "", "", "", "", ""}, 0, Hidden, 0},
        {ActionCategory::Building,
         {"upgrades to", "builds", "builds", "builds", "builds", "builds"},
         5,
         Report,
         AnalyzerFlags::Buildings},
        {ActionCategory::Unit,
         {"trains", "trains", "trains", "trains", "trains", "trains"},
         5,
         FirstOnly,
         AnalyzerFlags::Units},
        {ActionCategory::Research,
         {"researches", "researches", "researches", "researches", "researches", "researches"},
         5,
         Report,
         AnalyzerFlags::Research},
        {ActionCategory::UnitAbility,
         {"uses ability", "uses ability", "uses ability", "uses ability", "uses ability", "uses ability"},
         5,
         Hidden,
         0},
        {ActionCategory::Order, {"action", "action", "action", "action", "action", "action"}, 0, Hidden, 0},
        {ActionCategory::AbilityOrder,
         {"uses ability", "uses ability", "uses ability", "uses ability", "uses ability", "uses ability"},
         0,
         Hidden,
         0},
        {ActionCategory::AutocastOn,
         {"enables", "enables", "enables", "enables", "enables", "enables"},
         0,
         Hidden,
         0},
        {ActionCategory::AutocastOff,
         {"disables", "disables", "disables", "disables", "disables", "disables"},
         0,
         Hidden,
         0},
        {ActionCategory::Revive,
         {"revives", "revives", "revives", "revives", "revives", "revives"},
         5,
         Report,
         AnalyzerFlags::Units},
        {ActionCategory::UseItem,
         {"uses item", "uses item", "uses item", "uses item", "uses item", "uses item"},
         1,
         Hidden,
         0},
        {ActionCategory::MoveItem,
         {"gives away item", "gives away item", "swapes item", "gives away item", "gives away item",
          "gives away item"},
         1,
         Hidden,
         0},
        {ActionCategory::Item,
         {"buys", "buys", "buys", "buys", "buys", "buys"},
         1,
         Report,
         AnalyzerFlags::Shopping},
        {ActionCategory::Neutral,
         {"hires", "hires", "hires", "hires", "hires", "hires"},
         1,
         Report,
         AnalyzerFlags::Units},
        {ActionCategory::HeroSkill,
         {"trains", "trains", "trains", "trains", "trains", "trains"},
         3,
         Report,
         AnalyzerFlags::HeroSkills},
        {15, {"", "", "", "", "", ""}, 0, Hidden, 0},
        {0xFFFFFFFF, {"", "", "", "", "", ""}, 0, Hidden, 0},
    };
    // Must stay in the order of the verbs columns, since both are indexed by k. The kind matters
    // for two categories only: Building differs at 0x10 and MoveItem at 0x12.
    const u32 kinds[6] = {0x10, 0x11, 0x12, 0x13, 0xFF, 0};
    for (const auto& c : categories) {
        SCOPED_TRACE(testing::Message() << "category " << c.category);
        // verbText gives the bare verb; the trailing space seen in mText is not part of it.
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(ActionNameTable::verbText(c.category, kinds[k]), wxString(c.verbs[k]))
                << "kind " << kinds[k];
        EXPECT_EQ(ActionNameTable::repeatInterval(c.category), c.interval);
        EXPECT_EQ(ActionNameTable::defaultFlags(c.category), c.defaults);
        EXPECT_EQ(AnalyzerFlagOfCategory(c.category), c.analyzerFlag);
    }
}

namespace {

// A message catalogue in the gettext .mo layout, held in memory.
std::string MoCatalogue(const std::vector<std::pair<std::string, std::string>>& messages)
{
    // The entry with the empty original is the catalogue's header in gettext, and its charset
    // tells the reader how to decode the other texts.
    std::vector<std::pair<std::string, std::string>> all = {
        {"", "Content-Type: text/plain; charset=UTF-8\n"}};
    all.insert(all.end(), messages.begin(), messages.end());
    const u32 n = u32(all.size());
    // The header is seven 32-bit words, 28 bytes, and each table takes 8 bytes per message, a
    // length and an offset. With three messages n is 4, so the originals start at 28, the
    // translations at 60 and the texts at 92.
    const u32 originals = 28, translations = originals + 8 * n;
    u32 strings = translations + 8 * n;
    std::string head, tables, texts;
    // Writes the low byte first whatever the host's byte order, so 0x950412DE becomes DE 12 04 95.
    auto put = [](std::string& out, u32 v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char(v >> (8 * i)));
    };
    // Magic number, format revision 0, message count, the two table offsets, then a hash table of
    // size 0, meaning none, and its offset.
    for (u32 v : {0x950412DEu, 0u, n, originals, translations, 0u, strings})
        put(head, v);
    std::string originalTable, translationTable;
    // The first pass lays down all originals and the second all translations, so both tables list
    // the messages in the same order and entry i of one belongs to entry i of the other.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [original, translation] : all) {
            const std::string& text = pass == 0 ? original : translation;
            put(pass == 0 ? originalTable : translationTable, u32(text.size()));
            // The offset counts from the start of the catalogue and must be taken before the text
            // is appended. The empty header original sits at 92 with length 0, and its terminator
            // pushes the next text to 93.
            put(pass == 0 ? originalTable : translationTable, strings + u32(texts.size()));
            texts += text;
            // The terminator is stored but left out of the length written above, as the format
            // demands.
            texts.push_back('\0');
        }
    return head + originalTable + translationTable + texts;
}

// Serves the same catalogue for whatever domain and language it is asked, so no .mo file is needed
// on disk.
class MemoryLoader : public wxTranslationsLoader
{
public:
    explicit MemoryLoader(std::string mo) : mMo(std::move(mo)) {}
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override
    {
        // The buffer only points into mMo and does not copy it, so the loader's string has to stay
        // alive and unchanged while the buffer is in use.
        return wxMsgCatalog::CreateFromData(wxScopedCharBuffer::CreateNonOwned(mMo.data(), mMo.size()),
                                            domain);
    }
    wxArrayString GetAvailableTranslations(const wxString&) const override
    {
        wxArrayString languages;
        // The same language that ScopedTranslations selects with SetLanguage; keep the two in
        // step.
        languages.Add("de");
        return languages;
    }

private:
    std::string mMo;
};

// Installs a catalogue for the life of the object.
class ScopedTranslations
{
public:
    explicit ScopedTranslations(const std::vector<std::pair<std::string, std::string>>& messages)
    {
        auto* translations = new wxTranslations;
        // wxTranslations takes ownership of the loader. Loader and language have to be set before
        // AddCatalog, which relies on both to find the catalogue.
        translations->SetLoader(new MemoryLoader(MoCatalogue(messages)));
        translations->SetLanguage("de");
        // Makes the object the program-wide translations and hands over its ownership, so it is
        // not deleted here.
        wxTranslations::Set(translations);
        // A constructor cannot return a failure, so the result is kept for the test to assert on.
        loaded = translations->AddCatalog("zvk-test");
    }
    // Deletes the installed translations and leaves none, so later tests see untranslated texts
    // again. It does not bring back translations that were set before the constructor ran.
    ~ScopedTranslations() { wxTranslations::Set(nullptr); }
    bool loaded = false;
};

} // namespace

TEST(ActionNameTableTest, VerbsAndNamesPassTheTranslation)
{
    {
        ScopedTranslations german(
            {{"trains", "bildet aus"}, {"Paladin", "Paladin (de)"}, {"builds", "baut"}});
        // Stops the test here if the catalogue did not load; otherwise the failures below would
        // look like faults of the table.
        ASSERT_TRUE(german.loaded);
        ActionNameTable table;
        const ActionNameRecord& hero = table.onAction(Code("Hpal"), 0x10, 6000);
        // The catalogue's key is "trains" without a space, so the verb is translated first and the
        // space added afterwards.
        EXPECT_EQ(hero.mText, "bildet aus ");
        EXPECT_EQ(hero.mName, "Paladin (de)");
        const ActionNameRecord& hall = table.onAction(Code("htow"), 0x11, 6000);
        EXPECT_EQ(hall.mText, "baut ");
        // Town Hall has no entry in the catalogue and comes back unchanged, although the verb of
        // the same record is translated.
        EXPECT_EQ(hall.mName, "Town Hall");
        // A verb without an entry stays as it is, even while another verb of the same category,
        // "builds", is translated.
        EXPECT_EQ(ActionNameTable::verbText(ActionCategory::Building, 0x10), "upgrades to");
    }
    // Without a catalogue the texts stand as they are.
    ActionNameTable table;
    // The same order as in the block above, now that german has gone out of scope and taken the
    // catalogue with it. The new table shows that no translated text has stuck to the rows it
    // starts from.
    const ActionNameRecord& hero = table.onAction(Code("Hpal"), 0x10, 6000);
    EXPECT_EQ(hero.mText, "trains ");
    EXPECT_EQ(hero.mName, "Paladin");
}
