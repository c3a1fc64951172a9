/*
 * Runs one IRC connection from a poll loop on its own thread. Callers change the queue and flags
 * under the mutex and write to a pipe that interrupts the poll; the thread then accepts, reads and
 * writes in that order. Arriving bytes are cut into lines, recorded and passed to OnLine, whose
 * answers join the same output queue. Stop must run before a derived object's members go away,
 * since the thread calls its virtual hooks.
 */
#include "tests/peers/IrcPeer.h"

#include "tests/support/LoopbackListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

std::string Upper(std::string text)
{
    // The unsigned char parameter matters: toupper is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

} // namespace

IrcPeer::~IrcPeer()
{
    Stop();
}

bool IrcPeer::StartConnecting(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackAddress(port);
    // A loopback connect is answered at once, so it may block.
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        pipe2(mWake, O_NONBLOCK | O_CLOEXEC) != 0) {
        mError = "cannot connect to 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    // Non-blocking from here on, so that the read and write loops end with EAGAIN instead of
    // holding the mutex while they wait.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
        // OnConnected runs here on the caller's thread, before the peer's thread exists; what it
        // queues waits in mOut until Run starts.
        Lock lock(mMutex);
        mOpen = fd;
        mConnectionCount = 1;
        OnConnected();
    }
    mThread = std::thread([this] { Run(); });
    return true;
}

bool IrcPeer::StartListening(int receiveBuffer)
{
    LoopbackListener listener = LoopbackListener::Open(mError, receiveBuffer);
    if (listener.fd < 0)
        return false;
    if (pipe2(mWake, O_NONBLOCK | O_CLOEXEC) != 0) {
        mError = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(listener.fd);
        return false;
    }
    mListener = listener.fd;
    mPort = listener.port;
    mThread = std::thread([this] { Run(); });
    return true;
}

void IrcPeer::Stop()
{
    // The lock is released before the join, since Run needs it to see mStop. Descriptors are
    // closed only after the thread has ended and are then set to -1, so a second Stop does
    // nothing.
    Locked([&] { mStop = true; });
    if (mThread.joinable())
        mThread.join();
    Lock lock(mMutex);
    if (mOpen >= 0)
        close(mOpen);
    mOpen = -1;
    if (mListener >= 0)
        close(mListener);
    mListener = -1;
    for (int& fd : mWake) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void IrcPeer::Wake()
{
    // A full pipe makes the write fail without harm: the bytes already in it wake the poll.
    if (mWake[1] >= 0) {
        char c = 1;
        [[maybe_unused]] ssize_t n = write(mWake[1], &c, 1);
    }
}

void IrcPeer::Run()
{
    while (true) {
        pollfd fds[3];
        int count = 0;
        {
            Lock lock(mMutex);
            if (mStop)
                return;
            // The wake pipe is watched on every turn, so a change made during the poll is acted on
            // at once rather than after the 100 ms limit.
            fds[count++] = {mWake[0], POLLIN, 0};
            if (mListener >= 0)
                fds[count++] = {mListener, POLLIN, 0};
            // Paused and with nothing to send, a closed peer would wake it at once.
            if (mOpen >= 0 && (!mPaused || !mOut.empty()))
                fds[count++] = {mOpen, short((mPaused ? 0 : POLLIN) | (mOut.empty() ? 0 : POLLOUT)), 0};
        }
        if (poll(fds, nfds_t(count), 100) < 0 && errno != EINTR)
            return;
        char drain[64];
        // Emptied completely, or the leftover bytes would end the next poll immediately.
        while (read(mWake[0], drain, sizeof drain) > 0) {
        }
        // The lock is not held during the poll, so the state may have changed since fds was
        // filled; the members are tested again instead of relying on the poll's results.
        Lock lock(mMutex);
        if (mListener >= 0)
            Accept();
        // Reading comes before writing so that answers queued by OnLine go out in the same turn.
        if (mOpen >= 0 && !mPaused)
            ReadOpen();
        if (mOpen >= 0)
            WriteOpen();
    }
}

void IrcPeer::Accept()
{
    int fd = accept4(mListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // A replaced connection does not count as closed by the other side.
    if (mOpen >= 0)
        CloseOpen(false);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    mOpen = fd;
    mConnectionCount++;
    // Half a line from the old connection must not be joined to the first bytes of the new one.
    mIn.clear();
    mOut.clear();
    mCloseWhenSent = false;
    OnConnected();
}

void IrcPeer::ReadOpen()
{
    char buffer[8192];
    while (mOpen >= 0) {
        ssize_t n = recv(mOpen, buffer, sizeof buffer, 0);
        if (n > 0) {
            mIn.append(buffer, size_t(n));
            for (const std::string& text : TakeIrcLines(mIn)) {
                // Recorded before the hook runs, so OnLine already finds the line in mReceived.
                IrcLine line = IrcLine::Parse(text);
                mReceived.push_back({mConnectionCount, line});
                OnLine(line);
            }
            continue;
        }
        // Zero means the end of the stream. EAGAIN and EINTR leave the connection open for the
        // next poll; other errors count as a close by the other side.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            CloseOpen(true);
        return;
    }
}

void IrcPeer::WriteOpen()
{
    while (!mOut.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process.
        ssize_t n = send(mOpen, mOut.data(), mOut.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                CloseOpen(true);
            return;
        }
        // A send may take only part: with 10 bytes queued and 4 taken, 6 stay at the front for the
        // next round.
        mOut.erase(0, size_t(n));
    }
    // Reached only with an empty queue, which is how Close lets the waiting bytes out first.
    if (mCloseWhenSent)
        CloseOpen(false);
}

void IrcPeer::CloseOpen(bool byOther)
{
    close(mOpen);
    mOpen = -1;
    mOut.clear();
    mCloseWhenSent = false;
    if (byOther)
        mClosedByOther++;
}

void IrcPeer::QueueLocked(const std::string& bytes)
{
    // The caller holds the mutex. Nothing is woken here: on the thread WriteOpen follows in the
    // same turn, and SendRaw wakes it through Locked.
    if (mOpen >= 0)
        mOut += bytes;
}

void IrcPeer::Send(const std::string& line)
{
    SendRaw(line + "\r\n");
}

void IrcPeer::SendRaw(const std::string& bytes)
{
    Locked([&] { QueueLocked(bytes); });
}

void IrcPeer::Close()
{
    Locked([&] { mCloseWhenSent = true; });
}

void IrcPeer::PauseReading(bool paused)
{
    Locked([&] { mPaused = paused; });
}

std::vector<IrcPeer::Received> IrcPeer::Lines() const
{
    Lock lock(mMutex);
    return mReceived;
}

std::vector<IrcLine> IrcPeer::Lines(const std::string& command) const
{
    Lock lock(mMutex);
    std::vector<IrcLine> out;
    for (const Received& r : mReceived)
        if (Upper(r.line.command) == Upper(command))
            out.push_back(r.line);
    return out;
}

size_t IrcPeer::Count(const std::string& command) const
{
    return Lines(command).size();
}

bool IrcPeer::Saw(const std::string& text) const
{
    Lock lock(mMutex);
    return std::any_of(mReceived.begin(), mReceived.end(),
                       [&](const Received& r) { return r.line.raw.find(text) != std::string::npos; });
}

bool IrcPeer::IsConnected() const
{
    Lock lock(mMutex);
    return mOpen >= 0;
}

int IrcPeer::Connections() const
{
    Lock lock(mMutex);
    return mConnectionCount;
}

int IrcPeer::ClosedByOther() const
{
    Lock lock(mMutex);
    return mClosedByOther;
}

void IrcPeer::ClearLines()
{
    Lock lock(mMutex);
    mReceived.clear();
}
