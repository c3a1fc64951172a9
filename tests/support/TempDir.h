#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A fresh folder below the system's temporary folder, removed with all it
// holds when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    // The file's path as UTF-8 text.
    std::string File(const std::string& name) const;
    // Writes bytes into a file of that name and returns its path.
    std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) const;
    // Names of the entries, sorted.
    std::vector<std::string> List() const;

private:
    std::filesystem::path mPath;
};

std::vector<unsigned char> ReadWholeFile(const std::filesystem::path& path);
