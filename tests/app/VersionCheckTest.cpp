#include "app/App.h"
#include "app/GuiPollFilter.h"
#include "app/MainFrame.h"
#include "app/VersionCheckHandOver.h"
#include "app/VersionCheckThread.h"
#include "tests/peers/ScriptedHttpServer.h"
#include "tests/peers/StaticHttpServer.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FreePorts.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gui/GuiMain.h"
#include "tests/support/gui/ModalDialogRecorder.h"
#include "tests/support/gui/Screenshot.h"

#include <gtest/gtest.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <optional>

using namespace std::chrono_literals;
using Reply = ScriptedHttpServer::Reply;
using Delivery = ScriptedHttpServer::Delivery;

namespace {

const char kRequestLine[] = "GET /zvkversion.php?app=Client&ver=0.97.01 HTTP/1.0";
const char kBoxTitle[] = "Version Check";

std::string Ok(const std::string& body)
{
    return ScriptedHttpServer::Response(200, "OK", body);
}

// The longest time the GUI thread went without handling its timer.
class TimerWatch : public wxTimer
{
public:
    TimerWatch() : mLast(std::chrono::steady_clock::now()) { Start(50); }
    void Notify() override
    {
        auto now = std::chrono::steady_clock::now();
        mLongest = std::max(mLongest, std::chrono::duration_cast<std::chrono::milliseconds>(now - mLast));
        mLast = now;
    }
    std::chrono::milliseconds Longest() const
    {
        return std::max(mLongest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - mLast));
    }
private:
    std::chrono::steady_clock::time_point mLast;
    std::chrono::milliseconds mLongest{0};
};

} // namespace

// Everything after the first "\n"-ended separator, byte for character, within
// the first 64 KiB.
TEST(VersionCheckReply, TheMessageIsWhatFollowsTheFirstSeparator)
{
    const size_t limit = VersionCheckThread::kReplyLimit;
    const std::string separator = "===MESSAGE===\n";
    struct Case
    {
        const char* name;
        std::string body;
        wxString message;
    };
    const Case cases[] = {
        {"no separator", "abc", ""},
        {"empty body", "", ""},
        {"lines after it", "x===MESSAGE===\nHi\nYo", "Hi\nYo"},
        {"nothing after it", "===MESSAGE===\n", ""},
        {"carriage return before the line feed", "===MESSAGE===\r\nHi", ""},
        {"no line feed", "===MESSAGE===Hi", ""},
        {"two separators", "a===MESSAGE===\nb===MESSAGE===\nc", "b===MESSAGE===\nc"},
        {"Latin-1 byte", "===MESSAGE===\ncaf\xE9", wxString(L"caf\u00E9")},
        {"UTF-8 bytes stay two characters", "===MESSAGE===\n\xC3\xA9", wxString(L"\u00C3\u00A9")},
        {"70 KiB before it", std::string(70 * 1024, 't') + separator + "Hi", ""},
        {"ending at the limit", std::string(limit - separator.size() - 2, 't') + separator + "Hi", "Hi"},
        {"one byte past the limit", std::string(limit - separator.size() - 1, 't') + separator + "Hi", "H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VersionCheckThread::MessageOfReply(c.body.data(), c.body.size()), c.message);
    }
}

// The check as start-up runs it, in process on a real core, against servers
// on loopback; the stand-in for the user catches the boxes.
class GuiVersionCheck : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        SKIP_WITHOUT_GUI();
    }

    void TearDown() override
    {
        // A thread still waiting on a server ends once its connection goes.
        mServer.reset();
        VersionCheckHandOver::CloseCurrent();
        mHook.reset();
        CoreFixture::TearDown();
    }

    struct Outcome
    {
        bool ended = false; // the thread left what it had to the GUI thread
        std::chrono::milliseconds took{0};
        std::vector<ModalDialogRecorder::Record> boxes;
        std::vector<wxString> log;
        std::chrono::milliseconds longestTimerGap{0};
    };

    // The server to ask, and a session port of the test's own for a main
    // window.
    static std::string VersionCheckIni(const std::string& host)
    {
        return "[Net]\nVersionCheckHost=" + host + "\nSessionPort=" + std::to_string(FreeTcpPort()) + "\n";
    }

    ScriptedHttpServer& Serve(const Reply& reply)
    {
        mServer = std::make_unique<ScriptedHttpServer>();
        EXPECT_TRUE(mServer->Start(reply)) << mServer->Error();
        return *mServer;
    }

    // Starts the check as start-up does against a server that holds its
    // reply (a body) until released, and waits for the request.
    ScriptedHttpServer& StartHeldCheck(const std::string& body)
    {
        ScriptedHttpServer& server = Serve({Ok(body), Delivery::Whole, 60s});
        WriteIni(VersionCheckIni(server.HostAndPort()));
        StartCore();
        mHook = std::make_unique<ModalDialogRecorder>();
        App::StartVersionCheck();
        EXPECT_TRUE(server.WaitForRequests(1, 10s)) << "no request";
        return server;
    }

    // Starts the check against the host as start-up does and runs the GUI
    // until the thread has handed over or the time is up.
    Outcome Check(const std::string& host, std::chrono::milliseconds timeout)
    {
        WriteIni(VersionCheckIni(host));
        StartCore();
        if (!mHook)
            mHook = std::make_unique<ModalDialogRecorder>();
        Outcome outcome;
        LogCapture log;
        TimerWatch timer;
        int before = VersionCheckHandOver::TakenCount();
        auto start = std::chrono::steady_clock::now();
        App::StartVersionCheck();
        outcome.ended = RunEventLoopUntil([&] { return VersionCheckHandOver::TakenCount() > before; }, timeout);
        outcome.took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        outcome.longestTimerGap = timer.Longest();
        wxLog::FlushActive();
        outcome.boxes = mHook->WithTitle(kBoxTitle);
        outcome.log = log.Texts();
        return outcome;
    }

    std::unique_ptr<ScriptedHttpServer> mServer;
    std::unique_ptr<ModalDialogRecorder> mHook;
};

// Replies the server gives at once: a box only for a message in a reply whose
// status is not an error, and one request whatever the reply.
TEST_F(GuiVersionCheck, ShowsTheMessageOfAReplyOnceInABox)
{
    std::string tenMegabytes(10 * 1024 * 1024, 'z');
    struct Case
    {
        const char* name;
        Reply reply;
        std::optional<wxString> box;
    };
    const Case cases[] = {
        {"200 with a message", {Ok("Welcome.\n===MESSAGE===\nVersion 0.98 is out.\nGet it.")},
         wxString("Version 0.98 is out.\nGet it.")},
        {"Latin-1 text", {Ok("===MESSAGE===\nNeue Version f\xFCr dich")},
         wxString::FromUTF8("Neue Version f\xC3\xBCr dich")},
        {"no length, ended by closing", {"HTTP/1.0 200 OK\r\n\r\n===MESSAGE===\nHi"}, wxString("Hi")},
        {"302 is not followed, its body counts",
         {ScriptedHttpServer::Response(302, "Found", "===MESSAGE===\nMoved on", "Location: /other.php\r\n")},
         wxString("Moved on")},
        {"404 with a message", {ScriptedHttpServer::Response(404, "Not Found", "===MESSAGE===\nLost")}, {}},
        {"500 with a message", {ScriptedHttpServer::Response(500, "Oops", "===MESSAGE===\nBroken")}, {}},
        {"an empty message", {Ok("text\n===MESSAGE===\n")}, {}},
        {"no separator", {Ok("Nothing new.\n")}, {}},
        {"closed without a reply", {"", Delivery::Close}, {}},
        {"10 MB body, the message beyond 64 KiB", {Ok(tenMegabytes + "===MESSAGE===\nToo far")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mHook.reset();
        ScriptedHttpServer& server = Serve(c.reply);
        Outcome outcome = Check(server.HostAndPort(), 30s);
        ASSERT_TRUE(outcome.ended) << "the check did not end";
        EXPECT_EQ(server.RequestLines(), std::vector<std::string>{kRequestLine});
        if (c.box) {
            ASSERT_EQ(outcome.boxes.size(), 1u);
            EXPECT_EQ(outcome.boxes[0].text, *c.box);
        } else {
            EXPECT_TRUE(outcome.boxes.empty()) << outcome.boxes[0].text;
        }
        EXPECT_EQ(mHook->Records().size(), outcome.boxes.size()) << "another dialog came up";
        EXPECT_TRUE(outcome.log.empty()) << outcome.log[0];
        EXPECT_LT(outcome.longestTimerGap, 1000ms);
    }
}

// A real web server serving the file.
TEST_F(GuiVersionCheck, ShowsTheMessageOfAFileThatAWebServerServes)
{
    TempDir site;
    WriteFile(site / "zvkversion.php", "Client news\n===MESSAGE===\nServed from a file.\n");
    StaticHttpServer server;
    ASSERT_TRUE(server.Start(site.Path())) << server.Error();
    Outcome outcome = Check(server.HostAndPort(), 30s);
    ASSERT_TRUE(outcome.ended);
    ASSERT_EQ(outcome.boxes.size(), 1u);
    EXPECT_EQ(outcome.boxes[0].text, "Served from a file.\n");
}

struct SlowServer
{
    const char* name;
    std::optional<Reply> reply; // none: nothing listens
    const char* host;           // in place of the server's, when given
};

void PrintTo(const SlowServer& server, std::ostream* os)
{
    *os << server.name;
}

class GuiVersionCheckFailure : public GuiVersionCheck, public testing::WithParamInterface<SlowServer>
{
};

// Servers that fail or hold the request: silence, the GUI keeps running, and
// the check gives up within its time limit.
TEST_P(GuiVersionCheckFailure, StaysSilentAndKeepsTheGuiRunning)
{
    const SlowServer& c = GetParam();
    std::string host;
    if (c.host)
        host = c.host;
    else if (c.reply)
        host = Serve(*c.reply).HostAndPort();
    else
        host = "127.0.0.1:" + std::to_string(FreeTcpPort());
    Outcome outcome = Check(host, 40s);
    ASSERT_TRUE(outcome.ended) << "the check did not end within its time limit";
    // The limit is 10 s for each wait and for the body; the margin covers a
    // loaded machine.
    EXPECT_LT(outcome.took, 30s);
    EXPECT_TRUE(outcome.boxes.empty()) << outcome.boxes[0].text;
    EXPECT_TRUE(outcome.log.empty()) << outcome.log[0];
    EXPECT_LT(outcome.longestTimerGap, 1000ms);
    if (mServer) {
        EXPECT_EQ(mServer->RequestLines(), std::vector<std::string>{kRequestLine});
    }
}

// The trickled reply's head takes about 10 s; its message would be complete
// after about 32 s.
INSTANTIATE_TEST_SUITE_P(
    GuiServers, GuiVersionCheckFailure,
    testing::Values(SlowServer{"refused", std::nullopt, nullptr},
                    SlowServer{"invalid_host_name", std::nullopt, "x..invalid"},
                    SlowServer{"never_answers", Reply{"", Delivery::Never}, nullptr},
                    SlowServer{"trickles",
                               Reply{"HTTP/1.0 200 OK\r\n\r\n" + std::string(24, '.') + "===MESSAGE===\nSlowly",
                                     Delivery::ByteByByte},
                               nullptr}),
    [](const testing::TestParamInfo<SlowServer>& info) { return std::string(info.param.name); });

// The check's socket stays out of the GUI loop while it lives, and its port
// is let in again once the GUI thread has deleted it.
TEST_F(GuiVersionCheck, TheSocketStaysOutOfTheGuiLoopWhileItLives)
{
    int before = VersionCheckHandOver::TakenCount();
    ScriptedHttpServer& server = StartHeldCheck("===MESSAGE===\nHi");
    ASSERT_FALSE(HasFailure());
    uint16_t port = server.PeerPorts().at(0);
    EXPECT_TRUE(GuiPollFilter::Excludes(port)) << "port " << port;
    server.ReleaseDelays();
    ASSERT_TRUE(RunEventLoopUntil([&] { return VersionCheckHandOver::TakenCount() > before; }, 30s));
    EXPECT_FALSE(GuiPollFilter::Excludes(port));
    EXPECT_EQ(mHook->Records().size(), 1u);
}

// Once exit has begun the GUI thread takes nothing more and shows no box,
// even when the reply comes after it.
TEST_F(GuiVersionCheck, AReplyAfterExitHasBegunShowsNoBox)
{
    int before = VersionCheckHandOver::TakenCount();
    ScriptedHttpServer& server = StartHeldCheck("===MESSAGE===\nToo late");
    ASSERT_FALSE(HasFailure());
    auto closing = std::chrono::steady_clock::now();
    VersionCheckHandOver::CloseCurrent();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 500ms) << "exit waited for the server";
    server.ReleaseDelays();
    RunEventLoopUntil([] { return false; }, 1500ms);
    EXPECT_EQ(VersionCheckHandOver::TakenCount(), before);
    EXPECT_TRUE(mHook->Records().empty()) << mHook->Records()[0].text;
}

// At exit, a thread that has been let go after its hand-over is waited for
// until the toolkit has taken it into its own clean-up (which crashed a
// thread still on its way out), and only that long.
TEST_F(GuiVersionCheck, ExitWaitsForALetGoThreadToReachTheToolkitsCleanUp)
{
    ScriptedHttpServer& server = Serve({Ok("no message")});
    WriteIni(VersionCheckIni(server.HostAndPort()));
    StartCore();
    // The thread is mostly out already; the repeats meet the times it is not.
    for (int run = 0; run < 20; run++) {
        SCOPED_TRACE(run);
        int before = VersionCheckHandOver::TakenCount();
        App::StartVersionCheck();
        // Exit begins right after the take, as when the window closes then.
        bool leaving = false;
        ASSERT_TRUE(RunEventLoopUntil(
            [&] {
                if (VersionCheckHandOver::TakenCount() == before)
                    return false;
                VersionCheckHandOver::CloseCurrent();
                leaving = VersionCheckHandOver::CurrentThreadIsLeaving();
                return true;
            },
            30s));
        EXPECT_TRUE(leaving);
    }
}

// Without room for the thread, start-up logs that and goes on; no request.
TEST_F(GuiVersionCheck, AThreadThatCannotBeCreatedIsLoggedAndStartUpGoesOn)
{
    if (!AddressSpaceLimit::Available())
        GTEST_SKIP() << "the sanitizers' shadow memory takes no address-space limit";
    ScriptedHttpServer& server = Serve({Ok("===MESSAGE===\nHi")});
    WriteIni(VersionCheckIni(server.HostAndPort()));
    StartCore();
    LogCapture log;
    {
        // Far less than a thread's stack.
        AddressSpaceLimit limit(1 << 20);
        ASSERT_TRUE(limit.IsSet());
        App::StartVersionCheck();
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, "Cannot create version check thread!");
    EXPECT_EQ(log.lines[0].level, wxLOG_Message);
    EXPECT_FALSE(server.WaitForConnections(1, 1000ms));
}

// The real box over the main window, saved for the developers to look at;
// Return closes it.
TEST_F(GuiVersionCheck, TheBoxOverTheMainWindow)
{
    ScriptedHttpServer& server =
        Serve({Ok("===MESSAGE===\n" + std::string("Version 0.98.00 is out: faster downloads, a new "
                                                  "Games page.\nGet it from the download page."))});
    WriteIni(VersionCheckIni(server.HostAndPort()));
    StartCore();
    std::unique_ptr<MainFrame> frame = std::make_unique<MainFrame>();
    frame->SetSize(40, 40, 640, 480);
    frame->Show();
    ASSERT_TRUE(RunEventLoopUntil([&] { return frame->IsShownOnScreen(); }, 10s));

    mHook = std::make_unique<ModalDialogRecorder>();
    std::string path;
    wxImage shot;
    mHook->LetNextShow(
        [&](wxDialog*, const wxRect& box) {
            wxRect area = frame->GetScreenRect().Union(box);
            shot = CaptureScreen(area);
            path = SaveScreenshot(shot, "version-check-box");
        },
        [](wxDialog*, const wxRect&) { wxUIActionSimulator().Char(WXK_RETURN); });
    int before = VersionCheckHandOver::TakenCount();
    App::StartVersionCheck();
    ASSERT_TRUE(RunEventLoopUntil([&] { return VersionCheckHandOver::TakenCount() > before; }, 30s));
    ASSERT_EQ(mHook->Records().size(), 1u);
    const auto& box = mHook->Records()[0];
    EXPECT_EQ(box.title, kBoxTitle);
    EXPECT_TRUE(box.shown);
    EXPECT_FALSE(box.closedByForce) << "Return did not close the box";
    EXPECT_GE(box.answers, 1) << "the box never had the keyboard";
    EXPECT_FALSE(path.empty()) << "no screenshot written";
    ASSERT_TRUE(shot.IsOk());
    // The box and the frame are drawn: more than one colour.
    unsigned char* rgb = shot.GetData();
    size_t size = size_t(shot.GetWidth()) * shot.GetHeight() * 3;
    EXPECT_TRUE(std::any_of(rgb, rgb + size, [&](unsigned char v) { return v != rgb[0]; }));
}
