#include "app/MainFrame.h"
#include "core/ClientCore.h"
#include "platform/CredentialStore.h"
#include "records/GameRecord.h"
#include "tests/peers/FakeBroadcastServer.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FinishedGame.h"
#include "tests/support/FreePorts.h"
#include "tests/support/LanGames.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/gui/GuiMain.h"
#include "tests/support/gui/ModalDialogRecorder.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/gui/Focus.h"

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/valtext.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

class MainFrameTestAccess
{
public:
    static wxTimer& ConnectTimer(MainFrame& frame) { return *frame.mConnectTimer; }
};

namespace {

// Generous: the sanitizer build on a machine whose every core is busy.
constexpr auto kDeadline = 60s;

// A store that takes nothing, as a keyring that cannot be reached or refuses.
class RefusingStore : public CredentialStore
{
public:
    bool Store(const wxString&, const wxString&) override
    {
        refused++;
        return false;
    }
    bool Lookup(const wxString&, wxString&) override { return false; }
    int refused = 0;
};

// One recorded game of that name written into the folder; its path.
std::string WriteGameFile(const TempDir& dir, u32 id, const std::string& fileName)
{
    std::unique_ptr<GameRecord> game = MakeFinishedGame(id, "Loaded game", StatusCompleted, 1700000000);
    std::filesystem::path folder = dir.Path() / "saved";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(game->SaveToDirectory(wxString::FromUTF8(folder.string())));
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::filesystem::path target = dir.Path() / fileName;
        std::filesystem::rename(entry.path(), target);
        return target.string();
    }
    ADD_FAILURE() << "no game file written";
    return {};
}

// The bar: Connect, Disconnect, the fields and the arrow (all alike).
struct Bar
{
    bool connect, disconnect, fields;
    bool operator==(const Bar& o) const
    {
        return connect == o.connect && disconnect == o.disconnect && fields == o.fields;
    }
};

void PrintTo(const Bar& bar, std::ostream* os)
{
    *os << "{connect " << bar.connect << ", disconnect " << bar.disconnect << ", fields " << bar.fields << "}";
}

// The window as start-up builds it, on a real core, with a fake broadcast
// server on loopback and the stand-in for the user at every box.
class GuiMainFrame : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        SKIP_WITHOUT_GUI();
        ASSERT_TRUE(mServer.IsListening()) << mServer.Error();
        mHook = std::make_unique<ModalDialogRecorder>();
    }

    void TearDown() override
    {
        mFrame.reset();
        mHook.reset();
        CoreFixture::TearDown();
    }

    // The ini's lines of [Net] and [Misc], a session port of the test's own,
    // and the frame.
    MainFrame& Open(const std::string& net = std::string(), const std::string& misc = std::string())
    {
        // The last core writes its ini file as it goes.
        Close();
        WriteIni("[Misc]\n" + misc + "[Net]\nSessionPort=" + std::to_string(FreeTcpPort()) + "\n" + net);
        mCore = StartCore();
        mFrame = std::make_unique<MainFrame>();
        mFrame->SetSize(20, 20, 900, 400);
        mFrame->Show();
        EXPECT_TRUE(RunEventLoopUntil([&] { return mFrame->IsShownOnScreen(); }, kDeadline));
        return *mFrame;
    }
    // Destroys the frame and the core, which writes the ini file.
    void Close()
    {
        mFrame.reset();
        StopCore();
        mCore = nullptr;
    }

    wxTextCtrl* Text(int id) const { return static_cast<wxTextCtrl*>(mFrame->FindWindow(id)); }
    wxWindow* Control(int id) const { return mFrame->FindWindow(id); }
    wxString Status() const
    {
        // The only static text that is not a label.
        for (wxWindow* w : mFrame->FindWindow(MainFrame::ID_CONNECT)->GetParent()->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(w))
                if (text->GetLabel() != "Server: " && text->GetLabel() != "Username: ")
                    return text->GetLabel();
        return "(none)";
    }
    void Fill(const std::string& server, const std::string& port, const std::string& user)
    {
        Text(MainFrame::ID_SERVER_TEXT)->ChangeValue(wxString::FromUTF8(server));
        Text(MainFrame::ID_PORT_TEXT)->ChangeValue(wxString::FromUTF8(port));
        Text(MainFrame::ID_USER_TEXT)->ChangeValue(wxString::FromUTF8(user));
    }
    // As a press of the button does.
    void Press(int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(Control(id));
        Control(id)->GetEventHandler()->ProcessEvent(event);
    }
    void Click(wxWindow* window)
    {
        wxUIActionSimulator simulator;
        simulator.MouseMove(window->GetScreenRect().GetPosition() + wxPoint(window->GetSize().x / 2,
                                                                             window->GetSize().y / 2));
        simulator.MouseClick();
    }
    bool LoggedIn() const { return mCore && mCore->mConnectionState == ClientCore::STATE_LOGGED_IN; }
    Bar BarNow() const
    {
        bool fields = Control(MainFrame::ID_SERVER_TEXT)->IsEnabled();
        for (int id : {MainFrame::ID_PORT_TEXT, MainFrame::ID_USER_TEXT, MainFrame::ID_HISTORY_BUTTON})
            if (Control(id)->IsEnabled() != fields)
                ADD_FAILURE() << "the fields and the arrow differ: " << id;
        return {Control(MainFrame::ID_CONNECT)->IsEnabled(), Control(MainFrame::ID_DISCONNECT)->IsEnabled(),
                fields};
    }

    FakeBroadcastServer mServer;
    std::string mPort = std::to_string(mServer.Port());
    std::unique_ptr<ModalDialogRecorder> mHook;
    std::unique_ptr<MainFrame> mFrame;
    ClientCore* mCore = nullptr;
};

} // namespace

// What the bar's three fields make of an address: who logs in with which
// password, what the fields show after, and what the ini file and the
// credential store keep.
TEST_F(GuiMainFrame, ConnectsWithTheAddressTheFieldsMake)
{
    struct Case
    {
        std::string name;
        std::string server, port, user;
        bool refusingStore;
        std::string loginUser, loginPassword;
        std::string savedEntry; // file1 in the ini file
    };
    const std::string at = "@127.0.0.1:" + mPort;
    const Case cases[] = {
        {"host, port and user apart", "127.0.0.1", mPort, "abc", false, "abc", "", "zvk://abc" + at},
        {"a whole address", "zvk://bob:secret" + at, "1", "zed", false, "bob", "secret", "zvk://bob" + at},
        {"a whole address, the store refuses", "zvk://bob:secret" + at, "1", "zed", true, "bob", "secret",
         "zvk://bob" + at},
        {"host and port with blanks around", " 127.0.0.1:" + mPort + " ", "", "carol", false, "carol", "",
         "zvk://carol" + at},
        {"user, host and port", "dave" + at, "", "zed", false, "dave", "", "zvk://dave" + at},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CredentialStore> kept;
        RefusingStore* refusing = nullptr;
        if (c.refusingStore) {
            auto store = std::make_unique<RefusingStore>();
            refusing = store.get();
            kept = CredentialStore::Replace(std::move(store));
        }
        mServer.ClearRecords();
        Open();
        Fill(c.server, c.port, c.user);
        Press(MainFrame::ID_CONNECT);
        EXPECT_EQ(BarNow(), (Bar{false, true, false})) << "at once";
        EXPECT_EQ(mCore->mServerHistory.GetHistoryFile(0),
                  wxString::FromUTF8(c.loginPassword.empty() ? c.savedEntry
                                                             : mServer.Entry(c.loginUser, c.loginPassword)));
        ASSERT_TRUE(RunEventLoopUntil([&] { return LoggedIn(); }, kDeadline)) << "never logged in";
        auto logins = mServer.Messages(FakeBroadcastServer::clLogin);
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_EQ(logins[0].user, c.loginUser);
        EXPECT_EQ(logins[0].password, c.loginPassword);
        EXPECT_EQ(Text(MainFrame::ID_SERVER_TEXT)->GetValue(), "127.0.0.1");
        EXPECT_EQ(Text(MainFrame::ID_PORT_TEXT)->GetValue(), mPort);
        EXPECT_EQ(Text(MainFrame::ID_USER_TEXT)->GetValue(), c.loginUser);
        EXPECT_TRUE(mHook->Records().empty());
        Close();

        std::string ini = ReadFile(IniPath());
        auto entries = *IniEntries();
        EXPECT_EQ(entries["/Net/file1"], c.savedEntry);
        // The seeded entry follows; every key beyond the list is written empty.
        EXPECT_EQ(entries["/Net/file2"], "zvk://tester@live.zarvokast.example:10383");
        for (int n = 3; n <= 9; n++) {
            std::string key = "/Net/file" + std::to_string(n);
            EXPECT_TRUE(entries.count(key) && entries[key].empty()) << key;
        }
        if (!c.loginPassword.empty()) {
            EXPECT_EQ(ini.find(c.loginPassword), std::string::npos) << ini;
            wxString stored;
            bool found = CredentialStore::Get().Lookup(wxString::FromUTF8(c.savedEntry), stored);
            if (refusing) {
                EXPECT_FALSE(found);
                EXPECT_EQ(refusing->refused, 1) << "asked once, not at every status";
            } else {
                EXPECT_TRUE(found);
                EXPECT_EQ(stored, wxString::FromUTF8(c.loginPassword));
            }
        }
        if (kept)
            CredentialStore::Replace(std::move(kept));
    }
}

// A check that fails shows its text in a box and nothing connects; started
// at start-up, the same check is silent.
TEST_F(GuiMainFrame, AFailedCheckShowsItsBoxAndConnectsNothing)
{
    struct Case
    {
        std::string server, port, user;
        std::string box;
    };
    // "x..invalid" is refused by the resolver itself, with no DNS query.
    const Case cases[] = {
        {"127.0.0.1", mPort, "ab", "The username has to be at least 3 characters long!"},
        {"x..invalid", mPort, "abc", "Invalid hostname specified: x..invalid"},
        {"127.0.0.1", "", "abc", "Invalid port specified: "},
    };
    Open();
    const wxString entry0 = mCore->mServerHistory.GetHistoryFile(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        size_t boxes = mHook->Records().size();
        Fill(c.server, c.port, c.user);
        Press(MainFrame::ID_CONNECT);
        ASSERT_EQ(mHook->Records().size(), boxes + 1);
        EXPECT_EQ(mHook->Records().back().title, "Message");
        EXPECT_EQ(mHook->Records().back().text, wxString::FromUTF8(c.box));
        EXPECT_EQ(BarNow(), (Bar{true, false, true}));
        EXPECT_EQ(Status(), "");
        EXPECT_EQ(mCore->mServerHistory.GetHistoryFile(0), entry0);
    }
    RunEventLoopUntil([] { return false; }, 300ms);
    EXPECT_EQ(mServer.Connections(), 0);
    EXPECT_EQ(mCore->mConnectionState, ClientCore::STATE_DISCONNECTED);

    // ConnectAtStart: the same user name fails without a box; a good entry
    // connects.
    Open("file1=zvk://ab@127.0.0.1:" + mPort + "\n", "ConnectAtStart=1\n");
    RunEventLoopUntil([] { return false; }, 300ms);
    EXPECT_EQ(mHook->Records().size(), std::size(cases));
    EXPECT_EQ(mServer.Connections(), 0);
    EXPECT_EQ(BarNow(), (Bar{true, false, true}));
    Open("file1=" + mServer.Entry("abc") + "\n", "ConnectAtStart=1\n");
    EXPECT_TRUE(RunEventLoopUntil([&] { return LoggedIn(); }, kDeadline));
    EXPECT_EQ(mHook->Records().size(), std::size(cases));
}

// The status line follows the core's notifications in order and the bar its
// states; Connect comes back 500 ms after Disconnect, 5000 ms after a lost
// link, and not while a reconnect goes on. Driven with the keyboard and the
// pointer.
TEST_F(GuiMainFrame, TheBarFollowsTheConnectionState)
{
    MainFrame& frame = Open("file1=" + mServer.Entry("abc") + "\n");
    std::vector<wxString> texts;
    frame.Bind(
        EVT_NOTIFY,
        [&](NotifyEvent& event) {
            texts.push_back(event.GetText());
            event.Skip();
        },
        NOTIFY_STATUS);
    EXPECT_EQ(Status(), "Disconnected");
    EXPECT_EQ(BarNow(), (Bar{true, false, true}));
    wxTimer& timer = MainFrameTestAccess::ConnectTimer(frame);

    // Enter in a field connects as the button does.
    ASSERT_TRUE(ActivateWindow(&frame, kDeadline));
    Text(MainFrame::ID_PORT_TEXT)->SetFocus();
    ASSERT_TRUE(RunEventLoopUntil([&] { return wxWindow::FindFocus() == Text(MainFrame::ID_PORT_TEXT); }, 10s));
    wxUIActionSimulator().Char(WXK_RETURN);
    ASSERT_TRUE(RunEventLoopUntil([&] { return LoggedIn() && Status() == "Logged in"; }, kDeadline));
    EXPECT_EQ(texts, (std::vector<wxString>{"Connecting...", "Handshaking...", "Negotiating...",
                                             "Authorizing...", "Logged in"}));
    EXPECT_EQ(BarNow(), (Bar{false, true, false}));
    EXPECT_TRUE(WaitUntilDrawn(&frame, kDeadline));
    std::string shot = SaveScreenshot(&frame, "main-window-logged-in");
    EXPECT_FALSE(shot.empty()) << "no screenshot written";

    // Disconnect: Connect after 500 ms.
    LogCapture log;
    auto pressed = std::chrono::steady_clock::now();
    Click(Control(MainFrame::ID_DISCONNECT));
    ASSERT_TRUE(RunEventLoopUntil([&] { return Status() == "Disconnected"; }, kDeadline));
    EXPECT_EQ(BarNow(), (Bar{false, false, true}));
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_TRUE(timer.IsOneShot());
    EXPECT_EQ(timer.GetInterval(), 500);
    ASSERT_TRUE(RunEventLoopUntil([&] { return Control(MainFrame::ID_CONNECT)->IsEnabled(); }, kDeadline));
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, 500ms);
    EXPECT_EQ(BarNow(), (Bar{true, false, true}));
    EXPECT_EQ(texts.back(), "Disconnected");
    EXPECT_TRUE(log.FirstMissingInOrder({"Disconnect button pressed"}).empty());

    // A lost link with no reconnect soon: Connect after 5000 ms.
    ClientCoreTestAccess::SetReconnectDelay(*mCore, 600000);
    Click(Control(MainFrame::ID_CONNECT));
    ASSERT_TRUE(RunEventLoopUntil([&] { return LoggedIn() && mServer.IsConnected(); }, kDeadline));
    auto lost = std::chrono::steady_clock::now();
    mServer.Abort();
    ASSERT_TRUE(RunEventLoopUntil([&] { return !Control(MainFrame::ID_DISCONNECT)->IsEnabled(); }, kDeadline));
    EXPECT_EQ(timer.GetInterval(), 5000);
    EXPECT_EQ(BarNow(), (Bar{false, false, true}));
    ASSERT_TRUE(RunEventLoopUntil([&] { return Control(MainFrame::ID_CONNECT)->IsEnabled(); }, kDeadline));
    EXPECT_GE(std::chrono::steady_clock::now() - lost, 5000ms);

    // A lost link that the core reconnects before the 5000 ms: Connect stays off.
    ClientCoreTestAccess::SetReconnectDelay(*mCore, 200);
    ASSERT_TRUE(mCore->mConnectionState == ClientCore::STATE_DISCONNECTED);
    Click(Control(MainFrame::ID_CONNECT));
    ASSERT_TRUE(RunEventLoopUntil([&] { return LoggedIn() && mServer.IsConnected(); }, kDeadline));
    int connections = mServer.Connections();
    mServer.Abort();
    ASSERT_TRUE(RunEventLoopUntil([&] { return timer.IsRunning(); }, kDeadline));
    ASSERT_TRUE(RunEventLoopUntil([&] { return !timer.IsRunning(); }, kDeadline));
    EXPECT_GT(mServer.Connections(), connections) << "the core reconnected";
    EXPECT_NE(mCore->mConnectionState, ClientCore::STATE_DISCONNECTED);
    EXPECT_FALSE(Control(MainFrame::ID_CONNECT)->IsEnabled());
    EXPECT_TRUE(mHook->Records().empty());
}

// The recent servers: nine kept, the oldest goes for a tenth; an address that
// differs only in letter case replaces its entry at the top; the ini file
// keeps no password; entries alike but for their password keep the most
// recent one's.
TEST_F(GuiMainFrame, KeepsNineRecentServersWithoutTheirPasswords)
{
    std::string ini;
    for (int n = 1; n <= 9; n++) {
        std::string entry = n == 4 ? "zvk://DAVE@127.0.0.1:" + mPort
                                   : "zvk://user" + std::to_string(n) + "@host" + std::to_string(n) + ".example:" +
                                         std::to_string(1000 + n);
        ini += "file" + std::to_string(n) + "=" + entry + "\n";
    }
    Open(ini);
    ASSERT_EQ(mCore->mServerHistory.GetCount(), 9u);

    // A tenth address.
    Fill(mServer.Entry("new", "first"), "", "");
    Press(MainFrame::ID_CONNECT);
    ASSERT_TRUE(RunEventLoopUntil([&] { return LoggedIn(); }, kDeadline));
    Press(MainFrame::ID_DISCONNECT);
    ASSERT_TRUE(RunEventLoopUntil([&] { return Control(MainFrame::ID_CONNECT)->IsEnabled(); }, kDeadline));
    // The fourth, in other letters.
    Fill("127.0.0.1", mPort, "dave");
    Press(MainFrame::ID_CONNECT);
    ASSERT_TRUE(RunEventLoopUntil([&] { return LoggedIn(); }, kDeadline));
    Press(MainFrame::ID_DISCONNECT);
    ASSERT_TRUE(RunEventLoopUntil([&] { return Control(MainFrame::ID_CONNECT)->IsEnabled(); }, kDeadline));
    // The same server as the tenth with another password.
    Fill(mServer.Entry("new", "second"), "", "");
    Press(MainFrame::ID_CONNECT);
    ASSERT_TRUE(RunEventLoopUntil([&] { return LoggedIn(); }, kDeadline));
    Close();

    const std::string at = "@127.0.0.1:" + mPort;
    auto entries = *IniEntries();
    const std::vector<std::string> expected = {
        "zvk://new" + at,              "zvk://dave" + at,
        "zvk://new" + at, // the first, with its other password
        "zvk://user1@host1.example:1001", "zvk://user2@host2.example:1002", "zvk://user3@host3.example:1003",
        "zvk://user5@host5.example:1005", "zvk://user6@host6.example:1006", "zvk://user7@host7.example:1007",
    };
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(entries["/Net/file" + std::to_string(i + 1)], expected[i]) << i + 1;
    std::string text = ReadFile(IniPath());
    EXPECT_EQ(text.find("first"), std::string::npos) << text;
    EXPECT_EQ(text.find("second"), std::string::npos) << text;
    wxString stored;
    ASSERT_TRUE(mStore->Lookup(wxString::FromUTF8("zvk://new" + at), stored));
    EXPECT_EQ(stored, "second") << "the most recent entry's password";
}

// The arrow's real pop-up lists the recent servers without "zvk://" and
// without passwords; choosing item n fills the fields from entry n and puts
// the keyboard into the server field.
TEST_F(GuiMainFrame, TheRecentServerMenuFillsTheFields)
{
    const std::string at = "@127.0.0.1:" + mPort;
    mStore->Store("zvk://carol@host3.example:1003", "hidden");
    MainFrame& frame = Open("file1=zvk://abc" + at +
                            "\nfile2=zvk://bob@host2.example:1002\nfile3=zvk://carol@host3.example:1003\n");
    ASSERT_EQ(mCore->mServerHistory.GetHistoryFile(2), "zvk://carol:hidden@host3.example:1003");
    ASSERT_TRUE(ActivateWindow(&frame, kDeadline));
    Text(MainFrame::ID_USER_TEXT)->SetFocus();

    struct Shown
    {
        std::vector<wxString> labels;
        std::vector<int> ids;
        bool open = false;
    } shown;
    frame.Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        if (event.GetMenu() && !shown.open) {
            for (wxMenuItem* item : event.GetMenu()->GetMenuItems()) {
                shown.labels.push_back(item->GetItemLabelText());
                shown.ids.push_back(item->GetId());
            }
            shown.open = true;
        }
        event.Skip();
    });
    // The pop-up runs a loop of its own: the keys are sent from a timer there.
    const int chosen = 2;
    wxTimer keys;
    bool sent = false;
    keys.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!shown.open || sent)
            return;
        sent = true;
        wxUIActionSimulator simulator;
        for (int i = 0; i <= chosen; i++)
            simulator.Char(WXK_DOWN);
        simulator.Char(WXK_RETURN);
    });
    keys.Start(100);
    Click(Control(MainFrame::ID_HISTORY_BUTTON));
    bool filled = RunEventLoopUntil(
        [&] { return Text(MainFrame::ID_SERVER_TEXT)->GetValue() == "host3.example"; }, kDeadline);
    keys.Stop();
    ASSERT_TRUE(shown.open) << "no pop-up menu";
    EXPECT_EQ(shown.labels, (std::vector<wxString>{"abc" + at, "bob@host2.example:1002", "carol@host3.example:1003"}));
    EXPECT_EQ(shown.ids, (std::vector<int>{1108, 1109, 1110}));
    ASSERT_TRUE(filled) << "item " << chosen << " not chosen";
    EXPECT_EQ(Text(MainFrame::ID_PORT_TEXT)->GetValue(), "1003");
    EXPECT_EQ(Text(MainFrame::ID_USER_TEXT)->GetValue(), "carol");
    EXPECT_TRUE(RunEventLoopUntil([&] { return wxWindow::FindFocus() == Text(MainFrame::ID_SERVER_TEXT); }, 10s));
    for (int id : {MainFrame::ID_SERVER_TEXT, MainFrame::ID_PORT_TEXT, MainFrame::ID_USER_TEXT})
        EXPECT_EQ(Text(id)->GetValue().find("hidden"), wxString::npos);
}

// Ctrl+O through the real GTK chooser (Ctrl+L, the path, Enter): the game is
// in the store, offered by the user and announced on the LAN.
TEST_F(GuiMainFrame, CtrlOLoadsAGameThroughTheChooser)
{
    constexpr u32 kGame = 0x0BADF00D;
    TempDir files;
    const std::string path = WriteGameFile(files, kGame, "final.zvk");
    MainFrame& frame = Open();
    ASSERT_TRUE(ActivateWindow(&frame, kDeadline));
    bool typed = false;
    mHook->LetNextShow([&](wxDialog* dialog, const wxRect& area) {
        GtkWindow* window = GTK_WINDOW(dialog->GetHandle());
        auto entry = [&]() -> GtkEntry* {
            GtkWidget* focus = gtk_window_get_focus(window);
            return focus && GTK_IS_ENTRY(focus) ? GTK_ENTRY(focus) : nullptr;
        };
        wxUIActionSimulator simulator;
        // Keys go where the pointer is when no window manager gives focus.
        simulator.MouseMove(area.GetPosition() + wxPoint(area.width / 2, area.height / 2));
        simulator.Char('L', wxMOD_CONTROL);
        // The location field comes, and takes the keys, a while later.
        if (!RunEventLoopUntil([&] { return entry() != nullptr; }, 20s))
            return;
        simulator.Text(path.c_str());
        typed = RunEventLoopUntil(
            [&] { return entry() && std::string(gtk_entry_get_text(entry())).find(path) == 0; }, 20s);
        simulator.Char(WXK_RETURN);
    });
    wxUIActionSimulator simulator;
    simulator.Char('O', wxMOD_CONTROL);
    ASSERT_TRUE(RunEventLoopUntil([&] { return mCore->FindGame(kGame) != nullptr; }, kDeadline))
        << "not loaded; dialogs seen: " << mHook->Records().size() << ", the chooser gave "
        << mHook->Records()[0].pathChosen << ", the last: " << mHook->Records().back().text;
    EXPECT_TRUE(typed) << "the location field did not take the path";
    ASSERT_EQ(mHook->Records().size(), 1u);
    EXPECT_EQ(mHook->Records()[0].title, "Choose a File to Load");
    EXPECT_FALSE(mHook->Records()[0].closedByForce);
    EXPECT_EQ(mCore->FindGame(kGame)->mOffer, u32(OfferUserOn));
    auto announced = [&] {
        for (const auto& sent : Datagrams().sent)
            if (sent.address.GetPort() == 6112 && sent.bytes.size() >= 16 && sent.bytes[0] == 0xF7 &&
                sent.bytes[1] == 0x31 && sent.bytes[12] == (kGame & 0xFF) && sent.bytes[15] == (kGame >> 24))
                return true;
        return false;
    };
    EXPECT_TRUE(RunEventLoopUntil(announced, kDeadline)) << "no announcement of the game";
}

// Ctrl+O as the stand-in answers it: a name with "ö" (the program keeps the C
// locale), a corrupt file with the loader's text in a box, the same game
// twice held once; the filters are checked with GTK's own call.
TEST_F(GuiMainFrame, LoadsWhatTheFileDialogGives)
{
    constexpr u32 kGame = 0x00C0FFEE;
    TempDir files;
    const std::string umlaut = WriteGameFile(files, kGame, "Spiel-ö.zvk");
    const std::string corrupt = files.Write("broken.zvk", {'Z', 'V', 'K', 0, 1, 2});
    const wxString corruptError = GameRecord(0).LoadFile(wxString::FromUTF8(corrupt));
    ASSERT_FALSE(corruptError.empty());

    struct Filter
    {
        std::string name;
        std::vector<std::string> passes, hides;
    };
    const std::vector<Filter> filters = {
        {"Zarvokast games (*.zvk)", {"GAME.ZVK", "game.zvk", "Spiel-ö.Zvk"}, {"game.w3g", "README", "zvk"}},
        {"Warcraft Replays (*.w3g)", {"REPLAY.W3G", "replay.w3g"}, {"game.zvk", "README"}},
        {"All files (*.*)", {"README", "GAME.ZVK", "a.b"}, {}},
    };
    std::vector<std::string> filterProblems;
    bool inspected = false;
    mHook->InspectEach([&](wxDialog* dialog) {
        if (inspected || !dynamic_cast<wxFileDialog*>(dialog))
            return;
        inspected = true;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog->GetHandle());
        GSList* list = gtk_file_chooser_list_filters(chooser);
        size_t i = 0;
        for (GSList* at = list; at; at = at->next, i++) {
            GtkFileFilter* filter = GTK_FILE_FILTER(at->data);
            if (i >= filters.size()) {
                filterProblems.push_back("an extra filter");
                break;
            }
            const Filter& want = filters[i];
            if (gtk_file_filter_get_name(filter) != want.name)
                filterProblems.push_back("filter " + std::to_string(i) + " is named " +
                                         gtk_file_filter_get_name(filter));
            auto passes = [&](const std::string& name) {
                GtkFileFilterInfo info = {};
                info.contains = GtkFileFilterFlags(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_FILENAME);
                info.display_name = name.c_str();
                std::string full = "/tmp/" + name;
                info.filename = full.c_str();
                return gtk_file_filter_filter(filter, &info) != FALSE;
            };
            for (const auto& name : want.passes)
                if (!passes(name))
                    filterProblems.push_back(want.name + " hides " + name);
            for (const auto& name : want.hides)
                if (passes(name))
                    filterProblems.push_back(want.name + " shows " + name);
        }
        if (i < filters.size())
            filterProblems.push_back("only " + std::to_string(i) + " filters");
        g_slist_free(list);
    });

    Open();
    size_t before = mCore->mGames.size();
    auto load = [&](const std::string& path) {
        mHook->QueueFilePath(wxString::FromUTF8(path));
        wxCommandEvent event(wxEVT_MENU, MainFrame::ID_LOAD_FILE);
        mFrame->GetEventHandler()->ProcessEvent(event);
    };
    load(umlaut);
    ASSERT_NE(mCore->FindGame(kGame), nullptr) << "the name with ö did not load";
    EXPECT_EQ(mCore->FindGame(kGame)->mOffer, u32(OfferUserOn));
    EXPECT_TRUE(mHook->WithTitle("Message").empty());
    EXPECT_TRUE(inspected);
    EXPECT_TRUE(filterProblems.empty()) << filterProblems.front();
    EXPECT_EQ(mHook->Records()[0].wildcard,
              "Zarvokast games (*.zvk)|*.[zZ][vV][kK]|Warcraft Replays (*.w3g)|*.[wW]3[gG]|All files (*.*)|*");

    load(umlaut);
    EXPECT_EQ(mCore->mGames.size(), before + 1) << "the same game twice is held once";
    EXPECT_TRUE(mHook->WithTitle("Message").empty());

    load(corrupt);
    auto boxes = mHook->WithTitle("Message");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error: " + corruptError);
    EXPECT_EQ(mCore->mGames.size(), before + 1);

    // Cancel: nothing.
    wxCommandEvent cancel(wxEVT_MENU, MainFrame::ID_LOAD_FILE);
    mFrame->GetEventHandler()->ProcessEvent(cancel);
    EXPECT_EQ(mHook->Records().size(), 5u);
    EXPECT_EQ(mCore->mGames.size(), before + 1);
}

// The window as the constructor leaves it: the banner on the Log page, info
// lines let through, the fields from the most recent server, the bar's
// controls with their names and pictures.
TEST_F(GuiMainFrame, IsBuiltWithItsBannerAndTheFieldsOfTheLastServer)
{
    wxLog::SetVerbose(false);
    MainFrame& frame = Open("file1=zvk://erin:pw@192.0.2.7:4321\n");
    EXPECT_TRUE(wxLog::GetVerbose());
    wxListBox* lines = nullptr;
    for (wxWindow* page : frame.FindWindow("notebook")->GetChildren())
        for (wxWindow* child : page->GetChildren())
            if (auto* list = dynamic_cast<wxListBox*>(child))
                lines = list;
    ASSERT_NE(lines, nullptr) << "no Log page";
    std::vector<wxString> shown;
    for (unsigned i = 0; i < lines->GetCount(); i++)
        shown.push_back(lines->GetString(i));
    const std::vector<wxString> banner = {
        "Welcome to Zarvokast, " + wxGetUserName(),
        "====================================",
        "OS : " + wxGetOsDescription(),
        "Client Version 0.97.01",
        "Logon Protocol Version 1.03.00",
        "Relay Protocol Version 1.05.00",
        "Upload Protocol Version 1.06.01",
        "------------------------------------",
        " ",
    };
    // Each line behind its time stamp "[hh:mm:ss]", one after the other.
    auto first = std::find_if(shown.begin(), shown.end(), [&](const wxString& s) { return s.EndsWith(banner[0]); });
    ASSERT_NE(first, shown.end()) << "no banner";
    ASSERT_GE(size_t(shown.end() - first), banner.size());
    for (size_t i = 0; i < banner.size(); i++)
        EXPECT_EQ(first[long(i)].AfterFirst(']'), " " + banner[i]);

    EXPECT_EQ(Text(MainFrame::ID_SERVER_TEXT)->GetValue(), "192.0.2.7");
    EXPECT_EQ(Text(MainFrame::ID_PORT_TEXT)->GetValue(), "4321");
    EXPECT_EQ(Text(MainFrame::ID_USER_TEXT)->GetValue(), "erin");
    EXPECT_EQ(Status(), "Disconnected");
    EXPECT_EQ(BarNow(), (Bar{true, false, true}));
    EXPECT_TRUE(frame.GetIcon().IsOk());
    auto* arrow = static_cast<wxBitmapButton*>(Control(MainFrame::ID_HISTORY_BUTTON));
    EXPECT_TRUE(arrow->GetBitmapLabel().IsOk()) << "no arrow picture";
    EXPECT_EQ(frame.GetName(), "frame");
    for (int id : {MainFrame::ID_SERVER_TEXT, MainFrame::ID_PORT_TEXT, MainFrame::ID_USER_TEXT})
        EXPECT_EQ(Control(id)->GetName(), "text");
    for (int id : {MainFrame::ID_CONNECT, MainFrame::ID_DISCONNECT, MainFrame::ID_HISTORY_BUTTON})
        EXPECT_EQ(Control(id)->GetName(), "button");
    // The port takes only what a number can hold.
    ASSERT_NE(Control(MainFrame::ID_PORT_TEXT)->GetValidator(), nullptr);
    EXPECT_EQ(static_cast<wxTextValidator*>(Control(MainFrame::ID_PORT_TEXT)->GetValidator())->GetStyle(),
              long(wxFILTER_NUMERIC));
    // Fitted to the bar: the frame cannot be made narrower than its row.
    EXPECT_GE(frame.GetMinSize().x, Control(MainFrame::ID_USER_TEXT)->GetContainingSizer()->GetMinSize().x + 10);
}
