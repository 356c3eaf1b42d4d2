#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace VLW
{
// One IPv4 TCP client socket, closed when the object goes. Only what the HTTP client needs:
// time-outs, a connection attempt bounded in time, one send, plain receives.
class TcpSocket
{
public:
    TcpSocket();
    ~TcpSocket();

    TcpSocket (const TcpSocket&) = delete;
    TcpSocket& operator= (const TcpSocket&) = delete;

    bool isValid() const noexcept { return handle >= 0; }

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

    // Like send/recv: the number of bytes, 0 when the peer closed (receive only), or -1.
    long send (const void* data, std::size_t size);
    long receive (void* buffer, std::size_t size);

    void close();

private:
    int handle = -1;
};
} // namespace VLW
