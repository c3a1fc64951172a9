#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes. Paths are the bytes of their UTF-8
// text, as Linux keeps them.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    // The path of the entry of that name.
    std::string operator/(const std::string& name) const { return mPath.string() + "/" + name; }
    // Writes bytes into a file of that name and returns its path.
    std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) const;
    // Names of the entries, sorted.
    std::vector<std::string> List() const;

private:
    std::filesystem::path mPath;
};

// Whole-file helpers for fixtures.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
std::vector<unsigned char> ReadWholeFile(const std::filesystem::path& path);
bool FileExists(const std::string& path);
// Whether any file below the directory holds the bytes.
bool AnyFileContains(const std::string& directory, const std::string& bytes);

// Changes the working directory for the life of the object.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const std::string& path);
    ~WorkingDirectory();

private:
    std::string mPrevious;
};

// Sets (or, with no value, removes) an environment variable for the life of
// the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();

private:
    std::string mName;
    bool mHad = false;
    std::string mOld;
};
