#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct _XDisplay;

// The X display the tests run on (Xvfb, no window manager), seen from outside
// the client: its top-level windows, their geometry, and the close request a
// window manager sends when the user clicks a window's close box.
class XSession
{
public:
    struct Window
    {
        unsigned long id = 0;
        std::string title;
        int x = 0, y = 0, width = 0, height = 0;
    };

    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool IsOpen() const { return mDisplay != nullptr; }

    // The mapped top-level windows of a process.
    std::vector<Window> WindowsOf(pid_t pid);

    // Waits, following the display's events, until the windows of the
    // process satisfy the condition or the time is up.
    bool WaitFor(pid_t pid, const std::function<bool(const std::vector<Window>&)>& done,
                 std::chrono::milliseconds timeout);

    // Asks the window to close (WM_DELETE_WINDOW).
    void RequestClose(unsigned long window);

private:
    _XDisplay* mDisplay = nullptr;
};
