#include "instance_link/IPCServer.h"

#include "Ipv4Address.h"

namespace
{
// How long the thread waits at a time, so that stop() never waits much longer.
constexpr int waitSliceMs = 100;
constexpr std::size_t listenerPosition = 0;
constexpr std::size_t acceptsPerWake = 64;
} // namespace

IPCServer::IPCServer() : juce::Thread ("Instance link server") {}

IPCServer::~IPCServer()
{
    stop();
}

bool IPCServer::beginWaitingForSocket (int port, const juce::String& bindAddress)
{
    stop();

    const auto address = VLW::Ipv4Address::parse (bindAddress);
    auto opened = std::make_unique<VLW::TcpListener>();
    if (! address || ! opened->listen (*address, port))
        return false;

    listener = std::move (opened);
    return startThread();
}

void IPCServer::stop()
{
    stopThread (4000);
    listener.reset();
}

void IPCServer::run()
{
    VLW::SocketWaitSet waitSet;

    while (! threadShouldExit())
    {
        watchAll (waitSet);
        waitSet.wait (waitSliceMs);
        serveConnections (waitSet);

        // A listener that stays readable while nothing can be accepted (out of descriptors)
        // must not make this thread spin.
        if (waitSet.isReady (listenerPosition) && acceptPending() == 0)
            wait (waitSliceMs);
    }

    connections.clear();
}

void IPCServer::watchAll (VLW::SocketWaitSet& waitSet) const
{
    waitSet.clear();
    waitSet.add (*listener);
    for (const auto& connection : connections)
        waitSet.add (connection->getSocket());
}

void IPCServer::serveConnections (const VLW::SocketWaitSet& waitSet)
{
    const auto now = LinkConnection::Clock::now();
    std::vector<std::unique_ptr<LinkConnection>> kept;

    for (std::size_t i = 0; i < connections.size(); ++i)
        if (connections[i]->serve (waitSet.isReady (listenerPosition + 1 + i), now))
            kept.push_back (std::move (connections[i]));

    // The others close here.
    connections = std::move (kept);
}

std::size_t IPCServer::acceptPending()
{
    std::size_t accepted = 0;

    // Bounded, so that a flood of connections cannot keep the thread from its connections or
    // from stopping.
    while (accepted < acceptsPerWake)
    {
        auto socket = listener->accept();
        if (socket == nullptr)
            break;

        ++accepted;

        // Over the limit, a connection is closed as it comes, without a greeting.
        if (connections.size() >= maxConnections)
            continue;

        connections.push_back (
            std::make_unique<LinkConnection> (std::move (socket), LinkConnection::Clock::now()));
        connections.back()->greet();
    }

    return accepted;
}
