#pragma once

#include <chrono>
#include <string>

class wxTopLevelWindow;
class wxWindow;

// Shows the window and makes it the active one, as a click on it would, so
// that focus changes inside it are real ones with their events; false when
// it did not become active in time.
bool ActivateWindow(wxTopLevelWindow* window, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Gives the control the keyboard focus and runs the event loop until the
// toolkit reports it there.
bool FocusAndWait(wxWindow* control, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Types the text into whatever has the focus: characters as keys (those a
// US keyboard types without Shift), '\b' as Backspace, '\r' as Enter, '\t'
// as Tab.
void TypeKeys(const std::string& keys);
