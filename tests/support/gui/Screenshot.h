#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

#include <string>

class wxWindow;

// What the screen shows in the area, taken through a screen device context.
wxImage CaptureScreen(const wxRect& area);
// Whether the area shows more than one colour: a window that is mapped but
// not yet drawn shows one.
bool ShowsMoreThanOneColour(const wxRect& area);
// Saves the image as "<name>.png" in the build folder's "screenshots" and
// returns the file's path; empty when it could not be written.
std::string SaveScreenshot(const wxImage& image, const std::string& name);
// Both at once, for a window with its frame.
std::string SaveScreenshot(wxWindow* window, const std::string& name);
