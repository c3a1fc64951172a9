#pragma once

#include <wx/log.h>
#include <wx/string.h>

// The analyser's log line: "[action] " and the text formatted with one
// printf-style value, at message level like every line of the program.
template <typename T> void LogAction(const wxFormatString& format, T value)
{
    wxLogMessage("[action] %s", wxString::Format(format, value));
}
