#pragma once

#include <wx/log.h>
#include <wx/string.h>

#include <ostream>
#include <vector>

// Readable wxString values in GoogleTest failures.
inline void PrintTo(const wxString& s, std::ostream* os)
{
    *os << '"' << s.utf8_string() << '"';
}

// Collects the toolkit's log lines (text without time stamp, with level) while
// it lives, in place of the active log target.
class LogCapture : public wxLog
{
public:
    struct Line {
        wxLogLevel level;
        wxString text;
    };

    LogCapture() : mOld(wxLog::SetActiveTarget(this)) { wxLog::SetLogLevel(wxLOG_Max); }
    ~LogCapture() override { wxLog::SetActiveTarget(mOld); }

    std::vector<Line> lines;

    std::vector<wxString> Texts() const
    {
        std::vector<wxString> out;
        for (const auto& l : lines)
            out.push_back(l.text);
        return out;
    }
    bool Contains(const wxString& part) const
    {
        for (const auto& l : lines)
            if (l.text.Contains(part))
                return true;
        return false;
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        lines.push_back({level, msg});
    }

private:
    wxLog* mOld;
};
