#pragma once

#include <wx/string.h>

#include <filesystem>

// File names are UTF-8 on disk whatever the locale: the toolkit's own file
// name conversion follows the locale, so paths go through these two.
std::filesystem::path FilePathFromText(const wxString& text);
wxString FilePathToText(const std::filesystem::path& path);
