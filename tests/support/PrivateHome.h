#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <string>
#include <vector>

// A home of its own for a program a test starts: a fresh folder as its home,
// working directory and runtime folder, no session bus and nothing of the
// user's desktop configuration. Whatever it writes (a keyring, an ini file)
// stays in the folder and goes with it.
struct PrivateHome
{
    TempDir dir;
    std::string runtime = dir / "run";

    PrivateHome();

    // Starts the program there; a caller adds its own changes to env.
    ChildProcess::Options Options(std::vector<std::string> argv) const;
};
