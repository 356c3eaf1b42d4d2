#pragma once

#include <cstddef>
#include <vector>

namespace VLW
{
class TcpListener;
class TcpSocket;

// Lets one thread wait on several sockets at once, a listener and its connections, and tells
// which of them need attention. It only watches: the sockets stay with their owners.
class SocketWaitSet
{
public:
    void clear();

    // Watches a socket for input, a pending connection, a hang-up or an error; returns its
    // position in the set.
    std::size_t add (const TcpListener& listener);
    std::size_t add (const TcpSocket& socket);

    // Waits until one of the sockets needs attention or the time is up; false when none does.
    bool wait (int timeoutMs);

    // Whether the socket at that position needed attention in the last wait.
    bool isReady (std::size_t position) const;

private:
    std::size_t add (int handle);

    std::vector<int> handles;
    std::vector<bool> ready;
};
} // namespace VLW
