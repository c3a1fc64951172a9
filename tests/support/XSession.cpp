/*
 * Looks at the X display as a client of its own: it walks the root window's children, keeps the
 * viewable ones whose process id matches, and reads their titles, geometry and pixels. WaitFor
 * repeats that walk until the caller's condition holds, and WaitForAny builds on it. Failed
 * requests reach a process-wide handler that only notes them, so the queries go by return values
 * to notice a window that is gone. Without an open display they return empty or false results.
 */
#include "tests/support/XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <atomic>

namespace {

// Shared by all sessions, as Xlib keeps one error handler per process. Neither value is reset, so
// judging a single step takes a count from before it.
std::atomic<int> gErrors{0};
std::atomic<int> gLastError{0};

// Xlib's default handler ends the process. A window of another process (or of
// our own child) may vanish between two requests; the request then fails and
// the caller skips that window.
int NoteError(Display*, XErrorEvent* error)
{
    gErrors++;
    gLastError = error->error_code;
    return 0;
}

// Leaves pid untouched when it returns false.
bool PidOf(Display* display, ::Window window, pid_t& pid)
{
    Atom property = XInternAtom(display, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success ||
        !data)
        return false;
    bool found = count == 1 && format == 32;
    // Xlib hands out format 32 items as longs, 8 bytes each on 64-bit Linux, hence the read as
    // unsigned long before narrowing.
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
    // The length counts 32-bit units, so 1024 of them cut a title at 4096 bytes.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    // A window without the UTF-8 name may still carry the older WM_NAME property.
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
    XSetErrorHandler(NoteError);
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
        // A window that vanished since the tree was read fails one of these requests and is
        // skipped, as is one that states no process id.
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
        // Events serve only as a wake-up and are thrown away; left on the socket they would make
        // poll return at once and the loop spin.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        // Checked before the clock, so even a zero timeout gets one look.
        if (done(WindowsOf(pid)))
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Woken by the next event; properties set on windows we do not watch
        // raise none, so the windows are looked at again now and then.
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        // Events Xlib has read during the queries wait in its own queue and do not wake poll; the
        // cap bounds that delay too. With 450 ms left it sleeps at most 200, with 30 left at most
        // 30.
        poll(&p, 1, int(std::min<long long>(left.count(), 200)));
    }
}

std::vector<XSession::Window> XSession::WaitForAny(pid_t pid, std::chrono::milliseconds timeout)
{
    std::vector<Window> windows;
    // The result is not needed: after a timeout the last list stored was an empty one.
    WaitFor(
        pid,
        [&](const std::vector<Window>& now) {
            windows = now;
            return !now.empty();
        },
        timeout);
    return windows;
}

XSession::Image XSession::Capture(unsigned long window)
{
    Image image;
    if (!mDisplay)
        return image;
    Display* display = mDisplay;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return image;
    XImage* grabbed = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                                unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!grabbed)
        return image;
    image.width = grabbed->width;
    image.height = grabbed->height;
    image.pixels.reserve(size_t(image.width) * size_t(image.height));
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            unsigned long pixel = XGetPixel(grabbed, x, y);
            auto channel = [pixel](unsigned long mask) {
                // A zero mask has no set bit for the shifting loop to stop at.
                if (!mask)
                    return 0u;
                unsigned long value = pixel & mask;
                // With a red mask of 0xF800, eleven shifts bring the mask to 31; a value of 16
                // then gives 16 * 255 / 31 = 131, and 31 gives 255.
                while (!(mask & 1)) {
                    mask >>= 1;
                    value >>= 1;
                }
                // Scaled to 8 bits whatever the visual's depth.
                return unsigned(value * 255 / mask);
            };
            image.pixels.push_back(channel(grabbed->red_mask) << 16 | channel(grabbed->green_mask) << 8 |
                                   channel(grabbed->blue_mask));
        }
    XDestroyImage(grabbed);
    return image;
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
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    // No reply is awaited, so the event must be pushed out of Xlib's buffer here; an error for a
    // vanished window is noticed only during later traffic.
    XFlush(display);
}

int XSession::ErrorCount()
{
    return gErrors;
}

int XSession::LastErrorCode()
{
    return gLastError;
}
