#include "app/App.h"

#include <wx/frame.h>

bool App::OnInit()
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Zarvokast Client");
    frame->Show();
    SetTopWindow(frame);
    return true;
}

int App::OnExit()
{
    return 0;
}
