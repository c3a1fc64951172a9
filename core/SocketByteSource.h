#pragma once

#include "records/Packet.h"

class wxSocketBase;

// ReceivePacket's view of a toolkit socket: would-block is not an error.
class SocketByteSource : public ByteSource
{
public:
    explicit SocketByteSource(wxSocketBase& socket) : mSocket(socket) {}

    void ReadSome(void* destination, u32 count) override;
    u32 LastCount() const override;
    bool LastReadFailed() const override;
    bool IsInputWaiting() override;

private:
    wxSocketBase& mSocket;
};
