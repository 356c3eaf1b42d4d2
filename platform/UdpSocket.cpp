/*
 * Wraps one IPv4 UDP descriptor. socketAddress turns host-order addresses and ports into network
 * order for bind and sendTo, and receiveFrom turns them back. Broadcast and arrival-interface
 * reporting are switched on by separate calls, and enableArrivalInterface must come before
 * receiveFrom for the interface index to be filled in. Waits use poll, for one socket in
 * waitReadable or for several in the static waitForAnyReadable. close and the destructor release
 * the descriptor, after which each method returns its failure value.
 */
#include "UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace VLW
{
namespace
{
sockaddr_in socketAddress (std::uint32_t address, int port)
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl (address);
    // The cast keeps only the low 16 bits of port.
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

bool UdpSocket::enableArrivalInterface()
{
    const int on = 1;
    return isOpen() && setsockopt (handle, IPPROTO_IP, IP_PKTINFO, &on, sizeof (on)) == 0;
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
    // A partial send counts as failure, so a datagram counts as sent only when all of it went out.
    return sent == static_cast<ssize_t> (size);
}

UdpSocket::Wait UdpSocket::waitReadable (int timeoutMs)
{
    if (! isOpen())
        return Wait::failed;

    pollfd entry { handle, POLLIN, 0 };
    for (;;)
    {
        // A negative timeout becomes 0, so it polls once without waiting rather than waiting
        // without end.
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
                                           int& sourcePort, int* arrivalInterface)
{
    // These outputs are cleared before any early return, so a failed call leaves bytesReceived and
    // the interface at 0. sourceAddress and sourcePort are written only once recvmsg has
    // succeeded.
    bytesReceived = 0;
    if (arrivalInterface != nullptr)
        *arrivalInterface = 0;
    if (! isOpen())
        return Receive::failed;

    sockaddr_in source {};
    iovec data { buffer, capacity };
    // Sized for exactly one in_pktinfo control message and aligned so that the CMSG macros can
    // read it as a cmsghdr.
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (in_pktinfo))] {};

    msghdr message {};
    message.msg_name = &source;
    message.msg_namelen = sizeof (source);
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof (control);

    // MSG_TRUNC makes the call report the datagram's real length, so an oversized one is seen.
    const auto length = ::recvmsg (handle, &message, MSG_TRUNC);
    if (length < 0)
        return Receive::failed;

    sourceAddress = ntohl (source.sin_addr.s_addr);
    sourcePort = ntohs (source.sin_port);

    if (arrivalInterface != nullptr)
        for (auto* header = CMSG_FIRSTHDR (&message); header != nullptr;
             header = CMSG_NXTHDR (&message, header))
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO)
            {
                in_pktinfo info {};
                // The bytes are copied because CMSG_DATA is not promised to be aligned for
                // in_pktinfo.
                std::memcpy (&info, CMSG_DATA (header), sizeof (info));
                *arrivalInterface = info.ipi_ifindex;
            }

    // With MSG_TRUNC, length is the datagram's full size. A 1500-byte datagram read into a
    // 1024-byte buffer gives length 1500, so bytesReceived becomes 1024 and the result is
    // truncated.
    if (static_cast<std::size_t> (length) > capacity || (message.msg_flags & MSG_TRUNC) != 0)
    {
        bytesReceived = capacity;
        return Receive::truncated;
    }

    bytesReceived = static_cast<std::size_t> (length);
    return Receive::received;
}

int UdpSocket::waitForAnyReadable (UdpSocket* const* sockets, std::size_t count, int timeoutMs)
{
    std::vector<pollfd> entries;
    // positions maps each poll entry back to its index in the caller's list, because skipped null
    // or closed sockets leave gaps. The list {closed, A} gives entries {A} and positions {1}.
    std::vector<int> positions;
    for (std::size_t i = 0; i < count; ++i)
        if (sockets[i] != nullptr && sockets[i]->isOpen())
        {
            entries.push_back ({ sockets[i]->handle, POLLIN, 0 });
            positions.push_back (static_cast<int> (i));
        }

    // With no open socket there is nothing to poll, and that counts as a failure.
    if (entries.empty())
        return -2;

    for (;;)
    {
        // A negative timeout becomes 0, as in waitReadable.
        const int ready = ::poll (entries.data(), entries.size(), timeoutMs < 0 ? 0 : timeoutMs);
        if (ready == 0)
            return -1;
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            return -2;
        }

        // Entries are checked in list order, and the first one with POLLIN wins. An earlier entry
        // with only error flags ends the wait with -2, even if a later one is readable.
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            if ((entries[i].revents & POLLIN) != 0)
                return positions[i];
            if (entries[i].revents != 0)
                return -2;
        }
        return -2;
    }
}

void UdpSocket::close()
{
    if (handle >= 0)
        ::close (handle);
    handle = -1;
}
} // namespace VLW
