/*
 * Turns the source and build folders fixed at compile time into paths, and looks for the replays
 * folder beside the source tree.
 */
#include "tests/support/TestPaths.h"

#include <filesystem>

std::string SourceDir()
{
    return ZVK_SOURCE_DIR;
}

std::string BinaryDir()
{
    return ZVK_BINARY_DIR;
}

std::string ReplaysDir()
{
    std::filesystem::path dir = std::filesystem::path(ZVK_SOURCE_DIR) / ".." / "shared" / "replays";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        return {};
    return std::filesystem::weakly_canonical(dir, ec).string();
}
