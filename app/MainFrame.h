#pragma once

#include <wx/frame.h>

#include <memory>

class LogTarget;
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
    // The program's log target, active from the constructor on; it shows
    // every line on the Log page.
    std::unique_ptr<LogTarget> mLogTarget;
    wxNotebook* mNotebook = nullptr;
};
