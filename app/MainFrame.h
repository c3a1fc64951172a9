#pragma once

#include <wx/frame.h>

class wxNotebook;

// The program's only top-level window. It saves its geometry under /GUI when
// it is destroyed; App::OnInit restores it.
class MainFrame : public wxFrame
{
public:
    MainFrame();
    ~MainFrame() override;

    // Shows the first page of the notebook, if it has one.
    void SelectFirstPage();

private:
    wxNotebook* mNotebook = nullptr;
};
