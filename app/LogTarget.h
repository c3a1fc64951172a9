#pragma once

#include <wx/log.h>

#include <memory>

class wxFile;
class wxListBox;

// The program's log sink: stamps each line with the time of day, shows it on
// the Log page and, when a directory "log" exists in the working directory,
// writes it to this run's file there. Restores the target it replaced when it
// goes.
class LogTarget : public wxLog
{
public:
    // The list never holds more lines than this plus the one that follows.
    static constexpr unsigned kListLimit = 10000;

    LogTarget(wxListBox* listBox, wxLog* previous);
    ~LogTarget() override;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
    // Shows the text as one line behind the time and writes it to the file.
    void DoLogString(const wxString& text);

private:
    wxListBox* mListBox;
    wxLog* mPrevious;
    std::unique_ptr<wxFile> mFile;
};
