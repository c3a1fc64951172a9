/*
 * Keeps the bytes of a stream in order when the socket takes only part of them. Write flushes the
 * queue first, offers new bytes directly only if nothing is left waiting, and queues the
 * remainder. Both paths go through Send, which tells a full socket from a broken one.
 */
#include "core/BufferedSocketWriter.h"

#include <wx/socket.h>

#include <algorithm>
#include <limits>

BufferedSocketWriter::BufferedSocketWriter(wxSocketBase& socket, size_t queueLimit)
    : mSocket(socket), mQueueLimit(queueLimit)
{}

u32 BufferedSocketWriter::Send(const u8* bytes, u32 count)
{
    mSocket.Write(bytes, count);
    u32 taken = mSocket.LastWriteCount();
    if (mSocket.Error() && mSocket.LastError() != wxSOCKET_WOULDBLOCK)
        Fail();
    return std::min(taken, count);
}

void BufferedSocketWriter::Fail()
{
    mFailed = true;
    // Swapping with an empty vector releases the memory, which clear() need not do.
    std::vector<u8>().swap(mQueue);
    mQueueStart = 0;
}

u32 BufferedSocketWriter::Flush()
{
    u32 total = 0;
    while (!mFailed && GetQueuedSize() > 0) {
        size_t left = GetQueuedSize();
        u32 chunk = u32(std::min<size_t>(left, std::numeric_limits<u32>::max()));
        u32 taken = Send(mQueue.data() + mQueueStart, chunk);
        total += taken;
        mQueueStart += taken;
        if (taken == 0)
            break;
    }
    if (GetQueuedSize() == 0) {
        mQueue.clear();
        // Otherwise sent bytes are erased once they exceed half the vector: with 100 bytes, after
        // 51 are sent, so fewer bytes are moved than were sent.
        mQueueStart = 0;
    } else if (mQueueStart > mQueue.size() / 2) {
        // Keep the queue from holding sent bytes for ever under a slow peer.
        mQueue.erase(mQueue.begin(), mQueue.begin() + std::ptrdiff_t(mQueueStart));
        mQueueStart = 0;
    }
    return total;
}

u32 BufferedSocketWriter::Write(const void* bytes, u32 count)
{
    if (mFailed || count == 0)
        return 0;
    u32 total = Flush();
    const u8* at = static_cast<const u8*>(bytes);
    u32 taken = 0;
    if (!mFailed && GetQueuedSize() == 0) {
        taken = Send(at, count);
        total += taken;
    }
    if (mFailed || taken == count)
        return total;
    size_t rest = count - taken;
    // The first test keeps the subtraction from wrapping below zero. With a limit of 1000 and 900
    // queued, a rest of 100 fits and 101 fails the writer.
    if (GetQueuedSize() > mQueueLimit || rest > mQueueLimit - GetQueuedSize()) {
        Fail();
        return total;
    }
    mQueue.insert(mQueue.end(), at + taken, at + count);
    return total;
}
