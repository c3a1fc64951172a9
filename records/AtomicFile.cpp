/*
 * Collects new content in a randomly named file beside the target and renames it over the target
 * at the end. The constructor opens that file, Write appends to it, and Commit flushes, closes and
 * renames. The first failure sets mFailed, after which Write and Commit refuse. mTemporary holds a
 * name only while there may be a file to remove, so Discard can run in Commit and again in the
 * destructor.
 */
#include "records/AtomicFile.h"

#include "records/FilePath.h"
#include "records/Types.h"

#include <wx/log.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace {

constexpr int TemporaryNameTries = 8;

// Short, so that it fits beside a target whose name is already 255 bytes long.
std::filesystem::path TemporaryName(const std::filesystem::path& target, u32 salt)
{
    char name[32];
    std::snprintf(name, sizeof name, ".zvk-%08x.tmp", unsigned(salt));
    // The same folder means the same file system, which rename needs to replace the target in one
    // step.
    return target.parent_path() / name;
}

} // namespace

AtomicFile::AtomicFile(const std::filesystem::path& target) : mTarget(target)
{
    std::random_device random;
    int error = 0;
    for (int i = 0; i < TemporaryNameTries && !mFile; ++i) {
        mTemporary = TemporaryName(mTarget, u32(random()));
        // "x": never take over a file that is already there.
        mFile = std::fopen(mTemporary.c_str(), "wbx");
        // Saved at once, before later calls can change errno. Only a name already taken is worth
        // another try; a missing folder would fail the same way each time.
        error = errno;
        if (!mFile && error != EEXIST)
            break;
    }
    if (!mFile) {
        // After eight collisions the last name belongs to a file that is not ours, and Discard
        // would delete it.
        mTemporary.clear();
        Fail("create a temporary file for", error);
    }
}

AtomicFile::~AtomicFile()
{
    Discard();
}

void AtomicFile::Fail(const char* step, int error)
{
    if (!mFailed)
        wxLogWarning("Could not %s %s: %s", step, FilePathToText(mTarget), std::strerror(error));
    mFailed = true;
}

void AtomicFile::Discard()
{
    if (mFile) {
        std::fclose(mFile);
        mFile = nullptr;
    }
    if (!mTemporary.empty()) {
        std::error_code ec;
        // The error_code overload does not throw on a failed removal, which matters because the
        // destructor comes through here.
        std::filesystem::remove(mTemporary, ec);
        mTemporary.clear();
    }
}

bool AtomicFile::Write(const void* source, size_t count)
{
    if (mFailed || !mFile)
        return false;
    if (count > 0 && std::fwrite(source, 1, count, mFile) != count) {
        Fail("write", errno);
        return false;
    }
    return true;
}

bool AtomicFile::Commit()
{
    if (mFailed || !mFile) {
        Discard();
        return false;
    }
    // Buffered bytes reach the disk only here, so a full disk shows up now.
    const bool flushed = std::fflush(mFile) == 0;
    // fclose runs even after a failed flush, to release the stream, and may overwrite errno; the
    // flush's own error is kept for the log.
    int error = errno;
    const bool closed = std::fclose(mFile) == 0;
    mFile = nullptr;
    if (!flushed || !closed) {
        Fail("write", flushed ? errno : error);
        Discard();
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(mTemporary, mTarget, ec);
    if (ec) {
        Fail("replace", ec.value());
        Discard();
        return false;
    }
    mTemporary.clear();
    return true;
}
