/*
 * Wraps one non-blocking, close-on-exec IPv4 listening socket: the constructor creates it, listen
 * binds and listens, accept hands each pending connection to a new TcpSocket, and close or the
 * destructor releases the descriptor.
 */
#include "TcpListener.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace VLW
{
// A failed socket call leaves -1, which isValid reports and each method checks.
TcpListener::TcpListener()
    : handle (::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP))
{}

TcpListener::~TcpListener()
{
    close();
}

bool TcpListener::listen (std::uint32_t hostOrderAddress, int port)
{
    if (! isValid())
        return false;

    const int reuse = 1;
    if (::setsockopt (handle, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse)) != 0)
        return false;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Only the low 16 bits of port are kept, so 65537 binds port 1.
    address.sin_port = htons ((std::uint16_t) (port & 0xffff));
    address.sin_addr.s_addr = htonl (hostOrderAddress);

    return ::bind (handle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0
           && ::listen (handle, SOMAXCONN) == 0;
}

std::unique_ptr<TcpSocket> TcpListener::accept()
{
    if (! isValid())
        return nullptr;

    // With nothing pending, the non-blocking accept fails and nullptr comes back; the peer's
    // address is not asked for.
    const int accepted = ::accept4 (handle, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return accepted >= 0 ? std::make_unique<TcpSocket> (accepted) : nullptr;
}

void TcpListener::close()
{
    if (handle >= 0)
        ::close (handle);
    // Set to -1 so that a second close, such as the destructor after close, does nothing.
    handle = -1;
}
} // namespace VLW
