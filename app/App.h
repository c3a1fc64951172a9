#pragma once

#include <wx/app.h>

// The application object: brings the client up in OnInit and tears the core
// down in OnExit; everything else runs from the toolkit's event loop.
class App : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;
    // Exit begins here when the last window goes: no version-check box after it.
    void ExitMainLoop() override;

    // Start-up's version check: the thread that asks the server of the /Net
    // setting VersionCheckHost once; logged when it cannot be started.
    static void StartVersionCheck();
};

wxDECLARE_APP(App);
