/*
 * Holds the replaced target without owning it and reactivates it on destruction.
 */
#include "app/StderrLogTarget.h"

StderrLogTarget::StderrLogTarget(wxLog* previous) : wxLogStderr(stderr), mPrevious(previous) {}

StderrLogTarget::~StderrLogTarget()
{
    wxLog::SetActiveTarget(mPrevious);
}
