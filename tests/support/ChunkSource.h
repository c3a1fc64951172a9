#pragma once

#include "records/Packet.h"

#include <algorithm>
#include <cstring>
#include <vector>

// A stream socket for ReceivePacket: bytes become readable as chunks arrive,
// as they would with one input event per chunk.
class ChunkSource : public ByteSource
{
public:
    void Arrive(const std::vector<u8>& bytes) { mPending.insert(mPending.end(), bytes.begin(), bytes.end()); }
    void Arrive(const u8* bytes, size_t count) { mPending.insert(mPending.end(), bytes, bytes + count); }
    void FailNextRead() { FailRead(0); }
    // The read after skip more reads fails, once.
    void FailRead(int skip) { mFailAt = mReads + skip; }
    size_t Pending() const { return mPending.size(); }

    void ReadSome(void* destination, u32 count) override
    {
        if (mReads++ == mFailAt) {
            mFailAt = -1;
            mFailed = true;
            mCount = 0;
            return;
        }
        mFailed = false;
        mCount = u32(std::min<size_t>(count, mPending.size()));
        if (mCount) {
            std::memcpy(destination, mPending.data(), mCount);
            mPending.erase(mPending.begin(), mPending.begin() + mCount);
        }
    }
    u32 LastCount() const override { return mCount; }
    bool LastReadFailed() const override { return mFailed; }
    bool IsInputWaiting() override { return !mPending.empty() || mFailAt >= 0; }

    int Reads() const { return mReads; }

private:
    std::vector<u8> mPending;
    u32 mCount = 0;
    bool mFailed = false;
    int mFailAt = -1;
    int mReads = 0;
};
