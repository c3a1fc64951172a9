#pragma once

#include "core/SocketByteSource.h"
#include "records/Types.h"

#include <wx/socket.h>
#include <wx/string.h>

// The TCP client socket of the broadcast server link (and of the IRC client):
// it counts the bytes that pass through it.
class ServerLinkSocket : public wxSocketClient
{
public:
    explicit ServerLinkSocket(wxSocketFlags flags = wxSOCKET_NONE) : wxSocketClient(flags) {}

    // Adds what the socket took to mBytesWritten.
    virtual ServerLinkSocket& WriteCounted(const void* bytes, u32 count);
    // The text as UTF-8, without a NUL.
    virtual ServerLinkSocket& WriteString(const wxString& text);
    // Adds what came to mBytesRead.
    virtual ServerLinkSocket& ReadCounted(void* buffer, u32 count);

    u32 mBytesWritten = 0;
    u32 mBytesRead = 0;
};

// ReceivePacket's view of the link: its reads are counted.
class ServerLinkByteSource : public SocketByteSource
{
public:
    explicit ServerLinkByteSource(ServerLinkSocket& socket) : SocketByteSource(socket), mLink(socket) {}

    void ReadSome(void* destination, u32 count) override { mLink.ReadCounted(destination, count); }

private:
    ServerLinkSocket& mLink;
};
