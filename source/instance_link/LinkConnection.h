#pragma once

#include "instance_link/LinkMessageReader.h"

#include "TcpSocket.h"

#include <chrono>
#include <memory>

// One connection accepted by the serving instance. It is greeted once; what the peer sends is
// only followed through the framing, so that a peer which breaks it or says nothing for the idle
// limit can be dropped.
class LinkConnection
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds idleLimit { 5000 };

    LinkConnection (std::unique_ptr<VLW::TcpSocket> acceptedSocket, Clock::time_point now);

    // Sends the framed "Hello, Server!" without waiting; a failed send is ignored.
    void greet();

    // Reads what arrived if the socket was ready; false when the connection should go: the peer
    // closed, the socket failed, the peer broke the framing or was idle too long.
    bool serve (bool readable, Clock::time_point now);

    const VLW::TcpSocket& getSocket() const noexcept { return *socket; }

private:
    bool readAvailable (Clock::time_point now);

    std::unique_ptr<VLW::TcpSocket> socket;
    LinkMessageReader reader;
    Clock::time_point lastWholeMessage;
};
