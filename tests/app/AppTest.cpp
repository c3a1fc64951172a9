#include "tests/app/XSession.h"
#include "tests/peers/ScriptedHttpServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/IniFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

const char* kSplashText = "Could not load splash image!";

bool HasFrame(const std::vector<XSession::Window>& windows)
{
    for (const auto& w : windows)
        if (w.title == "Zarvokast")
            return true;
    return false;
}

XSession::Window FrameOf(const std::vector<XSession::Window>& windows)
{
    for (const auto& w : windows)
        if (w.title == "Zarvokast")
            return w;
    return {};
}

// The client started in a folder of its own, its home there too, no session
// bus and an empty Wine prefix.
class ClientStart : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!x.IsOpen())
            GTEST_SKIP() << "needs an X display: the tests run under xvfb-run";
    }

    ChildProcess::Options Client(const TempDir& dir, std::vector<std::string> argv) const
    {
        mkdir((dir / "run").c_str(), 0700);
        mkdir((dir / "wine").c_str(), 0700);
        ChildProcess::Options options;
        options.argv = std::move(argv);
        options.cwd = dir.Path();
        options.env = {{"HOME", dir.Path()},
                       {"XDG_RUNTIME_DIR", dir / "run"},
                       {"XDG_CONFIG_HOME", std::nullopt},
                       {"XDG_DATA_HOME", std::nullopt},
                       {"XDG_CACHE_HOME", std::nullopt},
                       {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                       {"NO_AT_BRIDGE", "1"},
                       {"HTTP_PROXY", std::nullopt},
                       {"WINEPREFIX", dir / "wine"}};
        return options;
    }

    std::vector<std::string> RealClient(std::vector<std::string> args) const
    {
        args.insert(args.begin(), BinaryDir() + "/zvkClient");
        return args;
    }

    using FrameCheck = std::function<bool(const XSession::Window&)>;

    // Starts the client, waits for its main frame (and, when given, until the
    // frame passes the check: it is shown before its geometry is restored),
    // lets the test look at it, then closes the frame as the user would and
    // waits for the exit.
    ChildProcess::Result
    RunUntilClosed(const ChildProcess::Options& options,
                   const std::function<void(pid_t, const XSession::Window&)>& whileShown = {},
                   const FrameCheck& settled = {})
    {
        ChildProcess child;
        if (!child.Start(options)) {
            ADD_FAILURE() << "cannot start " << options.argv[0];
            return {};
        }
        std::vector<XSession::Window> windows;
        bool shown = x.WaitFor(
            child.Pid(),
            [&](const std::vector<XSession::Window>& now) {
                windows = now;
                return HasFrame(now) && (!settled || settled(FrameOf(now)));
            },
            60s);
        if (!shown) {
            XSession::Window last = FrameOf(windows);
            auto result = child.Wait(0ms);
            ADD_FAILURE() << "no main frame appeared, or not as expected; last seen " << last.x << ","
                          << last.y << " " << last.width << "x" << last.height << ": " << result.output;
            return result;
        }
        XSession::Window frame = FrameOf(windows);
        if (whileShown)
            whileShown(child.Pid(), frame);
        x.RequestClose(frame.id);
        return child.Wait(60s);
    }

    XSession x;
};

} // namespace

// A first start: the ini file is created with its defaults while the client
// runs, the frame is 480 pixels high, and closing it ends the program with
// status 0, the geometry written. Unknown switches and parameters do not stop
// it.
TEST_F(ClientStart, StartsWithItsDefaultsAndExitsCleanlyWhenItsFrameIsClosed)
{
    const std::vector<std::vector<std::string>> argumentSets = {
        {"-s", "-c"},
        {"--nosplash", "--noversioncheck"},
        {"-s", "-c", "--bogus", "extra"},
    };
    for (const auto& args : argumentSets) {
        SCOPED_TRACE(args[0] + " ... " + args.back());
        TempDir dir;
        std::string ini = dir / "zvkClient.ini";
        XSession::Window frame;
        auto result = RunUntilClosed(
            Client(dir, RealClient(args)),
            [&](pid_t pid, const XSession::Window& f) {
                frame = f;
                auto entries = ReadIniEntries(ini);
                ASSERT_TRUE(entries) << "no ini file while the client runs";
                EXPECT_EQ((*entries)["/Net/DatagramPort"], "10384");
                EXPECT_EQ(entries->count("/GUI/WindowHeight"), 0u);
                // With "s" the splash goes as soon as the frame is shown.
                EXPECT_TRUE(x.WaitFor(
                    pid, [](const auto& w) { return w.size() == 1; }, 3s));
            },
            [](const XSession::Window& f) { return f.height == 480; });
        ASSERT_TRUE(result.exited) << result.output;
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(result.output.find(kSplashText), std::string::npos) << result.output;
        if (args.size() > 2) {
            EXPECT_NE(result.output.find("bogus"), std::string::npos)
                << "the parser reports the unknown switch";
            EXPECT_EQ(result.output.find("Usage"), std::string::npos) << "no usage text: " << result.output;
        }
        EXPECT_EQ(frame.height, 480);
        auto entries = ReadIniEntries(ini);
        ASSERT_TRUE(entries);
        EXPECT_EQ((*entries)["/GUI/WindowHeight"], "480");
        EXPECT_EQ((*entries)["/GUI/WindowWidth"], std::to_string(frame.width));
        EXPECT_EQ((*entries)["/GUI/WindowPosX"], std::to_string(frame.x));
        EXPECT_EQ((*entries)["/GUI/WindowPosY"], std::to_string(frame.y));
        EXPECT_EQ((*entries)["/Misc/QuickStart"], "1");
    }
}

// The /GUI keys written at exit place the frame at the next start; -1 stands
// for the place the system chooses and for the size the layout needs.
TEST_F(ClientStart, TheGeometryWrittenAtExitIsReadBackAtTheNextStart)
{
    TempDir dir;
    std::string ini = dir / "zvkClient.ini";
    XSession::Window first;
    auto result = RunUntilClosed(
        Client(dir, RealClient({"-s", "-c"})), [&](pid_t, const XSession::Window& frame) { first = frame; },
        [](const XSession::Window& frame) { return frame.height == 480; });
    ASSERT_EQ(result.exitCode, 0) << result.output;

    struct Case
    {
        const char* gui;
        int x, y, width, height;
    };
    const Case cases[] = {
        {"WindowPosX=40\nWindowPosY=30\nWindowWidth=520\nWindowHeight=410\n", 40, 30, 520, 410},
        {"WindowPosX=-1\nWindowPosY=-1\nWindowWidth=-1\nWindowHeight=300\n", first.x, first.y, first.width,
         300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gui);
        WriteFile(ini, std::string("[GUI]\n") + c.gui);
        XSession::Window frame;
        result = RunUntilClosed(
            Client(dir, RealClient({"-s", "-c"})), [&](pid_t, const XSession::Window& f) { frame = f; },
            [&](const XSession::Window& f) { return f.height == c.height && f.width == c.width; });
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(frame.x, c.x);
        EXPECT_EQ(frame.y, c.y);
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
        auto entries = *ReadIniEntries(ini);
        EXPECT_EQ(entries["/GUI/WindowPosX"], std::to_string(c.x));
        EXPECT_EQ(entries["/GUI/WindowPosY"], std::to_string(c.y));
        EXPECT_EQ(entries["/GUI/WindowWidth"], std::to_string(c.width));
        EXPECT_EQ(entries["/GUI/WindowHeight"], std::to_string(c.height));
    }
}

// Without "s" the splash comes first and stays, 2 s pass before the frame is
// shown, and the program ends once the frame is closed and the splash has
// timed out.
TEST_F(ClientStart, ShowsTheSplashBeforeTheFrame)
{
    TempDir dir;
    ChildProcess child;
    ASSERT_TRUE(child.Start(Client(dir, RealClient({"-c"}))));
    std::vector<XSession::Window> firstSeen;
    ASSERT_TRUE(x.WaitFor(
        child.Pid(),
        [&](const auto& windows) {
            firstSeen = windows;
            return !windows.empty();
        },
        60s));
    auto splashSeen = std::chrono::steady_clock::now();
    ASSERT_EQ(firstSeen.size(), 1u);
    EXPECT_NE(firstSeen[0].title, "Zarvokast") << "the frame came before the splash";
    EXPECT_NEAR(firstSeen[0].width, 360, 2);
    EXPECT_NEAR(firstSeen[0].height, 200, 2);

    std::vector<XSession::Window> windows;
    ASSERT_TRUE(x.WaitFor(
        child.Pid(),
        [&](const auto& now) {
            windows = now;
            return HasFrame(now);
        },
        60s));
    auto frameSeen = std::chrono::steady_clock::now();
    // The 2 s pause runs between the splash and the frame; the margin covers
    // how late the splash may have been seen.
    EXPECT_GE(frameSeen - splashSeen, 1500ms) << "no pause before the frame was shown";
    x.RequestClose(FrameOf(windows).id);
    auto result = child.Wait(60s);
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The splash image missing (the resource look-up replaced in the test's own
// copy of the application): the text on standard output, and start-up goes on.
TEST_F(ClientStart, AMissingSplashImageIsReportedAndStartUpGoesOn)
{
    TempDir dir;
    auto result =
        RunUntilClosed(Client(dir, {SelfExecutable(), "--run-client", "--without-resources", "-s", "-c"}));
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(kSplashText), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(std::string(kSplashText) + "\n"), std::string::npos)
        << "no line end is printed";
    EXPECT_TRUE(FileExists(dir / "zvkClient.ini"));
}

namespace {

using Reply = ScriptedHttpServer::Reply;
using Delivery = ScriptedHttpServer::Delivery;

const char kVersionRequest[] = "GET /zvkversion.php?app=Client&ver=0.97.01 HTTP/1.0";
// However the version-check server behaves, the client is gone this soon
// after its window is closed.
constexpr auto kExitLimit = 2s;

std::string VersionCheckIni(const ScriptedHttpServer& server)
{
    // Ports of its own, so clients started side by side do not meet.
    return "[Net]\nVersionCheckHost=" + server.HostAndPort() + "\nDatagramPort=0\nSessionPort=0\n";
}

std::string WithMessage(const std::string& message)
{
    return ScriptedHttpServer::Response(200, "OK", "===MESSAGE===\n" + message);
}

bool HasWindowTitled(const std::vector<XSession::Window>& windows, const std::string& title)
{
    return std::any_of(windows.begin(), windows.end(), [&](const auto& w) { return w.title == title; });
}

// What the sanitizers print when they find a fault.
bool HasSanitizerReport(const std::string& output)
{
    for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:"})
        if (output.find(mark) != std::string::npos)
            return true;
    return false;
}

// Asks every window of the process to close, again and again, from a thread
// of its own (with a display connection of its own) until it is stopped: a
// box that came up just before the frame's close holds the frame open until
// it is closed as well.
class WindowCloser
{
public:
    explicit WindowCloser(pid_t pid)
        : mThread([this, pid] {
              XSession x;
              while (!mStop) {
                  for (const auto& w : x.WindowsOf(pid))
                      x.RequestClose(w.id);
                  std::this_thread::sleep_for(100ms);
              }
          })
    {
    }
    ~WindowCloser()
    {
        mStop = true;
        mThread.join();
    }

private:
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

} // namespace

// One request at start-up and its message in one box, unless "c" is given:
// then no connection at all.
TEST_F(ClientStart, AsksTheVersionCheckServerOnceUnlessTheSwitchSaysNo)
{
    struct Case
    {
        std::vector<std::string> args;
        bool asks;
    };
    const Case cases[] = {
        {{"-s", "-c"}, false},
        {{"-s", "--noversioncheck"}, false},
        {{"-s"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        ScriptedHttpServer server;
        ASSERT_TRUE(server.Start({WithMessage("A new version is out.")})) << server.Error();
        TempDir dir;
        WriteFile(dir / "zvkClient.ini", VersionCheckIni(server));
        auto started = std::chrono::steady_clock::now();
        ChildProcess child;
        ASSERT_TRUE(child.Start(Client(dir, RealClient(c.args))));
        std::vector<XSession::Window> windows;
        ASSERT_TRUE(x.WaitFor(
            child.Pid(),
            [&](const auto& now) {
                windows = now;
                return HasFrame(now) && (!c.asks || HasWindowTitled(now, "Version Check"));
            },
            60s))
            << child.Wait(0ms).output;
        if (c.asks) {
            EXPECT_EQ(server.RequestLines(), std::vector<std::string>{kVersionRequest});
            // The box was shown once: nothing more comes.
            EXPECT_FALSE(server.WaitForConnections(2, 1000ms));
            auto boxes = std::count_if(windows.begin(), windows.end(),
                                       [](const auto& w) { return w.title == "Version Check"; });
            EXPECT_EQ(boxes, 1);
        } else {
            EXPECT_FALSE(server.WaitForConnections(
                1, std::chrono::duration_cast<std::chrono::milliseconds>(started + 10s -
                                                                         std::chrono::steady_clock::now())));
        }
        WindowCloser closer(child.Pid());
        auto result = child.Wait(60s);
        ASSERT_TRUE(result.exited) << result.output;
        EXPECT_EQ(result.exitCode, 0) << result.output;
    }
}

// Closing the window ends the client at once, whatever the version-check
// server does meanwhile; a reply that comes just as the window closes is
// tried many times, several clients side by side.
TEST_F(ClientStart, NoVersionCheckServerHoldsOrBreaksTheExit)
{
    struct Case
    {
        std::string name;
        Reply reply;
        bool answerAtClose = false;
    };
    std::vector<Case> cases = {
        {"never answers", {"", Delivery::Never}},
        {"trickles", {"HTTP/1.0 200 OK\r\n\r\n" + std::string(100, '.') + "===MESSAGE===\nLate",
                      Delivery::ByteByByte}},
    };
    for (int i = 0; i < 50; i++)
        cases.push_back({"answers as the window closes, run " + std::to_string(i + 1),
                         {WithMessage("Just in time."), Delivery::Whole, 60s}, true});

    auto runOne = [this](const Case& c, int order) {
        SCOPED_TRACE(c.name);
        XSession display;
        ScriptedHttpServer server;
        ASSERT_TRUE(server.Start(c.reply)) << server.Error();
        TempDir dir;
        WriteFile(dir / "zvkClient.ini", VersionCheckIni(server));
        ChildProcess child;
        ASSERT_TRUE(child.Start(Client(dir, RealClient({"-s"}))));
        std::vector<XSession::Window> windows;
        ASSERT_TRUE(display.WaitFor(
            child.Pid(),
            [&](const auto& now) {
                windows = now;
                return HasFrame(now);
            },
            60s))
            << child.Wait(0ms).output;
        // The request is out before the frame is built.
        ASSERT_TRUE(server.WaitForRequests(1, 10s));
        std::optional<WindowCloser> closer;
        auto closed = std::chrono::steady_clock::now();
        // The reply meets the close on either side of it, and during the
        // exit that follows.
        if (c.answerAtClose && order % 5 == 0)
            server.ReleaseDelays();
        display.RequestClose(FrameOf(windows).id);
        if (c.answerAtClose && order % 5 != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * (order % 10)));
            server.ReleaseDelays();
        }
        closer.emplace(child.Pid());
        auto result = child.Wait(60s);
        auto took = std::chrono::steady_clock::now() - closed;
        closer.reset();
        ASSERT_TRUE(result.exited) << result.output;
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_LE(took, kExitLimit) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                    << " ms";
        EXPECT_FALSE(HasSanitizerReport(result.output)) << result.output;
    };

    constexpr int kSideBySide = 4;
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kSideBySide; w++)
        workers.emplace_back([&] {
            for (size_t i = next++; i < cases.size(); i = next++)
                runOne(cases[i], int(i));
        });
    for (auto& worker : workers)
        worker.join();
}
