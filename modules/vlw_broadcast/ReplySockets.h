#pragma once

#include "UdpSocket.h"

#include <cstddef>
#include <cstdint>

namespace VLW
{
/*  The sockets that one discovery job sends its probe from and hears replies on, all on the
    reply port: the interface's own address (replies to the prober), the interface's broadcast
    address and 255.255.255.255. Linux hands a datagram for a broadcast address only to sockets
    bound to that address or to the any-address, so the own address alone misses a unit that
    answers to the broadcast address.

    The broadcast sockets are shared by every job (address reuse), so each keeps only what came
    in on its own interface; a reply counts once, for the interface it arrived on.
*/
class ReplySockets
{
public:
    // False when the own address cannot be bound, as when another exchange holds the port.
    // A broadcast address that cannot be bound is only not heard.
    bool open (std::uint32_t localAddress, std::uint32_t broadcastAddress, int interfaceIndex,
               int port);

    bool send (const void* data, std::size_t size, std::uint32_t address, int port);

    // Waits for a datagram on any of the sockets.
    UdpSocket::Wait waitReadable (int timeoutMs);

    // Reads the datagram that waitReadable found. False when it is to be taken as never
    // arrived: too long for the buffer, unreadable, or for another interface.
    bool receive (char* buffer, std::size_t capacity, std::size_t& size, std::uint32_t& source);

private:
    static constexpr std::uint32_t limitedBroadcast = 0xffffffffu;

    bool isOwnInterface (int arrivalInterface) const;

    UdpSocket own, subnetBroadcast, anyBroadcast;
    int interfaceIndex = 0;
    int readySocket = -1;
};
} // namespace VLW
