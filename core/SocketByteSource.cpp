/*
 * Reads through the socket and answers queries from the state it reports.
 */
#include "core/SocketByteSource.h"

#include <wx/socket.h>

void SocketByteSource::ReadSome(void* destination, u32 count)
{
    mSocket.Read(destination, count);
    if (mBytesRead)
        *mBytesRead += mSocket.LastReadCount();
    // Kept in a flag because the next read replaces the socket's error state.
    if (LastReadFailed())
        mFailed = true;
}

u32 SocketByteSource::LastCount() const
{
    return mSocket.LastReadCount();
}

bool SocketByteSource::LastReadFailed() const
{
    return mSocket.Error() && mSocket.LastError() != wxSOCKET_WOULDBLOCK;
}

bool SocketByteSource::IsInputWaiting()
{
    // The zero timeout polls without waiting.
    return mSocket.WaitForRead(0, 0);
}
