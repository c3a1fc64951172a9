#pragma once

#include <chrono>

class wxTopLevelWindow;

// Shows and raises the window and gives it the keyboard, then runs the event
// loop until the toolkit reports it active; true when it is. Without a window
// manager (Xvfb) nothing else activates a window, and keys, focus and
// accelerators only reach an active one.
bool RaiseAndActivate(wxTopLevelWindow* window, std::chrono::milliseconds timeout);
