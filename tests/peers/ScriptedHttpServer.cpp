/*
 * Serves scripted replies over real sockets, with one thread accepting and one more for each
 * connection. A connection's thread reads the request head, copies the current reply, waits out
 * its delay, sends it in the chosen way and closes. mMutex guards the reply, the release flag and
 * the records, and mChanged wakes both the pausing threads and the tests waiting for a count.
 * Socket waits are cut into short slices so that mStopping is noticed soon.
 */
#include "tests/peers/ScriptedHttpServer.h"

#include "tests/support/LoopbackListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using SteadyClock = std::chrono::steady_clock;

// A look at the stop flag at least this often.
constexpr int kSliceMs = 50;
constexpr size_t kRequestHeadLimit = 64 * 1024;

// A poll timeout from 0 to kSliceMs: with 20 ms left it gives 20, with 3000 ms left 50, and 0 once
// the time has passed.
int MillisUntil(SteadyClock::time_point until)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now()).count();
    if (left <= 0)
        return 0;
    return int(left < kSliceMs ? left : kSliceMs);
}

} // namespace

ScriptedHttpServer::~ScriptedHttpServer()
{
    Stop();
}

bool ScriptedHttpServer::Start(const Reply& reply)
{
    // Written without the lock because the acceptor, whose connection threads read it, starts
    // further down.
    mReply = reply;
    LoopbackListener listener = LoopbackListener::Open(mError);
    if (listener.fd < 0)
        return false;
    mListener = listener.fd;
    mPort = listener.port;
    mAcceptor = std::thread([this] { Accept(); });
    return true;
}

void ScriptedHttpServer::SetReply(const Reply& reply)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mReply = reply;
}

void ScriptedHttpServer::ReleaseDelays()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Never set back, so later delays end at once as well.
        mReleased = true;
    }
    mChanged.notify_all();
}

void ScriptedHttpServer::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Set under the lock although it is atomic: otherwise a thread in Pause could check it,
        // miss the notification and then sleep on.
        mStopping = true;
    }
    mChanged.notify_all();
    // The acceptor goes first, as it alone adds to mConnections; the loop below then sees a list
    // that no longer changes. The listener is closed last because the acceptor polls it.
    if (mAcceptor.joinable())
        mAcceptor.join();
    for (auto& connection : mConnections)
        connection.join();
    mConnections.clear();
    if (mListener >= 0)
        close(mListener);
    mListener = -1;
}

std::string ScriptedHttpServer::HostAndPort() const
{
    return "127.0.0.1:" + std::to_string(mPort);
}

size_t ScriptedHttpServer::ConnectionCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPeerPorts.size();
}

std::vector<uint16_t> ScriptedHttpServer::PeerPorts() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPeerPorts;
}

size_t ScriptedHttpServer::RequestCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequestLines.size();
}

std::vector<std::string> ScriptedHttpServer::RequestLines() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequestLines;
}

bool ScriptedHttpServer::WaitForRequests(size_t count, Millis timeout) const
{
    std::unique_lock<std::mutex> lock(mMutex);
    // Counts request lines, which are recorded before the rest of the head is in, so the reply may
    // not have been picked yet when this returns.
    return mChanged.wait_for(lock, timeout, [&] { return mRequestLines.size() >= count; });
}

bool ScriptedHttpServer::WaitForConnections(size_t count, Millis timeout) const
{
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, timeout, [&] { return mPeerPorts.size() >= count; });
}

std::string ScriptedHttpServer::Response(int status, const std::string& reason, const std::string& body,
                                         const std::string& headers)
{
    // The last CRLF before the body is the blank line ending the head. Status 200, reason OK and
    // body "hi" give "HTTP/1.0 200 OK", "Content-Length: 2", an empty line and "hi".
    return "HTTP/1.0 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
}

void ScriptedHttpServer::Accept()
{
    while (!mStopping) {
        pollfd p{mListener, POLLIN, 0};
        if (poll(&p, 1, kSliceMs) <= 0)
            continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int fd = accept4(mListener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mPeerPorts.push_back(ntohs(peer.sin_port));
        }
        mChanged.notify_all();
        // Finished threads stay in the list until Stop joins them.
        mConnections.emplace_back([this, fd] { Serve(fd); });
    }
}

void ScriptedHttpServer::Serve(int fd)
{
    // One deadline covers reading, delay and sending together.
    auto until = SteadyClock::now() + kConnectionLimit;
    if (ReadRequest(fd, until)) {
        Reply reply;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Copied so that the lock is not held while sending, and a later SetReply does not
            // change a reply under way.
            reply = mReply;
        }
        // A delay of 90 s is cut at the 60 s limit. Pause still returns true then, but SendAll
        // refuses to start after the deadline.
        if (Pause(std::min(until, SteadyClock::now() + reply.delay), true)) {
            switch (reply.delivery) {
            case Delivery::Whole:
                SendAll(fd, reply.bytes.data(), reply.bytes.size(), until);
                break;
            case Delivery::ByteByByte:
                // No pause follows the last byte: 10 bytes take 9 pauses, 4.5 s. ReleaseDelays
                // does not shorten these pauses, and the connection limit allows about 120 bytes.
                for (size_t i = 0; i < reply.bytes.size(); i++) {
                    if (!SendAll(fd, &reply.bytes[i], 1, until) ||
                        (i + 1 < reply.bytes.size() && !Pause(SteadyClock::now() + kTrickleInterval, false)))
                        break;
                }
                break;
            case Delivery::Never:
                Pause(until, false);
                break;
            case Delivery::Close:
                break;
            }
        }
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

bool ScriptedHttpServer::ReadRequest(int fd, SteadyClock::time_point until)
{
    std::string head;
    bool lineRecorded = false;
    // The size is checked before each read, so the head can pass the limit by less than one
    // buffer.
    while (!mStopping && SteadyClock::now() < until && head.size() < kRequestHeadLimit) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, MillisUntil(until)) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        if (n < 0)
            continue;
        head.append(buffer, size_t(n));
        size_t lineEnd = head.find("\r\n");
        if (!lineRecorded && lineEnd != std::string::npos) {
            lineRecorded = true;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mRequestLines.push_back(head.substr(0, lineEnd));
            }
            mChanged.notify_all();
        }
        // The whole head is searched each time, since the blank line may be split between two
        // reads. A request body is not waited for.
        if (head.find("\r\n\r\n") != std::string::npos)
            return true;
    }
    return false;
}

bool ScriptedHttpServer::SendAll(int fd, const char* bytes, size_t size, SteadyClock::time_point until)
{
    size_t sent = 0;
    while (sent < size) {
        if (mStopping || SteadyClock::now() >= until)
            return false;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, MillisUntil(until)) <= 0)
            continue;
        if (p.revents & (POLLERR | POLLHUP))
            return false;
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE
        // and by default end the test program. A short send just moves the offset on.
        ssize_t n = send(fd, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            sent += size_t(n);
    }
    return true;
}

bool ScriptedHttpServer::Pause(SteadyClock::time_point until, bool endOnRelease)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // Reaching the time and being released both return true; only stopping returns false.
    mChanged.wait_until(lock, until, [&] { return mStopping || (endOnRelease && mReleased); });
    return !mStopping;
}
