#pragma once

#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/modalhook.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// Stands in for the user at every modal dialog of the process while it
// lives: records each dialog's title and text and answers it without
// showing it. A message box gets the chosen answer; a file dialog gets the
// next queued path through SetPath and OK (Cancel when none is queued). A
// dialog can also be let through to really show, with an action run from its
// own modal loop once it is on screen and drawn (a screenshot, a simulated
// key press).
class ModalDialogRecorder : public wxModalDialogHook
{
public:
    struct Record
    {
        wxString title;
        wxString text;         // a message box's message; empty otherwise
        wxString extendedText; // a message box's extended message
        bool isFileDialog = false;
        wxString wildcard;     // a file dialog's filter as the program gave it
        wxString pathGiven;    // what a file dialog received
        wxString pathChosen;   // what a file dialog held when it closed
        bool shown = false;    // let through to the screen
        bool closedByForce = false; // still up when the time ran out
    };
    // Runs once the dialog is on screen and drawn; area is where it is.
    using WhileShown = std::function<void(wxDialog* dialog, const wxRect& area)>;

    static constexpr int kShownLimitMs = 20000;

    ModalDialogRecorder();
    ~ModalDialogRecorder() override;

    const std::vector<Record>& Records() const { return mRecords; }
    // The records of the dialogs with that title.
    std::vector<Record> WithTitle(const wxString& title) const;

    // The answer message boxes get; wxID_OK at first.
    void AnswerWith(int id) { mAnswer = id; }
    void QueueFilePath(const wxString& path) { mFilePaths.push_back(path); }
    // Runs for every dialog as it comes, before it is answered or shown
    // (its native widget exists by then).
    void InspectEach(std::function<void(wxDialog* dialog)> inspect) { mInspect = std::move(inspect); }
    // The next dialog really shows; the action runs from its modal loop and
    // must close it (a dialog still up after kShownLimitMs is closed by
    // force and marked so).
    void LetNextShow(WhileShown action) { mWhileShown = std::move(action); }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    class ShowWatch;

    std::vector<Record> mRecords;
    int mAnswer = wxID_OK;
    std::deque<wxString> mFilePaths;
    WhileShown mWhileShown;
    std::function<void(wxDialog*)> mInspect;
    std::unique_ptr<ShowWatch> mWatch;
};
