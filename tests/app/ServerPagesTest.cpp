/*
 * Drives the main window against two loopback peers: a fake broadcast server, whose login answer
 * carries page addresses, sizes and flags, and a web server that delivers the pages. LogIn scripts
 * the answer, connects the core and runs the event loop until the status handler bound in SetUp
 * counts a new login. Page loads are collected at the application and requests are read from the
 * web server, so a test can compare both with the notebook's tabs. A pop-up runs its own modal
 * loop inside that wait, so a PopupWatch must exist before LogIn to inspect the dialog and end it.
 */
#include "app/MainFrame.h"
#include "app/PopupDialog.h"
#include "app/zvkBrowser.h"
#include "core/ClientCore.h"
#include "core/NotifyEvent.h"
#include "tests/peers/FakeBroadcastServer.h"
#include "tests/peers/ScriptedHttpServer.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FreePorts.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gui/GuiMain.h"
#include "tests/support/gui/ModalDialogRecorder.h"
#include "tests/support/gui/Screenshot.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/notebook.h>
#include <wx/webview.h>

#include <functional>
#include <optional>

using namespace std::chrono_literals;
using Fake = FakeBroadcastServer;

namespace {

// Limit of a single wait, not of a test: a test with several waits can take a multiple of it
// before it fails.
constexpr auto kWait = 60s;
constexpr int kLoggedIn = 5;
// The blanks belong to the compared text: tabs are matched by their whole label, so a change in
// the padding fails these tests.
const wxString kNewsTab = "       News       ";
const wxString kAboutTab = "       About       ";

// Lets the pop-up show and runs the action from its modal loop once it is on
// the screen. It does not look at the screen meanwhile: a capture taken while
// a web view is drawing its first frame keeps it from ever appearing.
class PopupWatch : public wxModalDialogHook, public wxTimer
{
public:
    using Action = std::function<void(PopupDialog* popup)>;
    explicit PopupWatch(Action action) : mAction(std::move(action)) { wxModalDialogHook::Register(); }
    ~PopupWatch() override { wxModalDialogHook::Unregister(); }

    int shown = 0;
    // Set when the action did not end the dialog, when the pop-up was not on the screen in time,
    // and also when the dialog was of another type, in which case nothing is closed.
    bool closedByForce = false;
    PopupDialog* open = nullptr; // while it is up

protected:
    // wxWidgets calls this just before a modal dialog is shown. The dialog is not on the screen
    // yet, so a timer, served by the dialog's own modal loop, does the rest.
    int Enter(wxDialog* dialog) override
    {
        // Null for any other kind of dialog; Notify then records the failure and leaves that
        // dialog alone.
        mPopup = dynamic_cast<PopupDialog*>(dialog);
        open = mPopup;
        shown++;
        mUntil = std::chrono::steady_clock::now() + kWait;
        StartOnce(50);
        // wxID_NONE lets the dialog go on to be shown; any other value would be taken as its
        // result without showing it.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override
    {
        // mPopup keeps its old value, so a timer still running after this could reach a dialog
        // that is gone.
        Stop();
        open = nullptr;
    }
    // Each shot of the timer either starts the next one or is the last. The action may therefore
    // run event loops of its own without being entered a second time.
    void Notify() override
    {
        if (!mPopup || std::chrono::steady_clock::now() > mUntil) {
            closedByForce = true;
            if (mPopup)
                mPopup->EndModal(wxID_CANCEL);
            return;
        }
        if (!mPopup->IsShownOnScreen()) {
            StartOnce(50);
            return;
        }
        mAction(mPopup);
        // An action that returns without EndModal would leave the modal loop running and the login
        // wait stuck inside it, so the dialog is ended here and the flag tells the test.
        if (mPopup->IsModal()) {
            closedByForce = true;
            mPopup->EndModal(wxID_CANCEL);
        }
    }

private:
    Action mAction;
    PopupDialog* mPopup = nullptr;
    std::chrono::steady_clock::time_point mUntil;
};

} // namespace

// A main window on a real core that logs in to the fake broadcast server,
// whose login answer names pages on a loopback web server.
class GuiServerPages : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        SKIP_WITHOUT_GUI();
        ASSERT_TRUE(mWeb.Start({ScriptedHttpServer::Response(
            200, "OK", "<html><head><title>served</title></head><body>served page</body></html>",
            "Content-Type: text/html\r\n")}))
            << mWeb.Error();
        ASSERT_TRUE(mServer.IsListening()) << mServer.Error();
        // The ini file must be complete before StartCore, and the server must be listening before
        // its entry is written into the file.
        WriteIni("[Net]\nAutoReconnect=0\nSessionPort=" + std::to_string(FreeTcpPort()) +
                 "\nfile1=" + mServer.Entry("tester") + "\n");
        mCore = StartCore();
        ASSERT_NE(mCore, nullptr);
        mHook = std::make_unique<ModalDialogRecorder>();
        mFrame = std::make_unique<MainFrame>();
        mFrame->SetSize(40, 40, 640, 480);
        mFrame->Bind(EVT_NOTIFY, [this](NotifyEvent& event) {
            if (event.GetValue() == kLoggedIn) {
                mLogins++;
                // The focus is sampled at the moment of the login status, since by the time LogIn
                // returns the pop-up is closed. Without a watch, or with no pop-up open, the
                // result is false.
                mFocusInPopupAtLogin = mWatch && mWatch->open && FocusIsOnThePage(mWatch->open);
            }
            // Skip passes the event on, so the frame's other handlers for the same status still
            // run.
            event.Skip();
        }, NOTIFY_STATUS);
        // Loads in the pop-up end at the application, not at the frame.
        wxTheApp->Bind(wxEVT_WEBVIEW_LOADED, &GuiServerPages::OnLoaded, this);
        mFrame->Show();
        ASSERT_TRUE(RunEventLoopUntil([&] { return mFrame->IsShownOnScreen(); }, kWait));
        mNotebook = dynamic_cast<wxNotebook*>(wxWindow::FindWindowByName("notebook", mFrame.get()));
        ASSERT_NE(mNotebook, nullptr);
        // Taken before the first login, as the state that later tab lists are compared with.
        mTabsBefore = Tabs();
    }

    // GoogleTest also calls this after a skip or a failed assertion in SetUp, so each member may
    // still be null here. The handler is unbound first because it points at this fixture, and the
    // frame goes before the base class ends its part.
    void TearDown() override
    {
        if (wxTheApp)
            wxTheApp->Unbind(wxEVT_WEBVIEW_LOADED, &GuiServerPages::OnLoaded, this);
        mFrame.reset();
        DeliverPendingEvents();
        mHook.reset();
        CoreFixture::TearDown();
    }

    void OnLoaded(wxWebViewEvent& event)
    {
        mLoads.push_back(event.GetURL());
        event.Skip();
    }

    wxString Url(const std::string& path) const { return "http://" + mWeb.HostAndPort() + path; }

    // Logs in with the pages tail (none: without it) and waits until the
    // window has the login status, which comes after the pages.
    void LogIn(std::optional<int> flags, int width = 400, int height = 300)
    {
        Fake::Script script;
        if (flags) {
            // Bits of the flags as the tests use them: 1 shows the pop-up, 2 adds the News tab, 4
            // brings that tab to the front. So 3 asks for pop-up and tab, 6 for a tab in front.
            script.login->tail = true;
            script.login->tailWord = 9;
            script.login->newsUrl = Url("/news").utf8_string();
            script.login->bannerUrl = Url("/banner").utf8_string();
            script.login->pageFlags = uint8_t(*flags);
            script.login->popupWidth = uint16_t(width);
            script.login->popupHeight = uint16_t(height);
            script.login->popupUrl = Url("/popup").utf8_string();
        }
        mServer.SetScript(script);
        // A second login in one test has to end the first connection and wait until the state is
        // back to 0 before it connects again.
        if (mCore->mConnectionState != 0) {
            mCore->DisconnectServer(true, "Disconnected");
            ASSERT_TRUE(RunEventLoopUntil([&] { return mCore->mConnectionState == 0; }, kWait));
        }
        // Logins are counted over the whole test, so the wait is for one more than now. A failed
        // assertion here returns from LogIn only; the caller goes on unless it checks
        // HasFatalFailure.
        const int before = mLogins;
        wxIPV4address address;
        address.Hostname("127.0.0.1");
        address.Service(mServer.Port());
        mCore->ConnectServer(address, true);
        ASSERT_TRUE(RunEventLoopUntil([&] { return mLogins > before; }, kWait)) << "no login";
    }

    size_t Loads(const wxString& url) const { return size_t(std::count(mLoads.begin(), mLoads.end(), url)); }
    bool WaitForLoads(const wxString& url, size_t count)
    {
        // mLoads is never cleared, so count is the total since SetUp: a second load of the same
        // page is awaited with 2.
        return RunEventLoopUntil([&] { return Loads(url) >= count; }, kWait);
    }
    // The server's requests for the path.
    size_t Gets(const std::string& path) const
    {
        size_t count = 0;
        // rfind from position 0 matches at the start of the line only, and the blank after the
        // path keeps "/news" from counting a longer path that begins the same way.
        for (const std::string& line : mWeb.RequestLines())
            count += line.rfind("GET " + path + " ", 0) == 0;
        return count;
    }

    std::vector<wxString> Tabs() const
    {
        std::vector<wxString> tabs;
        for (size_t i = 0; i < mNotebook->GetPageCount(); i++)
            tabs.push_back(mNotebook->GetPageText(i));
        return tabs;
    }

    // The pop-up's own focus (the window manager's is not there under Xvfb)
    // is on its page.
    static bool FocusIsOnThePage(PopupDialog* popup)
    {
        zvkBrowser* browser = BrowserIn(popup);
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(popup->GetHandle()));
        // GTK may give the focus to the web view's widget or to one nested in it, so both count.
        return browser && focus &&
               (focus == browser->GetControl()->GetHandle() ||
                gtk_widget_is_ancestor(focus, GTK_WIDGET(browser->GetControl()->GetHandle())));
    }

    // Looks at direct children only and returns the first match, or null when there is none.
    static zvkBrowser* BrowserIn(wxWindow* window)
    {
        for (wxWindow* child : window->GetChildren())
            if (auto* browser = dynamic_cast<zvkBrowser*>(child))
                return browser;
        return nullptr;
    }

    ScriptedHttpServer mWeb;
    Fake mServer;
    ClientCore* mCore = nullptr;
    std::unique_ptr<ModalDialogRecorder> mHook;
    std::unique_ptr<MainFrame> mFrame;
    wxNotebook* mNotebook = nullptr;
    std::vector<wxString> mTabsBefore;
    std::vector<wxString> mLoads;
    int mLogins = 0;
    // Points at a watch on the test's stack, so the test must set it back to null before that
    // watch goes out of scope.
    PopupWatch* mWatch = nullptr;
    bool mFocusInPopupAtLogin = false;
};

// The About page is the frame's last page from the start.
TEST_F(GuiServerPages, TheAboutPageIsTheLastTab)
{
    ASSERT_FALSE(mTabsBefore.empty());
    EXPECT_EQ(mTabsBefore.back(), kAboutTab);
    EXPECT_EQ(BrowserIn(mNotebook) ? BrowserIn(mNotebook)->GetStartUrl() : wxString(), "memory:about.html");
}

struct NewsCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::vector<std::optional<int>> logins; // flags of each; none: no tail
    bool news;
    // Total over all logins of the case, not per login.
    size_t gets; // of the news page
    // Looked at only when news is true.
    bool newsSelected;
};

void PrintTo(const NewsCase& c, std::ostream* os)
{
    *os << c.name;
}

class GuiNewsTab : public GuiServerPages, public testing::WithParamInterface<NewsCase>
{
};

// Which logins add the News tab, load it and bring it to the front; the tab
// selected before stays selected otherwise.
TEST_P(GuiNewsTab, FollowsTheFlagsOfEachLogin)
{
    const NewsCase& c = GetParam();
    mNotebook->SetSelection(mNotebook->GetPageCount() - 1);
    // Remembered as a window, not an index: the News tab goes in at position 0 and moves every
    // other tab up by one.
    wxWindow* selectedBefore = mNotebook->GetCurrentPage();
    size_t expectedLoads = 0;
    bool newsThere = false;
    for (const std::optional<int>& flags : c.logins) {
        LogIn(flags);
        ASSERT_FALSE(HasFatalFailure());
        // Once added, the tab stays and is loaded again at each login, whatever the flags. With
        // {2, 0} the second login has no bit set, yet expectedLoads goes from 1 to 2.
        newsThere = newsThere || (flags && (*flags & 2));
        if (newsThere) {
            ASSERT_TRUE(WaitForLoads(Url("/news"), ++expectedLoads)) << "the news page was not loaded";
        }
    }
    EXPECT_EQ(Gets("/news"), c.gets);
    EXPECT_EQ(mWeb.RequestCount(), c.gets) << "only the news page is asked for";
    EXPECT_TRUE(mHook->Records().empty()) << "a pop-up came up";
    const std::vector<wxString> tabs = Tabs();
    if (!c.news) {
        EXPECT_EQ(tabs, mTabsBefore);
        EXPECT_EQ(mNotebook->GetCurrentPage(), selectedBefore);
        return;
    }
    // Must be fatal: the comparison below starts at tabs.begin() + 1, which needs at least one
    // entry.
    ASSERT_EQ(tabs.size(), mTabsBefore.size() + 1);
    EXPECT_EQ(tabs[0], kNewsTab);
    EXPECT_EQ(std::vector<wxString>(tabs.begin() + 1, tabs.end()), mTabsBefore);
    const std::vector<wxString> order = {kNewsTab, "       Games       ", "      Settings     ", " Log ", kAboutTab};
    EXPECT_EQ(tabs, order);
    zvkBrowser* news = dynamic_cast<zvkBrowser*>(mNotebook->GetPage(0));
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(news->GetControl()->GetCurrentURL(), Url("/news"));
    if (c.newsSelected)
        EXPECT_EQ(mNotebook->GetSelection(), 0);
    else
        EXPECT_EQ(mNotebook->GetCurrentPage(), selectedBefore);
}

// Flag 4 alone does not create a tab, so {4} leaves the notebook as it was, while {2, 4} selects
// the tab that the first login added.
INSTANTIATE_TEST_SUITE_P(GuiLogins, GuiNewsTab,
                         testing::Values(NewsCase{"ShownAndBroughtToTheFront", {6}, true, 1, true},
                                         NewsCase{"ShownAtTwoLogins", {2, 2}, true, 2, false},
                                         NewsCase{"NoFlagsAfterItWasShown", {2, 0}, true, 2, false},
                                         NewsCase{"ToTheFrontAtALaterLogin", {2, 4}, true, 2, true},
                                         NewsCase{"ToTheFrontWithoutANewsTab", {4}, false, 0, false},
                                         NewsCase{"NoPagesInTheAnswer", {std::nullopt}, false, 0, false}),
                         [](const testing::TestParamInfo<NewsCase>& info) { return info.param.name; });

// The pop-up comes before the News tab, with a page area of exactly the size
// asked for and the focus inside it; it is saved over the main window for the
// developers to look at.
TEST_F(GuiServerPages, ThePopUpComesFirstWithItsPageSize)
{
    // The recorder goes before the watch is made. TearDown resets the pointer again, which does
    // nothing when it is empty.
    mHook.reset();
    size_t tabsWhileOpen = 0;
    wxSize pageSize;
    long style = 0;
    bool focusInside = false;
    bool loaded = false;
    std::string shot;
    // Runs from the modal loop inside LogIn and writes to the locals above by reference, so they
    // are declared before the watch.
    PopupWatch watch([&](PopupDialog* popup) {
        tabsWhileOpen = mNotebook->GetPageCount();
        style = popup->GetWindowStyleFlag();
        if (zvkBrowser* browser = BrowserIn(popup))
            pageSize = browser->GetSize();
        // The pop-up is kept open until the login status has come, because the handler in SetUp
        // samples the focus only then; the next line depends on this wait.
        loaded = WaitForLoads(Url("/popup"), 1) && RunEventLoopUntil([&] { return mLogins > 0; }, kWait);
        focusInside = mFocusInPopupAtLogin;
        // For the developers' eyes only: taken drawn or not.
        if (zvkBrowser* browser = BrowserIn(popup))
            WaitUntilDrawn(browser->GetControl(), 10s);
        shot = SaveScreenshot(CaptureScreen(mFrame->GetScreenRect().Union(popup->GetScreenRect())), "server-popup");
        popup->EndModal(wxID_OK);
    });
    mWatch = &watch;
    LogIn(3, 400, 300);
    mWatch = nullptr;
    ASSERT_TRUE(WaitForLoads(Url("/news"), 1));
    EXPECT_EQ(watch.shown, 1);
    EXPECT_FALSE(watch.closedByForce);
    EXPECT_TRUE(loaded) << "the pop-up's page did not load while it was up";
    // The same count as before the login shows that the News tab was not there yet when the pop-up
    // opened.
    EXPECT_EQ(tabsWhileOpen, mTabsBefore.size());
    EXPECT_EQ(pageSize, wxSize(400, 300));
    EXPECT_FALSE(style & wxRESIZE_BORDER);
    EXPECT_TRUE(focusInside) << "the focus was not in the pop-up when the login status came";
    EXPECT_FALSE(shot.empty());
    EXPECT_EQ(Tabs().size(), mTabsBefore.size() + 1);
    EXPECT_EQ(Gets("/popup"), 1u);
    EXPECT_EQ(Gets("/news"), 1u);
}

// A server asking for more than the screen gets a pop-up on the screen.
TEST_F(GuiServerPages, ThePopUpStaysOnTheScreen)
{
    mHook.reset();
    wxRect placed;
    wxRect screen;
    PopupWatch watch([&](PopupDialog* popup) {
        placed = popup->GetScreenRect();
        // GetFromWindow gives -1 when it finds no display for the window; max turns that into
        // display 0.
        screen = wxDisplay(unsigned(std::max(0, wxDisplay::GetFromWindow(mFrame.get())))).GetClientArea();
        popup->EndModal(wxID_OK);
    });
    // 65535 is the largest size the 16-bit width and height can carry.
    LogIn(1, 65535, 65535);
    EXPECT_EQ(watch.shown, 1);
    EXPECT_FALSE(watch.closedByForce);
    // Stays empty if the action never ran, which the check against the screen alone would not tell
    // clearly.
    EXPECT_FALSE(placed.IsEmpty());
    EXPECT_TRUE(screen.Contains(placed)) << placed.x << "," << placed.y << " " << placed.width << "x"
                                         << placed.height << " on " << screen.width << "x" << screen.height;
    EXPECT_EQ(Tabs(), mTabsBefore);
}
