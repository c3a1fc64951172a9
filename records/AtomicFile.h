#pragma once

#include <wx/string.h>

#include <cstdio>
#include <filesystem>

// A file written whole or not at all: the bytes go to a temporary file in the
// target's folder, which replaces the target only once every write and the
// close have succeeded. Until then an existing target stays as it was.
class AtomicFile
{
public:
    explicit AtomicFile(const std::filesystem::path& target);
    // Removes the temporary file unless it was committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool IsOpen() const { return mFile != nullptr; }
    // False once any write has failed; later writes do nothing.
    bool Write(const void* source, size_t count);
    // Closes the temporary file and renames it over the target. False, with
    // the temporary file removed and a log line, on any error.
    bool Commit();

private:
    void Fail(const char* step, int error);
    void Discard();

    std::filesystem::path mTarget;
    std::filesystem::path mTemporary;
    std::FILE* mFile = nullptr;
    bool mFailed = false;
};
