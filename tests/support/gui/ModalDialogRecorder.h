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
// own modal loop once it is on screen and drawn (a screenshot), and an answer
// given to it once it has the keyboard (a simulated key press).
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
        int answers = 0;       // times the answer was given
    };
    // Runs once the dialog is on screen and drawn; area is where it is.
    using WhileShown = std::function<void(wxDialog* dialog, const wxRect& area)>;

    static constexpr int kShownLimitMs = 20000;
    // A simulated key press can be lost while the toolkit passes the
    // keyboard on, so an answer is given again this often while the dialog
    // stays up.
    static constexpr int kAnswerAgainMs = 1000;

    ModalDialogRecorder();
    ~ModalDialogRecorder() override;

    const std::vector<Record>& Records() const { return mRecords; }
    // The records of the dialogs with that title.
    std::vector<Record> WithTitle(const wxString& title) const;

    // The answer message boxes get; wxID_OK at first.
    void AnswerWith(int id) { mAnswerId = id; }
    void QueueFilePath(const wxString& path) { mFilePaths.push_back(path); }
    // Runs for every dialog as it comes, before it is answered or shown
    // (its native widget exists by then).
    void InspectEach(std::function<void(wxDialog* dialog)> inspect) { mInspect = std::move(inspect); }
    // The next dialog really shows. From its modal loop, look runs once when
    // it is on screen and drawn; then the dialog is given the keyboard, as a
    // window manager would, and answer runs once it has it, and again every
    // kAnswerAgainMs while it stays up. Together they must close it (a
    // dialog still up after kShownLimitMs is closed by force and marked so).
    void LetNextShow(WhileShown look, WhileShown answer = nullptr)
    {
        mWhileShown = std::move(look);
        mAnswer = std::move(answer);
    }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    class ShowWatch;

    std::vector<Record> mRecords;
    int mAnswerId = wxID_OK;
    std::deque<wxString> mFilePaths;
    WhileShown mWhileShown;
    WhileShown mAnswer;
    std::function<void(wxDialog*)> mInspect;
    std::unique_ptr<ShowWatch> mWatch;
};
