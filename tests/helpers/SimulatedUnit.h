#pragma once

#include "SimulatedDiscoveryResponder.h"
#include "SimulatedHttpServer.h"
#include "SimulatedReportSender.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace VLW::Test
{
/*  A whole unit in the calling thread's network namespace: discovery responder, HTTP side and
    report sender on one address. One knob at a time is "in the hand": its override flag is set
    and its value moves slowly, then the next control takes over. With handHoldMs 0 no knob is
    in the hand unless a test holds one. "/knob?" requests set the unit's own knobs, one request
    at a time in the order they came. Reports go to the host that last asked for "/info".
*/
class SimulatedUnit
{
public:
    struct Settings
    {
        std::string address = "192.0.2.10";
        std::string broadcastAddress = "192.0.2.255";
        std::string serial = "VLW0012345";
        int httpPort = 80;
        int udpPort = 50123;
        int reportIntervalMs = 100;
        int handHoldMs = 4000; // how long one knob stays in the hand; 0: none moves by itself
    };

    using Knob = SimulatedHttpServer::Knob;
    using Knobs = std::array<Knob, 8>;

    explicit SimulatedUnit (const Settings& settings);
    ~SimulatedUnit();

    Knobs knobs() const;

    // Applies "/knob?id/value/id/value..." to the unit's knobs.
    void applyKnobRequest (const juce::String& path);

    // Moves the knob in the hand to where it stands after elapsedMs since the start.
    void advance (juce::int64 elapsedMs);

    // A hand on the unit's own knob: overridden at value until let go, then left there.
    void hold (int control, double value);
    void letGo (int control);

    // The hand lets go of the knob it sweeps and moves none by itself any more.
    void stopTheHand();

    SimulatedHttpServer& httpServer() { return *server; }
    SimulatedDiscoveryResponder& discoveryResponder() { return *responder; }

    // Stops or resumes the reports; the knobs go on moving either way.
    void setReporting (bool shouldReport) { reporting = shouldReport; }

    // As after a restart: no reports until a host asks for "/info" again.
    void forgetReportHost();

private:
    void run();
    void publish();

    const Settings settings;
    mutable std::mutex knobLock;
    Knobs current;
    juce::String reportHost;

    std::unique_ptr<SimulatedHttpServer> server;
    std::unique_ptr<SimulatedDiscoveryResponder> responder;
    SimulatedReportSender sender;

    bool handMoving = true; // with knobLock
    std::atomic<bool> reporting { true };
    std::atomic<bool> stopping { false };
    std::thread thread;
};
} // namespace VLW::Test
