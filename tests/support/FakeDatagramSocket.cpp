/*
 * Plays a UDP socket against a shared State instead of the network. Installed puts a factory into
 * DatagramSocket, and each socket it makes writes its calls and sent bytes to that State and takes
 * incoming datagrams from the queue there. Failures are chosen in State beforehand; most
 * operations pass through Step, which checks for an open socket, records the call and then applies
 * the failure.
 */
#include "tests/support/FakeDatagramSocket.h"

#include <cerrno>
#include <cstring>
#include <system_error>

void FakeDatagramSocket::State::Queue(std::vector<uint8_t> bytes, const DatagramAddress& from)
{
    incoming.push_back({std::move(bytes), from});
}

FakeDatagramSocket::Installed::Installed()
{
    std::shared_ptr<State> shared = state;
    // The lambda holds its own reference to the State, not to Installed, so sockets made here can
    // outlive Installed.
    DatagramSocket::SetFactory([shared]() -> std::unique_ptr<DatagramSocket> {
        shared->sockets++;
        return std::make_unique<FakeDatagramSocket>(shared);
    });
}

FakeDatagramSocket::Installed::~Installed()
{
    DatagramSocket::SetFactory({});
}

FakeDatagramSocket::~FakeDatagramSocket()
{
    if (mOpen)
        mState->calls.push_back("Destroyed");
}

// A closed socket fails with EBADF and leaves no trace in calls, while a step told to fail is
// recorded before it fails.
bool FakeDatagramSocket::Step(const char* name, int failure)
{
    if (!mOpen) {
        mLastError = EBADF;
        return false;
    }
    mState->calls.push_back(name);
    if (failure) {
        mLastError = failure;
        return false;
    }
    return true;
}

bool FakeDatagramSocket::Open()
{
    // Reopening an open socket therefore records "Close" before "Open" and forgets the bound
    // address.
    Close();
    mState->calls.push_back("Open");
    if (mState->failOpen) {
        mLastError = mState->failOpen;
        return false;
    }
    mOpen = true;
    return true;
}

bool FakeDatagramSocket::SetNonBlocking()
{
    return Step("SetNonBlocking", mState->failNonBlocking);
}

bool FakeDatagramSocket::AllowBroadcast()
{
    return Step("AllowBroadcast", mState->failBroadcast);
}

bool FakeDatagramSocket::Bind(const DatagramAddress& local)
{
    if (!Step(("Bind " + local.ToString()).c_str(), mState->failBind))
        return false;
    mLocal = local;
    return true;
}

long FakeDatagramSocket::SendTo(const void* bytes, size_t length, const DatagramAddress& to)
{
    if (!Step(("SendTo " + to.ToString()).c_str(), mState->failSend))
        return -1;
    // With sendLimit 40, a 100-byte send records and returns 40; a limit of -1 leaves all 100.
    size_t taken = length;
    if (mState->sendLimit >= 0 && size_t(mState->sendLimit) < taken)
        taken = size_t(mState->sendLimit);
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    mState->sent.push_back({std::vector<uint8_t>(begin, begin + taken), to});
    return long(taken);
}

// Answers at once whatever the timeout, since only the test fills the queue.
bool FakeDatagramSocket::WaitReadable(int)
{
    if (!mOpen) {
        mLastError = EBADF;
        return false;
    }
    return !mState->incoming.empty();
}

DatagramSocket::Receipt FakeDatagramSocket::Receive(void* buffer, size_t capacity, DatagramAddress& from)
{
    if (!mOpen) {
        mLastError = EBADF;
        return {};
    }
    if (mState->incoming.empty())
        return {};
    Datagram next = std::move(mState->incoming.front());
    mState->incoming.pop_front();
    from = next.address;
    // The datagram has already left the queue, so one that is too long is lost; the caller gets
    // its full size and sender, and the buffer stays untouched.
    if (next.bytes.size() > capacity)
        return {Status::TooLong, next.bytes.size()};
    if (!next.bytes.empty())
        std::memcpy(buffer, next.bytes.data(), next.bytes.size());
    return {Status::Received, next.bytes.size()};
}

void FakeDatagramSocket::Close()
{
    if (!mOpen)
        return;
    mState->calls.push_back("Close");
    mOpen = false;
    mLocal = {};
}

std::string FakeDatagramSocket::LastErrorText() const
{
    return std::system_category().message(mLastError);
}
