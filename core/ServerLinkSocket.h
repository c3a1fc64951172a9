#pragma once

#include "core/BufferedSocketWriter.h"
#include "core/SocketByteSource.h"
#include "records/ReadAhead.h"
#include "records/Types.h"

#include <wx/socket.h>
#include <wx/string.h>

// The TCP client socket of the broadcast server link (and of the IRC client):
// it counts the bytes that pass through it. Writes go whole through a
// buffered writer; what the socket does not take at once waits for Flush.
class ServerLinkSocket : public wxSocketClient
{
public:
    // Unsent bytes beyond this mark the link failed; the IRC client, whose
    // lines are small, asks for less.
    static constexpr size_t kQueueLimit = 1 << 20;

    explicit ServerLinkSocket(wxSocketFlags flags = wxSOCKET_NONE, size_t queueLimit = kQueueLimit)
        : wxSocketClient(flags), mWriter(*this, queueLimit)
    {}

    // One whole message; adds what the socket took to mBytesWritten.
    virtual ServerLinkSocket& WriteCounted(const void* bytes, u32 count);
    // The text as UTF-8, without a NUL.
    virtual ServerLinkSocket& WriteString(const wxString& text);
    // Adds what came to mBytesRead.
    virtual ServerLinkSocket& ReadCounted(void* buffer, u32 count);
    // Sends what waits, on the socket's output events.
    void FlushCounted();
    // A socket error or a queue over its limit: nothing more is written.
    bool HasWriteFailed() const { return mWriter.HasFailed(); }
    size_t GetQueuedSize() const { return mWriter.GetQueuedSize(); }

    u32 mBytesWritten = 0;
    u32 mBytesRead = 0;
    // What the framed reading took from the socket and has not used yet.
    ReadAheadBuffer mReadAhead;

private:
    BufferedSocketWriter mWriter;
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
