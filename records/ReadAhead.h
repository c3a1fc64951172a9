#pragma once

#include "records/Packet.h"

#include <memory>

// Bytes a stream gave beyond what its reader asked for. It belongs with the
// socket and outlives each input event, so one read of the socket serves
// many small messages.
class ReadAheadBuffer
{
public:
    // Room for the longest framed message (its length field has 16 bits).
    static constexpr u32 kDefaultCapacity = 64 * 1024;

    explicit ReadAheadBuffer(u32 capacity = kDefaultCapacity) : mCapacity(capacity ? capacity : 1) {}
    ReadAheadBuffer(const ReadAheadBuffer&) = delete;
    ReadAheadBuffer& operator=(const ReadAheadBuffer&) = delete;

    u32 GetSize() const { return mEnd - mBegin; }

private:
    friend class ReadAheadSource;

    std::unique_ptr<u8[]> mBytes; // made at the first read
    u32 mCapacity;
    u32 mBegin = 0;
    u32 mEnd = 0;
};

// ReceivePacket's reads served from the buffer; only a read the buffer cannot
// serve whole reads the stream, as much as the buffer takes. Bytes come in
// the stream's order before a failure of the stream, as without the buffer.
class ReadAheadSource : public ByteSource
{
public:
    ReadAheadSource(ByteSource& stream, ReadAheadBuffer& buffer) : mStream(stream), mBuffer(buffer) {}

    void ReadSome(void* destination, u32 count) override;
    u32 LastCount() const override { return mCount; }
    bool LastReadFailed() const override { return mFailed; }
    bool IsInputWaiting() override { return mBuffer.GetSize() > 0 || mStream.IsInputWaiting(); }

private:
    void Take(void* destination, u32 count);

    ByteSource& mStream;
    ReadAheadBuffer& mBuffer;
    u32 mCount = 0;
    bool mFailed = false;
};
