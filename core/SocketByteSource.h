#pragma once

#include "records/Packet.h"

class wxSocketBase;

// ReceivePacket's view of a toolkit socket: would-block is not an error.
// With a counter, every byte read is added to it.
class SocketByteSource : public ByteSource
{
public:
    explicit SocketByteSource(wxSocketBase& socket, u32* bytesRead = nullptr)
        : mSocket(socket), mBytesRead(bytesRead)
    {}

    void ReadSome(void* destination, u32 count) override;
    u32 LastCount() const override;
    bool LastReadFailed() const override;
    bool IsInputWaiting() override;
    // Whether any read so far failed: the stream has ended.
    bool HasFailed() const { return mFailed; }

private:
    wxSocketBase& mSocket;
    u32* mBytesRead;
    bool mFailed = false;
};
