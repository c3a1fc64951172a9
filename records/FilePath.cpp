/*
 * Converts through char8_t strings, which std::filesystem takes as UTF-8 in every locale; plain
 * char would not promise that.
 */
#include "records/FilePath.h"

#include <string>

std::filesystem::path FilePathFromText(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.length()));
}

wxString FilePathToText(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    // FromUTF8 gives an empty string for invalid UTF-8, so a file name in another encoding comes
    // out as empty text.
    return wxString::FromUTF8(reinterpret_cast<const char*>(utf8.data()), utf8.size());
}
