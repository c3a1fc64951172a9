#include "app/ResourceLoader.h"
#include "app/VersionCheckThread.h"
#include "records/GameRecord.h"
#include "tests/peers/FakeWarcraftSession.h"
#include "tests/peers/ScriptedHttpServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ClientSandbox.h"
#include "tests/support/FinishedGame.h"
#include "tests/support/IniFile.h"
#include "tests/support/LanGames.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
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

// The output without the toolkit's own diagnostics, each of which GLib starts
// on a new line.
std::string WithoutGtkDiagnostics(const std::string& output)
{
    static const std::regex diagnostic(R"(\n\([^)\n]*\): [A-Za-z-]+-(CRITICAL|WARNING) \*\*: [^\n]*\n)");
    return std::regex_replace(output, diagnostic, "");
}

XSession::Window FrameOf(const std::vector<XSession::Window>& windows)
{
    for (const auto& w : windows)
        if (w.title == "Zarvokast")
            return w;
    return {};
}

// The share of the image's pixels that the window shows in their place, each
// colour channel within a few steps (the display may round).
double ShareShowing(const XSession::Image& shown, const wxImage& image)
{
    int width = std::min(shown.width, image.GetWidth());
    int height = std::min(shown.height, image.GetHeight());
    if (width <= 0 || height <= 0)
        return 0;
    size_t alike = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint32_t pixel = shown.At(x, y);
            int dr = int(pixel >> 16 & 0xFF) - image.GetRed(x, y);
            int dg = int(pixel >> 8 & 0xFF) - image.GetGreen(x, y);
            int db = int(pixel & 0xFF) - image.GetBlue(x, y);
            if (std::abs(dr) <= 8 && std::abs(dg) <= 8 && std::abs(db) <= 8)
                alike++;
        }
    return double(alike) / (double(image.GetWidth()) * double(image.GetHeight()));
}

// How long a start or an exit may take: the sanitizer build on a machine
// whose every core is busy takes tens of seconds for what takes one here.
constexpr auto kStartTime = 120s;
constexpr auto kExitTime = 60s;

// The client started in a sandbox of its own (home, ports, no session bus);
// only the windows of its own process are looked at.
class ClientStart : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!x.IsOpen())
            GTEST_SKIP() << "needs an X display: the tests run under xvfb-run";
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
    // waits for the exit. Every window the client showed meanwhile is kept in
    // seen.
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
        auto note = [&](const std::vector<XSession::Window>& now) {
            windows = now;
            for (const auto& w : now)
                seen.insert(w.title);
        };
        bool shown = x.WaitFor(
            child.Pid(),
            [&](const std::vector<XSession::Window>& now) {
                note(now);
                return HasFrame(now) && (!settled || settled(FrameOf(now)));
            },
            kStartTime);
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
        note(x.WindowsOf(child.Pid()));
        return CloseUntilEnded(x, child, frame.id, kExitTime);
    }

    XSession x;
    std::set<std::string> seen;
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
        ClientSandbox sandbox;
        std::string ini = sandbox.IniPath();
        XSession::Window frame;
        auto result = RunUntilClosed(
            sandbox.Options(RealClient(args)),
            [&](pid_t pid, const XSession::Window& f) {
                frame = f;
                auto entries = ReadIniEntries(ini);
                ASSERT_TRUE(entries) << "no ini file while the client runs";
                EXPECT_EQ((*entries)["/Net/DatagramPort"], std::to_string(sandbox.datagramPort));
                EXPECT_EQ((*entries)["/Net/UplinkPort"], "10386");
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
// for the place the system chooses and for the size the layout needs. A size
// below the frame's minimum (the layout's width at the first start) is raised
// to it, and a place wholly off the display is dropped; a place partly on it
// stays.
TEST_F(ClientStart, TheGeometryWrittenAtExitIsReadBackAtTheNextStart)
{
    ClientSandbox sandbox;
    XSession::Window first;
    auto result = RunUntilClosed(
        sandbox.Options(RealClient({"-s", "-c"})),
        [&](pid_t, const XSession::Window& frame) { first = frame; },
        [](const XSession::Window& frame) { return frame.height == 480; });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    ASSERT_GT(first.width, 400) << "the connection bar sets the minimum width";

    struct Case
    {
        int storedX, storedY, storedWidth, storedHeight;
        int x, y, width, height; // 0 for a height: raised, not known here
    };
    const int wide = first.width + 60;
    const Case cases[] = {
        {40, 30, wide, 410, 40, 30, wide, 410},
        {-1, -1, -1, 300, first.x, first.y, first.width, 300},
        {40, 30, 12, 480, 40, 30, first.width, 480},
        {40, 30, wide, 1, 40, 30, wide, 0},
        {5000, 4000, wide, 410, first.x, first.y, wide, 410},
        {-5000, 30, wide, 410, first.x, first.y, wide, 410},
        {1200, 900, wide, 410, 1200, 900, wide, 410},
    };
    for (const Case& c : cases) {
        std::string gui = "WindowPosX=" + std::to_string(c.storedX) + "\nWindowPosY=" + std::to_string(c.storedY) +
                          "\nWindowWidth=" + std::to_string(c.storedWidth) +
                          "\nWindowHeight=" + std::to_string(c.storedHeight) + "\n";
        SCOPED_TRACE(gui);
        sandbox.WriteIni("[GUI]\n" + gui);
        XSession::Window frame;
        result = RunUntilClosed(
            sandbox.Options(RealClient({"-s", "-c"})), [&](pid_t, const XSession::Window& f) { frame = f; },
            [&](const XSession::Window& f) {
                return f.width == c.width && (c.height ? f.height == c.height : f.height > c.storedHeight);
            });
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(frame.x, c.x);
        EXPECT_EQ(frame.y, c.y);
        EXPECT_EQ(frame.width, c.width);
        if (c.height)
            EXPECT_EQ(frame.height, c.height);
        else
            EXPECT_LT(frame.height, 480) << "raised to the minimum, no more";
        auto entries = *ReadIniEntries(sandbox.IniPath());
        EXPECT_EQ(entries["/GUI/WindowPosX"], std::to_string(frame.x));
        EXPECT_EQ(entries["/GUI/WindowPosY"], std::to_string(frame.y));
        EXPECT_EQ(entries["/GUI/WindowWidth"], std::to_string(frame.width));
        EXPECT_EQ(entries["/GUI/WindowHeight"], std::to_string(frame.height));
    }
}

// Without "s" the splash comes first, painted with its image and staying so
// through the 2 s pause, and the program ends once the frame is closed and
// the splash has timed out.
TEST_F(ClientStart, ShowsThePaintedSplashThroughThePauseBeforeTheFrame)
{
    wxInitAllImageHandlers();
    std::unique_ptr<wxMemoryInputStream> stream(LoadResourceStream("zvkSplash", "BITMAP"));
    ASSERT_TRUE(stream);
    wxImage expected(*stream, wxBITMAP_TYPE_ANY);
    ASSERT_TRUE(expected.IsOk());

    ClientSandbox sandbox;
    ChildProcess child;
    ASSERT_TRUE(child.Start(sandbox.Options(RealClient({"-c"}))));
    std::vector<XSession::Window> firstSeen = x.WaitForAny(child.Pid(), kStartTime);
    ASSERT_FALSE(firstSeen.empty());
    auto splashSeen = std::chrono::steady_clock::now();
    ASSERT_EQ(firstSeen.size(), 1u);
    XSession::Window splash = firstSeen[0];
    EXPECT_NE(splash.title, "Zarvokast") << "the frame came before the splash";
    EXPECT_NEAR(splash.width, expected.GetWidth(), 2);
    EXPECT_NEAR(splash.height, expected.GetHeight(), 2);

    // Each look takes the splash's pixels first and the frame's state after
    // them: a frame not yet shown then means the pixels came from the pause.
    size_t looks = 0, painted = 0, lostAfterPainted = 0;
    double lastShare = 0;
    std::vector<XSession::Window> windows;
    bool frameShown = x.WaitFor(
        child.Pid(),
        [&](const auto&) {
            XSession::Image image = x.Capture(splash.id);
            windows = x.WindowsOf(child.Pid());
            if (HasFrame(windows))
                return true;
            looks++;
            lastShare = ShareShowing(image, expected);
            if (lastShare >= 0.95)
                painted++;
            else if (painted > 0)
                lostAfterPainted++;
            return false;
        },
        kStartTime);
    ASSERT_TRUE(frameShown);
    auto frameSeen = std::chrono::steady_clock::now();
    EXPECT_GT(painted, 0u) << "the splash was not painted during the pause: " << looks << " looks, at last "
                           << lastShare * 100 << "% of its pixels";
    EXPECT_EQ(lostAfterPainted, 0u) << "once painted, the splash stays so";
    // The 2 s pause runs between the splash and the frame; the margin covers
    // how late the splash may have been seen.
    EXPECT_GE(frameSeen - splashSeen, 1500ms) << "no pause before the frame was shown";
    auto result = CloseUntilEnded(x, child, FrameOf(windows).id, kExitTime);
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The splash image missing (the resource look-up replaced in the test's own
// copy of the application): the text on standard output, and start-up goes on.
TEST_F(ClientStart, AMissingSplashImageIsReportedAndStartUpGoesOn)
{
    ClientSandbox sandbox;
    auto result = RunUntilClosed(
        sandbox.Options({SelfExecutable(), "--run-client", "--without-resources", "-s", "-c"}));
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(kSplashText), std::string::npos) << result.output;
    EXPECT_EQ(WithoutGtkDiagnostics(result.output).find(std::string(kSplashText) + "\n"), std::string::npos)
        << "no line end is printed: " << result.output;
    EXPECT_TRUE(FileExists(sandbox.IniPath()));
}

// A recent server in the ini file and no Secret Service: its password cannot
// be looked up, which the Log page (and its file) says once the main window is
// up, and no box waits to be clicked (with one, the frame would not close).
TEST_F(ClientStart, AMissingKeyringIsLoggedWithoutABox)
{
    ClientSandbox sandbox;
    sandbox.WriteIni("[Net]\nfile1=zvk://alice@host.example:10383\n");
    ASSERT_TRUE(std::filesystem::create_directory(sandbox.dir / "log"));
    auto result = RunUntilClosed(sandbox.Options(RealClient({"-s", "-c"})), {},
                                 [](const XSession::Window& f) { return f.height == 480; });
    EXPECT_TRUE(result.exited) << "the frame did not close: " << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The splash (untitled) comes and goes with "s" too.
    for (const std::string& title : seen)
        EXPECT_TRUE(title == "Zarvokast" || title.empty()) << "a window besides the frame: " << title;
    std::string logged;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.dir / "log"))
        logged += ReadFile(entry.path().string());
    EXPECT_NE(logged.find("No credential store is reachable"), std::string::npos) << logged;
    EXPECT_NE(logged.find("no saved password for zvk://alice@host.example:10383"), std::string::npos) << logged;
}

namespace {

// A locale whose decimal separator is a comma, made from the system's
// locale sources into the folder; false when it cannot be made there. The
// check runs in a child: this process keeps the C locale.
bool MakeCommaLocale(const std::string& folder)
{
    const ChildProcess::Result made =
        RunProcess({{"localedef", "-i", "de_DE", "-f", "UTF-8", folder + "/de_DE.UTF-8"}, "", {}}, 60s);
    if (!made.exited)
        return false;
    const ChildProcess::Result shown = RunProcess(
        {{"locale", "-k", "decimal_point"}, "", {{"LOCPATH", folder}, {"LC_ALL", "de_DE.UTF-8"}}}, 60s);
    return shown.exited && shown.exitCode == 0 &&
           shown.output.find("decimal_point=\",\"") != std::string::npos;
}

} // namespace

// The viewer's locale writes numbers with a comma: the toolkit leaves the
// program's numbers in the C locale, so /speed reads and shows a point.
TEST_F(ClientStart, SpeedsReadAndShowAPointUnderACommaLocale)
{
    ClientSandbox sandbox;
    const std::string locales = sandbox.dir / "locales";
    std::filesystem::create_directory(locales);
    if (!MakeCommaLocale(locales))
        GTEST_SKIP()
            << "no comma-decimal locale could be made with localedef (the locales package is missing?)";

    constexpr u32 kGame = 0x00DECAFE;
    std::unique_ptr<GameRecord> saved = MakeFinishedGame(kGame, "Comma", StatusCompleted, 1700000000);
    ASSERT_TRUE(saved->SaveToDirectory(sandbox.dir.Path().string()));
    std::string file;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.dir.Path()))
        if (entry.path().extension() == ".zvk")
            file = entry.path().string();
    ASSERT_FALSE(file.empty());

    ChildProcess::Options options =
        sandbox.Options({SelfExecutable(), "--run-client", "--with-game", file, "-s", "-c"});
    options.env.push_back({"LOCPATH", locales});
    options.env.push_back({"LC_ALL", "de_DE.UTF-8"});
    options.env.push_back({"LANG", "de_DE.UTF-8"});
    std::vector<std::string> replies;
    auto result = RunUntilClosed(options, [&](pid_t, const XSession::Window&) {
        FakeWarcraftSession viewer;
        ASSERT_TRUE(viewer.Connect(sandbox.sessionPort)) << viewer.Error();
        ASSERT_TRUE(viewer.Join(kGame, "Viewer"));
        ASSERT_TRUE(viewer.WaitForMessages(FakeWarcraftSession::kChatFromHost, 1, 30s)) << "no welcome";
        for (const char* typed : {"/speed 2.5", "/help speed", "/speed 2,5"}) {
            const size_t before = viewer.Chats().size();
            ASSERT_TRUE(viewer.Send(FakeWarcraftSession::ChatToHost(0x10, typed)));
            ASSERT_TRUE(viewer.WaitUntil([&] { return viewer.Chats().size() >= before + 1; }, 30s)) << typed;
            viewer.ListenFor(200ms);
            const auto chats = viewer.Chats();
            for (size_t i = before; i < chats.size(); ++i)
                replies.push_back(chats[i].text);
        }
    });
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(replies,
              (std::vector<std::string>{"[ZVK]New Replayspeed is 2.50.", "[ZVK]Usage: /speed <speed>",
                                        "[ZVK]Changes the game speed (max 4.0). Current is 2.50.",
                                        "[ZVK]/speed: Bad argument."}));
}

namespace {

using Reply = ScriptedHttpServer::Reply;
using Delivery = ScriptedHttpServer::Delivery;

const char kVersionRequest[] = "GET /zvkversion.php?app=Client&ver=0.97.01 HTTP/1.0";
// However the version-check server behaves, the client is gone this soon
// after its window is closed: well within the check's own time limit.
#ifdef ZVK_SANITIZED
constexpr auto kExitLimit = 6s; // the leak scan at exit takes seconds on a loaded machine
#else
constexpr auto kExitLimit = 2s;
#endif
static_assert(kExitLimit < std::chrono::seconds(VersionCheckThread::kTimeLimitSeconds));

std::string VersionCheckIni(const ScriptedHttpServer& server)
{
    return "[Net]\nVersionCheckHost=" + server.HostAndPort() + "\n";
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
        ClientSandbox sandbox;
        sandbox.WriteIni(VersionCheckIni(server));
        auto started = std::chrono::steady_clock::now();
        ChildProcess child;
        ASSERT_TRUE(child.Start(sandbox.Options(RealClient(c.args))));
        std::vector<XSession::Window> windows;
        ASSERT_TRUE(x.WaitFor(
            child.Pid(),
            [&](const auto& now) {
                windows = now;
                return HasFrame(now) && (!c.asks || HasWindowTitled(now, "Version Check"));
            },
            kStartTime))
            << child.Wait(0ms).output;
        if (c.asks) {
            EXPECT_EQ(server.RequestLines(), std::vector<std::string>{kVersionRequest});
            // The box was shown once: nothing more comes.
            EXPECT_FALSE(server.WaitForConnections(2, 1000ms));
            auto boxes = std::count_if(windows.begin(), windows.end(),
                                       [](const auto& w) { return w.title == "Version Check"; });
            EXPECT_EQ(boxes, 1);
        } else {
            // A check would have begun before the frame was built.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(started + 10s -
                                                                              std::chrono::steady_clock::now());
            EXPECT_FALSE(server.WaitForConnections(1, std::max(left, std::chrono::milliseconds(2000))));
        }
        WindowCloser closer(child.Pid());
        auto result = child.Wait(kExitTime);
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
        ClientSandbox sandbox;
        sandbox.WriteIni(VersionCheckIni(server));
        ChildProcess child;
        ASSERT_TRUE(child.Start(sandbox.Options(RealClient({"-s"}))));
        std::vector<XSession::Window> windows;
        ASSERT_TRUE(display.WaitFor(
            child.Pid(),
            [&](const auto& now) {
                windows = now;
                return HasFrame(now);
            },
            kStartTime))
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
        auto result = child.Wait(kExitTime);
        auto took = std::chrono::steady_clock::now() - closed;
        closer.reset();
        ASSERT_TRUE(result.exited) << result.output;
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_LE(took, kExitLimit) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                    << " ms";
        EXPECT_FALSE(HasSanitizerReport(result.output)) << result.output;
    };

    constexpr int kSideBySide = 3;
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
