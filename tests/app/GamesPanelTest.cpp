// The Games page, built in process on a real core: its cells, its order, the
// clicks that switch a game's LAN offer, the refresh button and what it keeps
// in the ini file.
#include "app/GamesPanel.h"
#include "app/MainFrame.h"
#include "core/ClientCore.h"
#include "lanhost/LanGameHost.h"
#include "records/Clock.h"
#include "records/GameRecord.h"
#include "tests/peers/FakeBroadcastServer.h"
#include "tests/peers/FakeWarcraftLan.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FreePorts.h"
#include "tests/support/LanGames.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gui/GuiMain.h"
#include "tests/support/gui/ModalDialogRecorder.h"
#include "tests/support/gui/Screenshot.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Generous: the sanitizer build on a machine whose every core is busy.
constexpr auto kWait = 30s;
// 2023-11-14 22:13:20 UTC; the GUI tests run with TZ=UTC.
constexpr i64 kNow = 1700000000;

// An address on this machine for a fake server's port. Numeric, so no name lookup is involved.
wxIPV4address Loopback(uint16_t port)
{
    wxIPV4address address;
    address.Hostname("127.0.0.1");
    address.Service(port);
    return address;
}

// Holds a real core, the page under test and, where needed, a fake server on one thread. A test
// opens the page, changes the store or clicks, and runs the event loop until the result can be
// seen. The page hears of the core through queued notifications, so a check made before they are
// delivered sees the old rows.
class GuiGamesPage : public CoreFixture
{
protected:
    // Without a GUI the skip leaves SetUp early. GoogleTest still calls TearDown then, so TearDown
    // has to cope with a page and a server that were never made.
    void SetUp() override
    {
        CoreFixture::SetUp();
        SKIP_WITHOUT_GUI();
        // The lambda reads the member at every call, so a test moves the clock by adding seconds
        // to now. It holds this, which is why TearDown must take it out before the fixture is
        // destroyed.
        Clock::SetWallTimeSource([this] { return now; });
    }

    // The order matters: the page goes first, while its core still runs, then the clock source,
    // then the core, and last the server the core may be connected to.
    void TearDown() override
    {
        Close();
        Clock::SetWallTimeSource(nullptr);
        CoreFixture::TearDown();
        server.reset();
    }

    // A core on the ini text, and the page on a notebook of a frame of its
    // own, shown.
    void Open(const std::string& ini = "")
    {
        // The caller's text comes right after the [Net] keys. Text that starts with a bare key,
        // such as file1=, therefore lands in [Net], while text for another section must bring its
        // own header.
        WriteIni("[Net]\nSessionPort=" + std::to_string(FreeTcpPort()) + "\nDatagramPort=0\n" + ini);
        core = StartCore();
        // The assertion returns from Open, so no page is built on a null core.
        ASSERT_NE(core, nullptr);
        OpenPage();
    }

    // Separate from Open so that a test can stop the core, start it again on the ini file left
    // behind and build a new page on it. The core has to be running by then.
    void OpenPage()
    {
        // Plain new is right here: wxWidgets deletes child windows with their parent, so the frame
        // owns the notebook and the notebook owns the page.
        frame = new wxFrame(nullptr, wxID_ANY, "Games page", wxPoint(0, 0), wxSize(1200, 500));
        wxNotebook* notebook = new wxNotebook(frame, wxID_ANY);
        page = new GamesPanel(notebook);
        notebook->AddPage(page, "Games");
        Show(frame);
    }

    // Raised as well as shown, because simulated mouse clicks go to whatever window is on top at
    // that point of the screen.
    void Show(wxFrame* window)
    {
        window->Show();
        window->Raise();
        ASSERT_TRUE(WaitUntilDrawn(window, kWait));
    }

    // The page and its frame go, the page writing its widths.
    void Close()
    {
        // Makes a second call harmless: tests close the page themselves before they read the ini
        // file, and TearDown closes it again.
        if (!frame)
            return;
        // For a top-level window Destroy just queues the deletion. The page is still alive after
        // this line and its destructor has not run.
        frame->Destroy();
        frame = nullptr;
        // The page dies with its frame, so both pointers are dropped together.
        page = nullptr;
        // Idle processing deletes the queued frame now. Without it the page could outlive the
        // core, and its widths would not be written yet when a test looks for them.
        if (wxAppConsole* app = wxAppConsole::GetInstance())
            app->ProcessIdle();
    }

    // Looked up by id at each call, so the accessor stays right after a page was closed and
    // another one built.
    wxListCtrl* List() const { return static_cast<wxListCtrl*>(page->FindWindow(GamesPanel::ID_GAME_LIST)); }
    wxButton* RefreshButton() const
    {
        return static_cast<wxButton*>(page->FindWindow(GamesPanel::ID_REFRESH_LIST));
    }
    wxCheckBox* ShowAllCheck() const
    {
        return static_cast<wxCheckBox*>(page->FindWindow(GamesPanel::ID_SHOW_ALL_GAMES));
    }

    // Column titles from left to right. Read from the control each time, since a login changes the
    // number of columns from 9 to 10.
    std::vector<wxString> Titles() const
    {
        std::vector<wxString> titles;
        for (int i = 0; i < List()->GetColumnCount(); i++) {
            wxListItem column;
            // GetColumn fills in the fields named in the mask, so without this the text would come
            // back empty.
            column.SetMask(wxLIST_MASK_TEXT);
            List()->GetColumn(i, column);
            titles.push_back(column.GetText());
        }
        return titles;
    }

    // Rows carry the game id as item data, which survives sorting. The result is -1 if no row has
    // the id, and a row number is good until the list is next rebuilt or sorted.
    long RowOf(u32 id) const { return List()->FindItem(-1, wxUIntPtr(id)); }

    // The row's cells by column title.
    std::map<wxString, wxString> Cells(long row) const
    {
        std::map<wxString, wxString> cells;
        // A bad row is a test failure but does not stop the test: the caller gets an empty map,
        // and looking up a title in it yields an empty text. ASSERT macros cannot be used in a
        // function that returns a value.
        if (row < 0 || row >= List()->GetItemCount()) {
            ADD_FAILURE() << "no row " << row;
            return cells;
        }
        std::vector<wxString> titles = Titles();
        for (size_t i = 0; i < titles.size(); i++)
            cells[titles[i]] = List()->GetItemText(row, int(i));
        return cells;
    }

    // The names of the rows, top to bottom.
    std::vector<wxString> Names() const
    {
        // Name is column 1 with and without Streamer, which comes in further right at 5. The
        // placeholder's text is in column 1 too, so it shows up here as a name.
        std::vector<wxString> names;
        for (long row = 0; row < List()->GetItemCount(); row++)
            names.push_back(List()->GetItemText(row, 1));
        return names;
    }

    // Into the store, as the core does it; the page has its row once the
    // notification is delivered.
    GameRecord* Add(std::unique_ptr<GameRecord> game)
    {
        // Taken before the call, because the store takes the game over and the unique_ptr may be
        // empty afterwards.
        GameRecord* added = game.get();
        EXPECT_TRUE(core->AddGame(game));
        // Notifications are queued, not handled inside AddGame. Without this the caller would look
        // for a row that is not there yet.
        DeliverPendingEvents();
        return added;
    }

    // Goes straight to the page's handler and returns when it is done, past the core and the event
    // queue. A test can thus send an id that the store does not know, or repeat a notification.
    void Notify(int id, int value)
    {
        NotifyEvent event(id, value);
        page->ProcessWindowEvent(event);
    }

    void FireCellTimer()
    {
        // The timer is never started. It lends its owner and id to the event, so the page takes it
        // for its own tick and the test need not wait for a real one.
        wxTimer timer(page, GamesPanel::ID_CELL_TIMER);
        wxTimerEvent event(timer);
        page->ProcessWindowEvent(event);
    }

    // A real click of the mouse at a point of the window's client area; a
    // click soon after the one before would be a double click.
    void Click(wxWindow* window, wxPoint point, int button = wxMOUSE_BTN_LEFT)
    {
        // Events go on being handled during the pause. The limit of 1 s lies above the 800 ms, so
        // the pause is always completed.
        RunEventLoopUntil([&] { return std::chrono::steady_clock::now() >= lastClick + 800ms; }, 1s);
        lastClick = std::chrono::steady_clock::now();
        wxUIActionSimulator simulator;
        simulator.MouseMove(window->ClientToScreen(point));
        // The condition is never true, so this just runs the loop for 20 ms and lets the move be
        // handled before the button goes down.
        RunEventLoopUntil([] { return false; }, 20ms);
        simulator.MouseClick(button);
    }
    void ClickMiddle(wxWindow* window)
    {
        wxSize size = window->GetClientSize();
        Click(window, wxPoint(size.x / 2, size.y / 2));
    }
    void ClickRow(long row, int button = wxMOUSE_BTN_LEFT)
    {
        // The middle of the Name cell is the target. The rectangle is in the list's client
        // coordinates, as Click expects, and a row of -1 fails the assertion before any click is
        // sent.
        wxRect rect;
        ASSERT_TRUE(List()->GetSubItemRect(row, 1, rect));
        Click(List(), wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2), button);
    }

    // Starts the connection and no more. Callers run the event loop afterwards until the effect
    // they need is there, such as the tenth column.
    void ConnectTo(const FakeBroadcastServer& fake)
    {
        core->ConnectServer(Loopback(fake.Port()), true);
    }

    // Seconds since 1970, the wall clock the page sees. Waits and click spacing use the steady
    // clock and are not affected by it.
    i64 now = kNow;
    std::chrono::steady_clock::time_point lastClick;
    // To be assigned again from StartCore after a StopCore, before the next page is opened.
    ClientCore* core = nullptr;
    wxFrame* frame = nullptr;
    GamesPanel* page = nullptr;
    // Owned by the fixture so that it outlasts the core, also when an assertion ends the test
    // early.
    std::unique_ptr<FakeBroadcastServer> server;
};

// A game with its information filled in: cases may write through mGameInfo at once. For a game
// without it, call LanGames::Make with false as the last argument.
std::unique_ptr<GameRecord> Game(u32 id, const char* name, u32 status, u32 startTime)
{
    return LanGames::Make(id, name, status, startTime);
}

// Game data that claims to reach lastTime, in milliseconds, with nothing else set. 31 * 60000 +
// 5000 is shown as 31m05s.
std::unique_ptr<GameData> DataUpTo(u32 lastTime)
{
    auto data = std::make_unique<GameData>();
    data->mLastTime = lastTime;
    return data;
}

} // namespace

// Every cell of a row, for games that differ in one thing each, against an
// injected wall clock. Each case names the cells it is about.
TEST_F(GuiGamesPage, WritesEveryCellOfARow)
{
    // No server is involved, so this is the layout of nine columns, without Streamer.
    Open();
    ASSERT_EQ(Titles(), (std::vector<wxString>{"Status", "Name", "Start Time", "Length", "Download", "Type",
                                               "Player", "Map", "Version"}));
    const u32 now32 = u32(kNow);
    struct Case
    {
        // Serves as the trace text on failure and as the game's name, which is checked in the Name
        // cell.
        const char* what;
        // Changes a live game that began a minute ago; whatever it leaves alone keeps the value
        // from Game.
        std::function<void(GameRecord&)> setUp;
        // Holds the cells the case is about. Columns not named here are not compared.
        std::map<wxString, wxString> cells;
    };
    // All times count from 22:13:20. 300 s earlier is 22:08:20, shown as 22:08 and 05min; 659 s is
    // 10 min 59 s and is cut to 10min. At 180 minutes the count is still shown, at 200 the date
    // takes its place. A start in the future gives a negative count, padded to two digits after
    // the sign.
    const Case cases[] = {
        {"started 5 minutes ago", [&](GameRecord& g) { g.mStartTime = now32 - 300; },
         {{"Start Time", "22:08 (05min ago)"}}},
        {"a part minute is cut", [&](GameRecord& g) { g.mStartTime = now32 - 659; },
         {{"Start Time", "22:02 (10min ago)"}}},
        {"180 minutes still count", [&](GameRecord& g) { g.mStartTime = now32 - 180 * 60; },
         {{"Start Time", "19:13 (180min ago)"}}},
        {"200 minutes ago", [&](GameRecord& g) { g.mStartTime = now32 - 200 * 60; },
         {{"Start Time", "18:53 Nov14 "}}},
        {"no start time", [&](GameRecord& g) { g.mStartTime = 0; }, {{"Start Time", "N/A"}}},
        {"10 minutes ahead", [&](GameRecord& g) { g.mStartTime = now32 + 600; },
         {{"Start Time", "22:23 (-10min ago)"}}},
        {"5 minutes ahead", [&](GameRecord& g) { g.mStartTime = now32 + 300; },
         {{"Start Time", "22:18 (-05min ago)"}}},
        {"live, 30 minutes announced 10 minutes ago",
         [&](GameRecord& g) {
             // A live game's length is estimated: the 30 minutes announced plus the 600 s since
             // then give ~40min, with the tilde marking the estimate.
             g.mLength = 30 * 60000;
             g.mLengthTime = now32 - 600;
         },
         {{"Length", "~40min"}, {"Download", "-"}}},
        {"live while its data arrives",
         [&](GameRecord& g) {
             // Same announcement as in the case before, which would give ~40min. Data that has
             // reached 31:05 takes precedence, so the length is 31min without a tilde.
             g.mLength = 30 * 60000;
             g.mLengthTime = now32 - 600;
             g.mPhase = PhaseReceiving;
             g.SetGameData(DataUpTo(31 * 60000 + 5000));
         },
         {{"Length", "31min"}, {"Download", "31m05s"}}},
        {"coming up", [&](GameRecord& g) { g.mStatus = StatusComingUp; g.mLength = 60000; },
         {{"Status", "Coming up next"}, {"Length", "-   "}}},
        {"live without a length", [&](GameRecord& g) { g.mLength = 0; }, {{"Length", "-   "}}},
        {"completed, data arriving",
         [&](GameRecord& g) {
             g.mStatus = StatusCompleted;
             // 5730000 ms, or 95 min 30 s. Length cuts the half minute, Download shows it.
             g.mLength = 95 * 60000 + 30000;
             g.mPhase = PhaseReceiving;
             g.SetGameData(DataUpTo(95 * 60000 + 30000));
         },
         {{"Status", "Completed"}, {"Length", "95min"}, {"Download", "95m30s"}}},
        {"completed, downloaded",
         [&](GameRecord& g) {
             g.mStatus = StatusCompleted;
             g.mLength = 95 * 60000 + 30000;
             // Same length and data as in the case before; the phase alone turns 95m30s into done.
             g.mPhase = PhaseFinished;
             g.SetGameData(DataUpTo(95 * 60000 + 30000));
         },
         {{"Length", "95min"}, {"Download", "done"}}},
        {"details asked for", [&](GameRecord& g) { g.mPhase = PhaseDetails; }, {{"Download", "--"}}},
        {"resumed, completed game of 40 minutes",
         [&](GameRecord& g) {
             g.mStatus = StatusCompleted;
             g.mLength = 40 * 60000;
             g.mPhase = PhaseReceiving;
             g.SetGameData(DataUpTo(12 * 60000));
             g.mResumeCursor = std::make_unique<GameDataCursor>();
             // The percentage comes from the resume cursor, not from the data: 10 of 40 minutes is
             // 25%, while the data's 12 minutes would make 30%.
             g.mResumeCursor->mLastTime = 10 * 60000;
         },
         {{"Download", "12m00s (25%)"}}},
        {"resumed, completed game of 13 hours",
         [&](GameRecord& g) {
             g.mStatus = StatusCompleted;
             g.mLength = 13 * 3600000;
             g.mPhase = PhaseReceiving;
             g.SetGameData(DataUpTo(12 * 3600000));
             g.mResumeCursor = std::make_unique<GameDataCursor>();
             // 12 hours are 43200000 ms. Times 100 that is 4320000000, more than the 4294967295 a
             // 32-bit number holds, so a percentage worked out in 32 bits would come out wrong. 12
             // of 13 hours is 92%.
             g.mResumeCursor->mLastTime = 12 * 3600000;
         },
         {{"Download", "720m00s (92%)"}}},
        {"resumed, live",
         [&](GameRecord& g) {
             g.mPhase = PhaseReceiving;
             g.SetGameData(DataUpTo(11 * 60000));
             g.mResumeCursor = std::make_unique<GameDataCursor>();
             // For a live game the bracket gives the cursor's time in place of a percentage:
             // 607000 ms is 10m07s.
             g.mResumeCursor->mLastTime = 10 * 60000 + 7000;
         },
         {{"Download", "11m00s (10m07s)"}}},
        {"local, incomplete",
         [&](GameRecord& g) {
             g.mStatus = StatusLocal;
             // For a local game the phase decides the status text: broken reads Incomplete here,
             // finished reads Local in the next case.
             g.mPhase = PhaseBroken;
         },
         {{"Status", "Incomplete"}}},
        {"local, complete",
         [&](GameRecord& g) {
             g.mStatus = StatusLocal;
             g.mPhase = PhaseFinished;
         },
         {{"Status", "Local"}}},
        {"a status the list does not know", [&](GameRecord& g) { g.mStatus = 7; }, {{"Status", "Unknown (7)"}}},
        {"1v1", [&](GameRecord& g) { g.mComment = "Ann (Hum) -vs- Bob (Orc)"; },
         {{"Type", "1v1"}, {"Player", "Ann (Hum) -vs- Bob (Orc)"}}},
        {"2v2 with observers",
         [&](GameRecord& g) { g.mComment = "A (Hum) + B (Orc) -vs- C (Ne) + D (Ud)  Obs: Zed, Yan"; },
         {{"Type", "2v2"}, {"Player", "A (Hum) + B (Orc) -vs- C (Ne) + D (Ud)"}}},
        {"FFA3", [&](GameRecord& g) { g.mComment = "A (Hum) -vs- B (Orc) -vs- C (Ne)"; }, {{"Type", "FFA3"}}},
        {"2v1", [&](GameRecord& g) { g.mComment = "A (Hum) + B (Orc) -vs- C (Ne)"; }, {{"Type", "2v1"}}},
        {"1v2", [&](GameRecord& g) { g.mComment = "A (Hum) -vs- B (Orc) + C (Ne)"; }, {{"Type", "1v2"}}},
        {"2v2v1", [&](GameRecord& g) { g.mComment = "A (Hum) + B (Orc) -vs- C (Ne) + D (Ud) -vs- E (Hum)"; },
         {{"Type", "2v2v1"}}},
        {"1v1v2 is no FFA", [&](GameRecord& g) { g.mComment = "A (Hum) -vs- B (Orc) -vs- C (Ne) + D (Ud)"; },
         {{"Type", "1v1v2"}}},
        {"no teams", [&](GameRecord& g) { g.mComment = "None"; }, {{"Type", ""}, {"Player", "None"}}},
        {"observers only", [&](GameRecord& g) { g.mComment = "  Obs: Zed"; }, {{"Type", ""}, {"Player", ""}}},
        {"map in folders", [&](GameRecord& g) { g.mGameInfo->mMapPath = "Maps\\Download\\(4)Lost Temple.w3m"; },
         {{"Map", "(4)Lost Temple"}}},
        {"map with slashes and dots",
         [&](GameRecord& g) { g.mGameInfo->mMapPath = "Maps/Frozen\\Throne/Some.Map.w3x"; }, {{"Map", "Some.Map"}}},
        {"map without folder or extension", [&](GameRecord& g) { g.mGameInfo->mMapPath = "Plain"; },
         {{"Map", "Plain"}}},
        {"The Frozen Throne", [&](GameRecord&) {}, {{"Version", "TFT 1.22"}, {"Map", "(2)EchoIsles"}}},
        {"Reign of Chaos",
         [&](GameRecord& g) {
             g.mGameInfo->mProduct = ProductRoc;
             // The patch is padded to two digits, so 7 becomes 1.07.
             g.mGameInfo->mPatch = 7;
         },
         {{"Version", "ROC 1.07"}}},
    };
    // Raised before use, so the ids run from 101. The rows of earlier cases stay in the list.
    u32 id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto game = Game(++id, c.what, StatusLive, now32 - 60);
        // Must come before Add, which is when the row gets written. A later change to the record
        // would not show without a further notification.
        c.setUp(*game);
        Add(std::move(game));
        // Start times differ between cases, so a new row can be sorted in anywhere and has to be
        // found by its id.
        long row = RowOf(id);
        ASSERT_NE(row, -1);
        std::map<wxString, wxString> cells = Cells(row);
        EXPECT_EQ(cells["Name"], c.what);
        for (const auto& [title, text] : c.cells)
            EXPECT_EQ(cells[title], text) << "column " << title;
    }
}

// Status colours are the row's text colour; a row is light blue while its
// game is offered, unless every game is offered anyway.
TEST_F(GuiGamesPage, ColoursTheRowsByStatusAndOffer)
{
    Open();
    struct Case
    {
        u32 status;
        u32 phase;
        u32 offer;
        wxColour text;
        bool blue;
    };
    // OfferAuto and OfferUserOn both make a row blue. The text colour of a local game depends on
    // its phase as well: nearly black when finished, red while still receiving. A status the page
    // does not know, here 9, is red too.
    const Case cases[] = {
        {StatusComingUp, PhaseListed, OfferAuto, wxColour(200, 200, 10), true},
        {StatusLive, PhaseListed, OfferUserOn, wxColour(10, 180, 10), true},
        {StatusCompleted, PhaseListed, OfferNone, wxColour(0, 0, 0), false},
        {StatusBroken, PhaseListed, OfferUserOff, wxColour(200, 10, 10), false},
        {StatusLocal, PhaseFinished, OfferNone, wxColour(3, 3, 3), false},
        {StatusLocal, PhaseReceiving, OfferUserOn, wxColour(200, 10, 10), true},
        {9, PhaseListed, OfferNone, wxColour(200, 10, 10), false},
    };
    u32 id = 0;
    std::map<u32, const Case*> byId;
    for (const Case& c : cases) {
        ++id;
        auto game = Game(id, "game", c.status, 1000 + id);
        game->mPhase = c.phase;
        game->mOffer = c.offer;
        // Points into the array, which lives to the end of the test. The rows are checked after
        // all games are in, when sorting has moved them.
        byId[id] = &c;
        Add(std::move(game));
    }
    const wxColour blue(230, 234, 255);
    for (const auto& [gameId, c] : byId) {
        SCOPED_TRACE(gameId);
        long row = RowOf(gameId);
        ASSERT_NE(row, -1);
        EXPECT_EQ(List()->GetItemTextColour(row), c->text);
        EXPECT_EQ(List()->GetItemBackgroundColour(row), c->blue ? blue : *wxWHITE);
    }
    // With every game offered none stands out.
    ShowAllCheck()->SetValue(true);
    // SetValue changes the box without sending an event, so the event of a user's click is made by
    // hand, with 1 for checked.
    wxCommandEvent toggled(wxEVT_CHECKBOX, GamesPanel::ID_SHOW_ALL_GAMES);
    toggled.SetInt(1);
    ShowAllCheck()->ProcessWindowEvent(toggled);
    ASSERT_EQ(core->mShowAllGames, 1);
    for (long row = 0; row < List()->GetItemCount(); row++)
        EXPECT_EQ(List()->GetItemBackgroundColour(row), *wxWHITE);
}

// The timer rewrites the time cells as the clock goes on, and nothing but
// what changed is written.
TEST_F(GuiGamesPage, TheCellTimerFollowsTheClock)
{
    Open();
    auto live = Game(1, "live", StatusLive, u32(kNow - 300));
    live->mLength = 10 * 60000;
    // Announced 5 minutes ago at 10 minutes, so the estimate starts at ~15min.
    live->mLengthTime = u32(kNow - 300);
    Add(std::move(live));
    long row = RowOf(1);
    EXPECT_EQ(Cells(row)["Start Time"], "22:08 (05min ago)");
    EXPECT_EQ(Cells(row)["Length"], "~15min");
    // Edited by hand: a cell that did not change keeps what is there.
    List()->SetItem(row, 7, "kept");
    // The game is now 5 + 175 = 180 minutes old, the last count shown as minutes, and the length
    // is 10 + 180 = ~190min. The Map cell, column 7 here, must still hold the text put there by
    // hand.
    now += 175 * 60;
    FireCellTimer();
    EXPECT_EQ(Cells(row)["Start Time"], "22:08 (180min ago)");
    EXPECT_EQ(Cells(row)["Length"], "~190min");
    EXPECT_EQ(Cells(row)["Map"], "kept");
    // At 181 minutes the cell changes to the date. Together with the step before, this pins the
    // limit to the minute.
    now += 60;
    FireCellTimer();
    EXPECT_EQ(Cells(row)["Start Time"], "22:08 Nov14 ");
}

// An empty store shows the placeholder; the first game with its information
// replaces it, and loaded games sort first, then the latest start.
TEST_F(GuiGamesPage, ShowsThePlaceholderAndSortsTheRows)
{
    Open();
    // The placeholder is a real row with item data 0, so 0 cannot serve as the id of a game in the
    // list.
    ASSERT_EQ(List()->GetItemCount(), 1);
    EXPECT_EQ(List()->GetItemData(0), 0);
    EXPECT_EQ(List()->GetItemText(0, 0), " ");
    EXPECT_EQ(List()->GetItemText(0, 1), "No games available");
    // Clicking it does nothing.
    Notify(NOTIFY_GAME_SELECTED, 0);

    // The false leaves the information out. Such a game is in the store but gets no row, and the
    // placeholder stays.
    Add(LanGames::Make(1, "no information", StatusLive, 50, false));
    EXPECT_EQ(Names(), std::vector<wxString>{"No games available"});

    Add(Game(2, "old", StatusCompleted, 100));
    EXPECT_EQ(Names(), std::vector<wxString>{"old"});
    Add(Game(3, "new", StatusLive, 300));
    // Starts at 10, earlier than all the rest, and still goes to the top: the source counts before
    // the start time.
    auto loaded = Game(4, "loaded", StatusLocal, 10);
    loaded->mSource = SourceFile;
    Add(std::move(loaded));
    auto replay = Game(5, "replay", StatusLocal, 20);
    replay->mSource = SourceReplay;
    Add(std::move(replay));
    Add(Game(6, "middle", StatusLive, 200));
    std::vector<wxString> names = Names();
    // Five rows for six games, as the one without information is not listed.
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(std::vector<wxString>(names.begin() + 2, names.end()),
              (std::vector<wxString>{"new", "middle", "old"}));
    // The two loaded games may stand in either order; that both come before the others is all that
    // is checked.
    EXPECT_TRUE(std::is_permutation(names.begin(), names.begin() + 2,
                                    std::vector<wxString>{"loaded", "replay"}.begin()));

    // A game gone from the store leaves the list at the next rebuild; a
    // notification for it is ignored.
    core->RemoveGame(3);
    // The id is no longer in the store, so both handlers have to cope with finding no game.
    Notify(NOTIFY_GAME_CHANGED, 3);
    Notify(NOTIFY_GAME_PROGRESS, 3);
    DeliverPendingEvents();
    EXPECT_EQ(Names().size(), 4u);
    // A repeated notification for a game with a row adds no second row.
    Notify(NOTIFY_GAMES_CHANGED, 6);
    Notify(NOTIFY_GAME_CHANGED, 6);
    EXPECT_EQ(Names().size(), 4u);
    core->ClearGames();
    // Sent by hand, so the handler rebuilds the list at once and the placeholder is back without
    // waiting for the queue.
    Notify(NOTIFY_GAMES_CHANGED, 0);
    EXPECT_EQ(Names(), std::vector<wxString>{"No games available"});
}

// The right-click dump of a row.
TEST_F(GuiGamesPage, ARightClickLogsTheGamesDetails)
{
    Open();
    struct Case
    {
        const char* players;
        const char* player;
        const char* obs;
    };
    // The text is split at the observers: what comes before goes to Player, trimmed, and what
    // follows to Obs. The last two cases have no players, and the last has no colon or names
    // either.
    const Case cases[] = {
        {"Ann (Hum) -vs- Bob (Orc)  Obs: Zed, Yan", "Ann (Hum) -vs- Bob (Orc)", "Zed, Yan"},
        {"Ann (Hum) -vs- Bob (Orc)", "Ann (Hum) -vs- Bob (Orc)", ""},
        {"Obs: Zed", "", "Zed"},
        {" Obs", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        // Every case uses the same id, so the game of the case before has to go first.
        core->ClearGames();
        auto game = Game(0x1234ABCD, "Final", StatusLive, u32(kNow));
        game->mComment = c.players;
        Add(std::move(game));
        // Created after the game was added, so that the log holds what the click writes and not
        // the messages from before.
        LogCapture log;
        ClickRow(RowOf(0x1234ABCD), wxMOUSE_BTN_RIGHT);
        // The Obs line is the last one expected, so once it is there the lines before it can be
        // checked without further waiting.
        ASSERT_TRUE(RunEventLoopUntil([&] { return log.Contains("     - Obs:"); }, kWait));
        // An empty result means that all lines were found in this order. The id is given in
        // hexadecimal and in decimal: 1234ABCD is 305441741.
        EXPECT_EQ(log.FirstMissingInOrder({
                      "[gamedetails] Final",
                      "     - ID:     1234ABCD (305441741)",
                      "     - Map:    Maps\\(2)EchoIsles.w3x",
                      std::string("     - Player: ") + c.player,
                      std::string("     - Obs:    ") + c.obs,
                  }),
                  "");
    }
}

// The suite listens where Warcraft III does (UDP 6112) and runs alone.
class GuiLanGamesPage : public GuiGamesPage
{
};

// Clicks on rows switch a game's offer on the LAN, where a fake Warcraft III
// sees it: the game withdrawn once and then silence, announced again after a
// second click, and a game someone watches kept with a box.
TEST_F(GuiLanGamesPage, ClickingARowSwitchesTheGameOnTheLan)
{
    FakeWarcraftLan lan;
    ASSERT_TRUE(lan.Open()) << lan.Error();
    // The core sends from this thread's event loop. The fake runs the loop in slices of 5 ms while
    // it waits; otherwise nothing would be sent and every wait would time out.
    lan.SetPump([] { RunEventLoopUntil([] { return false; }, 5ms); }, 5ms);
    // Comes before Open, so the core that Open starts uses real sockets that the fake can hear.
    UseSystemDatagramSockets();
    Open("SessionIdleTime=200\nUseLocalhost=1\nUseBroadcast=0\n");
    Add(Game(0x0A0B0C0D, "watched", StatusLive, u32(kNow - 100)));
    Add(Game(0x01020304, "live", StatusLive, u32(kNow)));
    // Brings the LAN sessions in line with the store now, so the test need not wait for the core
    // to do it.
    core->UpdateSessions(true);
    DeliverPendingEvents();
    ASSERT_NE(core->FindSession(0x01020304), nullptr);
    // Counts over everything received so far and never falls. To see new announcements, compare
    // with a count taken earlier.
    auto announced = [&](u32 id) {
        size_t count = 0;
        for (const auto& c : lan.CreateGames())
            count += c.gameId == id;
        return count;
    };
    auto withdrawn = [&](u32 id) {
        size_t count = 0;
        for (const auto& d : lan.DecreateGames())
            count += d.gameId == id;
        return count;
    };
    // Two announcements show that the game is repeated and not just sent once.
    ASSERT_TRUE(lan.WaitUntil([&] { return announced(0x01020304) >= 2; }, kWait));
    EXPECT_EQ(List()->GetItemBackgroundColour(RowOf(0x01020304)), wxColour(230, 234, 255));

    ClickRow(RowOf(0x01020304));
    ASSERT_TRUE(lan.WaitUntil([&] { return withdrawn(0x01020304) == 1; }, kWait));
    EXPECT_EQ(core->FindGame(0x01020304)->mOffer, OfferUserOff);
    EXPECT_EQ(List()->GetSelectedItemCount(), 0) << "no row stays selected";
    // The raw bytes are compared as well, so the check does not rest on the fake's own reading of
    // the message.
    bool found = false;
    for (const auto& datagram : lan.Datagrams())
        if (datagram.bytes == std::vector<uint8_t>{0xF7, 0x33, 0x08, 0x00, 0x04, 0x03, 0x02, 0x01})
            found = true;
    EXPECT_TRUE(found) << "the end of the game, as Warcraft III reads it";
    // Both counts are taken after the withdrawal has arrived, so later announcements can be told
    // from earlier ones.
    size_t before = announced(0x01020304);
    size_t otherBefore = announced(0x0A0B0C0D);
    lan.ListenFor(1000ms);
    EXPECT_EQ(announced(0x01020304), before) << "silence after the withdrawal";
    EXPECT_EQ(withdrawn(0x01020304), 1u);
    // Shows that the silence is real: the core kept sending during that second, just not for this
    // game.
    EXPECT_GT(announced(0x0A0B0C0D), otherBefore) << "the other game goes on";
    EXPECT_EQ(List()->GetItemBackgroundColour(RowOf(0x01020304)), *wxWHITE);

    ClickRow(RowOf(0x01020304));
    ASSERT_TRUE(lan.WaitUntil([&] { return announced(0x01020304) > before; }, kWait));
    EXPECT_EQ(core->FindGame(0x01020304)->mOffer, OfferUserOn);
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return List()->GetItemBackgroundColour(RowOf(0x01020304)) == wxColour(230, 234, 255); }, kWait));

    LanGameHost* host = core->FindSession(0x0A0B0C0D);
    ASSERT_NE(host, nullptr);
    // Pretends that someone is watching, without a client that really connects.
    LanGameHostTestAccess::AddConnections(*host, 1);
    // Has to exist before the click. It answers the message box; a real one would wait for a user
    // and hang the test.
    ModalDialogRecorder boxes;
    ClickRow(RowOf(0x0A0B0C0D));
    ASSERT_TRUE(RunEventLoopUntil([&] { return !boxes.Records().empty(); }, kWait));
    EXPECT_EQ(boxes.Records()[0].title, "Message");
    EXPECT_EQ(boxes.Records()[0].text, "Cannot deactivate this game, someone is still watching.");
    // Any change still in the queue is carried out first, so that the checks below would notice
    // it.
    DeliverPendingEvents();
    // The same object as before the click, so the session was neither ended nor replaced.
    EXPECT_EQ(core->FindSession(0x0A0B0C0D), host);
    EXPECT_EQ(core->FindGame(0x0A0B0C0D)->mOffer, OfferAuto);
    EXPECT_EQ(withdrawn(0x0A0B0C0D), 0u);
}

// The check box offers every game and is kept in the ini file; with it on a
// click changes nothing.
TEST_F(GuiGamesPage, TheCheckBoxOffersEveryGameAndIsKept)
{
    Open("[Misc]\nShowAllGames=0\n");
    EXPECT_FALSE(ShowAllCheck()->GetValue());
    EXPECT_EQ(ShowAllCheck()->GetToolTipText(),
              "Normally only Live-games will be shown in the Warcraft-LAN-screen\n"
              "or if there are no live-games the newest completed game.");
    Add(Game(1, "completed", StatusCompleted, 100));
    Add(Game(2, "older", StatusCompleted, 50));
    // Without a live game just the newest completed one is offered: game 1 started at 100, game 2
    // at 50. So game 2 has no session until the box is checked.
    core->UpdateSessions(true);
    DeliverPendingEvents();
    ASSERT_EQ(core->FindSession(2), nullptr);

    ClickMiddle(ShowAllCheck());
    ASSERT_TRUE(RunEventLoopUntil([&] { return core->mShowAllGames == 1; }, kWait));
    EXPECT_NE(core->FindSession(2), nullptr);
    ClickRow(RowOf(2));
    // There is no event to wait for when nothing should happen, so the loop gets a fixed 300 ms in
    // which a wrong change would show.
    RunEventLoopUntil([] { return false; }, 300ms);
    EXPECT_EQ(core->FindGame(2)->mOffer, OfferNone);
    EXPECT_NE(core->FindSession(2), nullptr);

    // The page goes before the core, and the ini file is read after both are gone.
    Close();
    StopCore();
    EXPECT_EQ((*IniEntries())["/Misc/ShowAllGames"], "1");

    // The ini file is not written anew here, so the page must find the box checked from what the
    // first run saved.
    core = StartCore();
    OpenPage();
    EXPECT_TRUE(ShowAllCheck()->GetValue());
    ClickMiddle(ShowAllCheck());
    ASSERT_TRUE(RunEventLoopUntil([&] { return core->mShowAllGames == 0; }, kWait));
    Close();
    StopCore();
    EXPECT_EQ((*IniEntries())["/Misc/ShowAllGames"], "0");
}

// The widths of the layout shown are written when the page goes, and read
// back when the columns are built: "b" keys without the Streamer column.
TEST_F(GuiGamesPage, KeepsTheColumnWidthsOfEachLayout)
{
    Open("[GUI]\nGameListCol01b=222\nGameListCol07b=-4\n");
    EXPECT_EQ(List()->GetColumnWidth(1), 222);
    EXPECT_EQ(List()->GetColumnWidth(7), 146) << "a width of 0 or less keeps the default";
    // Stands in for a user dragging the column's edge; the new width has to turn up in the file.
    List()->SetColumnWidth(8, 77);
    Close();
    StopCore();
    auto entries = *IniEntries();
    // One entry per column: 222 came from the file, 77 was set above, and the rest are defaults.
    // Column 7 is saved with its default 146, not with the -4 that was read.
    const std::vector<std::string> before = {"70", "222", "108", "50", "62", "40", "250", "146", "77"};
    for (size_t i = 0; i < before.size(); i++)
        EXPECT_EQ(entries[wxString::Format("/GUI/GameListCol%02db", int(i)).ToStdString()], before[i]) << i;
    // Nine columns end at key 08, and the layout with Streamer, whose keys have no b, was never
    // shown and so not written.
    EXPECT_EQ(entries.count("/GUI/GameListCol09b"), 0u);
    EXPECT_EQ(entries.count("/GUI/GameListCol00"), 0u);

    server = std::make_unique<FakeBroadcastServer>();
    ASSERT_TRUE(server->IsListening());
    WriteIni("[Net]\nDatagramPort=0\nSessionPort=" + std::to_string(FreeTcpPort()) + "\nfile1=" +
             server->Entry("tester") + "\n[GUI]\nGameListCol05=91\n");
    core = StartCore();
    OpenPage();
    ConnectTo(*server);
    // The page starts with nine columns. The tenth comes with the login, and that is when the keys
    // without b are read.
    ASSERT_TRUE(RunEventLoopUntil([&] { return List()->GetColumnCount() == 10; }, kWait));
    EXPECT_EQ(Titles()[5], "Streamer");
    EXPECT_EQ(List()->GetColumnWidth(5), 91);
    EXPECT_EQ(List()->GetColumnWidth(1), 150) << "the other layout's width stays with it";
    Close();
    StopCore();
    entries = *IniEntries();
    // Streamer sits at 5 with the 91 from the file, which moves Type, Player, Map and Version one
    // place on: Type's 40 is at 5 in the list above and at 6 here.
    const std::vector<std::string> after = {"70", "150", "108", "50", "62", "91", "40", "250", "146", "60"};
    for (size_t i = 0; i < after.size(); i++)
        EXPECT_EQ(entries[wxString::Format("/GUI/GameListCol%02d", int(i)).ToStdString()], after[i]) << i;
}

// At a login the columns are built again, with Streamer. The rows that were
// there keep working: a click toggles the game it shows, before any list
// from the server arrives.
TEST_F(GuiGamesPage, RowsPresentAtALoginStillToggleTheirGame)
{
    FakeBroadcastServer::Script script;
    // The server never sends a list, so nothing but the login itself can touch the rows that were
    // there before.
    script.answerListRequests = false;
    server = std::make_unique<FakeBroadcastServer>(script);
    ASSERT_TRUE(server->IsListening());
    Open("file1=" + server->Entry("tester") + "\n");
    auto first = Game(7, "first", StatusCompleted, 300);
    // Set while there is no column for it. The text has to appear once the login has added
    // Streamer.
    first->mStreamer = "Caster";
    first->mComment = "A (Hum) -vs- B (Orc)";
    Add(std::move(first));
    Add(Game(8, "second", StatusCompleted, 200));
    Add(Game(9, "third", StatusCompleted, 100));
    ASSERT_EQ(Names(), (std::vector<wxString>{"first", "second", "third"}));
    EXPECT_FALSE(RefreshButton()->IsEnabled());

    ConnectTo(*server);
    ASSERT_TRUE(RunEventLoopUntil([&] { return List()->GetColumnCount() == 10; }, kWait));
    EXPECT_TRUE(RefreshButton()->IsEnabled());
    ASSERT_EQ(Names(), (std::vector<wxString>{"first", "second", "third"}));
    // Type, Player and Version stand to the right of the new column, so they would show under the
    // wrong title if the rows were not written again.
    std::map<wxString, wxString> cells = Cells(RowOf(7));
    EXPECT_EQ(cells["Streamer"], "Caster");
    EXPECT_EQ(cells["Type"], "1v1");
    EXPECT_EQ(cells["Player"], "A (Hum) -vs- B (Orc)");
    EXPECT_EQ(cells["Version"], "TFT 1.22");

    // Row 1 is the second game, with id 8. A click is resolved through the row, so this tests that
    // rows and ids still match after the rebuild.
    ClickRow(1);
    ASSERT_TRUE(RunEventLoopUntil([&] { return core->FindGame(8)->mOffer == OfferUserOn; }, kWait));
    // The neighbours are checked to catch a click that lands one row off. Game 7, the newest
    // completed one, may be offered on its own account, so just OfferUserOn is ruled out.
    EXPECT_NE(core->FindGame(7)->mOffer, OfferUserOn);
    EXPECT_NE(core->FindGame(9)->mOffer, OfferUserOn);
    EXPECT_NE(core->FindSession(8), nullptr);
}

// A refused login keeps the layout without Streamer, and every cell stays
// under its own title.
TEST_F(GuiGamesPage, ARefusedLoginKeepsTheLayout)
{
    FakeBroadcastServer::Script script;
    script.login->accepted = false;
    script.login->reason = "no";
    server = std::make_unique<FakeBroadcastServer>(script);
    ASSERT_TRUE(server->IsListening());
    Open("AutoReconnect=0\nfile1=" + server->Entry("tester") + "\n");
    // Loaded: the server's games leave with the link.
    auto loaded = Game(7, "first", StatusLive, u32(kNow - 120));
    loaded->mSource = SourceFile;
    Add(std::move(loaded));
    ConnectTo(*server);
    ASSERT_TRUE(RunEventLoopUntil([&] { return core->mProtocol == 1 && server->Count(FakeBroadcastServer::clLogin); },
                                  kWait));
    RunEventLoopUntil([&] { return core->mConnectionState == ClientCore::STATE_DISCONNECTED; }, kWait);
    DeliverPendingEvents();
    EXPECT_EQ(List()->GetColumnCount(), 9);
    // The game began 120 s before the old time, at 22:11:20, and is now 180 s old: 22:11 and
    // 03min.
    now += 60;
    // The tick writes the time cells and the notification below the row's other cells. Both have
    // to use the positions of the nine-column layout.
    FireCellTimer();
    Notify(NOTIFY_GAME_CHANGED, 7);
    std::map<wxString, wxString> cells = Cells(RowOf(7));
    EXPECT_EQ(cells["Start Time"], "22:11 (03min ago)");
    // This game names no teams, so Type has to be empty; text here would have slipped in from
    // another column.
    EXPECT_EQ(cells["Type"], "");
    EXPECT_EQ(cells["Version"], "TFT 1.22");
}

// Refresh List asks the server for the list and comes back 5 s later.
TEST_F(GuiGamesPage, RefreshListAsksTheServerAndComesBackAfterFiveSeconds)
{
    server = std::make_unique<FakeBroadcastServer>();
    ASSERT_TRUE(server->IsListening());
    Open("file1=" + server->Entry("tester") + "\n");
    ConnectTo(*server);
    ASSERT_TRUE(RunEventLoopUntil([&] { return RefreshButton()->IsEnabled(); }, kWait));
    // The login asks for the list by itself. That first request has to be in before the click, so
    // that the second can be put down to the button.
    ASSERT_TRUE(RunEventLoopUntil([&] { return server->Count(FakeBroadcastServer::clGameListRequest) == 1; },
                                  kWait));
    // Taken before the click, so the measured time also covers the click's own delay and cannot
    // come out shorter than the button's pause.
    auto clicked = std::chrono::steady_clock::now();
    ClickMiddle(RefreshButton());
    ASSERT_TRUE(RunEventLoopUntil([&] { return server->Count(FakeBroadcastServer::clGameListRequest) == 2; },
                                  kWait));
    EXPECT_FALSE(RefreshButton()->IsEnabled());
    ASSERT_TRUE(RunEventLoopUntil([&] { return RefreshButton()->IsEnabled(); }, kWait + 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - clicked, 5000ms);
    // Still two: the button coming back sends no request of its own.
    EXPECT_EQ(server->Count(FakeBroadcastServer::clGameListRequest), 2u);

    // A lost link disables it.
    server->Abort();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !RefreshButton()->IsEnabled(); }, kWait));
}

// The page is the main window's first, and is saved as the user sees it
// after a login with a loaded, a live, a completed and a broken game.
TEST_F(GuiGamesPage, TheMainWindowShowsTheGamesFirst)
{
    std::vector<FakeBroadcastServer::Game> catalogue = {
        FakeBroadcastServer::MakeGame(0x101, "Live final", 3, u32(kNow - 1500)),
        FakeBroadcastServer::MakeGame(0x102, "Semi final", 4, u32(kNow - 9000)),
        FakeBroadcastServer::MakeGame(0x103, "Lost stream", 5, u32(kNow - 20000)),
    };
    catalogue[0].players = "Ann (Hum) + Bea (Orc) -vs- Cid (Ne) + Dan (Ud)  Obs: Zed";
    catalogue[0].length = 25 * 60000;
    catalogue[1].players = "Ann (Hum) -vs- Cid (Ne)";
    catalogue[1].length = 41 * 60000;
    catalogue[2].players = "Eve (Hum) -vs- Fay (Orc) -vs- Gus (Ne)";
    server = std::make_unique<FakeBroadcastServer>();
    ASSERT_TRUE(server->IsListening());
    server->SetGames(catalogue);
    // Open is not used here because it would build a page in a frame of its own; this time the
    // page comes from the main window.
    WriteIni("[Net]\nDatagramPort=0\nSessionPort=" + std::to_string(FreeTcpPort()) + "\nfile1=" +
             server->Entry("tester") + "\n");
    core = StartCore();
    // Began 25 hours ago, longer than any game in the catalogue, and yet has to end up in the
    // first row because it was loaded.
    auto loaded = Game(0xFFFFFFFF, "From a file", StatusLocal, u32(kNow - 90000));
    loaded->mSource = SourceFile;
    loaded->mPhase = PhaseFinished;
    loaded->mOffer = OfferUserOn;
    loaded->mLength = 33 * 60000;
    loaded->SetGameData(DataUpTo(33 * 60000));
    // Add would expect a page to deliver to, and there is none yet. The game is in the store
    // before the window is built.
    core->AddGame(loaded);

    MainFrame* main = new MainFrame;
    // Handed to the fixture, so Close destroys the main window like the plain frame of the other
    // tests.
    frame = main;
    main->SetSize(0, 0, 1200, 480);
    wxNotebook* notebook = nullptr;
    // The notebook is a child of the window's first child. The cast gives null for other controls,
    // so the pointer is null after the loop if there is no notebook.
    for (wxWindow* child : main->GetChildren().front()->GetChildren())
        if ((notebook = dynamic_cast<wxNotebook*>(child)))
            break;
    ASSERT_NE(notebook, nullptr);
    ASSERT_GE(notebook->GetPageCount(), 1u);
    EXPECT_EQ(notebook->GetPageText(0), "       Games       ");
    page = dynamic_cast<GamesPanel*>(notebook->GetPage(0));
    ASSERT_NE(page, nullptr);
    Show(main);
    ConnectTo(*server);
    // Four rows are the three games from the server and the loaded one.
    ASSERT_TRUE(RunEventLoopUntil([&] { return List()->GetColumnCount() == 10 && List()->GetItemCount() == 4; },
                                  kWait));
    EXPECT_EQ(Names()[0], "From a file");
    EXPECT_EQ(Cells(RowOf(0x101))["Type"], "2v2");
    // Waited for again, since the login changed columns and rows after the window was first drawn
    // and the picture should show them.
    ASSERT_TRUE(WaitUntilDrawn(main, kWait));
    std::string path = SaveScreenshot(main, "games-page");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::exists(path));
}
