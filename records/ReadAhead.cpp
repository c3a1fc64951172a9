#include "records/ReadAhead.h"

#include <cstring>

void ReadAheadSource::Take(void* destination, u32 count)
{
    if (count)
        std::memcpy(destination, mBuffer.mBytes.get() + mBuffer.mBegin, count);
    mBuffer.mBegin += count;
    if (mBuffer.mBegin == mBuffer.mEnd)
        mBuffer.mBegin = mBuffer.mEnd = 0;
    mCount = count;
}

void ReadAheadSource::ReadSome(void* destination, u32 count)
{
    mFailed = false;
    ReadAheadBuffer& b = mBuffer;
    const u32 held = b.GetSize();
    if (held >= count) {
        Take(destination, count);
        return;
    }
    if (!b.mBytes)
        b.mBytes = std::make_unique<u8[]>(b.mCapacity);
    // What is left goes to the front, the stream fills the rest.
    if (b.mBegin > 0) {
        std::memmove(b.mBytes.get(), b.mBytes.get() + b.mBegin, held);
        b.mBegin = 0;
        b.mEnd = held;
    }
    const u32 room = b.mCapacity - b.mEnd;
    if (room > 0) {
        mStream.ReadSome(b.mBytes.get() + b.mEnd, room);
        if (!mStream.LastReadFailed()) {
            const u32 got = mStream.LastCount();
            b.mEnd += got < room ? got : room;
        } else if (held == 0) {
            mFailed = true;
            mCount = 0;
            return;
        }
        // Else what the buffer holds came before the failure: it goes first,
        // and the next read meets the failure.
    }
    const u32 now = b.GetSize();
    Take(destination, now < count ? now : count);
}
