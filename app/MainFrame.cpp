/*
 * Builds the main window in its constructor and from then on reacts to events. A connection goes
 * round through the core: OnConnect checks the fields and hands over an address, the core posts
 * its state back, and OnConnectionState switches the bar; after a disconnect the timer gives the
 * Connect button back. The recent servers live in the core's mServerHistory, which the bar, the
 * history menu and SaveServerHistory share. The core can be absent, so the code fetches it anew in
 * each place and tests it before use.
 */
#include "app/MainFrame.h"

#include "app/GamesPanel.h"
#include "app/LogPanel.h"
#include "app/LogTarget.h"
#include "app/PopupDialog.h"
#include "app/ResourceLoader.h"
#include "app/SettingsPage.h"
#include "app/zvkBrowser.h"
#include "core/ClientCore.h"
#include "core/NotifyEvent.h"
#include "platform/CredentialStore.h"
#include "records/GameRecord.h"
#include "records/Version.h"

#include <wx/accel.h>
#include <wx/bitmap.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/confbase.h>
#include <wx/filedlg.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/socket.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uri.h>
#include <wx/utils.h>
#include <wx/valtext.h>

#include <algorithm>
#include <memory>
#include <set>

const char* const MainFrame::kLoadFileFilter = "Zarvokast games (*.zvk)|*.[zZ][vV][kK]|"
                                               "Warcraft Replays (*.w3g)|*.[wW]3[gG]|"
                                               "All files (*.*)|*";

// Enter in one of the three text fields does what the Connect button does. The menu range has to
// cover the ids that OnHistoryButton gives out, or choosing an entry would do nothing.
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_TIMER(MainFrame::ID_CONNECT_TIMER, MainFrame::OnConnectTimer)
    EVT_NOTIFY_ID(NOTIFY_STATUS, MainFrame::OnConnectionState)
    EVT_NOTIFY_ID(NOTIFY_SERVER_PAGES, MainFrame::OnServerPages)
    EVT_BUTTON(MainFrame::ID_CONNECT, MainFrame::OnConnect)
    EVT_BUTTON(MainFrame::ID_DISCONNECT, MainFrame::OnDisconnect)
    EVT_TEXT_ENTER(MainFrame::ID_SERVER_TEXT, MainFrame::OnConnect)
    EVT_TEXT_ENTER(MainFrame::ID_PORT_TEXT, MainFrame::OnConnect)
    EVT_TEXT_ENTER(MainFrame::ID_USER_TEXT, MainFrame::OnConnect)
    EVT_BUTTON(MainFrame::ID_HISTORY_BUTTON, MainFrame::OnHistoryButton)
    EVT_MENU_RANGE(MainFrame::ID_HISTORY_FIRST, MainFrame::ID_HISTORY_LAST, MainFrame::OnHistoryMenu)
    EVT_MENU(MainFrame::ID_LOAD_FILE, MainFrame::OnLoadFile)
wxEND_EVENT_TABLE()

namespace {

// Returns only when the box is closed. OnConnect and OnLoadFile report their failures through it.
void ShowMessage(const wxString& text)
{
    wxMessageBox(text, "Message", wxOK | wxCENTRE, nullptr);
}

// GTK entries and buttons have a natural height of their own: the sizes are
// minimum widths.
wxSize Width(int width)
{
    // A height of -1 leaves the height to the control.
    return wxSize(width, -1);
}

} // namespace

// The steps build on one another: the log target needs the Log page's list box, the banner needs
// the log target, and the core is told of this frame only when the controls and the timer that its
// events reach exist. The connect at start comes after that, as OnConnect uses them too.
MainFrame::MainFrame()
    : wxFrame(nullptr, wxID_ANY, "Zarvokast", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE & ~wxCLIP_CHILDREN, "frame")
{
    // 1. Frame and icon.
    wxBitmap iconBitmap;
    // Without the resource the frame keeps its default icon.
    if (LoadBitmapResource(iconBitmap, "zvkIcon", "ICON")) {
        wxIcon icon;
        icon.CopyFromBitmap(iconBitmap);
        SetIcon(icon);
    }

    // 2. Panel and notebook.
    wxPanel* panel =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    mNotebook = new wxNotebook(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");

    // 3. The fields start from the most recent server.
    ClientCore* core = ClientCore::Get();
    // Without a core the address is empty and the three fields start blank. GetUser gives the name
    // alone, so a password in the entry does not appear in the bar.
    wxURI recent(core ? core->mServerHistory.GetHistoryFile(0) : wxString());

    // 4. The arrow; a missing image leaves the button without a picture.
    wxBitmap arrow;
    LoadPngResource(arrow, "zvkArrowPopup");

    // 5. The connection bar above the notebook.
    mServerText = new wxTextCtrl(panel, ID_SERVER_TEXT, recent.GetServer(), wxDefaultPosition, Width(150),
                                 wxTE_PROCESS_ENTER, wxDefaultValidator, "text");
    // The validator only filters what is typed; OnConnect finds out whether the port can be used.
    mPortText = new wxTextCtrl(panel, ID_PORT_TEXT, recent.GetPort(), wxDefaultPosition, Width(45),
                               wxTE_PROCESS_ENTER | wxSUNKEN_BORDER, wxTextValidator(wxFILTER_NUMERIC), "text");
    // A GTK entry needs more than 45 pixels for five digits.
    mPortText->SetMinSize(
        wxSize(std::max(45, mPortText->GetSizeFromTextSize(mPortText->GetTextExtent("00000")).x), -1));
    mUserText = new wxTextCtrl(panel, ID_USER_TEXT, recent.GetUser(), wxDefaultPosition, Width(70),
                               wxTE_PROCESS_ENTER, wxDefaultValidator, "text");
    mHistoryButton = new wxBitmapButton(panel, ID_HISTORY_BUTTON, arrow, wxDefaultPosition, wxDefaultSize,
                                        wxBU_AUTODRAW, wxDefaultValidator, "button");
    // Narrower than its theme's padding, GTK would squeeze the picture away.
    mHistoryButton->SetMinSize(wxSize(std::max(15, mHistoryButton->GetBestSize().x), -1));
    mConnectButton = new wxButton(panel, ID_CONNECT, "Connect", wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "button");
    mDisconnectButton = new wxButton(panel, ID_DISCONNECT, "Disconnect", wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, "button");
    mStatusText = new wxStaticText(panel, wxID_ANY, "Disconnected", wxDefaultPosition, wxDefaultSize,
                                   wxST_NO_AUTORESIZE, "staticText");

    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(mConnectButton, 0, 0, 0);
    row->Add(mDisconnectButton, 0, wxRIGHT, 5);
    // The only item in the row with a proportion, so it takes the spare width. The text does not
    // resize itself to its label, and a new status leaves the other controls where they are.
    row->Add(mStatusText, 2, wxRIGHT | wxALIGN_CENTER_VERTICAL, 10);
    row->Add(new wxStaticLine(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL, "staticLine"),
             0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    row->Add(new wxStaticText(panel, wxID_ANY, "Server: ", wxDefaultPosition, wxDefaultSize, 0, "staticText"),
             0, wxALIGN_CENTER_VERTICAL, 0);
    row->Add(mServerText, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 1);
    row->Add(mPortText, 0, wxALIGN_CENTER_VERTICAL, 0);
    row->Add(mHistoryButton, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
    row->Add(new wxStaticText(panel, wxID_ANY, "Username: ", wxDefaultPosition, wxDefaultSize, 0, "staticText"),
             0, wxALIGN_CENTER_VERTICAL, 0);
    row->Add(mUserText, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 3);
    // The window starts disconnected: Connect is on and Disconnect is off.
    mDisconnectButton->Disable();

    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 0, wxEXPAND | wxALL, 5);
    column->Add(new wxStaticLine(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, "staticLine"),
                0, wxEXPAND, 0);
    column->Add(mNotebook, 1, wxEXPAND | wxALL, 5);
    panel->SetSizer(column);
    wxBoxSizer* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND);
    // Fitting now, before a page is added, takes the smallest frame size from the bar and the
    // empty notebook; the pages added below do not raise it.
    SetSizerAndFit(frameSizer);

    // 6. The Log page exists before its tab: every line from here on is on it.
    LogPanel* logPage = new LogPanel(mNotebook);
    // The target active until now is passed in so that it can be put back when this one goes.
    mLogTarget = std::make_unique<LogTarget>(logPage->GetListBox(), wxLog::GetActiveTarget());
    // wxLog does not take ownership here: mLogTarget keeps the target alive for as long as it is
    // active.
    wxLog::SetActiveTarget(mLogTarget.get());
    // What the credential store had to say at start-up waited for this target.
    CredentialStore::ReleaseLog();

    // 7. The banner.
    wxLogMessage("Welcome to Zarvokast, %s", wxGetUserName());
    wxLogMessage("====================================");
    wxLogMessage("OS : %s", wxGetOsDescription());
    wxLogMessage("Client Version %s", VersionToText(ClientVersion));
    wxLogMessage("Logon Protocol Version %s", VersionToText(LogonProtocolVersion));
    wxLogMessage("Relay Protocol Version %s", VersionToText(RelayProtocolVersion));
    wxLogMessage("Upload Protocol Version %s", VersionToText(UploadProtocolVersion));
    wxLogMessage("------------------------------------");
    wxLogMessage(" ");

    // 8. Info-level lines reach the log from now on.
    wxLog::SetVerbose(true);

    // 9. The pages, in tab order: Games, Settings, Log, About.
    // Games: the page binds the session server and polls the datagram socket.
    mNotebook->AddPage(new GamesPanel(mNotebook), "       Games       ", false);
    mNotebook->AddPage(new SettingsPage(mNotebook), "      Settings     ");
    mNotebook->AddPage(logPage, " Log ");
    mNewsPage = nullptr;
    mAboutPage = new zvkBrowser(mNotebook, wxID_ANY, "memory:about.html", wxDefaultPosition, wxDefaultSize,
                                wxTAB_TRAVERSAL);
    mAboutPage->Create();
    mNotebook->AddPage(mAboutPage, "       About       ", false);

    // 10.
    mConnectTimer = std::make_unique<wxTimer>(this, ID_CONNECT_TIMER);

    // 11.
    if (core)
        core->SetMainFrame(this);

    // 12. A failed check at start is silent (id 0).
    if (core && core->mConnectAtStart) {
        // OnConnect is called directly and not through a posted event, so its checks have run
        // before the constructor returns.
        wxCommandEvent atStart(wxEVT_BUTTON, 0);
        OnConnect(atStart);
    }

    // 13.
    wxAcceleratorEntry keys[] = {wxAcceleratorEntry(wxACCEL_CTRL, 'O', ID_LOAD_FILE)};
    // The key sends a menu event with ID_LOAD_FILE, which the event table takes to OnLoadFile; no
    // menu item is needed for it.
    SetAcceleratorTable(wxAcceleratorTable(1, keys));
}

MainFrame::~MainFrame()
{
    ClientCore* core = ClientCore::Get();
    // A maximised, full-screen or minimised window keeps the last normal
    // geometry in the file.
    wxConfigBase* config = wxConfigBase::Get(false);
    if (config && !IsMaximized() && !IsFullScreen() && !IsIconized()) {
        wxPoint position = GetPosition();
        wxSize size = GetSize();
        config->SetPath("/GUI");
        config->Write("WindowPosX", long(position.x));
        config->Write("WindowPosY", long(position.y));
        config->Write("WindowWidth", long(size.x));
        config->Write("WindowHeight", long(size.y));
    }
    // The core must not keep a pointer to a window that is going away.
    if (core)
        core->SetMainFrame(nullptr);
    // Deleting the timer stops it, so it cannot fire while the frame is being taken apart.
    mConnectTimer.reset();
    // The target goes while the list box it writes to still exists: the child windows are
    // destroyed later, by the base class.
    mLogTarget.reset();
}

// The first page is Games until OnServerPages inserts News in front of it.
void MainFrame::SelectFirstPage()
{
    if (mNotebook->GetPageCount() > 0)
        mNotebook->SetSelection(0);
}

// OnConnect locks the fields and OnConnectionState opens them again on a disconnect. The Connect
// and Disconnect buttons are switched separately, because Connect has to wait for the timer.
void MainFrame::EnableFields(bool enable)
{
    mServerText->Enable(enable);
    mPortText->Enable(enable);
    mUserText->Enable(enable);
    mHistoryButton->Enable(enable);
}

void MainFrame::OnConnect(wxCommandEvent& event)
{
    ClientCore* core = ClientCore::Get();
    if (!core)
        return;
    wxString text = mServerText->GetValue();
    text.Trim(true).Trim(false);
    wxURI typed(text);
    // A bare host, "host:port" or "user@host:port" reads as a path or a
    // scheme without a server.
    if (!typed.HasServer() && (typed.HasScheme() || typed.HasPath()))
        typed.Create("zvk://" + text);

    // User and password are taken together: a password can come only from the server field, and
    // only along with the user in front of the "@".
    wxString user = typed.HasUserInfo() ? typed.GetUser() : mUserText->GetValue();
    wxString password = typed.HasUserInfo() ? typed.GetPassword() : wxString();
    wxString host = typed.GetServer();
    wxString port = typed.HasPort() ? typed.GetPort() : mPortText->GetValue();
    // The colon is added only with a password, so an address without one reads "user@host" and not
    // "user:@host".
    if (!password.empty())
        password = ":" + password;
    wxString address = wxString::Format("zvk://%s%s@%s:%s", user, password, host, port);
    // Parsed again from the finished text, so the checks, the fields and the history all work from
    // the same address.
    wxURI uri(address);

    // From here on a disconnect counts as a lost connection until the Disconnect button is
    // pressed.
    mManualDisconnect = false;
    mStatusText->SetLabel(wxString());

    wxString failure;
    // The checks below fill this in: after Hostname and Service have both succeeded it is the
    // address the core connects to.
    wxIPV4address resolved;
    // The first failing check gives the message. The length comes first because it costs nothing,
    // while Hostname may have to look the name up: "ab" is refused without a lookup, "abc" goes on
    // to it.
    if (uri.GetUser().length() < 3)
        failure = "The username has to be at least 3 characters long!";
    else if (!resolved.Hostname(uri.GetServer()))
        failure = wxString::Format("Invalid hostname specified: %s", uri.GetServer());
    else if (!resolved.Service(uri.GetPort()))
        failure = wxString::Format("Invalid port specified: %s", uri.GetPort());
    if (!failure.empty()) {
        // The button and the Enter key arrive with ids 1100 to 1103; id 0 comes only from the
        // constructor.
        if (event.GetId() != 0)
            ShowMessage(failure);
        // Nothing has been locked yet, so the fields can be corrected and tried again.
        return;
    }

    mConnectButton->Disable();
    mDisconnectButton->Enable();
    // The fields now show the parts in use: "user1@host:5000" typed as the server is spread over
    // all three, and a password typed with it disappears from view. ChangeValue sends no text
    // event.
    mUserText->ChangeValue(uri.GetUser());
    mServerText->ChangeValue(uri.GetServer());
    mPortText->ChangeValue(uri.GetPort());
    EnableFields(false);
    // The entry goes in with its password; SaveServerHistory and OnHistoryButton split it off
    // before they write or show the entry.
    core->mServerHistory.AddFileToHistory(address);
    core->ConnectServer(resolved, true);
}

// Leaves the controls alone: they change when the disconnected status reaches OnConnectionState.
void MainFrame::OnDisconnect(wxCommandEvent&)
{
    wxLogMessage("Disconnect button pressed");
    if (ClientCore* core = ClientCore::Get())
        core->DisconnectServer(true, "Disconnected");
    // The status the disconnect posts arrives later and sees this.
    mManualDisconnect = true;
}

// Every state other than disconnected is treated alike: the bar offers only Disconnect, and the
// fields stay as OnConnect left them.
void MainFrame::OnConnectionState(NotifyEvent& event)
{
    if (event.GetValue() == ClientCore::STATE_DISCONNECTED) {
        mConnectButton->Disable();
        EnableFields(true);
        // Connect comes back after 500 ms if the user ended the connection and after 5000 ms if it
        // was lost or failed. A further disconnected status starts the wait again.
        mConnectTimer->StartOnce(mManualDisconnect ? kManualDisconnectWait : kLostConnectionWait);
        mDisconnectButton->Disable();
        mStatusText->SetLabel(event.GetText());
        return;
    }
    mStatusText->SetLabel(event.GetText());
    mManualDisconnect = false;
    mConnectButton->Disable();
    mDisconnectButton->Enable();
    // Runs at each such status, not once per connection, which is why the passwords already stored
    // are remembered.
    SaveServerHistory();
}

void MainFrame::OnConnectTimer(wxTimerEvent&)
{
    ClientCore* core = ClientCore::Get();
    // The state may have moved on during the wait, for instance through Enter in a field; Connect
    // then stays off.
    if (core && core->mConnectionState == ClientCore::STATE_DISCONNECTED)
        mConnectButton->Enable();
}

void MainFrame::SaveServerHistory()
{
    ClientCore* core = ClientCore::Get();
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!core || !config)
        return;
    ServerHistory& history = core->mServerHistory;
    config->SetPath("/Net");
    // Entries that differ only in their passwords are saved alike; the most
    // recent one's password is the one kept.
    std::set<wxString> passwordsDone;
    // Goes through every slot and not just the used ones: with two entries, file1 and file2 are
    // filled and the others are written empty, so entries from an earlier save do not linger.
    for (size_t i = 0; i < history.GetMaxFiles(); i++) {
        wxString saved;
        if (i < history.GetCount()) {
            wxString password;
            saved = ServerEntry::WithoutPassword(history.GetHistoryFile(i), password);
            // The order of the tests matters. An entry without a password does not claim its
            // address in the set, so an older entry with the same address can still supply one;
            // the history is asked only about the first password found.
            if (!password.empty() && passwordsDone.insert(saved).second &&
                !history.IsPasswordStored(saved, password)) {
                // Refused, it is kept for this run only (the store logs it);
                // asking again at every status would only block again.
                CredentialStore::Get().Store(saved, password);
                history.NoteStoredPassword(saved, password);
            }
        }
        // The index starts at 0 and the keys at 1: entry 0 is "file1".
        config->Write(wxString::Format("file%d", int(i + 1)), saved);
    }
}

void MainFrame::OnHistoryButton(wxCommandEvent&)
{
    ClientCore* core = ClientCore::Get();
    if (!core)
        return;
    // The menu can live on the stack because PopupMenu returns only after it has been closed.
    wxMenu menu;
    for (size_t i = 0; i < core->mServerHistory.GetCount(); i++) {
        wxString password;
        // The menu is seen by whoever looks at the screen: no password.
        wxString shown = ServerEntry::WithoutPassword(core->mServerHistory.GetHistoryFile(i), password);
        if (shown.StartsWith("zvk://"))
            shown = shown.substr(6);
        // The id carries the index: entry 2 gets 1110, and OnHistoryMenu subtracts 1108 to find it
        // again. The ids up to 1128 leave room for entries 0 to 20.
        menu.Append(ID_HISTORY_FIRST + int(i), shown);
    }
    // The field's position is relative to the panel, but PopupMenu expects the frame's client
    // coordinates, hence the way over the screen. The menu opens under the server field and
    // overlaps its edge by one pixel.
    wxPoint at = mServerText->GetPosition();
    at = ScreenToClient(mServerText->GetParent()->ClientToScreen(at));
    PopupMenu(&menu, at.x, at.y + mServerText->GetSize().y - 1);
}

// Only fills the fields and does not connect. The password of the entry is not copied into them;
// with the focus in the server field, Enter is enough to go on.
void MainFrame::OnHistoryMenu(wxCommandEvent& event)
{
    ClientCore* core = ClientCore::Get();
    if (!core)
        return;
    wxURI entry(core->mServerHistory.GetHistoryFile(size_t(event.GetId() - ID_HISTORY_FIRST)));
    mUserText->ChangeValue(entry.GetUser());
    mServerText->ChangeValue(entry.GetServer());
    mPortText->ChangeValue(entry.GetPort());
    mServerText->SetFocus();
}

void MainFrame::OnLoadFile(wxCommandEvent&)
{
    wxFileDialog dialog(this, "Choose a File to Load", wxString(), wxString(), kLoadFileFilter,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Owned here until the core takes it, so each early return below also deletes the record.
    auto game = std::make_unique<GameRecord>(0xFFFFFFFF);
    // GTK's directory is the folder the chooser shows, which is not the
    // file's when a path was typed into its location field.
    wxString path = dialog.GetPath();
    if (path.empty())
        path = dialog.GetDirectory() + "/" + dialog.GetFilename();
    // LoadFile returns the error text; an empty one means success.
    wxString error = game->LoadFile(path);
    if (!error.empty()) {
        ShowMessage("Error: " + error);
        return;
    }
    game->mOffer = OfferUserOn;
    ClientCore* core = ClientCore::Get();
    if (!core)
        return;
    // Refused when a game with its id is held already; it is deleted then.
    core->AddGame(game);
    // Runs whether or not the core took the game.
    core->UpdateSessions(true);
}

// mPageFlags is a set of bits: 1 shows the pop-up, 2 creates the News page, 4 brings it to the
// front. A value of 6 creates and selects News without a pop-up; 3 shows the pop-up and adds News
// behind the current page.
void MainFrame::OnServerPages(NotifyEvent&)
{
    ClientCore* core = ClientCore::Get();
    if (!core)
        return;
    if (core->mPageFlags & 1) {
        PopupDialog* popup = new PopupDialog(this, core->mPopupUrl, core->mPopupWidth, core->mPopupHeight);
        popup->Centre(wxBOTH);
        // Holds up the rest of the handler: the News page is dealt with only after the pop-up is
        // closed.
        popup->ShowModal();
        popup->Destroy();
    }
    // Created once and then kept; a later login loads its address into the same page.
    if ((core->mPageFlags & 2) && !mNewsPage) {
        mNewsPage = new zvkBrowser(mNotebook, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                   wxTAB_TRAVERSAL);
        mNewsPage->Create();
        // Always inserted at index 0, which the selection below relies on.
        mNotebook->InsertPage(0, mNewsPage, "       News       ", false);
    }
    if (mNewsPage && !core->mNewsUrl.empty())
        mNewsPage->LoadPage(core->mNewsUrl);
    // Without a News page index 0 would be Games, so bit 4 alone changes nothing.
    if ((core->mPageFlags & 4) && mNewsPage)
        mNotebook->SetSelection(0);
}
