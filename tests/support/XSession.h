#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct _XDisplay;

// The X display the tests run on (Xvfb, no window manager), seen from outside
// the client: the top-level windows of one process, their geometry and
// pixels, and the close request a window manager sends when the user clicks a
// window's close box. Tests share the display, and windows come and go under
// the queries: an X error (a window gone meanwhile) makes a query fail
// instead of ending the test process.
class XSession
{
public:
    struct Window
    {
        unsigned long id = 0;
        std::string title;
        int x = 0, y = 0, width = 0, height = 0;
    };
    // A window's pixels, row by row, 0xRRGGBB each; empty when it could not
    // be read.
    struct Image
    {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    };

    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool IsOpen() const { return mDisplay != nullptr; }

    // The mapped top-level windows of a process (by their _NET_WM_PID).
    std::vector<Window> WindowsOf(pid_t pid);

    // Waits, following the display's events, until the windows of the
    // process satisfy the condition or the time is up.
    bool WaitFor(pid_t pid, const std::function<bool(const std::vector<Window>&)>& done,
                 std::chrono::milliseconds timeout);

    // Waits until the process shows a window: its windows then, none when
    // the time ran out.
    std::vector<Window> WaitForAny(pid_t pid, std::chrono::milliseconds timeout);

    // What the window shows now.
    Image Capture(unsigned long window);

    // Asks the window to close (WM_DELETE_WINDOW).
    void RequestClose(unsigned long window);

    // X errors met by the queries of every session of this process, and the
    // code of the last one (BadWindow for a window that was gone).
    static int ErrorCount();
    static int LastErrorCode();

private:
    _XDisplay* mDisplay = nullptr;
};
