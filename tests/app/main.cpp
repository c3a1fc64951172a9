// The GUI tests, and the child modes they run this binary in:
//   app_tests [GTEST-FLAGS...] [--gui]
//     the tests; with --gui inside a GUI application object, where the
//     suites named Gui... build windows in process; without it they look at
//     the client's windows from outside and this process opens none;
//   app_tests --run-client [--without-resources] [--with-game FILE] CLIENT-ARGUMENTS...
//     the application itself, with a replaced resource look-up, or with a
//     recorded game loaded once it is up, as the user loads a file;
//   app_tests --start-and-die PID-FILE
//     starts a long-running program as a test would, writes its pid into the
//     file and is killed at once, with no clean-up of its own;
//   app_tests --close-on-request N
//     shows one window and exits (status 0) at the N-th close request, as a
//     program does that is not ready for the first ones.
#include "app/App.h"
#include "core/ClientCore.h"
#include "records/GameRecord.h"
#include "resources/Resources.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HeadlessMain.h"
#include "tests/support/TempDir.h"
#include "tests/support/gui/GuiMain.h"

#include <wx/init.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The application, which offers a recorded game on the LAN once it is up.
class AppWithGame : public App
{
public:
    explicit AppWithGame(std::string path) : mPath(std::move(path)) {}
    bool OnInit() override
    {
        if (!App::OnInit())
            return false;
        ClientCore* core = ClientCore::Get();
        auto game = std::make_unique<GameRecord>(0);
        const wxString error = game->LoadFile(wxString::FromUTF8(mPath));
        if (!core || !error.empty()) {
            std::fprintf(stderr, "cannot load %s: %s\n", mPath.c_str(),
                         static_cast<const char*>(error.utf8_str()));
            return false;
        }
        game->mOffer = OfferUserOn;
        core->AddGame(game);
        core->UpdateSessions(false);
        return true;
    }

private:
    std::string mPath;
};

int RunClient(int argc, char** argv)
{
    // argv[0] stays the program; the mode's own arguments are dropped.
    std::vector<char*> args = {argv[0]};
    int i = 2;
    if (i < argc && std::strcmp(argv[i], "--without-resources") == 0) {
        Resources::SetLookup([](std::string_view, std::string_view) { return Resources::Bytes(); });
        i++;
    }
    std::string game;
    if (i + 1 < argc && std::strcmp(argv[i], "--with-game") == 0) {
        game = argv[i + 1];
        i += 2;
    }
    for (; i < argc; i++)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    int count = int(args.size()) - 1;
    wxApp::SetInstance(game.empty() ? new App : new AppWithGame(game));
    return wxEntry(count, args.data());
}

int StartAndDie(const char* pidFile)
{
    ChildProcess child;
    if (!child.Start({{"sleep", "300"}, "", {}}))
        return 2;
    WriteFile(pidFile, std::to_string(child.Pid()));
    raise(SIGKILL);
    return 3;
}

int CloseOnRequest(int requests)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 60, 40, 0, 0, 0);
    unsigned long pid = unsigned(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XMapWindow(display, window);
    XFlush(display);
    while (requests > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == deleteWindow)
            requests--;
    }
    XCloseDisplay(display);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--run-client") == 0)
        return RunClient(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--start-and-die") == 0)
        return StartAndDie(argv[2]);
    if (argc > 2 && std::strcmp(argv[1], "--close-on-request") == 0)
        return CloseOnRequest(std::atoi(argv[2]));
    // The switch is ours, not gtest's, and may come after gtest's flags.
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--gui") == 0) {
            for (int j = i; j < argc; j++)
                argv[j] = argv[j + 1];
            return RunGuiTests(argc - 1, argv);
        }
    }
    return RunHeadlessTests(argc, argv);
}
