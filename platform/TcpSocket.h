#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace VLW
{
// One IPv4 TCP socket, closed when the object goes. Only what the HTTP client, the knob sender
// and the instance link's server need: time-outs, a connection attempt bounded in time, sends,
// plain receives, and waits bounded in time for the peer.
class TcpSocket
{
public:
    TcpSocket();
    // Takes over a connected socket, such as one a listener accepted.
    explicit TcpSocket (int adoptedHandle) noexcept : handle (adoptedHandle) {}
    ~TcpSocket();

    TcpSocket (const TcpSocket&) = delete;
    TcpSocket& operator= (const TcpSocket&) = delete;

    bool isValid() const noexcept { return handle >= 0; }
    int nativeHandle() const noexcept { return handle; }

    // SO_RCVTIMEO and SO_SNDTIMEO; the results are of no interest to the caller.
    void setTimeouts (int milliseconds);

    bool setBlocking (bool shouldBlock);

    enum class ConnectStart
    {
        connected,
        inProgress,
        failed
    };

    // Starts a connection to a host-order address; in non-blocking mode it usually comes back
    // inProgress.
    ConnectStart startConnect (std::uint32_t hostOrderAddress, int port);

    // Waits until the connection started by startConnect is made, failed, or the time is up.
    // Waits in short slices and gives up early once shouldGiveUp returns true.
    bool waitUntilConnected (int timeoutMs, const std::function<bool()>& shouldGiveUp = {});

    // Sends every byte on a non-blocking socket, waiting for room as waitUntilConnected waits.
    // False when the time is up, the caller gives up or the connection fails first.
    bool sendAll (const void* data, std::size_t size, int timeoutMs,
                  const std::function<bool()>& shouldGiveUp = {});

    // Waits until something can be read or the peer hung up, without reading it.
    bool waitUntilReadable (int timeoutMs, const std::function<bool()>& shouldGiveUp = {});

    // Like send/recv: the number of bytes, 0 when the peer closed (receive only), or -1.
    long send (const void* data, std::size_t size);
    long receive (void* buffer, std::size_t size);

    void close();

private:
    // The poll events that came true, 0 when the time is up or the caller gave up, -1 on error.
    int waitFor (short events, int timeoutMs, const std::function<bool()>& shouldGiveUp);

    int handle = -1;
};
} // namespace VLW
