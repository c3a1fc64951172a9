/*
 * Counts bytes as the socket takes or delivers them, so queued output is added only when a later
 * flush sends it.
 */
#include "core/ServerLinkSocket.h"

ServerLinkSocket& ServerLinkSocket::WriteCounted(const void* bytes, u32 count)
{
    mBytesWritten += mWriter.Write(bytes, count);
    return *this;
}

ServerLinkSocket& ServerLinkSocket::WriteString(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return WriteCounted(utf8.data(), u32(utf8.length()));
}

ServerLinkSocket& ServerLinkSocket::ReadCounted(void* buffer, u32 count)
{
    Read(buffer, count);
    // A read may deliver less than was asked for.
    mBytesRead += u32(LastReadCount());
    return *this;
}

void ServerLinkSocket::FlushCounted()
{
    mBytesWritten += mWriter.Flush();
}
