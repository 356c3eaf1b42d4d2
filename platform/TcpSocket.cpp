/*
 * Wraps one IPv4 TCP descriptor and bounds every wait on it in time. The constructor opens the
 * socket with close-on-exec. close and the destructor release it and leave handle at -1, so every
 * method's isValid check fails early from then on. A caller usually calls setBlocking(false) and
 * then startConnect, and calls waitUntilConnected when that returns inProgress. After that it uses
 * sendAll, waitUntilReadable and receive. Each bounded wait goes through waitFor, which polls in
 * slices of at most 50 ms so that the shouldGiveUp callback is checked between slices.
 */
#include "TcpSocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace VLW
{
TcpSocket::TcpSocket() : handle (::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)) {}

TcpSocket::~TcpSocket()
{
    close();
}

void TcpSocket::setTimeouts (int milliseconds)
{
    if (! isValid())
        return;

    timeval limit {};
    // Splits the milliseconds into seconds and microseconds: 2500 ms gives tv_sec 2 and tv_usec
    // 500000.
    limit.tv_sec = milliseconds / 1000;
    limit.tv_usec = (milliseconds % 1000) * 1000;
    ::setsockopt (handle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof (limit));
    ::setsockopt (handle, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof (limit));
}

bool TcpSocket::setBlocking (bool shouldBlock)
{
    if (! isValid())
        return false;

    const int flags = ::fcntl (handle, F_GETFL, 0);
    if (flags < 0)
        return false;

    // Only O_NONBLOCK changes; the other status flags read by F_GETFL are written back as they
    // were.
    const int wanted = shouldBlock ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return ::fcntl (handle, F_SETFL, wanted) == 0;
}

TcpSocket::ConnectStart TcpSocket::startConnect (std::uint32_t hostOrderAddress, int port)
{
    if (! isValid())
        return ConnectStart::failed;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    // The port is masked to its low 16 bits, so 65537 would become port 1.
    address.sin_port = htons ((std::uint16_t) (port & 0xffff));
    address.sin_addr.s_addr = htonl (hostOrderAddress);

    if (::connect (handle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
        return ConnectStart::connected;

    // EINPROGRESS is the usual answer of a non-blocking connect. An interrupted connect still goes
    // on in the background, so EINTR is also treated as in progress and waitUntilConnected settles
    // the outcome.
    return errno == EINPROGRESS || errno == EINTR ? ConnectStart::inProgress : ConnectStart::failed;
}

int TcpSocket::waitFor (short events, int timeoutMs, const std::function<bool()>& shouldGiveUp)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so wakeups by EINTR and the repeated slices never stretch the
    // total wait beyond timeoutMs.
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    constexpr long long sliceMs = 50;

    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        if (left <= 0 || (shouldGiveUp && shouldGiveUp()))
            return 0;

        // poll rather than select: select cannot watch descriptors above FD_SETSIZE, which a
        // host with many open files reaches.
        pollfd watched { handle, events, 0 };
        // Each poll waits min(left, 50). With 120 ms left it waits 50, 50 and then 20 ms, and
        // shouldGiveUp is asked before each of them.
        const int ready = ::poll (&watched, 1, (int) std::min<long long> (left, sliceMs));
        // EINTR falls through and loops, and the time left is computed again from the deadline.
        if (ready < 0 && errno != EINTR)
            return -1;

        if (ready > 0)
            return watched.revents;
    }
}

bool TcpSocket::waitUntilConnected (int timeoutMs, const std::function<bool()>& shouldGiveUp)
{
    if (! isValid())
        return false;

    const int events = waitFor (POLLOUT, timeoutMs, shouldGiveUp);
    if (events <= 0)
        return false;

    // A refused connection comes back writable too, with the error left on the socket.
    int error = 0;
    socklen_t length = sizeof (error);
    if (::getsockopt (handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return false;
    // Success needs all three: no pending error from SO_ERROR, no POLLERR or POLLHUP, and POLLOUT
    // set.
    return error == 0 && (events & (POLLERR | POLLHUP)) == 0 && (events & POLLOUT) != 0;
}

bool TcpSocket::sendAll (const void* data, std::size_t size, int timeoutMs,
                         const std::function<bool()>& shouldGiveUp)
{
    if (! isValid())
        return false;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    const auto* bytes = static_cast<const char*> (data);
    std::size_t sent = 0;

    while (sent < size)
    {
        // On a full send buffer of a non-blocking socket this returns -1 with EAGAIN or
        // EWOULDBLOCK, and the code below waits for room instead of failing.
        const long count = send (bytes + sent, size - sent);
        if (count > 0)
        {
            sent += (std::size_t) count;
            continue;
        }

        // A count of 0, or one of the retryable errors, leads to the wait below.
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;

        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        // All waits share one budget. If 700 of 1000 ms were spent earlier, the next wait gets
        // 300. Once the deadline has passed, left is 0 or less, waitFor returns 0 and sendAll
        // returns false.
        const int events = waitFor (POLLOUT, (int) left, shouldGiveUp);
        if (events <= 0 || (events & (POLLERR | POLLHUP)) != 0)
            return false;
    }

    return true;
}

bool TcpSocket::waitUntilReadable (int timeoutMs, const std::function<bool()>& shouldGiveUp)
{
    return isValid() && waitFor (POLLIN, timeoutMs, shouldGiveUp) > 0;
}

long TcpSocket::send (const void* data, std::size_t size)
{
    if (! isValid())
        return -1;

    // A unit that closed the connection must not raise SIGPIPE in the host.
    return (long) ::send (handle, data, size, MSG_NOSIGNAL);
}

long TcpSocket::receive (void* buffer, std::size_t size)
{
    if (! isValid())
        return -1;

    for (;;)
    {
        const auto received = ::recv (handle, buffer, size, 0);
        // Only EINTR is retried. A 0 for a closed peer, and -1 with any other errno, go back to
        // the caller unchanged.
        if (received >= 0 || errno != EINTR)
            return (long) received;
    }
}

void TcpSocket::close()
{
    if (handle >= 0)
        ::close (handle);
    // Resetting to -1 makes a second close, or the destructor after close, leave alone a
    // descriptor number the system may have handed out again.
    handle = -1;
}
} // namespace VLW
