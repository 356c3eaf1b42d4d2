/*
 * Simulates a unit: an HTTP server that publishes the knob array, a discovery responder, and a
 * background thread that moves the knob in the hand every reportIntervalMs and sends a JSON report
 * to the host that last asked for "/info". The knobs, reportHost and handMoving are guarded by
 * knobLock. Every change is followed by publish(), which copies the knobs into the HTTP server
 * outside the lock. Tests can also hold and release knobs or stop the automatic sweep.
 */
#include "SimulatedUnit.h"

#include <chrono>
#include <cmath>

namespace VLW::Test
{
namespace
{
constexpr int firstKnob = 1; // control 0 is the bypass button
constexpr int numKnobControls = 7;
// A sweep stays within 27.5 to 227.5 before rounding, so swept values run from 28 to 228.
constexpr double knobCentre = 127.5;
constexpr double knobSwing = 100.0;
} // namespace

SimulatedUnit::SimulatedUnit (const Settings& unitSettings)
    : settings (unitSettings), sender (juce::String (unitSettings.address))
{
    // Controls 1 to 7 start at 30, 60, … 210; control 0 keeps its default value.
    for (int control = firstKnob; control < firstKnob + numKnobControls; ++control)
        current[(size_t) control].value = 30.0 * control;

    server =
        std::make_unique<SimulatedHttpServer> (juce::String (settings.address), settings.httpPort);
    server->setHandlesRequestsInOrder (true);
    server->setSerial (juce::String (settings.serial));
    server->setUdpPort (settings.udpPort);
    server->setRequestHandler ([this] (const SimulatedHttpServer::Request& request) {
        if (request.path.startsWith ("/knob?"))
            applyKnobRequest (request.path);

        if (request.path.startsWith ("/info"))
        {
            const std::lock_guard<std::mutex> sl (knobLock);
            // Reports start only once some peer has asked for "/info", and they follow whichever
            // peer asked last.
            reportHost = request.peerAddress;
        }
    });
    // The server holds the initial knobs before the responder and the report thread start.
    publish();

    responder = std::make_unique<SimulatedDiscoveryResponder> (settings.broadcastAddress,
                                                               settings.address, settings.serial);
    // Started last, once every member that run() uses exists.
    thread = std::thread ([this] { run(); });
}

SimulatedUnit::~SimulatedUnit()
{
    stopping = true;
    // Joining first means no advance() or publish() can touch the server while it is torn down.
    thread.join();
    responder.reset();
    // Clearing the handler before the server goes keeps a late request from reaching this object.
    server->setRequestHandler ({});
    server.reset();
}

SimulatedUnit::Knobs SimulatedUnit::knobs() const
{
    const std::lock_guard<std::mutex> sl (knobLock);
    return current;
}

void SimulatedUnit::forgetReportHost()
{
    const std::lock_guard<std::mutex> sl (knobLock);
    reportHost.clear();
}

void SimulatedUnit::applyKnobRequest (const juce::String& path)
{
    juce::StringArray fields;
    // For example, "/knob?3/120/5/40" gives fields 3, 120, 5 and 40, which are applied as control
    // 3 = 120 and control 5 = 40.
    fields.addTokens (path.fromFirstOccurrenceOf ("?", false, false), "/", "");

    {
        const std::lock_guard<std::mutex> sl (knobLock);
        // A trailing id with no value is ignored.
        for (int i = 0; i + 1 < fields.size(); i += 2)
        {
            const int control = fields[i].getIntValue();
            // getIntValue would read "3x" as 3, so the digits-only check rejects such ids, and
            // negative ones too.
            if (juce::isPositiveAndBelow (control, (int) current.size())
                && fields[i].containsOnly ("0123456789"))
                current[(size_t) control].value = fields[i + 1].getDoubleValue();
        }
    }
    // Called after the lock is released, because knobs() locks the same non-recursive mutex again.
    publish();
}

void SimulatedUnit::hold (int control, double value)
{
    {
        const std::lock_guard<std::mutex> sl (knobLock);
        // control must be 0 to 7; no bounds check is made.
        current[(size_t) control] = { value, 1 };
    }
    publish();
}

void SimulatedUnit::letGo (int control)
{
    {
        const std::lock_guard<std::mutex> sl (knobLock);
        current[(size_t) control].overrideFlag = 0;
    }
    publish();
}

void SimulatedUnit::stopTheHand()
{
    {
        // Taken with the knobs, so no sweep step is still on its way once this returns.
        const std::lock_guard<std::mutex> sl (knobLock);
        handMoving = false;
        for (auto& knob : current)
            knob.overrideFlag = 0;
    }
    publish();
}

void SimulatedUnit::advance (juce::int64 elapsedMs)
{
    if (settings.handHoldMs <= 0)
        return;

    // With handHoldMs 4000 and elapsedMs 9000, turn is 2, inHand is 3 and phase is 0.25, so sin is
    // 1 and the value is round(227.5) = 228.
    const auto turn = elapsedMs / settings.handHoldMs;
    const auto inHand = firstKnob + (int) (turn % numKnobControls);
    const double phase = (double) (elapsedMs % settings.handHoldMs) / settings.handHoldMs;

    {
        const std::lock_guard<std::mutex> sl (knobLock);
        if (! handMoving)
            return;
        // While the hand moves, every flag except the swept knob's is cleared, a knob set by
        // hold() included.
        for (int control = 0; control < (int) current.size(); ++control)
            current[(size_t) control].overrideFlag = control == inHand ? 1 : 0;

        // One slow sweep per hold, from and back to the centre.
        current[(size_t) inHand].value = std::round (
            knobCentre + knobSwing * std::sin (2.0 * juce::MathConstants<double>::pi * phase));
    }
    publish();
}

void SimulatedUnit::run()
{
    const auto start = juce::Time::currentTimeMillis();

    while (! stopping)
    {
        // Sleeping first puts the first report one interval after start.
        std::this_thread::sleep_for (std::chrono::milliseconds (settings.reportIntervalMs));
        advance (juce::Time::currentTimeMillis() - start);

        juce::String host;
        std::array<SimulatedReportSender::Knob, SimulatedReportSender::numKnobs> report;
        {
            const std::lock_guard<std::mutex> sl (knobLock);
            // Copied under the lock so the send happens without holding it; a failed send is not
            // checked.
            host = reportHost;
            for (size_t control = 0; control < report.size(); ++control)
                report[control] = { current[control].value, current[control].overrideFlag };
        }

        if (host.isNotEmpty() && reporting)
            sender.send (SimulatedReportSender::makeReport (report, 7), host, settings.udpPort);
    }
}

void SimulatedUnit::publish()
{
    // knobs() returns a copy taken under the lock, so the server receives a consistent snapshot.
    server->setKnobs (knobs());
}
} // namespace VLW::Test
