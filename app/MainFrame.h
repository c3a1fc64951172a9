#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>

class NotifyEvent;
class LogTarget;
class wxBitmapButton;
class wxButton;
class wxNotebook;
class wxStaticText;
class wxTextCtrl;
class zvkBrowser;

// The program's only top-level window: the connection bar above the notebook
// of pages. It turns the bar's fields into a server address for the core,
// follows the connection state the core posts, keeps the recent servers in
// the configuration, loads game files on Ctrl+O and saves its geometry under
// /GUI when it is destroyed; App::OnInit restores it.
class MainFrame : public wxFrame
{
public:
    enum {
        ID_LOAD_FILE = 0, // Ctrl+O
        ID_SERVER_TEXT = 1100,
        ID_PORT_TEXT = 1101,
        ID_USER_TEXT = 1102,
        ID_CONNECT = 1103,
        ID_DISCONNECT = 1104,
        ID_HISTORY_BUTTON = 1106,
        // Recent-server entry n is ID_HISTORY_FIRST + n.
        ID_HISTORY_FIRST = 1108,
        ID_HISTORY_LAST = 1128,
        ID_CONNECT_TIMER = 1200,
    };
    // How long Connect stays off after a disconnect.
    static constexpr int kManualDisconnectWait = 500; // ms
    static constexpr int kLostConnectionWait = 5000;  // ms
    // The load dialog's filter. GTK matches patterns case-sensitively and
    // "*.*" would hide names without a dot, so the patterns differ from the
    // texts shown.
    static const char* const kLoadFileFilter;

    MainFrame();
    ~MainFrame() override;

    // Shows the first page of the notebook, if it has one.
    void SelectFirstPage();

    // The handlers of the event table; OnConnect is also the constructor's
    // connect at start (id 0: a failed check shows no box).
    void OnConnect(wxCommandEvent& event);
    void OnDisconnect(wxCommandEvent& event);
    void OnConnectionState(NotifyEvent& event);
    void OnConnectTimer(wxTimerEvent& event);
    void OnHistoryButton(wxCommandEvent& event);
    void OnHistoryMenu(wxCommandEvent& event);
    void OnLoadFile(wxCommandEvent& event);
    // The server's pages after a login: the pop-up first, then the News page.
    void OnServerPages(NotifyEvent& event);

private:
    friend class MainFrameTestAccess;

    // Writes the recent servers under /Net, their passwords to the
    // credential store.
    void SaveServerHistory();
    void EnableFields(bool enable);

    // The program's log target, active from the constructor on; it shows
    // every line on the Log page.
    std::unique_ptr<LogTarget> mLogTarget;
    wxNotebook* mNotebook = nullptr;
    wxTextCtrl* mServerText = nullptr;
    wxTextCtrl* mPortText = nullptr;
    wxTextCtrl* mUserText = nullptr;
    wxBitmapButton* mHistoryButton = nullptr;
    wxButton* mConnectButton = nullptr;
    wxButton* mDisconnectButton = nullptr;
    wxStaticText* mStatusText = nullptr;
    zvkBrowser* mAboutPage = nullptr;
    // Null until the server's information asks for it.
    zvkBrowser* mNewsPage = nullptr;
    std::unique_ptr<wxTimer> mConnectTimer;
    bool mManualDisconnect = false;

    wxDECLARE_EVENT_TABLE();
};
