/*
 * Plays a socket from memory: Arrive queues bytes at the back and ReadSome takes them from the
 * front. LastCount and LastReadFailed describe the latest ReadSome only, so they must be queried
 * before the next one.
 */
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
    void FailNextRead() { mFailNext = true; }
    size_t Pending() const { return mPending.size(); }

    void ReadSome(void* destination, u32 count) override
    {
        mReads++;
        // A failed read takes no queued bytes, so the next read still gets them. An armed failure
        // also counts as waiting input, which lets a reader reach it with nothing queued.
        if (mFailNext) {
            mFailNext = false;
            mFailed = true;
            mCount = 0;
            return;
        }
        mFailed = false;
        // An empty queue gives count 0 without failure.
        mCount = u32(std::min<size_t>(count, mPending.size()));
        if (mCount) {
            std::memcpy(destination, mPending.data(), mCount);
            mPending.erase(mPending.begin(), mPending.begin() + mCount);
        }
    }
    u32 LastCount() const override { return mCount; }
    bool LastReadFailed() const override { return mFailed; }
    bool IsInputWaiting() override { return !mPending.empty() || mFailNext; }

    int Reads() const { return mReads; }

private:
    std::vector<u8> mPending;
    u32 mCount = 0;
    bool mFailed = false;
    bool mFailNext = false;
    int mReads = 0;
};
