// The pieces every GUI test stands on: they must hold on a display shared
// with other tests and on a loaded machine.
#include "tests/support/ChildProcess.h"
#include "tests/support/ClientSandbox.h"
#include "tests/support/IniFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Whether the process is gone (a zombie nobody reaps counts as gone).
bool Gone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'Z';
}

bool GoneWithin(pid_t pid, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Gone(pid)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

} // namespace

// A window that vanished before a query (another test's, or our own child's
// splash) makes the query fail; the test process goes on.
TEST(XSession, AWindowGoneBeforeItsQueryIsNoError)
{
    XSession x;
    if (!x.IsOpen())
        GTEST_SKIP() << "needs an X display: the tests run under xvfb-run";
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    ::Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 50, 40, 0, 0, 0);
    XMapWindow(other, window);
    XSync(other, False);
    XDestroyWindow(other, window);
    XSync(other, False);
    XCloseDisplay(other);

    int errorsBefore = XSession::ErrorCount();
    XSession::Image image = x.Capture(window);
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(image.pixels.empty());
    x.RequestClose(window);
    // A query that waits for the display's answer, after which the close
    // request's error has been handled too.
    EXPECT_TRUE(x.WindowsOf(getpid()).empty());
    EXPECT_GE(XSession::ErrorCount(), errorsBefore + 2);
    EXPECT_EQ(XSession::LastErrorCode(), BadWindow);
}

// A test's child does not outlive the test, whether the test ends (the
// object goes) or dies without any clean-up.
TEST(ChildProcess, TheChildEndsWithTheTest)
{
    pid_t pid = -1;
    {
        ChildProcess child;
        ASSERT_TRUE(child.Start({{"sleep", "300"}, "", {}}));
        pid = child.Pid();
        ASSERT_FALSE(Gone(pid));
    }
    EXPECT_TRUE(GoneWithin(pid, 10s)) << "left running when the test ended";

    TempDir dir;
    std::string pidFile = dir / "pid";
    auto result = RunProcess({{SelfExecutable(), "--start-and-die", pidFile}, "", {}}, 60s);
    EXPECT_EQ(result.signal, SIGKILL) << result.output;
    ASSERT_TRUE(FileExists(pidFile)) << result.output;
    pid = pid_t(std::stol(ReadFile(pidFile)));
    EXPECT_TRUE(GoneWithin(pid, 10s)) << "left running when the test died";
    if (!Gone(pid))
        kill(pid, SIGKILL);
}

// The ports every client of a test gets in its ini file, whatever else the
// test writes there: free ones, different for each sandbox.
TEST(ClientSandbox, GivesEveryClientItsOwnPorts)
{
    ClientSandbox first, second;
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"nothing else", ""},
        {"another group", "[GUI]\nWindowHeight=300"},
        {"more of /Net", "[Misc]\nVerbose=1\n[Net]\nfile1=zvk://alice@host:1\n[Chat]\nPromptZvk=Z\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const ClientSandbox* sandbox : {&first, &second}) {
            sandbox->WriteIni(c.text);
            auto entries = ReadIniEntries(sandbox->IniPath());
            ASSERT_TRUE(entries);
            EXPECT_EQ((*entries)["/Net/DatagramPort"], std::to_string(sandbox->datagramPort));
            EXPECT_EQ((*entries)["/Net/SessionPort"], std::to_string(sandbox->sessionPort));
            if (c.text.find("file1") != std::string::npos) {
                EXPECT_EQ((*entries)["/Net/file1"], "zvk://alice@host:1");
                EXPECT_EQ((*entries)["/Chat/PromptZvk"], "Z");
                EXPECT_EQ((*entries)["/Misc/Verbose"], "1");
            }
        }
    }
    for (uint16_t port : {first.datagramPort, first.sessionPort, second.datagramPort, second.sessionPort})
        EXPECT_NE(port, 0);
    EXPECT_NE(first.datagramPort, second.datagramPort);
    EXPECT_NE(first.sessionPort, second.sessionPort);
}

// A close request that comes before the program can take it is lost; the
// request is repeated until the program has ended.
TEST(CloseUntilEnded, AsksAgainUntilTheProgramEnds)
{
    XSession x;
    if (!x.IsOpen())
        GTEST_SKIP() << "needs an X display: the tests run under xvfb-run";
    ChildProcess child;
    ASSERT_TRUE(child.Start({{SelfExecutable(), "--close-on-request", "3"}, "", {}}));
    std::vector<XSession::Window> windows = x.WaitForAny(child.Pid(), 60s);
    ASSERT_FALSE(windows.empty());
    auto result = CloseUntilEnded(x, child, windows[0].id, 60s);
    EXPECT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
