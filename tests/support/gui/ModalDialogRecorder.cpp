#include "tests/support/gui/ModalDialogRecorder.h"

#include "tests/support/gui/Screenshot.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <gtk/gtk.h>

#include <chrono>

namespace {

GtkWidget* WidgetOf(wxDialog* dialog)
{
    return static_cast<GtkWidget*>(dialog->GetHandle());
}

bool IsOnScreen(wxDialog* dialog, wxRect& area)
{
    GtkWidget* widget = WidgetOf(dialog);
    if (!widget || !gtk_widget_get_mapped(widget) || !gtk_widget_get_window(widget))
        return false;
    GdkRectangle frame;
    gdk_window_get_frame_extents(gtk_widget_get_window(widget), &frame);
    area = wxRect(frame.x, frame.y, frame.width, frame.height);
    return frame.width > 1 && frame.height > 1;
}

bool HasKeyboard(wxDialog* dialog)
{
    GtkWidget* widget = WidgetOf(dialog);
    return GTK_IS_WINDOW(widget) && gtk_window_is_active(GTK_WINDOW(widget));
}

} // namespace

// Polls, from the dialog's own modal loop, until the dialog is on screen and
// drawn, runs the look once, gives the dialog the keyboard and answers it
// once it has it, again while it stays up, and closes the dialog by force
// when it stays up too long.
class ModalDialogRecorder::ShowWatch : public wxTimer
{
public:
    static constexpr int kPollMs = 50;

    ShowWatch(wxDialog* dialog, std::vector<Record>& records, size_t index, WhileShown look, WhileShown answer)
        : mDialog(dialog), mRecords(records), mIndex(index), mLook(std::move(look)), mAnswer(std::move(answer)),
          mUntil(Clock::now() + std::chrono::milliseconds(kShownLimitMs))
    {
        StartOnce(kPollMs);
    }

    void Notify() override
    {
        wxRect area;
        if (!mLooked && IsOnScreen(mDialog, area) && ShowsMoreThanOneColour(area)) {
            mLooked = true;
            mArea = area;
            if (mLook)
                mLook(mDialog, area);
        }
        if (mLooked && mAnswer)
            Answer();
        if (Clock::now() < mUntil) {
            // Re-armed only now: GTK draws at a lower priority than timers,
            // so a timer that is always due would keep the dialog undrawn.
            StartOnce(kPollMs);
            return;
        }
        mRecords[mIndex].closedByForce = true;
        if (GTK_IS_DIALOG(WidgetOf(mDialog)))
            gtk_dialog_response(GTK_DIALOG(WidgetOf(mDialog)), GTK_RESPONSE_CANCEL);
        else
            mDialog->EndModal(wxID_CANCEL);
    }

    wxDialog* Dialog() const { return mDialog; }

private:
    using Clock = std::chrono::steady_clock;

    // Without a window manager the keyboard stays with the window that had
    // it; the dialog asks for it as it would on a desktop.
    void Answer()
    {
        auto now = Clock::now();
        if (!HasKeyboard(mDialog)) {
            if (now >= mNextFocus) {
                gtk_window_present(GTK_WINDOW(WidgetOf(mDialog)));
                mNextFocus = now + std::chrono::milliseconds(kAnswerAgainMs);
            }
            return;
        }
        if (now < mNextAnswer)
            return;
        mNextAnswer = now + std::chrono::milliseconds(kAnswerAgainMs);
        mRecords[mIndex].answers++;
        mAnswer(mDialog, mArea);
    }

    wxDialog* mDialog;
    std::vector<Record>& mRecords;
    size_t mIndex;
    WhileShown mLook;
    WhileShown mAnswer;
    Clock::time_point mUntil;
    bool mLooked = false;
    wxRect mArea;
    Clock::time_point mNextFocus;
    Clock::time_point mNextAnswer;
};

ModalDialogRecorder::ModalDialogRecorder()
{
    Register();
}

ModalDialogRecorder::~ModalDialogRecorder()
{
    Unregister();
}

std::vector<ModalDialogRecorder::Record> ModalDialogRecorder::WithTitle(const wxString& title) const
{
    std::vector<Record> found;
    for (const auto& r : mRecords)
        if (r.title == title)
            found.push_back(r);
    return found;
}

int ModalDialogRecorder::Enter(wxDialog* dialog)
{
    // wxGTK's file dialog passes the hook in its own ShowModal and again in
    // the dialog's it calls: the one let through is shown once.
    if (mWatch && mWatch->Dialog() == dialog)
        return wxID_NONE;
    Record record;
    record.title = dialog->GetTitle();
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
        // The native box has no window yet; its texts are kept apart.
        record.title = box->GetCaption();
        record.text = box->GetMessage();
        record.extendedText = box->GetExtendedMessage();
    }
    auto* file = dynamic_cast<wxFileDialogBase*>(dialog);
    record.isFileDialog = file != nullptr;
    if (file) {
        record.title = file->GetMessage();
        record.wildcard = file->GetWildcard();
    }
    if (mInspect)
        mInspect(dialog);
    if (mWhileShown || mAnswer) {
        record.shown = true;
        mRecords.push_back(record);
        mWatch = std::make_unique<ShowWatch>(dialog, mRecords, mRecords.size() - 1, std::move(mWhileShown),
                                             std::move(mAnswer));
        mWhileShown = nullptr;
        mAnswer = nullptr;
        return wxID_NONE;
    }
    int answer = mAnswerId;
    if (file) {
        if (mFilePaths.empty()) {
            answer = wxID_CANCEL;
        } else {
            record.pathGiven = mFilePaths.front();
            mFilePaths.pop_front();
            file->SetPath(record.pathGiven);
            answer = wxID_OK;
        }
    }
    mRecords.push_back(record);
    return answer;
}

void ModalDialogRecorder::Exit(wxDialog* dialog)
{
    if (mWatch && mWatch->Dialog() == dialog) {
        if (auto* file = dynamic_cast<wxFileDialogBase*>(dialog))
            mRecords.back().pathChosen = file->GetDirectory() + "/" + file->GetFilename();
        mWatch.reset();
    }
}
