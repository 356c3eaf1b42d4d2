#include "SocketWaitSet.h"

#include "TcpListener.h"
#include "TcpSocket.h"

#include <poll.h>

namespace VLW
{
void SocketWaitSet::clear()
{
    handles.clear();
    ready.clear();
}

std::size_t SocketWaitSet::add (const TcpListener& listener)
{
    return add (listener.nativeHandle());
}

std::size_t SocketWaitSet::add (const TcpSocket& socket)
{
    return add (socket.nativeHandle());
}

std::size_t SocketWaitSet::add (int handle)
{
    handles.push_back (handle);
    ready.push_back (false);
    return handles.size() - 1;
}

bool SocketWaitSet::wait (int timeoutMs)
{
    // poll rather than select: select cannot watch descriptors above FD_SETSIZE, which a host
    // with many open files reaches. Closed sockets (-1) are skipped by poll itself.
    std::vector<pollfd> watched;
    for (const int handle : handles)
        watched.push_back ({ handle, POLLIN, 0 });

    const int count = ::poll (watched.data(), (nfds_t) watched.size(), timeoutMs);
    for (std::size_t i = 0; i < watched.size(); ++i)
        ready[i] = count > 0 && watched[i].revents != 0;

    return count > 0;
}

bool SocketWaitSet::isReady (std::size_t position) const
{
    return position < ready.size() && ready[position];
}
} // namespace VLW
