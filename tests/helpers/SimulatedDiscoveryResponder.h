#pragma once

#include "TestNetwork.h"
#include "UdpSocket.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace VLW::Test
{
/*  A unit's discovery responder: listens for the probe on UDP port 4029 of its network's
    broadcast address and answers each one to the sender's address and port with
    'VMZ SNR: "<serial>"'. Lives in the unit namespace of the given test network.
*/
class SimulatedDiscoveryResponder
{
public:
    enum class Answer
    {
        normal,
        silent,
        withoutDeviceName,
        // "VMZ:", a reply that names the unit but carries no serial number.
        withoutSerial,
        // A datagram larger than any reply buffer, holding a normal answer at its start.
        oversized
    };

    // Where a reply goes: to the prober's address, as the unit does, or to a broadcast address
    // that reaches the prober's network, as other units may.
    enum class ReplyTarget
    {
        prober,
        networkBroadcast,
        limitedBroadcast
    };

    SimulatedDiscoveryResponder (const TestNetwork& network, int networkIndex,
                                 std::string unitAddress, std::string serial);

    // A responder in the calling thread's own namespace, for a unit program that already runs
    // on the unit's side of a network.
    SimulatedDiscoveryResponder (const std::string& broadcastAddress, std::string unitAddress,
                                 std::string serial);
    ~SimulatedDiscoveryResponder();

    void setAnswer (Answer newAnswer) { answer = newAnswer; }
    void setReplyTarget (ReplyTarget newTarget) { target = newTarget; }

    // Sends a datagram larger than any reply buffer before each reply.
    void setStrayDatagramFirst (bool send) { strayFirst = send; }

    // Waits this long before each reply, so that another unit's reply arrives first.
    void setReplyDelayMs (int ms) { replyDelayMs = ms; }

    // Runs on the responder's thread after each probe, before the reply: a test holds replies
    // back with it until a condition holds, such as every unit having its probe.
    void setBeforeReply (std::function<void()> hold);

    // Answers from this address of the unit side from now on.
    void answerFrom (const std::string& address);

    int probesReceived() const { return probes; }

    static std::string replyFor (const std::string& serial)
    {
        return "VMZ SNR: \"" + serial + "\"";
    }

private:
    void openSockets (const std::string& broadcastAddress, const std::string& unitAddress);
    void inUnitNamespace (const std::function<void()>& fn) const;
    void listen();
    void holdReply();
    void reply (std::uint32_t address, int port);
    std::uint32_t replyAddress (std::uint32_t prober) const;

    std::string serial;
    std::atomic<Answer> answer { Answer::normal };
    std::atomic<ReplyTarget> target { ReplyTarget::prober };
    std::atomic<bool> strayFirst { false };
    std::uint32_t networkBroadcast = 0;
    std::atomic<int> replyDelayMs { 0 };
    std::atomic<int> probes { 0 };
    std::atomic<bool> stopping { false };

    std::mutex holdLock;
    std::function<void()> beforeReply;

    std::mutex replyLock;
    std::unique_ptr<UdpSocket> replySocket;
    std::unique_ptr<UdpSocket> listenSocket;
    const TestNetwork* network = nullptr;
    std::thread thread;
};
} // namespace VLW::Test
