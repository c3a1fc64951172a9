#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

#include <chrono>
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
class wxWebView;
// Waits (running the event loop) until the view has drawn a frame of its
// page, as far as the page can tell; false when the time ran out first. The
// screen is not looked at meanwhile: captures taken before a web view's first
// frame keep it from ever showing.
bool WaitUntilDrawn(wxWebView* view, std::chrono::milliseconds timeout);
// Both at once, for a window with its frame.
std::string SaveScreenshot(wxWindow* window, const std::string& name);
// Runs the event loop until GTK has drawn the window's frames twice after
// this call, so that the screen shows its last changes (a control turned
// off is restyled at the next frame, not at once); false when it did not
// within the time.
bool WaitUntilDrawn(wxWindow* window, std::chrono::milliseconds timeout);
