#pragma once

#include "platform/DatagramAddress.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// One IPv4 UDP socket. Each step of setting it up is its own call, so the
// caller can log which one failed and go on without it. Nothing here ever
// waits unless asked to, and nothing reaches the system once the socket is
// closed or could not be created: such calls fail with "bad descriptor".
class DatagramSocket
{
public:
    enum class Status {
        Received, // a datagram is in the buffer (it may be empty)
        Nothing,  // nothing waiting, or no socket
        TooLong,  // longer than the buffer: dropped whole
        Failed,   // the system refused; see LastError
    };
    struct Receipt
    {
        Status status = Status::Nothing;
        // Bytes in the buffer when received; the datagram's own length when too long.
        size_t length = 0;
    };

    virtual ~DatagramSocket() = default;

    // A new socket of the installed kind: the system's unless a test set a factory.
    static std::unique_ptr<DatagramSocket> Create();
    // An empty function restores the system's sockets.
    static void SetFactory(std::function<std::unique_ptr<DatagramSocket>()> factory);

    // Creates the socket, closing one held before.
    virtual bool Open() = 0;
    virtual bool SetNonBlocking() = 0;
    virtual bool AllowBroadcast() = 0;
    // DatagramAddress::Any(port) binds every interface; port 0 takes a free one.
    virtual bool Bind(const DatagramAddress& local) = 0;
    virtual bool IsOpen() const = 0;
    // The bound address (port filled in after binding port 0); none when unbound.
    virtual DatagramAddress GetLocalAddress() const = 0;

    // One datagram; returns the bytes taken, or -1.
    virtual long SendTo(const void* bytes, size_t length, const DatagramAddress& to) = 0;

    // Whether a datagram waits, after waiting at most timeoutMs (0: not at all).
    virtual bool WaitReadable(int timeoutMs) = 0;
    bool IsReadable() { return WaitReadable(0); }
    // Takes one waiting datagram and its sender without waiting. A datagram
    // longer than capacity is consumed and reported, never cut short.
    virtual Receipt Receive(void* buffer, size_t capacity, DatagramAddress& from) = 0;

    // Shuts the socket down both ways and closes it; nothing when not open.
    virtual void Close() = 0;

    // The error code of the last call that failed, and its text.
    virtual int LastError() const = 0;
    virtual std::string LastErrorText() const = 0;
};
