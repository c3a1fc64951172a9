/*
 * Numbers the client sockets and counts the bytes their queued writer passes on. The number is
 * stored in the socket's client data, and IdentityOf takes it back out of the event alone.
 */
#include "lanhost/SessionClientSocket.h"

#include <cstdint>

namespace {

u32 NextIdentity()
{
    static u32 next = 0;
    if (++next == 0)
        ++next; // 0 stands for no socket
    return next;
}

} // namespace

SessionClientSocket::SessionClientSocket() : mIdentity(NextIdentity()), mWriter(*this, kWriteQueueLimit)
{
    // The number itself is stored as the pointer value; it must never be dereferenced.
    SetClientData(reinterpret_cast<void*>(uintptr_t(mIdentity)));
}

void SessionClientSocket::WriteCounted(const void* bytes, u32 count)
{
    mBytesWritten += mWriter.Write(bytes, count);
}

void SessionClientSocket::FlushCounted()
{
    mBytesWritten += mWriter.Flush();
}

u32 SessionClientSocket::IdentityOf(const wxSocketEvent& event)
{
    return u32(reinterpret_cast<uintptr_t>(event.GetClientData()));
}
