#pragma once

#include <wx/app.h>

// The application object: brings the client up in OnInit and tears the core
// down in OnExit; everything else runs from the toolkit's event loop.
class App : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;
};

wxDECLARE_APP(App);
