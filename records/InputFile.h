#pragma once

#include "records/Packet.h"
#include "records/Types.h"

#include <wx/string.h>

#include <cstdio>

// A file opened for reading by its UTF-8 name.
class InputFile
{
public:
    explicit InputFile(const wxString& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool IsOpen() const { return mFile != nullptr; }
    // The file's real length in bytes.
    u64 GetLength() const { return mLength; }
    // Bytes read, fewer at the end of the file or on an error.
    size_t Read(void* destination, size_t count);
    // Reads up to count bytes behind the packet's content and adds them to it;
    // the count read (0 when the room could not be had).
    u32 ReadInto(Packet& packet, u32 count);
    bool Seek(u64 offset);

private:
    std::FILE* mFile = nullptr;
    u64 mLength = 0;
};
