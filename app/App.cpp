#include "app/App.h"

#include "app/MainFrame.h"
#include "app/MessageBoxNotifier.h"
#include "app/ResourceLoader.h"
#include "app/VersionCheckHandOver.h"
#include "app/VersionCheckThread.h"
#include "chat/CommandRegistry.h"
#include "core/ClientCore.h"
#include "platform/LocalPort.h"
#include "records/Clock.h"
#include "records/Version.h"

#include <wx/bitmap.h>
#include <wx/cmdline.h>
#include <wx/confbase.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/socket.h>
#include <wx/splash.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <cstdio>
#include <memory>
#include <new>

namespace {

// Longest wait for the splash's first paint; a display that never paints it
// does not hold start-up up for longer.
constexpr long kSplashPaintWait = 3000; // ms

// GTK paints only from an event loop, and the pause before the main window
// handles no events, so the splash is painted here, at once. Nothing that a
// yield could run early exists yet: no core, no socket, no timer but the
// splash's own.
void PaintSplash(wxSplashScreen* splash)
{
    wxWindow* window = splash->GetSplashWindow();
    bool painted = false;
    auto seen = [&painted](wxPaintEvent& event) {
        painted = true;
        event.Skip();
    };
    window->Bind(wxEVT_PAINT, seen);
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        wxStopWatch waited;
        while (!painted && waited.Time() < kSplashPaintWait) {
            loop.YieldFor(wxEVT_CATEGORY_UI);
            if (!painted)
                wxMilliSleep(5);
        }
    }
    window->Unbind(wxEVT_PAINT, seen);
    // Sends the drawing to the display before the pause begins.
    window->Update();
}

} // namespace

bool App::OnInit()
{
    wxInitAllImageHandlers();
    Clock::StartTimer();
    SetVendorName("Zarvokast");
    SetAppName("Client");

    static const wxCmdLineEntryDesc kCommandLine[] = {
        {wxCMD_LINE_SWITCH, "s", "nosplash", "", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_SWITCH, "c", "noversioncheck", "", wxCMD_LINE_VAL_NONE, 0},
        wxCMD_LINE_DESC_END,
    };
    wxCmdLineParser parser(kCommandLine, argc, argv);
    // An unknown switch is reported by the parser and changes nothing.
    parser.Parse(false);
    bool noSplash = parser.Found("s");
    bool noVersionCheck = parser.Found("c");

    wxSplashScreen* splash = nullptr;
    {
        // A missing image must not bring up the toolkit's error box.
        wxLogNull quiet;
        wxBitmap bitmap;
        if (!LoadBitmapResource(bitmap, "zvkSplash", "BITMAP")) {
            std::fputs("Could not load splash image!", stdout);
            std::fflush(stdout);
        } else {
            splash =
                new wxSplashScreen(bitmap, wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT, 4000, nullptr, -1);
        }
    }
    // With "s" the splash goes before the event loop could show it.
    if (splash && !noSplash)
        PaintSplash(splash);

    RegisterCommands();

    if (ClientCore* core = ClientCore::Get())
        core->SetMessageNotifier(std::make_unique<MessageBoxNotifier>());

    if (!noVersionCheck)
        StartVersionCheck();

    wxFileSystem::AddHandler(new wxMemoryFSHandler);

    MainFrame* frame = new MainFrame;
    if (!noSplash)
        wxSleep(2);
    frame->Show();
    SetTopWindow(frame);

    wxConfigBase* config = wxConfigBase::Get();
    config->SetPath("/GUI");
    int height = int(config->ReadLong("WindowHeight", 480));
    int width = int(config->ReadLong("WindowWidth", -1));
    int y = int(config->ReadLong("WindowPosY", -1));
    int x = int(config->ReadLong("WindowPosX", -1));
    // A stored size below the frame's minimum (an older build stored a
    // 12 x 480 window) would cut the connection bar off.
    wxSize minimum = frame->GetMinSize();
    if (width != -1 && width < minimum.x)
        width = minimum.x;
    if (height != -1 && height < minimum.y)
        height = minimum.y;
    // A display that is gone would leave the window where nobody sees it.
    if (x != -1 || y != -1) {
        wxRect now = frame->GetRect();
        wxRect placed(x == -1 ? now.x : x, y == -1 ? now.y : y, width == -1 ? now.width : width,
                      height == -1 ? now.height : height);
        bool seen = false;
        for (unsigned i = 0; i < wxDisplay::GetCount(); i++)
            seen = seen || wxDisplay(i).GetGeometry().Intersects(placed);
        if (!seen)
            x = y = -1;
    }
    frame->SetSize(x, y, width, height, wxSIZE_AUTO);

    frame->SelectFirstPage();

    if (noSplash && splash)
        delete splash;
    return true;
}

int App::OnExit()
{
    VersionCheckHandOver::CloseCurrent();
    // Deleting the core writes the ini file.
    ClientCore::Get(true);
    return 0;
}

void App::ExitMainLoop()
{
    VersionCheckHandOver::CloseCurrent();
    wxApp::ExitMainLoop();
}

void App::StartVersionCheck()
{
    wxString host = VersionCheckThread::kDefaultHost;
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        config->SetPath("/Net");
        host = ClientCore::ReadConfigString(config, "VersionCheckHost", host, false);
    }
    // Sockets are set up on the GUI thread before another thread uses one.
    wxSocketBase::Initialize();
    uint16_t port = FreeLocalTcpPort();
    VersionCheckThread* thread = new (std::nothrow) VersionCheckThread(
        "Client", VersionToText(ClientVersion), host, port, VersionCheckHandOver::Open(port));
    if (!thread || thread->Create() != wxTHREAD_NO_ERROR) {
        delete thread;
        wxLogMessage("Cannot create version check thread!");
        return;
    }
    // Created and never run, the thread waits to be told to end.
    if (thread->Run() != wxTHREAD_NO_ERROR)
        thread->Delete();
}
