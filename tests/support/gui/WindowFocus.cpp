/*
 * Shows a top-level window, sets the X input focus on it directly, and takes success from the
 * toolkit's active state, not from the X call.
 */
#include "tests/support/gui/WindowFocus.h"

#include "tests/support/EventLoop.h"

#include <wx/toplevel.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

bool RaiseAndActivate(wxTopLevelWindow* window, std::chrono::milliseconds timeout)
{
    // One deadline bounds both waits: with 500 ms, a first wait of 200 leaves 300 for the second.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    window->Show();
    window->Raise();
    if (!RunEventLoopUntil([&] { return window->IsShownOnScreen(); }, left()))
        return false;
    GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
    GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow))
        return false;
    // GDK asks a window manager to activate it; with none there, the focus
    // is set on the X window itself.
    gdk_x11_display_error_trap_push(gdk_window_get_display(gdkWindow));
    // X answers with BadMatch if the window is not viewable yet; the trap keeps that error from
    // ending the process.
    XSetInputFocus(GDK_WINDOW_XDISPLAY(gdkWindow), GDK_WINDOW_XID(gdkWindow), RevertToParent, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(gdkWindow));
    return RunEventLoopUntil([&] { return window->IsActive(); }, left());
}
