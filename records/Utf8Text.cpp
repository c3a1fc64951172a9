/*
 * Measures text by its UTF-8 size from code point values alone, and cuts it to a byte limit
 * without splitting a character.
 */
#include "records/Utf8Text.h"

namespace {

size_t Utf8CharSize(wxUniChar c)
{
    const wxUniChar::value_type v = c.GetValue();
    if (v < 0x80)
        return 1;
    if (v < 0x800)
        return 2;
    if (v < 0x10000)
        return 3;
    return 4;
}

} // namespace

size_t Utf8Size(const wxString& s)
{
    size_t total = 0;
    for (wxUniChar c : s)
        total += Utf8CharSize(c);
    return total;
}

wxString CutToUtf8Size(const wxString& s, size_t maxBytes)
{
    // One pass: names from peers may be long, so never re-measure per character.
    size_t total = 0;
    size_t keep = 0;
    for (wxUniChar c : s) {
        size_t n = Utf8CharSize(c);
        // With maxBytes 2, "aé" keeps only "a": 1 byte fits, but 1 + 2 is over the limit.
        if (total + n > maxBytes)
            break;
        total += n;
        ++keep;
    }
    return keep == s.length() ? s : s.Left(keep);
}
