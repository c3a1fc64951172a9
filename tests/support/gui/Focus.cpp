#include "tests/support/gui/Focus.h"

#include "tests/support/EventLoop.h"

#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <gdk/gdk.h>
#include <gtk/gtk.h>

bool ActivateWindow(wxTopLevelWindow* window, std::chrono::milliseconds timeout)
{
    window->Show();
    if (!RunEventLoopUntil([&] { return window->IsShownOnScreen(); }, timeout))
        return false;
    // With no window manager nobody hands out the focus: the window takes
    // it itself, and keys then go to it wherever the pointer is.
    // The pointer goes over it as the user's would; GTK may not draw a new
    // window before an event of the pointer comes.
    const wxRect area = window->GetScreenRect();
    wxUIActionSimulator().MouseMove(area.GetPosition() + wxPoint(area.width / 2, area.height / 2));
    window->Raise();
    if (GdkWindow* gdk = gtk_widget_get_window(window->GetHandle()))
        gdk_window_focus(gdk, GDK_CURRENT_TIME);
    return RunEventLoopUntil([&] { return window->IsActive(); }, timeout);
}

bool FocusAndWait(wxWindow* control, std::chrono::milliseconds timeout)
{
    control->SetFocus();
    return RunEventLoopUntil([&] { return wxWindow::FindFocus() == control; }, timeout);
}

void TypeKeys(const std::string& keys)
{
    wxUIActionSimulator simulator;
    for (char c : keys) {
        switch (c) {
        case '\b':
            simulator.Char(WXK_BACK);
            break;
        case '\r':
            simulator.Char(WXK_RETURN);
            break;
        case '\t':
            simulator.Char(WXK_TAB);
            break;
        default:
            simulator.Char(c);
            break;
        }
    }
}
