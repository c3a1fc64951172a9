#pragma once

#include <string>

// Hands an address to the desktop's opener (xdg-open), which starts the
// user's web browser or mail program for it. The program is started with an
// argument vector, never through a shell, and inherits no descriptor but the
// standard three; a thread of its own reaps it, so the caller never waits.
// False when it could not be started; what the opener then does is not
// looked at.
bool OpenWithDesktop(const std::string& address);
