#pragma once

#include <wx/app.h>

class App : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;
};

wxDECLARE_APP(App);
