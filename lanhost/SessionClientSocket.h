#pragma once

#include "core/BufferedSocketWriter.h"
#include "records/ReadAhead.h"
#include "records/Types.h"

#include <wx/socket.h>

// The accepted TCP socket of one Warcraft III client. It counts the bytes it
// moves and writes through a bounded queue, so a message the socket cannot
// take at once follows later, whole. Its identity names it in log lines and
// in the connection lists; it also rides in the socket's client data, so an
// event that arrives after the socket is gone still finds no connection.
class SessionClientSocket : public wxSocketBase
{
public:
    // A client that reads nothing for this long has lost the game anyway.
    static constexpr size_t kWriteQueueLimit = 1 << 20;

    SessionClientSocket();

    // The whole message goes out now or after what waits; the counter grows
    // by what the socket took.
    void WriteCounted(const void* bytes, u32 count);
    // Sends what waits (on an output event and on the host's tick).
    void FlushCounted();
    // A write failed or the queue ran over: the connection is to end.
    bool HasWriteFailed() const { return mWriter.HasFailed(); }
    size_t GetQueuedSize() const { return mWriter.GetQueuedSize(); }

    // Unique among the sockets of this run: a counter, never the descriptor,
    // which the system hands out again at once.
    u32 GetIdentity() const { return mIdentity; }
    // The identity a socket event carries in its client data.
    static u32 IdentityOf(const wxSocketEvent& event);

    u32 mBytesWritten = 0;
    u32 mBytesRead = 0;
    // What the framed reading took from the socket and has not used yet.
    ReadAheadBuffer mReadAhead;

private:
    u32 mIdentity;
    BufferedSocketWriter mWriter;
};
