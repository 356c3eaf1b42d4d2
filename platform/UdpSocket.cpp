#include "UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace VLW
{
namespace
{
sockaddr_in socketAddress (std::uint32_t address, int port)
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl (address);
    result.sin_port = htons (static_cast<std::uint16_t> (port));
    return result;
}

bool setFlag (int handle, int option)
{
    const int on = 1;
    return setsockopt (handle, SOL_SOCKET, option, &on, sizeof (on)) == 0;
}
} // namespace

UdpSocket::UdpSocket() : handle (socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)) {}

UdpSocket::~UdpSocket()
{
    close();
}

bool UdpSocket::enableBroadcast()
{
    return isOpen() && setFlag (handle, SO_BROADCAST);
}

bool UdpSocket::bind (std::uint32_t address, int port, bool reuseAddress)
{
    if (! isOpen())
        return false;

    if (reuseAddress && ! setFlag (handle, SO_REUSEADDR))
        return false;

    const auto local = socketAddress (address, port);
    return ::bind (handle, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) == 0;
}

bool UdpSocket::sendTo (const void* data, std::size_t size, std::uint32_t address, int port)
{
    if (! isOpen())
        return false;

    const auto target = socketAddress (address, port);
    const auto sent = ::sendto (handle, data, size, MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*> (&target), sizeof (target));
    return sent == static_cast<ssize_t> (size);
}

UdpSocket::Wait UdpSocket::waitReadable (int timeoutMs)
{
    if (! isOpen())
        return Wait::failed;

    pollfd entry { handle, POLLIN, 0 };
    for (;;)
    {
        const int ready = ::poll (&entry, 1, timeoutMs < 0 ? 0 : timeoutMs);
        if (ready > 0)
            return (entry.revents & POLLIN) != 0 ? Wait::readable : Wait::failed;
        if (ready == 0)
            return Wait::timedOut;
        if (errno != EINTR)
            return Wait::failed;
    }
}

UdpSocket::Receive UdpSocket::receiveFrom (void* buffer, std::size_t capacity,
                                           std::size_t& bytesReceived, std::uint32_t& sourceAddress,
                                           int& sourcePort)
{
    bytesReceived = 0;
    if (! isOpen())
        return Receive::failed;

    sockaddr_in source {};
    socklen_t sourceLength = sizeof (source);

    // MSG_TRUNC makes the call report the datagram's real length, so an oversized one is seen.
    const auto length = ::recvfrom (handle, buffer, capacity, MSG_TRUNC,
                                    reinterpret_cast<sockaddr*> (&source), &sourceLength);
    if (length < 0)
        return Receive::failed;

    sourceAddress = ntohl (source.sin_addr.s_addr);
    sourcePort = ntohs (source.sin_port);

    if (static_cast<std::size_t> (length) > capacity)
    {
        bytesReceived = capacity;
        return Receive::truncated;
    }

    bytesReceived = static_cast<std::size_t> (length);
    return Receive::received;
}

void UdpSocket::close()
{
    if (handle >= 0)
        ::close (handle);
    handle = -1;
}
} // namespace VLW
