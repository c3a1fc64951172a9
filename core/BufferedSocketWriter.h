#pragma once

#include "records/Types.h"

#include <cstddef>
#include <vector>

class wxSocketBase;

// Writes whole messages to a non-blocking stream socket: what the socket does
// not take at once is queued behind what waits already and sent on the next
// Flush (the owner calls it on output events and on its ticks), so a message
// is never torn and nothing is lost. A real socket error, or a queue that
// would grow over its limit, marks the writer failed; from then on nothing
// more is written and the owner ends the connection. GUI thread only.
class BufferedSocketWriter
{
public:
    // The socket stays the caller's and must outlive the writer.
    BufferedSocketWriter(wxSocketBase& socket, size_t queueLimit);
    BufferedSocketWriter(const BufferedSocketWriter&) = delete;
    BufferedSocketWriter& operator=(const BufferedSocketWriter&) = delete;

    // Sends one message (after what is queued); returns the bytes the socket
    // took in this call, queued bytes included.
    u32 Write(const void* bytes, u32 count);
    // Sends what is queued as far as the socket takes it; returns the bytes it took.
    u32 Flush();

    bool HasFailed() const { return mFailed; }
    size_t GetQueuedSize() const { return mQueue.size() - mQueueStart; }
    size_t GetQueueLimit() const { return mQueueLimit; }

private:
    // One write of the socket; a failure other than would-block marks the writer.
    u32 Send(const u8* bytes, u32 count);
    void Fail();

    wxSocketBase& mSocket;
    size_t mQueueLimit;
    std::vector<u8> mQueue;
    size_t mQueueStart = 0; // bytes at the front of mQueue already sent
    bool mFailed = false;
};
