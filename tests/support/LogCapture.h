#pragma once

#include <wx/log.h>
#include <wx/string.h>

#include <algorithm>
#include <ostream>
#include <string>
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
    struct Line
    {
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
    // The first of the lines that is not logged after the one before it
    // (others may come between them); empty when all are there in order.
    std::string FirstMissingInOrder(const std::vector<std::string>& expected) const
    {
        auto at = lines.begin();
        for (const std::string& line : expected) {
            const wxString text = wxString::FromUTF8(line);
            at = std::find_if(at, lines.end(), [&](const Line& l) { return l.text == text; });
            if (at == lines.end())
                return line;
            ++at;
        }
        return std::string();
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
