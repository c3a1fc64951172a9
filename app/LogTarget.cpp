#include "app/LogTarget.h"

#include "records/Clock.h"

#include <wx/datetime.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/listbox.h>

namespace {

wxString LocalTime(const char* format)
{
    return wxDateTime(time_t(Clock::GetWallTime())).Format(format);
}

// Whether the text has a UTF-8 form: the toolkit's conversion would write a
// lone surrogate as the bytes of one, which no reader takes.
bool HasUtf8Form(const wxString& text)
{
    for (wxUniChar c : text) {
        if (c.GetValue() >= 0xD800 && c.GetValue() <= 0xDFFF)
            return false;
    }
    return true;
}

} // namespace

LogTarget::LogTarget(wxListBox* listBox, wxLog* previous) : mListBox(listBox), mPrevious(previous)
{
    const wxString name = "log/zvk" + LocalTime("%y%m%d-%H%M%S") + ".log";
    if (wxDirExists("log")) {
        // A file that cannot be made is simply never written; the toolkit
        // would report it through the log being set up here.
        wxLogNull quiet;
        mFile = std::make_unique<wxFile>();
        if (!mFile->Create(name, true, wxS_DEFAULT))
            mFile.reset();
    }
}

LogTarget::~LogTarget()
{
    wxLog::SetActiveTarget(mPrevious);
    mFile.reset();
}

void LogTarget::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    switch (level) {
    case wxLOG_Error:
        DoLogString("[ERROR] " + msg);
        break;
    case wxLOG_Warning:
        DoLogString("[WARNING] " + msg);
        break;
    case wxLOG_Trace:
        if (mPrevious)
            mPrevious->LogRecord(level, msg, info);
        break;
    case wxLOG_Info:
        // The toolkit passes info on whatever its verbose switch says.
        if (wxLog::GetVerbose())
            DoLogString(msg);
        break;
    case wxLOG_Debug:
        break;
    default:
        DoLogString(msg);
        break;
    }
}

void LogTarget::DoLogString(const wxString& text)
{
    const wxString line = "[" + LocalTime("%H:%M:%S") + "] " + text;
    if (mListBox) {
        if (mListBox->GetCount() > kListLimit)
            mListBox->Clear();
        mListBox->SetFirstItem(int(mListBox->Append(line)));
    }
    if (mFile && HasUtf8Form(line)) {
        // The bytes live in the string's own buffer, so the string stays.
        const wxString ended = line + "\n";
        const wxScopedCharBuffer bytes = ended.utf8_str();
        if (bytes.length() > 0) {
            // A failed write must not log, or it would come back here.
            wxLogNull quiet;
            mFile->Write(bytes.data(), bytes.length());
        }
    }
}
