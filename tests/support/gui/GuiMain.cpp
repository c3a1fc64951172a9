#include "tests/support/gui/GuiMain.h"

#include "tests/support/HeadlessMain.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace {

bool sGuiUp = false;

// No main loop of its own: the tests run the event loop while they wait.
class GuiTestApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        // Lines the code under test logs go to standard error, never into a
        // box that would wait for a click.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        // GTK loads its theme with the first window, which takes seconds in
        // the sanitizer build; in the program that happens long before any
        // box, so it happens here before the tests, not inside one.
        delete new wxFrame(nullptr, wxID_ANY, "warm-up");
        // The theme fades a control turned off over a few frames; a
        // screenshot shows the state it is in.
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        return true;
    }
};

void SetPrivateEnvironment(const TempDir& home)
{
    setenv("HOME", home.Path().c_str(), 1);
    std::string runtime = home / "run";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HTTP_PROXY", "http_proxy",
                             "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
        unsetenv(name);
    // A bus that is not there: nothing is autolaunched behind the tests.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home / "no-bus").c_str(), 1);
    // The web views: a cache of this run's own, and no GL under Xvfb.
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "UTC", 1);
}

} // namespace

bool GuiAvailable()
{
    return sGuiUp;
}

int RunGuiTests(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    TempDir home;
    SetPrivateEnvironment(home);
    wxApp::SetInstance(new GuiTestApp);
    if (!wxEntryStart(argc, argv)) {
        // wxEntryStart has deleted the application object.
        return RunHeadlessTests(argc, argv);
    }
    if (!wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return 1;
    }
    sGuiUp = true;
    int result = RUN_ALL_TESTS();
    sGuiUp = false;
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
