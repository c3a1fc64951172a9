#pragma once

#include "records/Types.h"

#include <wx/string.h>

// Length of s in UTF-8 bytes, counted per character without converting.
size_t Utf8Size(const wxString& s);

// The longest prefix of s, in whole characters, whose UTF-8 form has at most
// maxBytes bytes.
wxString CutToUtf8Size(const wxString& s, size_t maxBytes);
