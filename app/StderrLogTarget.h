#pragma once

#include <wx/log.h>

// The program's log target until the Log page exists: each line goes to
// standard error, none to the toolkit's default target (under GTK a message
// box that blocks until it is clicked). Restores the target it replaced when
// it goes.
class StderrLogTarget : public wxLogStderr
{
public:
    explicit StderrLogTarget(wxLog* previous);
    ~StderrLogTarget() override;

private:
    wxLog* mPrevious;
};
