/*
 * Shows the core's games as rows of a report list and turns a click on a row into a change of that
 * game's LAN offer. A row carries just the game's id as item data, and each handler looks the
 * record up again in the core, so a game that has left the store is skipped. RebuildList is the
 * one place where rows come and go, and it ends with a sort; FillRow and the Format methods write
 * the cells of rows that exist. SetupColumns must run before rows are filled, since mStreamerShown
 * decides where the later columns sit.
 */
#include "app/GamesPanel.h"

#include "core/ClientCore.h"
#include "core/NotifyEvent.h"
#include "lanhost/DatagramPoll.h"
#include "lanhost/LanGameHost.h"
#include "lanhost/SessionServer.h"
#include "records/Clock.h"
#include "records/GameRecord.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/confbase.h>
#include <wx/datetime.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include <cstdlib>

namespace {

struct ListColumn
{
    const char* title;
    int format;
    // Default width in pixels; a positive width stored in the config replaces it.
    int width;
    // The column exists only while the core's protocol is 1.
    bool streamer;
};

// The order is tied to both COL_ enums: the first five match the indexes in the class, and the
// ones after Streamer match the enum below. Moving an entry means changing those numbers too.
const ListColumn kColumns[] = {
    {"Status", wxLIST_FORMAT_LEFT, 70, false},    {"Name", wxLIST_FORMAT_LEFT, 150, false},
    {"Start Time", wxLIST_FORMAT_LEFT, 108, false}, {"Length", wxLIST_FORMAT_RIGHT, 50, false},
    {"Download", wxLIST_FORMAT_CENTRE, 62, false}, {"Streamer", wxLIST_FORMAT_LEFT, 80, true},
    {"Type", wxLIST_FORMAT_CENTRE, 40, false},    {"Player", wxLIST_FORMAT_LEFT, 250, false},
    {"Map", wxLIST_FORMAT_LEFT, 146, false},      {"Version", wxLIST_FORMAT_CENTRE, 60, false},
};

// Columns after Streamer, counted as if it were not shown.
enum { COL_TYPE = 5, COL_PLAYER = 6, COL_MAP = 7, COL_VERSION = 8 };

const wxColour kOfferedBackground(230, 234, 255);

wxColour ToColour(const StatusColour& colour)
{
    return wxColour(colour.mRed, colour.mGreen, colour.mBlue);
}

// Whole seconds, cut and not rounded: 125000 ms gives "2m05s". Minutes do not roll over into
// hours.
wxString MinutesSeconds(u32 ms)
{
    return wxString::Format("%dm%02ds", int(ms / 60000), int(ms / 1000 % 60));
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(GamesPanel, wxPanel)
    EVT_TIMER(ID_CELL_TIMER, GamesPanel::OnCellTimer)
    EVT_TIMER(ID_REFRESH_ENABLE_TIMER, GamesPanel::OnRefreshTimer)
    EVT_NOTIFY_ID(NOTIFY_GAMES_CHANGED, GamesPanel::OnGamesChanged)
    EVT_NOTIFY_ID(NOTIFY_GAME_CHANGED, GamesPanel::OnGameChanged)
    EVT_NOTIFY_ID(NOTIFY_GAME_PROGRESS, GamesPanel::OnGameProgress)
    EVT_NOTIFY_ID(NOTIFY_GAME_SELECTED, GamesPanel::OnToggleGame)
    EVT_NOTIFY_ID(NOTIFY_STATUS, GamesPanel::OnConnectionState)
    EVT_LIST_ITEM_SELECTED(ID_GAME_LIST, GamesPanel::OnItemSelected)
    EVT_LIST_ITEM_RIGHT_CLICK(ID_GAME_LIST, GamesPanel::OnItemRightClick)
    EVT_LIST_ITEM_ACTIVATED(ID_GAME_LIST, GamesPanel::OnListIgnored)
    EVT_LIST_ITEM_DESELECTED(ID_GAME_LIST, GamesPanel::OnListIgnored)
    EVT_LIST_COL_CLICK(ID_GAME_LIST, GamesPanel::OnListIgnored)
    EVT_BUTTON(ID_REFRESH_LIST, GamesPanel::OnRefreshList)
    EVT_CHECKBOX(ID_SHOW_ALL_GAMES, GamesPanel::OnShowAllGames)
wxEND_EVENT_TABLE()
// clang-format on

GamesPanel::GamesPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel")
{
    // There may be no core. The page then runs without cell timer, datagram poll and session
    // server, and the methods that need the core return early.
    mCore = ClientCore::Get();

    mRefreshButton = new wxButton(this, ID_REFRESH_LIST, "Refresh List", wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "button");
    mRefreshButton->Disable();
    mShowAllCheck = new wxCheckBox(this, ID_SHOW_ALL_GAMES, "Show All Games In Warcraft", wxDefaultPosition,
                                   wxDefaultSize, 0, wxDefaultValidator, "check");
    mShowAllCheck->SetValue(mCore && mCore->mShowAllGames != 0);
    mShowAllCheck->SetToolTip("Normally only Live-games will be shown in the Warcraft-LAN-screen\n"
                              "or if there are no live-games the newest completed game.");
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(mRefreshButton, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(mShowAllCheck, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 20);
    mList = new wxListCtrl(this, ID_GAME_LIST, wxDefaultPosition, wxDefaultSize, wxLC_REPORT,
                           wxDefaultValidator, "listCtrl");
    // GTK's list asks for the width of all its columns; the window may be
    // narrower and scroll instead.
    mList->SetMinSize(wxSize(100, 100));
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 0);
    column->Add(mList, 1, wxEXPAND | wxTOP, 5);
    wxBoxSizer* border = new wxBoxSizer(wxVERTICAL);
    border->Add(column, 1, wxEXPAND | wxALL, 5);
    SetSizer(border);

    // Columns first: the rows that RebuildList adds write into them.
    SetupColumns();
    RebuildList(0);

    mCellTimer = std::make_unique<wxTimer>(this, ID_CELL_TIMER);
    mRefreshEnableTimer = std::make_unique<wxTimer>(this, ID_REFRESH_ENABLE_TIMER);
    if (mCore) {
        mDatagramPoll = std::make_unique<DatagramPoll>();
        mCellTimer->Start(kCellInterval);
        // Before any host, which announces the port bound here.
        mSessionServer = std::make_unique<SessionServer>();
        // Comes last, so that the core learns of the page only when the list, the timers and the
        // session server exist.
        mCore->SetGamesPanel(this);
    }
}

GamesPanel::~GamesPanel()
{
    // The core lets go of the page before anything the page owns is taken down.
    if (mCore)
        mCore->SetGamesPanel(nullptr);
    // The list is a child window, destroyed only by the base class after this body, so its widths
    // can still be read here.
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        for (int i = 0; i < mList->GetColumnCount(); i++)
            config->Write(WidthKey(i), long(mList->GetColumnWidth(i)));
    }
    mSessionServer.reset();
    mDatagramPoll.reset();
    mCellTimer.reset();
    mRefreshEnableTimer.reset();
}

// Index 5 is Streamer with that column shown and Type without it, so the two layouts keep separate
// widths: "/GUI/GameListCol05" and "/GUI/GameListCol05b". The key follows mStreamerShown, which
// must match the columns now in the list.
wxString GamesPanel::WidthKey(int column) const
{
    return wxString::Format("/GUI/GameListCol%02d%s", column, mStreamerShown ? "" : "b");
}

// Builds the columns for the core's present protocol. Existing rows do not survive this in usable
// form, so a RebuildList(0) has to follow.
void GamesPanel::SetupColumns()
{
    mList->DeleteAllColumns();
    // Set before the widths are read, because WidthKey depends on it.
    mStreamerShown = mCore && mCore->mProtocol == 1;
    int index = 0;
    for (const ListColumn& column : kColumns) {
        if (column.streamer && !mStreamerShown)
            continue;
        mList->InsertColumn(index++, column.title, column.format, column.width);
    }
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        for (int i = 0; i < index; i++) {
            long width = config->ReadLong(WidthKey(i), 0);
            // A missing entry reads as 0 and leaves the default width.
            if (width > 0)
                mList->SetColumnWidth(i, int(width));
        }
    }
}

long GamesPanel::FindRow(u32 id) const
{
    return mList->FindItem(-1, wxUIntPtr(id));
}

void GamesPanel::SetCell(long row, int column, const wxString& text)
{
    if (mList->GetItemText(row, column) != text)
        mList->SetItem(row, column, text);
}

// Does nothing for a null game, one whose information has not arrived, or one that already has a
// row. The row goes in at the top; the sort at the end of RebuildList moves it to its place.
void GamesPanel::AddGameRow(GameRecord* game)
{
    if (!game || !game->mGameInfo || mRowIds.count(game->mId))
        return;
    long row = mList->InsertItem(0, " ");
    if (row < 0) {
        wxLogMessage("Gamelistupdate could not add game %s", game->mName);
        return;
    }
    // The id is the only link from row to game: FindRow, CompareGames and the handlers all go
    // through it. mRowIds has to change together with it.
    mList->SetItemData(row, wxUIntPtr(game->mId));
    mRowIds.insert(game->mId);
    SetCell(row, COL_NAME, game->mName);
    FillRow(*game, row);
}

void GamesPanel::FillRow(GameRecord& game, long row)
{
    wxString status;
    wxColour colour;
    // A local game whose phase is not finished is shown as incomplete, in the colour of a broken
    // one, whatever the status table says.
    if (game.mStatus == StatusLocal && game.mPhase != PhaseFinished) {
        status = "Incomplete";
        // The bound keeps the status inside StatusNames and StatusColours; a larger value is shown
        // as its number.
        colour = ToColour(StatusColours[StatusBroken]);
    } else if (game.mStatus < StatusCount) {
        status = StatusNames[game.mStatus];
        colour = ToColour(StatusColours[game.mStatus]);
    } else {
        status = wxString::Format("Unknown (%d)", int(game.mStatus));
        colour = ToColour(StatusColours[StatusBroken]);
    }
    SetCell(row, COL_STATUS, status);
    if (mList->GetItemTextColour(row) != colour)
        mList->SetItemTextColour(row, colour);
    // The offer colour marks a row only while Show All Games is off, for automatic offers as well
    // as those the user switched on.
    bool offered = !(mCore && mCore->mShowAllGames) && (game.mOffer == OfferAuto || game.mOffer == OfferUserOn);
    const wxColour background = offered ? kOfferedBackground : *wxWHITE;
    if (mList->GetItemBackgroundColour(row) != background)
        mList->SetItemBackgroundColour(row, background);

    SetCell(row, COL_NAME, game.mName);
    FormatStartTime(game, row, COL_START_TIME);
    FormatLength(game, row, COL_LENGTH);
    FormatDownload(game, row, COL_DOWNLOAD);
    // This is index 5, the same number as COL_TYPE; ColumnAfterStreamer moves Type to 6 when
    // Streamer is shown.
    if (mStreamerShown)
        SetCell(row, COL_DOWNLOAD + 1, game.mStreamer);
    // Observers are cut off before the type is worked out, so they cannot count as members of a
    // team.
    const wxString players = PlayersWithoutObservers(game.mComment);
    SetCell(row, ColumnAfterStreamer(COL_TYPE), GameType(players));
    SetCell(row, ColumnAfterStreamer(COL_PLAYER), players);
    SetCell(row, ColumnAfterStreamer(COL_MAP), game.mGameInfo ? MapName(game.mGameInfo->mMapPath) : wxString());
    SetCell(row, ColumnAfterStreamer(COL_VERSION),
            game.mGameInfo ? game.mGameInfo->GetVersionText() : wxString());
}

// Up to 180 minutes the age is shown, beyond that the date. A start 125 seconds ago gives 125 / 60
// = 2, shown as "(02min ago)"; one 90 seconds ahead gives -1, shown as "(-01min ago)". The sign is
// written apart so that the number keeps its two digits.
void GamesPanel::FormatStartTime(GameRecord& game, long row, int column)
{
    wxString text;
    if (game.mStartTime == 0) {
        text = "N/A";
    } else {
        const wxDateTime start(time_t(game.mStartTime));
        // Cut toward zero, also for a start that lies ahead.
        const i64 minutes = (Clock::GetWallTime() - i64(game.mStartTime)) / 60;
        if (minutes > 180) {
            text = start.Format("%H:%M %b%d ");
        } else {
            text = start.Format("%H:%M") +
                   wxString::Format(" (%s%02lldmin ago)", minutes < 0 ? "-" : "", std::llabs(minutes));
        }
    }
    SetCell(row, column, text);
}

// Also updates the record, not just the cell. mLength is in milliseconds and mLengthTime is the
// wall time in seconds at which that length held. The tests on mStatus rely on the order of the
// status values.
void GamesPanel::FormatLength(GameRecord& game, long row, int column)
{
    const u32 now = u32(Clock::GetWallTime());
    wxString prefix = "~";
    // Data that reaches the known length is the better measure, so it replaces the length and the
    // "~" for an estimate goes. Equality counts too: as long as the data is level with mLength,
    // the time is stamped anew at each call and the shown length follows the data, not the clock.
    if (game.mGameData && game.mGameData->mLastTime >= game.mLength) {
        game.mLength = game.mGameData->mLastTime;
        game.mLengthTime = now;
        prefix.clear();
    }
    wxString text;
    if (game.mStatus < StatusLive || game.mLength == 0)
        text = "-   ";
    else if (game.mStatus >= StatusCompleted)
        text = wxString::Format("%dmin", int(game.mLength / 60000));
    else
        text = prefix + wxString::Format("%umin", unsigned((now + game.mLength / 1000 - game.mLengthTime) / 60));
    SetCell(row, column, text);
}

// Without data the cell is "-" for a game that is merely listed and "--" in any other phase. With
// data it shows "done" or the time reached so far.
void GamesPanel::FormatDownload(GameRecord& game, long row, int column)
{
    wxString text;
    if (!game.mGameData)
        text = game.mPhase == PhaseListed ? "-" : "--";
    else if (game.mPhase == PhaseFinished)
        text = "done";
    else
        text = MinutesSeconds(game.mGameData->mLastTime);
    if (game.mResumeCursor) {
        const u32 reached = game.mResumeCursor->mLastTime;
        // A percentage needs a final length above zero, which also keeps the division valid:
        // 900000 of 3600000 ms gives "(25%)". The product is taken in 64 bits, as 32 would
        // overflow once about 12 hours are reached. Otherwise the time reached is shown.
        if (game.mStatus == StatusCompleted && game.mLength > 0)
            text += wxString::Format(" (%d%%)", int(u64(reached) * 100 / game.mLength));
        else
            text += " (" + MinutesSeconds(reached) + ")";
    }
    SetCell(row, column, text);
}

wxString GamesPanel::PlayersWithoutObservers(const wxString& players)
{
    const int observers = players.Find("  Obs: ");
    return observers == wxNOT_FOUND ? players : players.Left(size_t(observers));
}

// Walks the separators from left to right; n counts the members of the side being read. "A (x) + B
// (y) -vs- C (z)" finds the plus first, so n is 2; then "-vs-" writes "2v" and sets n back to 1,
// and the end adds the last side: "2v1". A text without "-vs-" gives an empty type.
wxString GamesPanel::GameType(const wxString& players)
{
    // The closing bracket is part of both separators, so a plain " + " inside a name does not
    // split it.
    static const wxString kTeams = ") -vs- ";
    static const wxString kMates = ") + ";
    wxString s = players;
    wxString type;
    int n = 1;
    bool allSingle = true;
    for (;;) {
        const int vs = s.Find(kTeams);
        const int plus = s.Find(kMates);
        if (vs == wxNOT_FOUND && plus == wxNOT_FOUND)
            break;
        // Whichever separator comes first is taken, so members are counted before their side is
        // closed.
        if (plus != wxNOT_FOUND && (vs == wxNOT_FOUND || plus < vs)) {
            n++;
            s = s.Mid(size_t(plus) + kMates.length());
        } else {
            type << n << "v";
            if (n > 1)
                allSingle = false;
            s = s.Mid(size_t(vs) + kTeams.length());
            n = 1;
        }
    }
    if (!type.empty())
        type << n;
    // The type holds only digits and "v", so there is one side more than there are "v"s. allSingle
    // covers the closed sides and n the last one: "1v1v1" becomes "FFA3", while "1v1" has a single
    // "v" and stays.
    const size_t versus = size_t(type.Freq('v'));
    if (allSingle && n == 1 && versus > 1)
        type = wxString::Format("FFA%d", int(versus + 1));
    return type;
}

// Takes either kind of slash and cuts at the last dot only: "Maps\Download\Lake.v2.w3x" gives
// "Lake.v2". A name without a dot is kept whole.
wxString GamesPanel::MapName(const wxString& mapPath)
{
    const size_t separator = mapPath.find_last_of("\\/");
    wxString name = separator == wxString::npos ? mapPath : mapPath.Mid(separator + 1);
    const int dot = name.Find('.', true);
    return dot == wxNOT_FOUND ? name : name.Left(size_t(dot));
}

// Order of the list: games loaded from a file or replay first, then the latest start first, so
// that an unknown start of 0 ends its group. Rows whose id has no game go to the bottom. The
// arguments are the rows' item data, and being static it fetches the core itself.
int wxCALLBACK GamesPanel::CompareGames(wxIntPtr a, wxIntPtr b, wxIntPtr)
{
    ClientCore* core = ClientCore::Get();
    GameRecord* first = core ? core->FindGame(u32(a)) : nullptr;
    GameRecord* second = core ? core->FindGame(u32(b)) : nullptr;
    if (!first && !second)
        return 0;
    if (!first)
        return 1;
    if (!second)
        return -1;
    const bool firstLoaded = first->mSource == SourceFile || first->mSource == SourceReplay;
    const bool secondLoaded = second->mSource == SourceFile || second->mSource == SourceReplay;
    if (firstLoaded != secondLoaded)
        return firstLoaded ? -1 : 1;
    if (first->mStartTime == second->mStartTime)
        return 0;
    return first->mStartTime > second->mStartTime ? -1 : 1;
}

// With 0 all rows are made anew from the store; with an id that game is added if it can be, and
// every row is filled again.
void GamesPanel::RebuildList(int addedId)
{
    if (!mCore)
        return;
    if (addedId != 0) {
        AddGameRow(mCore->FindGame(u32(addedId)));
        for (long row = mList->GetItemCount() - 1; row >= 0; row--)
            if (GameRecord* game = mCore->FindGame(u32(mList->GetItemData(row))))
                FillRow(*game, row);
    } else {
        mList->Freeze();
        mList->DeleteAllItems();
        // Must go together with the rows, or AddGameRow would take every game as already listed.
        mRowIds.clear();
        for (auto& [id, game] : mCore->mGames)
            AddGameRow(game.get());
        mList->Thaw();
    }
    // The placeholder is the row with item data 0. It goes once another row stands beside it, and
    // stays if the game to add was refused.
    const long placeholder = FindRow(0);
    if (placeholder != -1 && mList->GetItemCount() > 1)
        mList->DeleteItem(placeholder);
    if (mList->GetItemCount() == 0) {
        const long row = mList->InsertItem(0, " ");
        if (row >= 0) {
            mList->SetItem(row, COL_NAME, kPlaceholder);
            mList->SetItemData(row, 0);
        }
    }
    mList->SortItems(CompareGames, 0);
}

void GamesPanel::OnGamesChanged(NotifyEvent& event)
{
    RebuildList(event.GetValue());
}

GameRecord* GamesPanel::GameOf(const NotifyEvent& event) const
{
    return mCore ? mCore->FindGame(u32(event.GetValue())) : nullptr;
}

// A game without a row may have been refused earlier for lack of information, so it gets another
// chance through RebuildList. An existing row is filled where it stands, with no new sort.
void GamesPanel::OnGameChanged(NotifyEvent& event)
{
    GameRecord* game = GameOf(event);
    if (!game)
        return;
    const long row = FindRow(game->mId);
    if (row == -1)
        RebuildList(event.GetValue());
    else
        FillRow(*game, row);
}

void GamesPanel::OnGameProgress(NotifyEvent& event)
{
    GameRecord* game = GameOf(event);
    const long row = game ? FindRow(game->mId) : -1;
    if (row == -1)
        return;
    // Length before download: FormatLength may raise mLength, which FormatDownload divides by for
    // its percentage.
    FormatLength(*game, row, COL_LENGTH);
    FormatDownload(*game, row, COL_DOWNLOAD);
}

// The ages and the lengths of live games grow with the clock and not only with notifications, so
// these two cells are renewed at each tick.
void GamesPanel::OnCellTimer(wxTimerEvent&)
{
    if (!mCore)
        return;
    for (long row = mList->GetItemCount() - 1; row >= 0; row--) {
        if (GameRecord* game = mCore->FindGame(u32(mList->GetItemData(row)))) {
            FormatStartTime(*game, row, COL_START_TIME);
            FormatLength(*game, row, COL_LENGTH);
        }
    }
}

void GamesPanel::OnConnectionState(NotifyEvent& event)
{
    switch (event.GetValue()) {
    case ClientCore::STATE_DISCONNECTED:
        mRefreshButton->Disable();
        break;
    case ClientCore::STATE_LOGGED_IN:
        // The protocol is read again at login, so the Streamer column can appear or go here.
        SetupColumns();
        // Deleting the columns took every row's item data along.
        RebuildList(0);
        mRefreshButton->Enable();
        mRefreshButton->SetFocus();
        break;
    default:
        break;
    }
}

// The button is locked after a request until OnRefreshTimer frees it, which spaces requests by
// kRefreshEnableDelay.
void GamesPanel::OnRefreshList(wxCommandEvent&)
{
    if (mCore)
        mCore->RequestGameList();
    if (!mRefreshEnableTimer->IsRunning())
        mRefreshEnableTimer->StartOnce(kRefreshEnableDelay);
    mRefreshButton->Disable();
}

void GamesPanel::OnRefreshTimer(wxTimerEvent&)
{
    mRefreshButton->Enable();
}

void GamesPanel::OnShowAllGames(wxCommandEvent&)
{
    if (!mCore)
        return;
    // Set before the calls below: FillRow reads it for the background of each row.
    mCore->mShowAllGames = mShowAllCheck->GetValue() ? 1 : 0;
    mCore->UpdateSessions(false);
    RebuildList(0);
    if (wxConfigBase* config = wxConfigBase::Get(false))
        config->Write("/Misc/ShowAllGames", long(mCore->mShowAllGames));
}

void GamesPanel::OnItemSelected(wxListEvent& event)
{
    const long row = event.GetIndex();
    if (row < 0)
        return;
    // The selection is taken back at once, so a second click on the same row selects it again and
    // raises this event anew.
    mList->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    PostNotify(this, NOTIFY_GAME_SELECTED, int(u32(mList->GetItemData(row))));
}

// A game not on offer is switched on; one on offer is switched off only if it has a session
// without clients. With Show All Games on, clicks change nothing.
void GamesPanel::OnToggleGame(NotifyEvent& event)
{
    if (!mCore || mCore->mShowAllGames)
        return;
    GameRecord* game = mCore->FindGame(u32(event.GetValue()));
    if (!game)
        return;
    if (game->mOffer == OfferNone || game->mOffer == OfferUserOff) {
        game->mOffer = OfferUserOn;
        mCore->UpdateSessions(true);
        return;
    }
    LanGameHost* host = mCore->FindSession(game->mId);
    // Without a session the offer stays as it is.
    if (!host)
        return;
    if (host->GetClientCount() == 0) {
        game->mOffer = OfferUserOff;
    } else {
        wxMessageBox("Cannot deactivate this game, someone is still watching.", "Message", wxOK | wxCENTRE);
    }
    mCore->UpdateSessions(true);
}

// Writes the game's details to the log at info level, which LogTarget lists only in verbose mode.
void GamesPanel::OnItemRightClick(wxListEvent& event)
{
    // A click below the last row comes without one.
    if (event.GetIndex() < 0)
        return;
    GameRecord* game = mCore ? mCore->FindGame(u32(mList->GetItemData(event.GetIndex()))) : nullptr;
    if (!game)
        return;
    const wxString& players = game->mComment;
    const int obs = players.Find("Obs");
    wxLogInfo("[gamedetails] %s", game->mName);
    wxLogInfo("     - ID:     %08X (%d)", game->mId, int(game->mId));
    wxLogInfo("     - Map:    %s", game->mGameInfo ? game->mGameInfo->mMapPath : wxString("n/a"));
    if (obs == wxNOT_FOUND) {
        wxLogInfo("     - Player: %s", players);
        wxLogInfo("     - Obs:    %s", wxString());
    } else {
        // The names end two characters before "Obs"; the observers follow "Obs: ".
        wxLogInfo("     - Player: %s", players.Left(size_t(obs >= 2 ? obs - 2 : 0)));
        wxLogInfo("     - Obs:    %s", players.Mid(size_t(obs) + 5));
    }
}

// Handling these events without Skip ends them here, so they do not travel on to the parent
// windows.
void GamesPanel::OnListIgnored(wxListEvent&) {}
