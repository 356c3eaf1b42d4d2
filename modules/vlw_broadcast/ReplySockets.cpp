/*
 * Opens and reads the sockets for one discovery job. The own-address socket sends the probe and
 * must bind; the two broadcast sockets only listen, and each one may fail to open. waitReadable
 * records which socket is ready, and receive reads only that socket, so each receive needs a wait
 * before it.
 */
#include "ReplySockets.h"

#include <array>

namespace VLW
{
namespace
{
// Arrival-interface reporting is turned on before the shared bind so replies can be filtered
// later; on either failure the socket is closed and the job goes on without it.
bool openShared (UdpSocket& socket, std::uint32_t address, int port)
{
    if (socket.enableArrivalInterface() && socket.bind (address, port, true))
        return true;
    socket.close();
    return false;
}
} // namespace

bool ReplySockets::open (std::uint32_t localAddress, std::uint32_t broadcastAddress,
                         int interfaceToUse, int port)
{
    interfaceIndex = interfaceToUse;

    if (! own.enableBroadcast() || ! own.bind (localAddress, port))
        return false;

    if (broadcastAddress != localAddress && broadcastAddress != limitedBroadcast)
        openShared (subnetBroadcast, broadcastAddress, port);
    else
        subnetBroadcast.close();

    openShared (anyBroadcast, limitedBroadcast, port);
    return true;
}

bool ReplySockets::send (const void* data, std::size_t size, std::uint32_t address, int port)
{
    return own.sendTo (data, size, address, port);
}

UdpSocket::Wait ReplySockets::waitReadable (int timeoutMs)
{
    const std::array<UdpSocket*, 3> sockets { &own, &subnetBroadcast, &anyBroadcast };
    readySocket = UdpSocket::waitForAnyReadable (sockets.data(), sockets.size(), timeoutMs);

    if (readySocket >= 0)
        return UdpSocket::Wait::readable;
    // -1 from the wait means a timeout; any other negative value is a failure.
    return readySocket == -1 ? UdpSocket::Wait::timedOut : UdpSocket::Wait::failed;
}

bool ReplySockets::receive (char* buffer, std::size_t capacity, std::size_t& size,
                            std::uint32_t& source)
{
    const std::array<UdpSocket*, 3> sockets { &own, &subnetBroadcast, &anyBroadcast };
    if (readySocket < 0 || readySocket >= static_cast<int> (sockets.size()))
        return false;

    auto& socket = *sockets[static_cast<std::size_t> (readySocket)];
    // Cleared before reading, so a second receive without a new wait returns false.
    readySocket = -1;

    int sourcePort = 0;
    int arrivalInterface = 0;
    const auto result =
        socket.receiveFrom (buffer, capacity, size, source, sourcePort, &arrivalInterface);

    if (result != UdpSocket::Receive::received)
        return false;

    // Anything received on the own address is kept, while the shared broadcast sockets keep only
    // datagrams that arrived on this job's interface.
    return &socket == &own || isOwnInterface (arrivalInterface);
}

bool ReplySockets::isOwnInterface (int arrivalInterface) const
{
    // Without an index on either side the reply cannot be placed; it is taken.
    return interfaceIndex == 0 || arrivalInterface == 0 || arrivalInterface == interfaceIndex;
}
} // namespace VLW
