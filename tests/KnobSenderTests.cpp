#include "Identifiers.h"
#include "device_link/KnobBatchProcessor.h"
#include "processor/PluginProcessor.h"
#include "helpers/ConnectionAttemptWatch.h"
#include "helpers/MessagePump.h"
#include "helpers/SimulatedHttpServer.h"
#include "helpers/TestNetwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

using VLW::Test::ConnectionAttemptWatch;
using VLW::Test::SimulatedHttpServer;

TEST (KnobSenderAddress, PairsFollowTheAddressInAscendingIdOrder)
{
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> changes;
        const char* ip;
        int port;
        const char* address;
    };

    const Case cases[] = {
        { { { "2", "127.5" } }, "192.0.2.10", 80, "http://192.0.2.10:80/knob?2/127.5" },
        { { { "6", "30" }, { "0", "1" }, { "2", "127.5" } },
          "192.0.2.10",
          80,
          "http://192.0.2.10:80/knob?0/1/2/127.5/6/30" },
        { { { "7", "255" }, { "3", "0" }, { "5", "12.34" }, { "1", "1" } },
          "192.0.2.10",
          8080,
          "http://192.0.2.10:8080/knob?1/1/3/0/5/12.34/7/255" },
        { { { "2", "1" }, { "2", "2" }, { "2", "3" } },
          "192.0.2.10",
          80,
          "http://192.0.2.10:80/knob?2/3" },
    };

    for (const auto& c : cases)
    {
        KnobBatchProcessor sender;
        for (const auto& [id, value] : c.changes)
            sender.queueValue (id, value, c.ip, c.port);
        EXPECT_EQ (sender.buildAddress(), c.address);
    }
}

// The bytes the unit has always received for a batch, header lines included; port 80 is left
// out of the Host line.
TEST (KnobSenderRequest, UnitReceivesTheRequestByteForByte)
{
    for (const int port : { 0, 80 })
    {
        SimulatedHttpServer server ("127.0.0.1", port);
        ASSERT_TRUE (server.isListening()) << port;
        const auto host = server.getPort() == 80 ? juce::String ("127.0.0.1")
                                                 : "127.0.0.1:" + juce::String (server.getPort());

        KnobBatchProcessor sender;
        sender.queueValue ("6", "30", "127.0.0.1", server.getPort());
        sender.queueValue ("0", "1", "127.0.0.1", server.getPort());
        sender.queueValue ("2", "127.5", "127.0.0.1", server.getPort());

        ASSERT_TRUE (server.waitForRequests (1, 3000, "/knob?")) << port;
        EXPECT_EQ (server.requests().front().raw,
                   "GET /knob?0/1/2/127.5/6/30 HTTP/1.1\r\nHost: " + host
                       + "\r\nUser-Agent: JUCE/7.0.5\r\nConnection: close\r\n\r\n");
    }
}

namespace
{
class KnobSenderTest : public testing::Test
{
protected:
    KnobSenderTest()
    {
        setenv ("VLW_DEVICE_HTTP_PORT", juce::String (server.getPort()).toRawUTF8(), 1);
        processor = std::make_unique<VLW::PluginProcessor>();
        // Another serial: the unit keeps its address but is never confirmed, so no report of
        // its own takes over the controls here.
        state().setProperty (VLW::SERIAL, "AAAAAAAAAA", nullptr);
        state().setProperty (VLW::DEVICE_IP, "127.0.0.1", nullptr);
        state().setProperty (VLW::PLUGIN_INIT, false, nullptr);
    }

    ~KnobSenderTest() override
    {
        processor.reset();
        unsetenv ("VLW_DEVICE_HTTP_PORT");
    }

    juce::ValueTree& state() { return processor->apvts.state; }

    void change (const char* id, float value)
    {
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    std::vector<juce::String> knobPaths() const
    {
        std::vector<juce::String> paths;
        for (const auto& request : server.requestsStartingWith ("/knob?"))
            paths.push_back (request.path);
        return paths;
    }

    SimulatedHttpServer server;
    std::unique_ptr<VLW::PluginProcessor> processor;
};
} // namespace

TEST_F (KnobSenderTest, ChangesOfOnePeriodTravelInOneRequest)
{
    change ("6", 30.0f);
    change ("0", 1.0f);
    change ("2", 127.5f);

    ASSERT_TRUE (server.waitForRequests (1, 3000, "/knob?"));
    VLW::Test::pumpMessagesFor (100);
    EXPECT_EQ (knobPaths(), std::vector<juce::String> { "/knob?0/1/2/127.5/6/30" });
}

TEST_F (KnobSenderTest, RapidChangesOfOneControlSendTheLastValue)
{
    change ("4", 10.0f);
    change ("4", 20.0f);
    change ("4", 200.25f);

    ASSERT_TRUE (server.waitForRequests (1, 3000, "/knob?"));
    VLW::Test::pumpMessagesFor (100);
    EXPECT_EQ (knobPaths(), std::vector<juce::String> { "/knob?4/200.25" });
}

TEST_F (KnobSenderTest, LaterChangesGoInTheNextRequest)
{
    change ("1", 5.0f);
    ASSERT_TRUE (server.waitForRequests (1, 3000, "/knob?"));
    change ("3", 7.0f);
    ASSERT_TRUE (server.waitForRequests (2, 3000, "/knob?"));

    const auto requests = server.requestsStartingWith ("/knob?");
    EXPECT_EQ (knobPaths(), (std::vector<juce::String> { "/knob?1/5", "/knob?3/7" }));
    EXPECT_LE (requests[0].arrivalMs, requests[1].arrivalMs);
}

TEST_F (KnobSenderTest, NothingIsSentDuringTakeOverOrOverride)
{
    state().setProperty (VLW::PLUGIN_INIT, true, nullptr);
    change ("2", 100.0f);
    VLW::Test::pumpMessagesFor (300);
    EXPECT_TRUE (knobPaths().empty());

    state().setProperty (VLW::PLUGIN_INIT, false, nullptr);
    juce::ValueTree overrideChild (VLW::MANUAL_OVERRIDE);
    state().getChildWithProperty ("id", "2").appendChild (overrideChild, nullptr);
    overrideChild.setProperty (VLW::MANUAL_OVERRIDE, true, nullptr);
    change ("2", 50.0f);
    VLW::Test::pumpMessagesFor (300);
    EXPECT_TRUE (knobPaths().empty());

    // Other controls still go out.
    change ("5", 9.0f);
    ASSERT_TRUE (server.waitForRequests (1, 3000, "/knob?"));
    EXPECT_EQ (knobPaths(), std::vector<juce::String> { "/knob?5/9" });
}

TEST_F (KnobSenderTest, EmptyUnitAddressSendsNothing)
{
    state().setProperty (VLW::DEVICE_IP, "", nullptr);
    change ("2", 100.0f);
    VLW::Test::pumpMessagesFor (400);

    EXPECT_TRUE (server.requests().empty());
}

namespace
{
// Points every proxy variable that HTTP clients read at a listener of its own for its lifetime.
class ProxyVariables
{
public:
    explicit ProxyVariables (const juce::String& proxyAddress)
    {
        for (const auto* name : names)
            setenv (name, proxyAddress.toRawUTF8(), 1);
    }

    ~ProxyVariables()
    {
        for (const auto* name : names)
            unsetenv (name);
    }

private:
    static constexpr const char* names[] = { "http_proxy", "HTTP_PROXY", "all_proxy" };
};
} // namespace

TEST (KnobSenderRequest, GoesStraightToTheUnitWhateverTheProxyVariablesSay)
{
    SimulatedHttpServer unit;
    SimulatedHttpServer proxy;
    const ProxyVariables variables ("http://127.0.0.1:" + juce::String (proxy.getPort()));

    KnobBatchProcessor sender;
    sender.queueValue ("2", "127.5", "127.0.0.1", unit.getPort());

    ASSERT_TRUE (unit.waitForRequests (1, 3000, "/knob?"));
    VLW::Test::pumpMessagesFor (200);
    EXPECT_EQ (unit.requests().front().path, "/knob?2/127.5");
    EXPECT_TRUE (proxy.requests().empty());
}

// A port number past 65535 must not wrap round to the unit's real port.
TEST (KnobSenderRequest, PortOutOfRangeReachesNobody)
{
    SimulatedHttpServer unit;
    KnobBatchProcessor sender;
    sender.queueValue ("2", "127.5", "127.0.0.1", unit.getPort() + 65536);

    VLW::Test::pumpMessagesFor (300);
    EXPECT_TRUE (unit.requests().empty());
}

namespace
{
// Room for a busy machine, which may run the sender's thread a few hundred milliseconds late; a
// connection without a limit would stay open for seconds.
constexpr int slackMs = 400;

// The longest a request to a silent unit may stay open: its connection limit, plus slack.
constexpr int attemptLimitMs = KnobBatchProcessor::connectLimitMs + slackMs;

std::map<juce::String, juce::String> valuesIn (const juce::String& path)
{
    juce::StringArray parts;
    parts.addTokens (path.fromFirstOccurrenceOf ("?", false, false), "/", {});
    std::map<juce::String, juce::String> values;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        values[parts[i]] = parts[i + 1];
    return values;
}

// Moves one control on a thread of its own, one step every 10 ms, as host automation would.
class ControlMover
{
public:
    ControlMover (KnobBatchProcessor& s, const juce::String& controlId, const juce::String& ip,
                  int port)
        : sender (s), id (controlId), unitIp (ip), unitPort (port)
    {
        mover = std::thread ([this] {
            while (! stopping)
            {
                sender.queueValue (id, juce::String (++latest), unitIp, unitPort);
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        });
    }

    ~ControlMover() { stop(); }

    void stop()
    {
        stopping = true;
        if (mover.joinable())
            mover.join();
    }

    int latestValue() const { return latest; }

private:
    KnobBatchProcessor& sender;
    const juce::String id, unitIp;
    const int unitPort;
    std::atomic<int> latest { 0 };
    std::atomic<bool> stopping { false };
    std::thread mover;
};
} // namespace

// A unit whose packets are dropped: nothing refuses, every connection waits for its own limit.
TEST (KnobSenderSilentUnit, RequestsEndInTimeAndOnlyTheNewestValuesFollowWhenTrafficReturns)
{
    constexpr int unitPort = 8080;
    VLW::Test::TestNetwork network;
    const auto net = network.addNetwork ("192.0.2");
    const auto unitIp = network.unitAddress (net);
    std::unique_ptr<SimulatedHttpServer> unit;
    network.runInUnitNamespace (
        [&] { unit = std::make_unique<SimulatedHttpServer> (unitIp, unitPort); });

    {
        KnobBatchProcessor sender;
        sender.queueValue ("1", "0", unitIp, unitPort);
        ASSERT_TRUE (unit->waitForRequests (1, 3000, "/knob?"));

        network.dropTrafficWith (net, unitIp);
        unit->clearRequests();
        ConnectionAttemptWatch watch (unitIp, unitPort);

        // Its batch goes out while the unit is silent, and is dropped with it.
        sender.queueValue ("3", "7", unitIp, unitPort);
        ControlMover mover (sender, "1", unitIp, unitPort);
        VLW::Test::pumpMessagesFor (1500);
        watch.stop();

        EXPECT_GE (watch.attempts(), 1500 / attemptLimitMs);
        EXPECT_LE (watch.longestLifetimeMs(), attemptLimitMs);
        EXPECT_EQ (watch.mostOpenAtOnce(), 1);

        const auto valueBeforeReturn = mover.latestValue();
        VLW::Test::runWhileMessagesRun ([&] { network.restoreTrafficWith (net, unitIp); });
        VLW::Test::pumpMessagesFor (500);
        mover.stop();
        const auto finalValue = juce::String (mover.latestValue());
        ASSERT_TRUE (VLW::Test::pumpMessagesUntil (
            [&] {
                const auto arrived = unit->requests();
                return ! arrived.empty() && valuesIn (arrived.back().path)["1"] == finalValue;
            },
            3000));
        VLW::Test::pumpMessagesFor (200);

        auto arrived = unit->requests();
        std::sort (arrived.begin(), arrived.end(),
                   [] (auto& a, auto& b) { return a.arrivalMs < b.arrivalMs; });

        // Nothing older than the attempt under way when traffic returned, and never an older
        // value after a newer one.
        const auto oldestAllowed = valueBeforeReturn - attemptLimitMs / 10;
        EXPECT_GE (valuesIn (arrived.front().path)["1"].getIntValue(), oldestAllowed)
            << arrived.front().path;
        int previous = 0;
        for (const auto& request : arrived)
        {
            const auto values = valuesIn (request.path);
            EXPECT_EQ (values.count ("3"), 0u) << request.path;
            EXPECT_GT (values.at ("1").getIntValue(), previous) << request.path;
            previous = values.at ("1").getIntValue();
        }
    }

    network.runInUnitNamespace ([&] { unit.reset(); });
}
