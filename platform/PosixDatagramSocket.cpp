/*
 * Sends and receives UDP datagrams through one descriptor, which is negative while no socket is
 * open. Open comes first; the other system calls check the descriptor and stop early without it.
 * Failures leave their code in mLastError for LastError and LastErrorText, and a later success
 * does not clear it. Sending and receiving never wait; only WaitReadable can.
 */
#include "platform/PosixDatagramSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

// The address class holds host order and the system expects network order, so port and IP are
// swapped here and back again in FromSockaddr.
sockaddr_in ToSockaddr(const DatagramAddress& address)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(address.GetPort());
    out.sin_addr.s_addr = htonl(address.GetIp());
    return out;
}

DatagramAddress FromSockaddr(const sockaddr_in& in)
{
    if (in.sin_family != AF_INET)
        return {};
    return {ntohl(in.sin_addr.s_addr), ntohs(in.sin_port)};
}

} // namespace

PosixDatagramSocket::~PosixDatagramSocket()
{
    Close();
}

bool PosixDatagramSocket::Refuse()
{
    mLastError = EBADF;
    return false;
}

bool PosixDatagramSocket::Failed()
{
    // errno must be saved right after the failed call, before another call can change it.
    mLastError = errno;
    return false;
}

bool PosixDatagramSocket::Open()
{
    // An earlier socket is closed first, or its descriptor would leak when mFd is overwritten.
    Close();
    // Close-on-exec: a program the client starts must not inherit the port.
    mFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (mFd < 0)
        return Failed();
    return true;
}

bool PosixDatagramSocket::SetNonBlocking()
{
    if (mFd < 0)
        return Refuse();
    // The present flags are read first so that setting the new one keeps the others.
    int flags = ::fcntl(mFd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(mFd, F_SETFL, flags | O_NONBLOCK) < 0)
        return Failed();
    return true;
}

bool PosixDatagramSocket::AllowBroadcast()
{
    if (mFd < 0)
        return Refuse();
    int on = 1;
    if (::setsockopt(mFd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0)
        return Failed();
    return true;
}

bool PosixDatagramSocket::Bind(const DatagramAddress& local)
{
    if (mFd < 0)
        return Refuse();
    sockaddr_in address = ToSockaddr(local);
    if (::bind(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0)
        return Failed();
    return true;
}

DatagramAddress PosixDatagramSocket::GetLocalAddress() const
{
    if (mFd < 0)
        return {};
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &size) < 0)
        return {};
    return FromSockaddr(address);
}

long PosixDatagramSocket::SendTo(const void* bytes, size_t length, const DatagramAddress& to)
{
    if (mFd < 0) {
        Refuse();
        return -1;
    }
    sockaddr_in target = ToSockaddr(to);
    ssize_t sent;
    do {
        // Never blocks, even if switching to non-blocking mode failed.
        sent = ::sendto(mFd, bytes, length, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&target),
                        sizeof target);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        mLastError = errno;
        return -1;
    }
    return long(sent);
}

bool PosixDatagramSocket::WaitReadable(int timeoutMs)
{
    if (mFd < 0)
        return Refuse();
    // poll takes a negative timeout as wait forever, so it is turned into no wait.
    if (timeoutMs < 0)
        timeoutMs = 0;
    // The deadline is fixed once, so that signals interrupting the wait cannot lengthen it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd entry{mFd, POLLIN, 0};
        int ready = ::poll(&entry, 1, timeoutMs);
        // poll also counts an error on the socket as ready; the Receive that follows then reports
        // it.
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return Failed();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        // A wait of 100 ms interrupted after 30 goes on with at most 70. Past the deadline it
        // becomes 0, which still checks once more.
        timeoutMs = left.count() > 0 ? int(left.count()) : 0;
    }
}

DatagramSocket::Receipt PosixDatagramSocket::Receive(void* buffer, size_t capacity, DatagramAddress& from)
{
    if (mFd < 0) {
        Refuse();
        return {};
    }
    sockaddr_in sender{};
    socklen_t senderSize = sizeof sender;
    ssize_t got;
    do {
        // MSG_TRUNC makes Linux return the datagram's real length, so one
        // longer than the buffer is seen instead of silently cut.
        got = ::recvfrom(mFd, buffer, capacity, MSG_TRUNC | MSG_DONTWAIT,
                         reinterpret_cast<sockaddr*>(&sender), &senderSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // No datagram waiting is the normal end of a read loop, so it gives Nothing and leaves
        // mLastError alone.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {};
        mLastError = errno;
        return {Status::Failed, 0};
    }
    from = FromSockaddr(sender);
    // With a capacity of 1024, a datagram of 1500 bytes gives got = 1500 and TooLong. The sender
    // is already set by then, but the buffer holds only the first part. An empty datagram has got
    // = 0 and counts as Received.
    if (size_t(got) > capacity)
        return {Status::TooLong, size_t(got)};
    return {Status::Received, size_t(got)};
}

void PosixDatagramSocket::Close()
{
    if (mFd < 0)
        return;
    // On an unconnected socket Linux answers ENOTCONN; harmless before the close.
    ::shutdown(mFd, SHUT_RDWR);
    ::close(mFd);
    // Marks the socket closed, so a second Close or the destructor does not close a descriptor
    // number the system may have given to something else.
    mFd = -1;
}

std::string PosixDatagramSocket::LastErrorText() const
{
    return std::system_category().message(mLastError);
}
