/*
 * Simulates one unit's discovery side over UDP: the constructor binds a listen socket on port 4029
 * of the broadcast address and a reply socket on the unit address, inside the test network's unit
 * namespace when one is given, and only then starts a thread that runs listen() until the
 * destructor sets stopping and joins it. Each exact probe is counted, then optionally followed by
 * a stray datagram, a delay and the test's hold hook before the reply goes out. replyLock lets
 * answerFrom() swap the reply socket while sends go on, and holdLock guards the hook; the
 * remaining settings are atomics that tests change while the thread runs.
 */
#include "SimulatedDiscoveryResponder.h"

#include "Ipv4Address.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace VLW::Test
{
namespace
{
constexpr int probePort = 4029;

// Turns dotted text into the number form that UdpSocket's bind and sendTo take; text that does not
// parse throws instead of binding anything.
std::uint32_t parsed (const std::string& text)
{
    const auto address = Ipv4Address::parse (juce::String (text));
    if (! address)
        throw std::invalid_argument ("not an IPv4 address: " + text);
    return *address;
}

// Reply sockets use any free port of their address, as the unit's stack would.
std::unique_ptr<UdpSocket> boundReplySocket (const std::string& address)
{
    // Broadcast is enabled so that the same socket can also send to the networkBroadcast and
    // limitedBroadcast targets.
    auto socket = std::make_unique<UdpSocket>();
    if (! socket->enableBroadcast() || ! socket->bind (parsed (address), 0))
        throw std::runtime_error ("responder cannot bind " + address);
    return socket;
}
} // namespace

SimulatedDiscoveryResponder::SimulatedDiscoveryResponder (const TestNetwork& networkToUse,
                                                          int networkIndex, std::string unitAddress,
                                                          std::string unitSerial)
    : serial (std::move (unitSerial)), network (&networkToUse)
{
    // The sockets are opened before the thread starts, so listen() never meets a null listenSocket
    // or replySocket.
    openSockets (networkToUse.broadcastAddress (networkIndex), unitAddress);
    thread = std::thread ([this] { listen(); });
}

// network stays null here, so inUnitNamespace() runs socket setup in the caller's own namespace.
SimulatedDiscoveryResponder::SimulatedDiscoveryResponder (const std::string& broadcastAddress,
                                                          std::string unitAddress,
                                                          std::string unitSerial)
    : serial (std::move (unitSerial))
{
    openSockets (broadcastAddress, unitAddress);
    thread = std::thread ([this] { listen(); });
}

void SimulatedDiscoveryResponder::openSockets (const std::string& broadcastAddress,
                                               const std::string& unitAddress)
{
    const auto broadcast = parsed (broadcastAddress);
    // Kept for replyAddress() when the target is networkBroadcast.
    networkBroadcast = broadcast;

    inUnitNamespace ([&] {
        listenSocket = std::make_unique<UdpSocket>();
        // Several units on one network each get every probe.
        if (! listenSocket->bind (broadcast, probePort, true))
            throw std::runtime_error ("responder cannot listen on port 4029");
        replySocket = boundReplySocket (unitAddress);
    });
}

// With a test network the function runs in its unit namespace, so the sockets it creates belong to
// the unit side; without one it simply runs in the calling thread.
void SimulatedDiscoveryResponder::inUnitNamespace (const std::function<void()>& fn) const
{
    if (network != nullptr)
        network->runInUnitNamespace (fn);
    else
        fn();
}

SimulatedDiscoveryResponder::~SimulatedDiscoveryResponder()
{
    // The thread sees the flag after its current wait of at most 20 ms, unless a reply is being
    // delayed or held, and join() returns once it leaves the loop.
    stopping = true;
    thread.join();
}

// The new socket is bound before replyLock is taken, so a send under way never waits on the bind,
// and a bind that throws leaves the old socket in use.
void SimulatedDiscoveryResponder::answerFrom (const std::string& address)
{
    std::unique_ptr<UdpSocket> socket;
    inUnitNamespace ([&] { socket = boundReplySocket (address); });

    const std::lock_guard<std::mutex> sl (replyLock);
    replySocket = std::move (socket);
}

void SimulatedDiscoveryResponder::setBeforeReply (std::function<void()> hold)
{
    const std::lock_guard<std::mutex> sl (holdLock);
    beforeReply = std::move (hold);
}

// The hook is copied under holdLock and run outside it, so a hook that blocks does not also block
// setBeforeReply().
void SimulatedDiscoveryResponder::holdReply()
{
    std::function<void()> hold;
    {
        const std::lock_guard<std::mutex> sl (holdLock);
        hold = beforeReply;
    }
    if (hold)
        hold();
}

void SimulatedDiscoveryResponder::listen()
{
    char buffer[1024];

    while (! stopping)
    {
        // The 20 ms bound is what lets the loop recheck stopping when no probe comes.
        if (listenSocket->waitReadable (20) != UdpSocket::Wait::readable)
            continue;

        std::size_t size = 0;
        std::uint32_t source = 0;
        int sourcePort = 0;
        if (listenSocket->receiveFrom (buffer, sizeof (buffer), size, source, sourcePort)
            != UdpSocket::Receive::received)
            continue;

        // Only a datagram whose whole content is this text counts; anything else is dropped
        // without being counted or answered.
        if (std::string (buffer, size) != "Ciao Mac ist hier")
            continue;

        // Counted before the delay and the hook, so probesReceived() already shows a probe whose
        // reply is still held back.
        ++probes;
        if (strayFirst)
        {
            // The stray goes to the same address and port as the reply that follows it.
            const std::string stray (2000, 'x');
            const std::lock_guard<std::mutex> sl (replyLock);
            replySocket->sendTo (stray.data(), stray.size(), replyAddress (source), sourcePort);
        }
        if (const int delay = replyDelayMs.load(); delay > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (delay));
        holdReply();
        reply (replyAddress (source), sourcePort);
    }
}

std::uint32_t SimulatedDiscoveryResponder::replyAddress (std::uint32_t prober) const
{
    switch (target.load())
    {
    case ReplyTarget::networkBroadcast:
        return networkBroadcast;
    case ReplyTarget::limitedBroadcast:
        // The limited broadcast address, all ones.
        return 0xffffffffu;
    case ReplyTarget::prober:
        break;
    }
    return prober;
}

// Builds the text for the current answer mode and sends it; silent returns before anything is
// sent, and oversized is a normal reply with 2000 bytes appended.
void SimulatedDiscoveryResponder::reply (std::uint32_t address, int port)
{
    std::string text;
    switch (answer.load())
    {
    case Answer::silent:
        return;
    case Answer::normal:
        text = replyFor (serial);
        break;
    case Answer::withoutDeviceName:
        text = "XVMZ SNR: \"" + serial + "\"";
        break;
    case Answer::withoutSerial:
        text = "VMZ:";
        break;
    case Answer::oversized:
        text = replyFor (serial) + std::string (2000, 'x');
        break;
    }

    // Held across the send, so answerFrom() cannot replace the socket in the middle of it.
    const std::lock_guard<std::mutex> sl (replyLock);
    replySocket->sendTo (text.data(), text.size(), address, port);
}
} // namespace VLW::Test
