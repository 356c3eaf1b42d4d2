#pragma once

#include <string>

namespace VLW::Test
{
// Plain TCP sockets on 127.0.0.1 that play the part of a program other than this system: a
// listener that accepts only when asked (or never), and a bare client. They read raw bytes, so
// tests see exactly what crosses the wire.
class LoopbackPeer
{
public:
    LoopbackPeer() = default;
    ~LoopbackPeer();

    // Listens on 127.0.0.1:port with the given accept-queue length; false when that fails.
    bool listen (int port, int backlog);

    // Takes the next pending connection, waiting up to timeoutMs; false when none came.
    bool accept (int timeoutMs);

    // Connects to address:port at once (blocking); false when refused.
    bool connect (const char* address, int port);

    // Reads whatever the peer sent within timeoutMs, up to maxBytes, stopping early at the
    // peer's close. Sets peerClosed when the peer closed its side.
    std::string read (size_t maxBytes, int timeoutMs);

    // Reads what is there now without waiting.
    std::string readAvailable();

    bool send (const std::string& bytes);

    // Closes this side of the connection, as a peer that leaves does.
    void close();

    bool peerClosed = false;

private:
    int listenerFd = -1;
    int connectionFd = -1;

    LoopbackPeer (const LoopbackPeer&) = delete;
    LoopbackPeer& operator= (const LoopbackPeer&) = delete;
};
} // namespace VLW::Test
