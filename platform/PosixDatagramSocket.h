/*
 * Declares the UDP socket that owns one system descriptor, from Open until Close or destruction.
 */
#pragma once

#include "platform/DatagramSocket.h"

// DatagramSocket on the BSD socket calls of Linux.
class PosixDatagramSocket : public DatagramSocket
{
public:
    PosixDatagramSocket() = default;
    // A copy would hold the same descriptor and close it a second time.
    PosixDatagramSocket(const PosixDatagramSocket&) = delete;
    PosixDatagramSocket& operator=(const PosixDatagramSocket&) = delete;
    ~PosixDatagramSocket() override;

    bool Open() override;
    bool SetNonBlocking() override;
    bool AllowBroadcast() override;
    bool Bind(const DatagramAddress& local) override;
    bool IsOpen() const override { return mFd >= 0; }
    DatagramAddress GetLocalAddress() const override;
    long SendTo(const void* bytes, size_t length, const DatagramAddress& to) override;
    bool WaitReadable(int timeoutMs) override;
    Receipt Receive(void* buffer, size_t capacity, DatagramAddress& from) override;
    void Close() override;
    int LastError() const override { return mLastError; }
    std::string LastErrorText() const override;

private:
    // Refuse records EBADF when there is no socket, Failed records errno. Both return false so
    // that a bool method can return their result directly.
    bool Refuse();
    bool Failed();

    // Negative means no socket is open.
    int mFd = -1;
    int mLastError = 0;
};
