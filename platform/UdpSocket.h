#pragma once

#include <cstddef>
#include <cstdint>

namespace VLW
{
// One IPv4 UDP socket, closed when the object goes. Addresses are in host byte order.
class UdpSocket
{
public:
    enum class Wait
    {
        readable,
        timedOut,
        failed
    };

    enum class Receive
    {
        received,
        // The datagram did not fit into the buffer; its rest is lost.
        truncated,
        failed
    };

    UdpSocket();
    ~UdpSocket();

    UdpSocket (const UdpSocket&) = delete;
    UdpSocket& operator= (const UdpSocket&) = delete;

    bool isOpen() const noexcept { return handle >= 0; }

    bool enableBroadcast();

    // Makes receiveFrom report the interface that each datagram arrived on.
    bool enableArrivalInterface();

    // Without reuse, a second socket on the same address and port is refused. With reuse,
    // several sockets may share it and each receives the broadcasts that reach it.
    bool bind (std::uint32_t address, int port, bool reuseAddress = false);

    bool sendTo (const void* data, std::size_t size, std::uint32_t address, int port);

    Wait waitReadable (int timeoutMs);

    // Receives one datagram into buffer; bytesReceived is at most capacity. arrivalInterface
    // gets the index of the interface it came in on, 0 when that is not known.
    Receive receiveFrom (void* buffer, std::size_t capacity, std::size_t& bytesReceived,
                         std::uint32_t& sourceAddress, int& sourcePort,
                         int* arrivalInterface = nullptr);

    // Waits until one of the sockets is readable: its position in the list, or -1 when the
    // time ran out, -2 on a failure. Closed sockets are left out.
    static int waitForAnyReadable (UdpSocket* const* sockets, std::size_t count, int timeoutMs);

    void close();

private:
    int handle = -1;
};
} // namespace VLW
