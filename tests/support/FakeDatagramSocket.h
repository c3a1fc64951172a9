#pragma once

#include "platform/DatagramSocket.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// A DatagramSocket that sends nothing: it records what would have left, hands
// out the datagrams a test queued, and fails the steps a test asks it to.
// Everything is kept in a State that outlives the sockets, so a test can look
// at a socket that its owner has already deleted.
class FakeDatagramSocket : public DatagramSocket
{
public:
    struct Datagram
    {
        std::vector<uint8_t> bytes;
        DatagramAddress address; // where it went, or where it came from
    };
    struct State
    {
        // An error code (errno) makes that step fail; 0 lets it succeed.
        int failOpen = 0;
        int failNonBlocking = 0;
        int failBroadcast = 0;
        int failBind = 0;
        int failSend = 0;
        // When not negative, a send takes at most this many bytes.
        long sendLimit = -1;

        std::deque<Datagram> incoming;
        std::vector<Datagram> sent;
        // Every call in order: "Open", "SetNonBlocking", "AllowBroadcast",
        // "Bind a.b.c.d:p", "SendTo a.b.c.d:p", "Close" (these only while
        // open), and "Destroyed" when the owner deletes it without closing.
        std::vector<std::string> calls;
        int sockets = 0; // made by the factory

        void Queue(std::vector<uint8_t> bytes, const DatagramAddress& from);
    };

    // While it lives, DatagramSocket::Create makes fakes sharing one State.
    class Installed
    {
    public:
        Installed();
        ~Installed();
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;
        std::shared_ptr<State> state = std::make_shared<State>();
    };

    explicit FakeDatagramSocket(std::shared_ptr<State> state) : mState(std::move(state)) {}
    ~FakeDatagramSocket() override;

    bool Open() override;
    bool SetNonBlocking() override;
    bool AllowBroadcast() override;
    bool Bind(const DatagramAddress& local) override;
    bool IsOpen() const override { return mOpen; }
    DatagramAddress GetLocalAddress() const override { return mLocal; }
    long SendTo(const void* bytes, size_t length, const DatagramAddress& to) override;
    bool WaitReadable(int timeoutMs) override;
    Receipt Receive(void* buffer, size_t capacity, DatagramAddress& from) override;
    void Close() override;
    int LastError() const override { return mLastError; }
    std::string LastErrorText() const override;

private:
    bool Step(const char* name, int failure);

    std::shared_ptr<State> mState;
    bool mOpen = false;
    DatagramAddress mLocal;
    int mLastError = 0;
};
