#include "Identifiers.h"
#include "processor/PluginProcessor.h"
#include "helpers/EventLogFile.h"
#include "helpers/MessagePump.h"
#include "helpers/SimulatedReportSender.h"
#include "helpers/SimulatedUnit.h"
#include "helpers/TestNetwork.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

/*  The processor against a simulated unit on a test network while the unit or the network
    misbehaves. In every case the message thread keeps turning (network work never runs there),
    the state stays whole, and once the unit behaves again its reports are applied again.
*/

using namespace VLW;
using VLW::Test::pumpFor;
using VLW::Test::pumpUntil;
using VLW::Test::runWhileMessagesRun;
using VLW::Test::SimulatedDiscoveryResponder;
using VLW::Test::SimulatedHttpServer;
using VLW::Test::SimulatedReportSender;
using VLW::Test::SimulatedUnit;

namespace
{
constexpr int unitHttpPort = 8080;
constexpr int unitUdpPort = 50123;

// The longest pause of the message thread the design allows: listeners there do no network work,
// and the longest wait they may take (a receiver restart) ends at once when its socket is shut.
// The sanitizers slow every step several times over.
#if VELMORA_TEST_TIME_SCALE > 1
constexpr double longestAllowedGapMs = 1000.0;
#else
constexpr double longestAllowedGapMs = 250.0;
#endif

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// How long a thread of this process has been runnable but waiting for a CPU, from the kernel's
// scheduler figures; 0 where the kernel keeps none.
double runQueueWaitMs (pid_t thread)
{
    std::ifstream figures ("/proc/self/task/" + std::to_string (thread) + "/schedstat");
    double onCpuNs = 0.0, waitingNs = 0.0;
    figures >> onCpuNs >> waitingNs;
    return waitingNs / 1.0e6;
}

// Records the longest time a message waited before the message thread ran it, less the time the
// message thread itself meanwhile waited for a CPU: what stays is the time it was busy with other
// work or blocked. A thread of its own posts one message at a time, so a blocked message thread
// shows as a long gap; a busy machine that leaves it waiting to be scheduled does not. (A
// juce::Timer would measure the timer thread too, which on a busy machine lags by itself.)
class MessageLoopGapMeter
{
public:
    // Built on the message thread.
    MessageLoopGapMeter()
    {
        pinger = std::thread ([this] { pingUntilStopped(); });
    }

    ~MessageLoopGapMeter()
    {
        stopping = true;
        pinger.join();
    }

    // A message posted before the restart counts only its wait after it. On the message thread.
    void restart()
    {
        const std::lock_guard<std::mutex> sl (figuresLock);
        since = { nowMs(), runQueueWaitMs (messageThread) };
        longest = 0.0;
    }

    double longestGapMs() const
    {
        const std::lock_guard<std::mutex> sl (figuresLock);
        return longest;
    }

private:
    // A moment, with the message thread's wait for a CPU until then.
    struct Moment
    {
        double ms = 0.0;
        double messageThreadWaitMs = 0.0;
    };

    // Shared with the message thread, which may run the ping after the meter has gone.
    struct Ping
    {
        std::atomic<bool> ran { false };
        Moment ranAt;
        juce::WaitableEvent answered;
    };

    void pingUntilStopped()
    {
        while (! stopping)
        {
            auto ping = std::make_shared<Ping>();
            juce::MessageManager::callAsync ([ping, thread = messageThread] {
                ping->ranAt = { nowMs(), runQueueWaitMs (thread) };
                ping->ran = true;
                ping->answered.signal();
            });
            // Stamped once the message is on its way: a pinger left waiting for a CPU before it
            // posts adds nothing to the gap.
            const Moment postedAt { nowMs(), runQueueWaitMs (messageThread) };

            while (! stopping && ! ping->answered.wait (20))
            {}
            if (ping->ran)
                record (postedAt, ping->ranAt);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    void record (const Moment& postedAt, const Moment& ranAt)
    {
        const std::lock_guard<std::mutex> sl (figuresLock);
        const auto& start = postedAt.ms >= since.ms ? postedAt : since;
        const auto gap =
            (ranAt.ms - start.ms) - (ranAt.messageThreadWaitMs - start.messageThreadWaitMs);
        longest = juce::jmax (longest, gap);
    }

    const pid_t messageThread = gettid();
    mutable std::mutex figuresLock;
    Moment since;
    double longest = 0.0;
    std::atomic<bool> stopping { false };
    std::thread pinger;
};

// Every value a parameter takes, and how many knob reports reached the state.
class ProcessorWatch : private juce::AudioProcessorParameter::Listener,
                       private juce::ValueTree::Listener
{
public:
    explicit ProcessorWatch (PluginProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
        processor.apvts.state.addListener (this);
    }

    ~ProcessorWatch() override
    {
        processor.apvts.state.removeListener (this);
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    int knobReports() const { return reports; }
    int unitAddressChanges() const { return addressChanges; }

    bool tookValue (float unitValue) const
    {
        const std::lock_guard<std::mutex> sl (valuesLock);
        return valuesSeen.count (unitValue) > 0;
    }

private:
    void parameterValueChanged (int index, float newValue) override
    {
        auto* parameter =
            dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        const std::lock_guard<std::mutex> sl (valuesLock);
        valuesSeen.insert (parameter->convertFrom0to1 (newValue));
    }

    void parameterGestureChanged (int, bool) override {}

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        if (tree != processor.apvts.state)
            return;
        if (property == UDP_JSON_DATA_KNOBS)
            ++reports;
        if (property == DEVICE_IP)
            ++addressChanges;
    }

    PluginProcessor& processor;
    mutable std::mutex valuesLock;
    std::set<float> valuesSeen;
    int reports = 0;
    int addressChanges = 0;
};

void printFigure (const std::string& name, double value, const char* unit)
{
    std::cout << "[ measured ] " << name << ": " << juce::roundToInt (value) << " " << unit
              << std::endl;
    testing::Test::RecordProperty (name, juce::roundToInt (value));
}

class FaultInjectionTest : public testing::Test
{
protected:
    static constexpr const char* unitIp = "192.0.2.10";
    static constexpr const char* secondUnitIp = "192.0.2.11";

    FaultInjectionTest()
    {
        setenv ("VLW_DEVICE_HTTP_PORT", juce::String (unitHttpPort).toRawUTF8(), 1);
    }

    ~FaultInjectionTest() override
    {
        watch.reset();
        processor.reset();
        network.runInUnitNamespace ([this] { units.clear(); });
        unsetenv ("VLW_DEVICE_HTTP_PORT");
    }

    // handHoldMs 0: nobody turns the unit's knobs unless the test does.
    SimulatedUnit& addUnit (const std::string& address, const std::string& serial,
                            int handHoldMs = 12000)
    {
        if (address != network.unitAddress (net))
            network.addUnitAddress (net, address);

        SimulatedUnit::Settings settings;
        settings.address = address;
        settings.broadcastAddress = network.broadcastAddress (net);
        settings.serial = serial;
        settings.httpPort = unitHttpPort;
        settings.udpPort = unitUdpPort;
        settings.reportIntervalMs = 20;
        settings.handHoldMs = handHoldMs;
        network.runInUnitNamespace (
            [&] { units.push_back (std::make_unique<SimulatedUnit> (settings)); });
        return *units.back();
    }

    void startProcessor()
    {
        processor = std::make_unique<PluginProcessor>();
        watch = std::make_unique<ProcessorWatch> (*processor);
    }

    juce::ValueTree& state() { return processor->apvts.state; }

    float valueOf (int control)
    {
        auto* parameter = processor->apvts.getParameter (juce::String (control));
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    bool overrideFlagOf (int control)
    {
        const auto node = state().getChildWithProperty ("id", juce::String (control));
        return (bool) node.getChildWithName (MANUAL_OVERRIDE)[MANUAL_OVERRIDE];
    }

    // The unit is the one in use, and fresh reports of it move the control in its hand.
    bool isFollowing (const SimulatedUnit& unit, const juce::String& address, int reportsBefore)
    {
        if (state()[DEVICE_IP].toString() != address || ! (bool) state()[CONNECTION]
            || watch->knobReports() < reportsBefore + 5)
            return false;

        const auto knobs = unit.knobs();
        for (int control = 1; control < 8; ++control)
        {
            if (knobs[(size_t) control].overrideFlag == 0)
                continue;
            // Brightness is never taken from the unit, only its flag.
            const bool valueFollows =
                control == 7 || std::abs (valueOf (control) - knobs[(size_t) control].value) <= 3.0;
            return valueFollows && overrideFlagOf (control);
        }
        return false;
    }

    bool followsUnit (const SimulatedUnit& unit, int timeoutMs,
                      const juce::String& address = unitIp)
    {
        const auto reportsBefore = watch->knobReports();
        return pumpUntil ([&] { return isFollowing (unit, address, reportsBefore); }, timeoutMs);
    }

    // For a unit whose knobs nobody turns, so its reports repeat themselves: it is in use, its
    // take-over is over, its reports arrive, and the attempt that found it has ended with the
    // switch to it.
    bool followsQuietUnit (int timeoutMs)
    {
        return pumpUntil (
            [&] {
                return state()[DEVICE_IP].toString() == unitIp && (bool) state()[CONNECTION]
                       && ! (bool) state()[PLUGIN_INIT] && (bool) state()[UDP_CONNECTED]
                       && ! processor->reconnectRunning
                       && processor->getSelectedDeviceIp() == unitIp;
            },
            timeoutMs);
    }

    void setValue (int control, float value)
    {
        auto* parameter = processor->apvts.getParameter (juce::String (control));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    using Values = std::map<int, float>;

    bool hostShows (const Values& values)
    {
        for (const auto& [control, value] : values)
            if (std::abs (valueOf (control) - value) > 0.001f)
                return false;
        return true;
    }

    static bool unitHolds (const SimulatedUnit& unit, const Values& values)
    {
        const auto knobs = unit.knobs();
        for (const auto& [control, value] : values)
            if (std::abs (knobs[(size_t) control].value - value) > 0.001)
                return false;
        return true;
    }

    // Each control the host can send, as the host and the unit hold it, and the link's state.
    std::string describe (const SimulatedUnit& unit)
    {
        const auto knobs = unit.knobs();
        std::string text = "DEVICE_IP '" + state()[DEVICE_IP].toString().toStdString()
                           + "', CONNECTION " + state()[CONNECTION].toString().toStdString()
                           + ", UDP_CONNECTED " + state()[UDP_CONNECTED].toString().toStdString()
                           + ", PLUGIN_INIT " + state()[PLUGIN_INIT].toString().toStdString()
                           + "; host/unit (flag):";
        for (int control = 0; control <= 6; ++control)
            text += " " + std::to_string (control) + "=" + std::to_string (valueOf (control)) + "/"
                    + std::to_string (knobs[(size_t) control].value) + " ("
                    + std::to_string (overrideFlagOf (control)) + ")";
        return text;
    }

    // Host and unit agree on every control the host can send.
    bool hostAndUnitAgree (const SimulatedUnit& unit)
    {
        const auto knobs = unit.knobs();
        for (int control = 0; control <= 6; ++control)
            if (std::abs (valueOf (control) - knobs[(size_t) control].value) > 0.001)
                return false;
        return true;
    }

    juce::MemoryBlock savedState()
    {
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        return chunk;
    }

    void restore (const juce::MemoryBlock& chunk)
    {
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    // What a fault must never leave: a missing or extra parameter node, a value out of range, a
    // flag that is no flag, an address that belongs to no unit.
    void expectStateWhole (const std::set<juce::String>& unitAddresses = { unitIp })
    {
        int parameterNodes = 0;
        for (const auto& child : state())
            parameterNodes += child.hasType ("PARAM") ? 1 : 0;
        EXPECT_EQ (parameterNodes, 8);

        for (int control = 0; control < 8; ++control)
        {
            const auto node = state().getChildWithProperty ("id", juce::String (control));
            ASSERT_TRUE (node.isValid()) << control;
            EXPECT_LE (node.getNumChildren(), 1) << control;
            const auto flag = node.getChildWithName (MANUAL_OVERRIDE)[MANUAL_OVERRIDE];
            EXPECT_TRUE (flag.isVoid() || flag.isBool()) << control;

            const auto value = processor->apvts.getParameter (juce::String (control))->getValue();
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << control << ": " << value;
        }

        const auto ip = state()[DEVICE_IP].toString();
        EXPECT_TRUE (ip.isEmpty() || unitAddresses.count (ip) > 0) << ip;
    }

    void expectMessageLoopKeptTurning (const std::string& caseName)
    {
        const auto gap = gapMeter.longestGapMs();
        printFigure (caseName + ", longest message-loop gap (ms)", gap, "ms");
        EXPECT_LT (gap, longestAllowedGapMs) << caseName;
    }

    VLW::Test::TestNetwork network;
    const int net = network.addNetwork ("192.0.2");
    std::vector<std::unique_ptr<SimulatedUnit>> units;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<ProcessorWatch> watch;
    MessageLoopGapMeter gapMeter;
};
} // namespace

TEST_F (FaultInjectionTest, UnitThatVanishesMidStreamIsFollowedAgainWhenItReturns)
{
    auto& unit = addUnit (unitIp, "VLW0012345");
    startProcessor();
    ASSERT_TRUE (followsUnit (unit, 30000));

    // Power gone: connections refused, no discovery answer, no reports, and on its return the
    // unit has forgotten where to send them.
    gapMeter.restart();
    const auto vanishedAt = nowMs();
    runWhileMessagesRun ([&] { unit.httpServer().stopListening(); });
    unit.discoveryResponder().setAnswer (SimulatedDiscoveryResponder::Answer::silent);
    unit.setReporting (false);
    unit.forgetReportHost();

    ASSERT_TRUE (pumpUntil ([&] { return ! (bool) state()[CONNECTION]; }, 30000));
    printFigure ("vanished unit, noticed after (ms)", nowMs() - vanishedAt, "ms");
    // Noticed by the heartbeat, or at once by a check that was under way when it went.
    const auto probes = unit.discoveryResponder().probesReceived();
    ASSERT_TRUE (
        pumpUntil ([&] { return unit.discoveryResponder().probesReceived() > probes; }, 15000))
        << "searched for";
    expectStateWhole();

    const auto returnedAt = nowMs();
    runWhileMessagesRun ([&] {
        network.runInUnitNamespace ([&] { ASSERT_TRUE (unit.httpServer().startListening()); });
    });
    unit.discoveryResponder().setAnswer (SimulatedDiscoveryResponder::Answer::normal);
    unit.setReporting (true);

    ASSERT_TRUE (followsUnit (unit, 30000));
    printFigure ("vanished unit, followed again after its return (ms)", nowMs() - returnedAt, "ms");
    expectStateWhole();
    expectMessageLoopKeptTurning ("vanished unit");
}

TEST_F (FaultInjectionTest, UnitWhosePacketsAreDroppedIsFollowedAgainOnceTheyFlow)
{
    auto& unit = addUnit (unitIp, "VLW0012345");
    startProcessor();
    ASSERT_TRUE (followsUnit (unit, 30000));

    // Nothing refuses: every connection and request waits for its own time-out.
    network.dropTrafficWith (net, unitIp);
    gapMeter.restart();
    const auto silentAt = nowMs();

    ASSERT_TRUE (pumpUntil ([&] { return ! (bool) state()[UDP_CONNECTED]; }, 10000));
    printFigure ("silent unit, link down after (ms)", nowMs() - silentAt, "ms");
    ASSERT_TRUE (pumpUntil ([&] { return ! (bool) state()[CONNECTION]; }, 40000));
    printFigure ("silent unit, connection dropped after (ms)", nowMs() - silentAt, "ms");
    pumpFor (3000);
    expectStateWhole();

    runWhileMessagesRun ([&] { network.restoreTrafficWith (net, unitIp); });
    const auto restoredAt = nowMs();
    ASSERT_TRUE (followsUnit (unit, 40000));
    printFigure ("silent unit, followed again after traffic returned (ms)", nowMs() - restoredAt,
                 "ms");
    expectStateWhole();
    expectMessageLoopKeptTurning ("silent unit");
}

TEST_F (FaultInjectionTest, UnitThatNeverReportsIsKeptAndFollowedOnceItReports)
{
    auto& unit = addUnit (unitIp, "VLW0012345");
    unit.setReporting (false);
    startProcessor();

    // Its "/info" page names the port and ends the take-over; no datagram ever comes.
    ASSERT_TRUE (pumpUntil (
        [&] { return (int) state()[DEVICE_PORT] == unitUdpPort && ! (bool) state()[PLUGIN_INIT]; },
        30000));
    pumpFor (200);
    const auto reportsBefore = watch->knobReports();
    gapMeter.restart();
    pumpFor (8000);
    EXPECT_EQ (state()[DEVICE_IP].toString(), unitIp);
    EXPECT_TRUE ((bool) state()[CONNECTION]);
    EXPECT_FALSE ((bool) state()[UDP_CONNECTED]);
    EXPECT_EQ (watch->knobReports(), reportsBefore);
    expectStateWhole();

    const auto reportingAt = nowMs();
    unit.setReporting (true);
    ASSERT_TRUE (followsUnit (unit, 10000));
    printFigure ("unit that never reported, followed after its first reports (ms)",
                 nowMs() - reportingAt, "ms");
    EXPECT_TRUE ((bool) state()[UDP_CONNECTED]);
    expectStateWhole();
    expectMessageLoopKeptTurning ("unit that never reports");
}

TEST_F (FaultInjectionTest, FloodFromAnotherAddressIsDroppedWhileTheUnitIsFollowed)
{
    auto& unit = addUnit (unitIp, "VLW0012345");
    startProcessor();
    ASSERT_TRUE (followsUnit (unit, 30000));

    network.addUnitAddress (net, secondUnitIp);
    std::unique_ptr<SimulatedReportSender> intruder;
    network.runInUnitNamespace (
        [&] { intruder = std::make_unique<SimulatedReportSender> (secondUnitIp); });
    ASSERT_TRUE (intruder->isReady());

    // Well-formed reports that would set every control to 250 if they were taken.
    std::array<SimulatedReportSender::Knob, SimulatedReportSender::numKnobs> floodKnobs;
    floodKnobs.fill ({ 250.0, 1 });
    const auto floodReport = SimulatedReportSender::makeReport (floodKnobs, 99);
    const auto hostIp = juce::String (network.hostAddress (net));

    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 };
    gapMeter.restart();
    std::thread flood ([&] {
        while (! stop)
            if (intruder->send (floodReport, hostIp, unitUdpPort))
                ++sent;
    });

    const auto floodStart = nowMs();
    const bool followedDuringFlood = followsUnit (unit, 8000);
    pumpFor (juce::jmax (0, 5000 - juce::roundToInt (nowMs() - floodStart)));
    stop = true;
    runWhileMessagesRun ([&] { flood.join(); });

    printFigure ("flood from another address, datagrams sent", sent.load(), "datagrams");
    printFigure ("flood from another address, datagrams per second",
                 sent.load() * 1000.0 / (nowMs() - floodStart), "per s");
    EXPECT_TRUE (followedDuringFlood);
    EXPECT_FALSE (watch->tookValue (250.0f));
    EXPECT_NE ((int) state()[COMP], 99);
    expectStateWhole();

    ASSERT_TRUE (followsUnit (unit, 10000));
    expectMessageLoopKeptTurning ("flood from another address");
    network.runInUnitNamespace ([&] { intruder.reset(); });
}

TEST_F (FaultInjectionTest, OversizedAndTruncatedDatagramsFromTheUnitLeaveTheStateWhole)
{
    auto& unit = addUnit (unitIp, "VLW0012345");
    startProcessor();
    ASSERT_TRUE (followsUnit (unit, 30000));

    // A second sender on the unit's own address, so its datagrams pass the sender check.
    std::unique_ptr<SimulatedReportSender> faulty;
    network.runInUnitNamespace ([&] { faulty = std::make_unique<SimulatedReportSender> (unitIp); });
    ASSERT_TRUE (faulty->isReady());
    const auto hostIp = juce::String (network.hostAddress (net));

    std::array<SimulatedReportSender::Knob, SimulatedReportSender::numKnobs> knobs;
    for (size_t control = 0; control < knobs.size(); ++control)
        knobs[control] = { 17.0 * (double) control, 1 };
    const auto report = SimulatedReportSender::makeReport (knobs, 3).toStdString();

    constexpr int largestDatagram = 65507; // IPv4's limit for a UDP payload
    std::vector<std::string> datagrams;
    for (size_t length = 1; length < report.size(); ++length)
        datagrams.push_back (report.substr (0, length));
    datagrams.push_back (report + std::string (largestDatagram - report.size(), ' '));
    datagrams.push_back (std::string (largestDatagram, '['));
    datagrams.push_back ("{\"knobs\": [[" + std::string (largestDatagram - 20, '[') + "]],  ");
    datagrams.push_back (std::string (largestDatagram, ']') + ",");
    datagrams.push_back (report.substr (0, 40) + std::string (1, '\0') + report.substr (40));
    juce::Random random (8);
    for (int i = 0; i < 50; ++i)
    {
        std::string bytes ((size_t) random.nextInt ({ 1, largestDatagram }), '\0');
        for (auto& byte : bytes)
            byte = (char) random.nextInt (256);
        datagrams.push_back (std::move (bytes));
    }

    gapMeter.restart();
    int delivered = 0;
    for (const auto& datagram : datagrams)
    {
        delivered +=
            faulty->sendBytes (datagram.data(), (int) datagram.size(), hostIp, unitUdpPort) ? 1 : 0;
        pumpFor (2);
    }

    // Larger than any datagram: the network refuses it before it leaves.
    const std::string tooLarge (largestDatagram + 1, ' ');
    EXPECT_FALSE (faulty->sendBytes (tooLarge.data(), (int) tooLarge.size(), hostIp, unitUdpPort));

    pumpFor (500);
    printFigure ("faulty datagrams from the unit, sent", delivered, "datagrams");
    printFigure ("faulty datagrams from the unit, offered", (double) datagrams.size(), "datagrams");
    expectStateWhole();
    EXPECT_TRUE ((bool) state()[CONNECTION]);

    ASSERT_TRUE (followsUnit (unit, 10000));
    expectStateWhole();
    expectMessageLoopKeptTurning ("oversized and truncated datagrams");
    network.runInUnitNamespace ([&] { faulty.reset(); });
}

TEST_F (FaultInjectionTest, UnitAnsweringByteByByteIsFollowedOnceItAnswersNormally)
{
    auto& unit = addUnit (unitIp, "VLW0012345");
    unit.httpServer().setBehaviour (SimulatedHttpServer::Behaviour::slow);
    unit.httpServer().setSlowByteDelayMs (30);
    startProcessor();

    gapMeter.restart();
    ASSERT_TRUE (unit.httpServer().waitForRequests (1, 20000, "/dinfo"));
    pumpFor (10000);
    printFigure ("slow unit, requests while slow", (double) unit.httpServer().requests().size(),
                 "requests");
    std::cout << "[ measured ] slow unit, after 10 s: DEVICE_IP '" << state()[DEVICE_IP].toString()
              << "', CONNECTION " << (bool) state()[CONNECTION] << ", DEVICE_PORT "
              << (int) state()[DEVICE_PORT] << std::endl;
    expectStateWhole();

    const auto normalAt = nowMs();
    unit.httpServer().setBehaviour (SimulatedHttpServer::Behaviour::normal);
    ASSERT_TRUE (followsUnit (unit, 40000));
    printFigure ("slow unit, followed after it answered normally (ms)", nowMs() - normalAt, "ms");
    expectStateWhole();
    expectMessageLoopKeptTurning ("slow unit");
}

TEST_F (FaultInjectionTest, TwoUnitsOfTheSameNameAnswerAndOneIsFollowedThroughout)
{
    auto& first = addUnit (unitIp, "VLW0000001");
    auto& second = addUnit (secondUnitIp, "VLW0000002");
    // Tells the units apart by the controls nobody holds.
    second.applyKnobRequest ("/knob?2/201/3/202/4/203/5/204/6/205");

    startProcessor();
    // Counted from here: the constructor is the host's call, not a step of the message loop.
    gapMeter.restart();
    // The discovery names a unit before the search has checked them; the search's choice counts.
    ASSERT_TRUE (pumpUntil (
        [&] { return (bool) state()[CONNECTION] && ! processor->reconnectRunning; }, 30000));
    const auto chosenIp = state()[DEVICE_IP].toString();
    ASSERT_TRUE (chosenIp == unitIp || chosenIp == secondUnitIp) << chosenIp;
    auto& chosen = chosenIp == unitIp ? first : second;
    ASSERT_TRUE (followsUnit (chosen, 20000, chosenIp));
    std::cout << "[ measured ] two units: followed " << chosenIp << std::endl;

    const auto changesBefore = watch->unitAddressChanges();
    pumpFor (8000);
    EXPECT_EQ (watch->unitAddressChanges(), changesBefore) << "no switching between the units";
    EXPECT_EQ (state()[DEVICE_IP].toString(), chosenIp);
    EXPECT_EQ (state()[SERIAL].toString(), &chosen == &first ? "VLW0000001" : "VLW0000002");
    const auto chosenKnobs = chosen.knobs();
    for (int control = 2; control <= 6; ++control)
        if (chosenKnobs[(size_t) control].overrideFlag == 0)
            EXPECT_FLOAT_EQ (valueOf (control), (float) chosenKnobs[(size_t) control].value)
                << control;
    EXPECT_TRUE (followsUnit (chosen, 5000, chosenIp));
    expectStateWhole ({ unitIp, secondUnitIp });
    expectMessageLoopKeptTurning ("two units of the same name");
}

// A "VMZ" reply from an address with no unit behind it (it refuses connections). Alone, each
// search fails and the next comes within supervision's 5 s; replying after the unit's own, it
// does not keep the unit from being taken.
TEST_F (FaultInjectionTest, StrangerReplyingToTheSearchNeitherStrandsItNorPushesTheUnitOut)
{
    network.addUnitAddress (net, secondUnitIp);
    SimulatedDiscoveryResponder stranger (network, net, secondUnitIp, "STRANGER00");
    stranger.setReplyDelayMs (300);

    startProcessor();
    // Counted from here: the constructor is the host's call, not a step of the message loop.
    gapMeter.restart();
    ASSERT_TRUE (pumpUntil ([&] { return stranger.probesReceived() >= 2; }, 20000))
        << "no search after the first: CONNECTION " << (bool) state()[CONNECTION] << ", DEVICE_IP '"
        << state()[DEVICE_IP].toString() << "'";
    EXPECT_FALSE ((bool) state()[CONNECTION]);
    EXPECT_EQ (state()[DEVICE_IP].toString(), "");

    SimulatedUnit* unit = nullptr;
    runWhileMessagesRun ([&] { unit = &addUnit (unitIp, "VLW0012345"); });
    ASSERT_TRUE (followsUnit (*unit, 40000));
    EXPECT_EQ (state()[SERIAL].toString(), "VLW0012345");
    expectStateWhole();
    expectMessageLoopKeptTurning ("stranger replying to the search");
}

// A port outside 1..65535 on "/info" is no port: the unit is dropped and asked again, and
// followed once it names a real one.
TEST_F (FaultInjectionTest, UnitNamingAnImpossiblePortIsAskedAgainAndFollowedOnceItNamesARealOne)
{
    auto& unit = addUnit (unitIp, "VLW0012345");
    unit.httpServer().setUdpPort (70000);
    startProcessor();

    ASSERT_TRUE (pumpUntil (
        [&] { return unit.httpServer().requestsStartingWith ("/info").size() >= 2; }, 30000));
    EXPECT_NE ((int) state()[DEVICE_PORT], 70000);

    unit.httpServer().setUdpPort (unitUdpPort);
    ASSERT_TRUE (followsUnit (unit, 40000));
    EXPECT_EQ ((int) state()[DEVICE_PORT], unitUdpPort);
    expectStateWhole();
}

TEST_F (FaultInjectionTest, ProcessorClosedJustAfterAKnobMovedForASilentUnitGoesAtOnce)
{
    auto& unit = addUnit (unitIp, "VLW0012345");
    startProcessor();
    ASSERT_TRUE (followsUnit (unit, 30000));

    // A control the unit does not hold, so its changes go out.
    int control = 1;
    while (control < 6 && overrideFlagOf (control))
        ++control;
    auto* parameter = processor->apvts.getParameter (juce::String (control));
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (100.0f));
    ASSERT_TRUE (unit.httpServer().waitForRequests (1, 3000, "/knob?"));

    network.dropTrafficWith (net, unitIp);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (150.0f));
    pumpFor (50);

    const auto closingAt = nowMs();
    watch.reset();
    processor.reset();
    const auto destroyMs = nowMs() - closingAt;
    printFigure ("silent unit, processor destroyed 50 ms after a knob moved (ms)", destroyMs, "ms");
    EXPECT_LT (destroyMs, 1000.0);
}

namespace
{
enum class HttpTrouble
{
    resetting,
    notAccepting,
    refusing
};
} // namespace

// What the user sets while the unit's HTTP side resets every connection, leaves them waiting in
// its backlog or refuses them reaches the unit once it takes requests again, newest per control;
// its reports flow all along and undo nothing. The event log gets no line per attempt.
TEST_F (FaultInjectionTest, ValuesSetWhileTheUnitTakesNoRequestsReachItOnceItDoes)
{
    auto& unit = addUnit (unitIp, "VLW0012345", 0);
    startProcessor();
    ASSERT_TRUE (followsQuietUnit (30000));
    auto& http = unit.httpServer();
    const auto logLinesBefore = VLW::Test::readEventLog ("VMZ").size();
    gapMeter.restart();

    const std::pair<const char*, HttpTrouble> troubles[] = {
        { "resetting", HttpTrouble::resetting },
        { "not accepting", HttpTrouble::notAccepting },
        { "refusing", HttpTrouble::refusing },
    };
    float round = 0.0f;
    for (const auto& [name, trouble] : troubles)
    {
        SCOPED_TRACE (name);
        round += 1.0f;
        if (trouble == HttpTrouble::resetting)
            http.setBehaviour (SimulatedHttpServer::Behaviour::reset);
        else if (trouble == HttpTrouble::notAccepting)
            http.setAccepting (false);
        else
            runWhileMessagesRun ([&] { http.stopListening(); });

        setValue (2, 100.0f + round);
        pumpFor (300);
        setValue (3, 51.5f + round);
        pumpFor (300);
        setValue (2, 119.5f + round);
        setValue (0, std::fmod (round, 2.0f));
        pumpFor (1500);
        const Values newest { { 0, std::fmod (round, 2.0f) },
                              { 2, 119.5f + round },
                              { 3, 51.5f + round } };
        EXPECT_TRUE (hostShows (newest));

        http.setBehaviour (SimulatedHttpServer::Behaviour::normal);
        http.setAccepting (true);
        runWhileMessagesRun (
            [&] { network.runInUnitNamespace ([&] { ASSERT_TRUE (http.startListening()); }); });

        EXPECT_TRUE (pumpUntil ([&] { return unitHolds (unit, newest); }, 15000))
            << describe (unit);
        pumpFor (500);
        EXPECT_TRUE (unitHolds (unit, newest)) << describe (unit);
        EXPECT_TRUE (hostShows (newest)) << describe (unit);
        EXPECT_TRUE (hostAndUnitAgree (unit)) << describe (unit);
    }

    // At most a line per outage, never one per attempt.
    const auto log = VLW::Test::readEventLog ("VMZ");
    EXPECT_LE (log.size(), logLinesBefore + 3) << log.joinIntoString ("\n");
    expectStateWhole();
    expectMessageLoopKeptTurning ("unit taking no requests");
}

// A value that waits for the unit is not sent once the unit reports its control overridden: the
// unit's own value stands on both sides.
TEST_F (FaultInjectionTest, ValueThatWaitedIsNotSentOnceTheUnitOverridesItsControl)
{
    auto& unit = addUnit (unitIp, "VLW0012345", 0);
    startProcessor();
    ASSERT_TRUE (followsQuietUnit (30000));
    auto& http = unit.httpServer();

    http.setBehaviour (SimulatedHttpServer::Behaviour::reset);
    const auto attemptsBefore = http.connectionsAccepted();
    setValue (4, 200.0f);
    ASSERT_TRUE (pumpUntil ([&] { return http.connectionsAccepted() >= attemptsBefore + 2; }));

    unit.hold (4, 80.0);
    ASSERT_TRUE (pumpUntil ([&] {
        return overrideFlagOf (4) && hostShows ({ { 4, 80.0f } });
    })) << describe (unit);
    // A batch already under way still holds the value: it is reset too, as is the attempt after
    // it, before the unit answers again.
    const auto acceptedAtOverride = http.connectionsAccepted();
    unit.letGo (4);
    ASSERT_TRUE (pumpUntil ([&] { return ! overrideFlagOf (4); })) << describe (unit);

    setValue (5, 55.0f);
    ASSERT_TRUE (pumpUntil ([&] { return http.connectionsHandled() >= acceptedAtOverride + 2; }));
    http.setBehaviour (SimulatedHttpServer::Behaviour::normal);
    ASSERT_TRUE (pumpUntil ([&] { return unitHolds (unit, { { 5, 55.0f } }); }, 10000));
    pumpFor (500);

    EXPECT_TRUE (unitHolds (unit, { { 4, 80.0f } }));
    EXPECT_TRUE (hostShows ({ { 4, 80.0f } }));
    for (const auto& request : http.requestsStartingWith ("/knob?"))
        EXPECT_FALSE (request.path.contains ("4/200")) << request.path;
    expectStateWhole();
}

// A host restore while the unit is followed and reporting: the restored values stay, and the
// unit gets them.
TEST_F (FaultInjectionTest, RestoreWhileTheUnitIsFollowedStaysAndReachesTheUnit)
{
    auto& unit = addUnit (unitIp, "VLW0012345", 0);
    startProcessor();
    ASSERT_TRUE (followsQuietUnit (30000));

    const Values saved { { 2, 20.0f }, { 3, 30.0f }, { 4, 40.0f } };
    for (const auto& [control, value] : saved)
        setValue (control, value);
    ASSERT_TRUE (pumpUntil ([&] { return unitHolds (unit, saved); }));
    const auto chunk = savedState();

    const Values moved { { 2, 120.0f }, { 3, 130.0f }, { 4, 140.0f } };
    for (const auto& [control, value] : moved)
        setValue (control, value);
    ASSERT_TRUE (pumpUntil ([&] { return unitHolds (unit, moved); }));

    restore (chunk);
    EXPECT_TRUE (hostShows (saved));
    EXPECT_TRUE (pumpUntil ([&] { return unitHolds (unit, saved); }, 10000));

    const auto until = nowMs() + 1000.0;
    while (nowMs() < until && hostShows (saved))
        pumpFor (10);
    EXPECT_TRUE (hostShows (saved));
    EXPECT_TRUE (unitHolds (unit, saved));
    EXPECT_FALSE ((bool) state()[PLUGIN_INIT]);
}

// A restore in a new instance before the unit has reported: the unit's values win when it is
// found, and nothing is sent to it.
TEST_F (FaultInjectionTest, RestoreBeforeAnyReportLetsTheUnitsValuesWin)
{
    auto& unit = addUnit (unitIp, "VLW0012345", 0);
    startProcessor();
    const Values restored { { 2, 11.0f }, { 3, 22.0f } };
    for (const auto& [control, value] : restored)
        setValue (control, value);
    const auto chunk = savedState();
    restore (chunk);

    ASSERT_TRUE (followsQuietUnit (30000));
    EXPECT_TRUE (pumpUntil ([&] { return hostAndUnitAgree (unit); }));
    pumpFor (1000);
    EXPECT_TRUE (hostAndUnitAgree (unit));
    EXPECT_FALSE (hostShows (restored));
    EXPECT_TRUE (unit.httpServer().requestsStartingWith ("/knob?").empty());
}

// A state restored while the unit is silent: once it is heard again, host and unit end on the
// same values, whether the restored ones reached it or a take-over of its own came in between.
TEST_F (FaultInjectionTest, StateRestoredWhileTheUnitIsSilentEndsTheSameOnBothSides)
{
    auto& unit = addUnit (unitIp, "VLW0012345", 0);
    startProcessor();
    ASSERT_TRUE (followsQuietUnit (30000));

    const Values restored { { 2, 12.0f }, { 3, 23.0f }, { 4, 34.0f } };
    for (const auto& [control, value] : restored)
        setValue (control, value);
    const auto chunk = savedState();
    for (const auto& [control, value] : restored)
        setValue (control, value + 100.0f);
    ASSERT_TRUE (pumpUntil ([&] { return hostAndUnitAgree (unit); }));

    network.dropTrafficWith (net, unitIp);
    gapMeter.restart();
    restore (chunk);
    ASSERT_TRUE (pumpUntil ([&] { return ! (bool) state()[CONNECTION]; }, 40000));
    EXPECT_FALSE (unitHolds (unit, restored));

    runWhileMessagesRun ([&] { network.restoreTrafficWith (net, unitIp); });
    ASSERT_TRUE (followsQuietUnit (40000));
    EXPECT_TRUE (pumpUntil ([&] { return hostAndUnitAgree (unit); }, 10000));
    pumpFor (1000);
    EXPECT_TRUE (hostAndUnitAgree (unit));
    std::cout << "[ measured ] restored while silent, ended on the "
              << (unitHolds (unit, restored) ? "restored values" : "unit's own values")
              << std::endl;
    expectStateWhole();
    expectMessageLoopKeptTurning ("state restored while the unit is silent");
}
