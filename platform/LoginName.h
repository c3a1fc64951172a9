#pragma once

#include <wx/string.h>

#include <functional>

// The login name of the user running the program (not the full name of the
// password database, which may hold blanks and commas). Replaceable in tests.
wxString GetLoginName();
void SetLoginNameSource(std::function<wxString()> source);
