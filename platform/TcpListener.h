#pragma once

#include "TcpSocket.h"

#include <cstdint>
#include <memory>

namespace VLW
{
// One IPv4 TCP listening socket, closed when the object goes. It never blocks: a thread that
// waits on it together with its connections takes what is pending when it is readable.
class TcpListener
{
public:
    TcpListener();
    ~TcpListener();

    TcpListener (const TcpListener&) = delete;
    TcpListener& operator= (const TcpListener&) = delete;

    bool isValid() const noexcept { return handle >= 0; }
    int nativeHandle() const noexcept { return handle; }

    // Binds to a host-order address and port (address reusable, as after a restart with
    // connections still in TIME_WAIT) and listens; false when any step fails.
    bool listen (std::uint32_t hostOrderAddress, int port);

    // The next pending connection, non-blocking itself, or nullptr when none is waiting or the
    // accept failed.
    std::unique_ptr<TcpSocket> accept();

    void close();

private:
    int handle = -1;
};
} // namespace VLW
