#pragma once

#include "records/Types.h"

#include <wx/string.h>

#include <optional>

// Numbers in command arguments, read as the C library reads them: the number
// fills the whole text (white space before it is allowed) and a value the
// library reports as out of range is none. The caller removes the white space
// at the end of the argument first (TrimEnd). Ranges are those of 32-bit
// numbers whatever the width of long.

wxString TrimEnd(wxString text);
// A decimal floating number with a point; neither NaN nor an infinity.
std::optional<double> ReadSpeedNumber(const wxString& text);
// Base 10; a leading "-" negates modulo 2^32.
std::optional<u32> ReadUnsignedNumber(const wxString& text);
// Base 10, within the range of a 32-bit int.
std::optional<i32> ReadSignedNumber(const wxString& text);
// <hours>:<minutes>, split at the first ":", both unsigned numbers without a
// limit: hours × 60 + minutes in game minutes.
std::optional<u64> ReadHoursMinutes(const wxString& text);
