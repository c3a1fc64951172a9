/*
 * Gives tests files and process state that undo themselves. The directory, working-directory and
 * environment guards make or save something in their constructors, and their destructors remove or
 * restore it without throwing. The file helpers handle whole files as raw bytes, with the vector
 * versions built on the string ones.
 */
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zvktest-XXXXXX").string();
    // mkdtemp writes the chosen letters over the X's in place, so pattern holds the real path
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    mPath = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
}

std::string TempDir::Write(const std::string& name, const std::vector<unsigned char>& bytes) const
{
    const std::string path = *this / name;
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

std::vector<std::string> TempDir::List() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mPath))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<unsigned char> ReadWholeFile(const std::filesystem::path& path)
{
    const std::string bytes = ReadFile(path.string());
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool AnyFileContains(const std::string& directory, const std::string& bytes)
{
    std::error_code ec;
    // An error ends the walk, so a missing directory gives false. An empty search text matches the
    // first regular file.
    for (auto it = std::filesystem::recursive_directory_iterator(directory, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && ReadFile(it->path().string()).find(bytes) != std::string::npos)
            return true;
    }
    return false;
}

WorkingDirectory::WorkingDirectory(const std::string& path)
    : mPrevious(std::filesystem::current_path().string())
{
    std::filesystem::current_path(path);
}

WorkingDirectory::~WorkingDirectory()
{
    std::error_code ec;
    std::filesystem::current_path(mPrevious, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : mName(name)
{
    // Copied before the change, as setenv may invalidate getenv's pointer; mHad tells an empty
    // value from an unset one.
    if (const char* old = std::getenv(name)) {
        mHad = true;
        mOld = old;
    }
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (mHad)
        setenv(mName.c_str(), mOld.c_str(), 1);
    else
        unsetenv(mName.c_str());
}
