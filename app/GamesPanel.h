#pragma once

#include "records/Types.h"

#include <wx/panel.h>
#include <wx/string.h>

#include <memory>
#include <unordered_set>

class ClientCore;
class DatagramPoll;
class GameRecord;
class NotifyEvent;
class SessionServer;
class wxButton;
class wxCheckBox;
class wxCommandEvent;
class wxListCtrl;
class wxListEvent;
class wxTimer;
class wxTimerEvent;

// The Games tab: one row per game of the store that has its information,
// kept current from the core's notifications and its own timers. A click on
// a row switches the game's LAN offer. The page also owns the session server
// and the poll of the datagram socket, which live exactly as long as it.
// GUI thread only.
class GamesPanel : public wxPanel
{
public:
    enum {
        ID_REFRESH_LIST = 1000,
        ID_SHOW_ALL_GAMES = 1001,
        ID_GAME_LIST = 1002,
        ID_CELL_TIMER = 1101,
        ID_REFRESH_ENABLE_TIMER = 1102,
    };
    static constexpr int kCellInterval = 15000;         // ms
    static constexpr int kRefreshEnableDelay = 5000;    // ms
    static constexpr const char* kPlaceholder = "No games available";

    explicit GamesPanel(wxWindow* parent);
    ~GamesPanel() override;

    // The Type cell of a players text: "1v1", "2v2v1", "FFA3" or empty.
    static wxString GameType(const wxString& players);
    // The players text without its observers.
    static wxString PlayersWithoutObservers(const wxString& players);
    // The map's file name without folders and extension.
    static wxString MapName(const wxString& mapPath);

private:
    // Column indexes that do not move with the Streamer column.
    enum { COL_STATUS = 0, COL_NAME = 1, COL_START_TIME = 2, COL_LENGTH = 3, COL_DOWNLOAD = 4 };

    void SetupColumns();
    void AddGameRow(GameRecord* game);
    void FillRow(GameRecord& game, long row);
    void FormatStartTime(GameRecord& game, long row, int column);
    void FormatLength(GameRecord& game, long row, int column);
    void FormatDownload(GameRecord& game, long row, int column);
    static int wxCALLBACK CompareGames(wxIntPtr a, wxIntPtr b, wxIntPtr data);

    // Writes the cell only when its text differs, so that nothing flickers.
    void SetCell(long row, int column, const wxString& text);
    // The row whose item data is the id, or -1.
    long FindRow(u32 id) const;
    // Type, Player, Map and Version sit one further right with Streamer.
    int ColumnAfterStreamer(int withoutStreamer) const { return withoutStreamer + (mStreamerShown ? 1 : 0); }
    wxString WidthKey(int column) const;

    // The game a notification names; none when the store no longer holds it.
    GameRecord* GameOf(const NotifyEvent& event) const;
    void OnGamesChanged(NotifyEvent& event);
    void OnGameChanged(NotifyEvent& event);
    void OnGameProgress(NotifyEvent& event);
    void OnConnectionState(NotifyEvent& event);
    void OnToggleGame(NotifyEvent& event);
    void OnCellTimer(wxTimerEvent& event);
    void OnRefreshTimer(wxTimerEvent& event);
    void OnRefreshList(wxCommandEvent& event);
    void OnShowAllGames(wxCommandEvent& event);
    void OnItemSelected(wxListEvent& event);
    void OnItemRightClick(wxListEvent& event);
    void OnListIgnored(wxListEvent& event);
    void RebuildList(int addedId);

    ClientCore* mCore = nullptr;
    wxButton* mRefreshButton = nullptr;
    wxCheckBox* mShowAllCheck = nullptr;
    wxListCtrl* mList = nullptr;
    std::unique_ptr<wxTimer> mCellTimer;
    std::unique_ptr<wxTimer> mRefreshEnableTimer;
    std::unique_ptr<DatagramPoll> mDatagramPoll;
    std::unique_ptr<SessionServer> mSessionServer;
    // The games that have a row; a list search for each of 1,000 games
    // would make a rebuild quadratic.
    std::unordered_set<u32> mRowIds;
    // The columns were last built with the Streamer column.
    bool mStreamerShown = false;

    wxDECLARE_EVENT_TABLE();
};
