/*
 * Raw POSIX sockets for tests: either listen and accept, or connect, then exchange bytes over one
 * connection descriptor. Waiting is done with poll, so accept and the reads block only as long as
 * the given timeout. A close or error from recv sets peerClosed, and every later read then returns
 * at once. close resets the descriptor to -1, so the destructor and repeated calls close it only
 * once.
 */
#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace VLW::Test
{
namespace
{
sockaddr_in loopbackAddress (const char* address, int port)
{
    sockaddr_in socketAddress {};
    socketAddress.sin_family = AF_INET;
    // The port is converted to network byte order.
    socketAddress.sin_port = htons ((uint16_t) port);
    inet_pton (AF_INET, address, &socketAddress.sin_addr);
    return socketAddress;
}

bool waitReadable (int fd, int timeoutMs)
{
    pollfd entry { fd, POLLIN, 0 };
    // Also true on an error or hang-up, which the following recv then reports.
    return poll (&entry, 1, timeoutMs) > 0;
}
} // namespace

LoopbackPeer::~LoopbackPeer()
{
    close();
    if (listenerFd >= 0)
        ::close (listenerFd);
}

bool LoopbackPeer::listen (int port, int backlog)
{
    listenerFd = socket (AF_INET, SOCK_STREAM, 0);
    const int reuse = 1;
    setsockopt (listenerFd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse));
    const auto address = loopbackAddress ("127.0.0.1", port);
    // The checks short-circuit, so bind and listen run only on a valid descriptor.
    return listenerFd >= 0 && bind (listenerFd, (const sockaddr*) &address, sizeof (address)) == 0
           && ::listen (listenerFd, backlog) == 0;
}

bool LoopbackPeer::accept (int timeoutMs)
{
    if (listenerFd < 0 || ! waitReadable (listenerFd, timeoutMs))
        return false;

    // The listener was readable, so a connection is pending and accept does not wait.
    connectionFd = ::accept (listenerFd, nullptr, nullptr);
    return connectionFd >= 0;
}

bool LoopbackPeer::connect (const char* address, int port)
{
    connectionFd = socket (AF_INET, SOCK_STREAM, 0);
    const auto socketAddress = loopbackAddress (address, port);
    return connectionFd >= 0
           && ::connect (connectionFd, (const sockaddr*) &socketAddress, sizeof (socketAddress))
                  == 0;
}

std::string LoopbackPeer::read (size_t maxBytes, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    std::string received;

    while (received.size() < maxBytes && ! peerClosed)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now());
        // The remaining time is worked out again on each pass, so all the waits together stay
        // within timeoutMs.
        if (left.count() <= 0 || ! waitReadable (connectionFd, (int) left.count()))
            break;

        char buffer[256];
        const auto got =
            recv (connectionFd, buffer, std::min (sizeof (buffer), maxBytes - received.size()), 0);
        // A return of zero (orderly close) and a negative return (error) both end the reading for
        // good.
        if (got <= 0)
            peerClosed = true;
        else
            received.append (buffer, (size_t) got);
    }

    return received;
}

std::string LoopbackPeer::readAvailable()
{
    std::string received;
    char buffer[256];

    while (! peerClosed && waitReadable (connectionFd, 0))
    {
        const auto got = recv (connectionFd, buffer, sizeof (buffer), 0);
        if (got <= 0)
            peerClosed = true;
        else
            received.append (buffer, (size_t) got);
    }

    return received;
}

bool LoopbackPeer::send (const std::string& bytes)
{
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE. A partial
    // send counts as failure.
    return ::send (connectionFd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
           == (ssize_t) bytes.size();
}

void LoopbackPeer::close()
{
    if (connectionFd >= 0)
        ::close (connectionFd);
    connectionFd = -1;
}
} // namespace VLW::Test
