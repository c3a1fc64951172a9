/*
 * Watches other processes' windows over an X connection of its own: it finds a process's windows
 * by the pid they publish, waits until they satisfy a condition, and posts close requests. The
 * constructor opens the one connection the methods share, and without it they return empty, false
 * or nothing at once. WaitFor repeats WindowsOf and uses the events only as a wake-up, not as
 * data. A window may vanish between two requests, so a failed look-up skips that window instead of
 * ending the process.
 */
#include "tests/app/XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

namespace {

// Windows of other tests on the shared display vanish between a look at the
// tree and a look at one of them; Xlib's default handler would end the test.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

bool PidOf(Display* display, ::Window window, pid_t& pid)
{
    Atom property = XInternAtom(display, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // A window without the property still gives Success, with data left null, so both are tested.
    // The caller's pid is written only when the result is true.
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success ||
        !data)
        return false;
    bool found = count == 1 && format == 32;
    // Xlib hands out format 32 items as longs, 8 bytes each on 64-bit Linux, so the value is read
    // as unsigned long and not as a 32-bit integer.
    if (found)
        pid = pid_t(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
    return found;
}

std::string TitleOf(Display* display, ::Window window)
{
    Atom property = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    // The length counts 32-bit units, so 1024 reads at most 4096 bytes of title. Without this
    // property the older WM_NAME is tried, and without either the title is empty.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

} // namespace

XSession::XSession()
{
    // Xlib keeps one handler for the whole process, not one per connection.
    XSetErrorHandler(IgnoreXErrors);
    mDisplay = XOpenDisplay(nullptr);
    if (mDisplay) {
        Display* display = mDisplay;
        // Windows being mapped, unmapped or renamed wake WaitFor.
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask | PropertyChangeMask);
    }
}

XSession::~XSession()
{
    if (mDisplay)
        XCloseDisplay(mDisplay);
}

std::vector<XSession::Window> XSession::WindowsOf(pid_t pid)
{
    std::vector<Window> windows;
    if (!mDisplay)
        return windows;
    Display* display = mDisplay;
    ::Window root, parent;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return windows;
    for (unsigned int i = 0; i < count; i++) {
        XWindowAttributes attributes;
        pid_t owner = 0;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable ||
            !PidOf(display, children[i], owner) || owner != pid)
            continue;
        Window w;
        w.id = children[i];
        w.title = TitleOf(display, children[i]);
        w.x = attributes.x;
        w.y = attributes.y;
        w.width = attributes.width;
        w.height = attributes.height;
        windows.push_back(w);
    }
    // XQueryTree leaves this null when the root has no children, and XFree must not be given null.
    if (children)
        XFree(children);
    return windows;
}

bool XSession::WaitFor(pid_t pid, const std::function<bool(const std::vector<Window>&)>& done,
                       std::chrono::milliseconds timeout)
{
    if (!mDisplay)
        return false;
    Display* display = mDisplay;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The queue is emptied before the look, so that a change after it leaves a new event to
        // wake the poll.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        if (done(WindowsOf(pid)))
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        // Tested after the look, so even a timeout of zero looks once.
        if (left.count() <= 0)
            return false;
        // Woken by the next event; properties set on windows we do not watch
        // raise none, so the windows are looked at again now and then.
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        // Requests made by WindowsOf can pull events into Xlib's queue, where poll no longer sees
        // them; the 200 ms cap bounds that delay too.
        poll(&p, 1, int(std::min<long long>(left.count(), 200)));
    }
}

void XSession::RequestClose(unsigned long window)
{
    if (!mDisplay)
        return;
    Display* display = mDisplay;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // The event would otherwise stay in Xlib's output buffer until some later call flushed it.
    XFlush(display);
}
