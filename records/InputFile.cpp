/*
 * Opens a regular file by name and offers bounded reads and seeks on it. When opening fails mFile
 * stays null, and Read, ReadInto and Seek then report 0 or false.
 */
#include "records/InputFile.h"

#include "records/FilePath.h"

#include <climits>
#include <filesystem>
#include <system_error>

InputFile::InputFile(const wxString& path)
{
    const std::filesystem::path name = FilePathFromText(path);
    std::error_code ec;
    // A folder opens for reading on Linux but is no file to load.
    if (!std::filesystem::is_regular_file(name, ec))
        return;
    mFile = std::fopen(name.c_str(), "rb");
    if (!mFile)
        return;
    if (std::fseek(mFile, 0, SEEK_END) == 0) {
        const long end = std::ftell(mFile);
        // ftell gives -1 on failure, which would become a huge u64; mLength stays 0 instead.
        if (end >= 0)
            mLength = u64(end);
    }
    std::rewind(mFile);
}

InputFile::~InputFile()
{
    if (mFile)
        std::fclose(mFile);
}

size_t InputFile::Read(void* destination, size_t count)
{
    if (!mFile || count == 0)
        return 0;
    return std::fread(destination, 1, count, mFile);
}

u32 InputFile::ReadInto(Packet& packet, u32 count)
{
    if (count == 0 || !packet.EnsureCapacity(count))
        return 0;
    const u32 read = u32(Read(packet.GetData() + packet.GetSize(), count));
    // Only the bytes that really arrived are counted, though room for count was reserved.
    packet.AddSize(read);
    return read;
}

bool InputFile::Seek(u64 offset)
{
    // fseek takes a long, so a larger offset is refused before the cast.
    if (!mFile || offset > u64(LONG_MAX))
        return false;
    return std::fseek(mFile, long(offset), SEEK_SET) == 0;
}
