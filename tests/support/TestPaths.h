#pragma once

#include <string>

// The source tree, and the folder of real Warcraft III replays beside it
// (empty when that folder is not there).
std::string SourceDir();
// The build tree, where the program itself is built.
std::string BinaryDir();
std::string ReplaysDir();
