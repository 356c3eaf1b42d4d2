#include "Identifiers.h"
#include "device_link/KnobBatchProcessor.h"
#include "processor/PluginProcessor.h"
#include "helpers/CommaLocale.h"
#include "helpers/ConnectionAttemptWatch.h"
#include "helpers/MessagePump.h"
#include "helpers/SimulatedHttpServer.h"
#include "helpers/SimulatedReportSender.h"
#include "helpers/TestNetwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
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

namespace
{
// A unit on a test network of its own, on port 8080.
class KnobSenderSilentUnit : public testing::Test
{
protected:
    static constexpr int unitPort = 8080;

    KnobSenderSilentUnit()
    {
        network.runInUnitNamespace (
            [&] { unit = std::make_unique<SimulatedHttpServer> (unitIp, unitPort); });
    }

    ~KnobSenderSilentUnit() override
    {
        network.runInUnitNamespace ([&] { unit.reset(); });
    }

    VLW::Test::TestNetwork network;
    const int net = network.addNetwork ("192.0.2");
    const std::string unitIp = network.unitAddress (net);
    std::unique_ptr<SimulatedHttpServer> unit;
};
} // namespace

// A unit whose packets are dropped: nothing refuses, every connection waits for its own limit.
TEST_F (KnobSenderSilentUnit, RequestsEndInTimeAndTheNewestValuesFollowWhenTrafficReturns)
{
    {
        KnobBatchProcessor sender;
        sender.queueValue ("1", "0", unitIp, unitPort);
        ASSERT_TRUE (unit->waitForRequests (1, 3000, "/knob?"));

        network.dropTrafficWith (net, unitIp);
        unit->clearRequests();
        ConnectionAttemptWatch watch (unitIp, unitPort);

        // Its batch goes out while the unit is silent, and waits for it.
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

        // Nothing older than the attempt under way when traffic returned, never an older value
        // after a newer one, and the value that waited through the silence comes too.
        const auto oldestAllowed = valueBeforeReturn - attemptLimitMs / 10;
        EXPECT_GE (valuesIn (arrived.front().path)["1"].getIntValue(), oldestAllowed)
            << arrived.front().path;
        EXPECT_EQ (valuesIn (arrived.front().path)["3"], "7") << arrived.front().path;
        int previous = 0;
        for (const auto& request : arrived)
        {
            const auto values = valuesIn (request.path);
            EXPECT_GE (values.at ("1").getIntValue(), previous) << request.path;
            previous = values.at ("1").getIntValue();
        }
    }
}

// A batch whose connection is still being made when its values are forgotten (the unit's
// hardware address is being looked up after a quiet spell) is not written once the connection
// is made, whether all values or its control's were forgotten.
TEST_F (KnobSenderSilentUnit, ValuesForgottenWhileTheConnectionIsMadeAreNotWritten)
{
    for (const auto* forget : { "all", "2" })
    {
        SCOPED_TRACE (forget);
        KnobBatchProcessor sender;
        ConnectionAttemptWatch watch (unitIp, unitPort);

        // The release has to come within the sender's connection limit. A busy machine may miss
        // it; the attempt then ends unmade, and with nothing left to send there is no other.
        bool connectionMade = false;
        for (int round = 0; round < 20 && ! connectionMade; ++round)
        {
            network.holdAddressResolution (net, unitIp);
            const auto accepted = unit->connectionsAccepted();
            const auto handled = unit->connectionsHandled();
            sender.queueValue ("2", "100", unitIp, unitPort);
            ASSERT_TRUE (VLW::Test::pumpMessagesUntil ([&] { return watch.isOpenNow(); }));

            if (juce::String (forget) == "all")
                sender.forgetPendingValues();
            else
                sender.forgetPendingValue (forget);
            network.releaseAddressResolution (net, unitIp);

            connectionMade = VLW::Test::pumpMessagesUntil (
                [&] { return unit->connectionsAccepted() > accepted; }, 1000);
            if (connectionMade)
            {
                ASSERT_TRUE (VLW::Test::pumpMessagesUntil (
                    [&] { return unit->connectionsHandled() > handled; }));
            }
        }
        ASSERT_TRUE (connectionMade) << "no connection was made within the sender's limit";
        EXPECT_TRUE (unit->requests().empty()) << unit->requests().front().path;
    }
}

namespace
{
// The knobs a unit holds after the "/knob?" requests it handled, in the order it handled them.
class UnitKnobs
{
public:
    explicit UnitKnobs (SimulatedHttpServer& unitServer) : server (unitServer)
    {
        server.setHandlesRequestsInOrder (true);
        server.setRequestHandler ([this] (const SimulatedHttpServer::Request& request) {
            if (! request.path.startsWith ("/knob?"))
                return;
            const std::lock_guard<std::mutex> sl (lock);
            for (const auto& [id, value] : valuesIn (request.path))
                knobs[id] = value;
        });
    }

    ~UnitKnobs() { server.setRequestHandler ({}); }

    std::map<juce::String, juce::String> now() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return knobs;
    }

private:
    SimulatedHttpServer& server;
    mutable std::mutex lock;
    std::map<juce::String, juce::String> knobs;
};

enum class Trouble
{
    refusing,
    resetting,
    notAccepting
};

void setTrouble (SimulatedHttpServer& unit, Trouble trouble, bool on)
{
    switch (trouble)
    {
    case Trouble::refusing:
        if (on)
            unit.stopListening();
        else
            ASSERT_TRUE (unit.startListening());
        break;
    case Trouble::resetting:
        unit.setBehaviour (on ? SimulatedHttpServer::Behaviour::reset
                              : SimulatedHttpServer::Behaviour::normal);
        break;
    case Trouble::notAccepting:
        unit.setAccepting (! on);
        break;
    }
}
} // namespace

namespace
{
// A host that took a user's locale with a decimal comma before it made the plug-in.
class KnobSenderInACommaLocaleTest : private VLW::Test::CommaLocale, public KnobSenderTest
{};
} // namespace

TEST_F (KnobSenderInACommaLocaleTest, ValuesReachTheUnitWithADecimalPoint)
{
    UnitKnobs unitKnobs (server);
    change ("1", 69.34f);
    change ("2", 77.96f);
    change ("5", 26.14f);

    const std::map<juce::String, juce::String> sent { { "1", "69.34" },
                                                      { "2", "77.96" },
                                                      { "5", "26.14" } };
    const bool arrived = VLW::Test::pumpMessagesUntil ([&] { return unitKnobs.now() == sent; });
    const auto paths = knobPaths();
    EXPECT_TRUE (arrived)
        << juce::StringArray (paths.data(), (int) paths.size()).joinIntoString (" ");
}

namespace
{
// Sets one parameter on a thread of its own in a tight loop, as a host's automation does, never
// to the value the unit will report.
class Automation
{
public:
    explicit Automation (juce::RangedAudioParameter& p) : parameter (p)
    {
        thread = std::thread ([this] {
            for (int step = 0; ! stopping; ++step)
                parameter.setValueNotifyingHost (
                    parameter.convertTo0to1 (100.0f + (float) (step % 100)));
        });
    }

    ~Automation() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

private:
    juce::RangedAudioParameter& parameter;
    std::atomic<bool> stopping { false };
    std::thread thread;
};
} // namespace

// The user's hand on the unit's knob wins over the host's automation of that control: nothing
// the automation decided before the unit reported the control overridden reaches the unit after
// the unit's own value, which goes back to it once.
TEST_F (KnobSenderTest, AutomationRacingTheUnitsOverrideNeverHasTheLastWord)
{
    ASSERT_TRUE (server.waitForRequests (1, 5000, "/dinfo"));
    UnitKnobs unitKnobs (server);
    auto& automated = *processor->apvts.getParameter ("2");

    const auto report = [&] (int flag) {
        std::array<VLW::Test::SimulatedReportSender::Knob, 8> knobs {};
        knobs[2] = { 50.0, flag };
        processor->applyDeviceJson (VLW::Test::SimulatedReportSender::makeReport (knobs, 0),
                                    "127.0.0.1");
    };

    for (int round = 1; round <= 20; ++round)
    {
        SCOPED_TRACE (round);
        {
            Automation automation (automated);
            ASSERT_TRUE (VLW::Test::pumpMessagesUntil (
                [&] { return unitKnobs.now()["2"].getIntValue() >= 100; }));
            report (1);
        }

        // Everything sent before this mark has been handled once it arrives.
        change ("5", (float) round);
        ASSERT_TRUE (VLW::Test::pumpMessagesUntil (
            [&] { return unitKnobs.now()["5"] == juce::String (round); }));
        EXPECT_EQ (unitKnobs.now()["2"], "50");

        report (0);
    }
}

// A unit that refuses, resets or leaves its connections waiting for a while: what was set
// meanwhile waits for it and reaches it, newest per control, and the sender does not run at it
// faster than one attempt per retry interval.
TEST (KnobSenderUnitInTrouble, ValuesSetMeanwhileReachTheUnitOnceItAnswers)
{
    const std::pair<const char*, Trouble> cases[] = {
        { "refusing", Trouble::refusing },
        { "resetting", Trouble::resetting },
        { "not accepting", Trouble::notAccepting },
    };

    for (const auto& [name, trouble] : cases)
    {
        SCOPED_TRACE (name);
        SimulatedHttpServer unit;
        UnitKnobs unitKnobs (unit);
        const auto port = unit.getPort();
        KnobBatchProcessor sender;

        setTrouble (unit, trouble, true);
        const auto troubleStartMs = juce::Time::getMillisecondCounterHiRes();
        sender.queueValue ("2", "100", "127.0.0.1", port);
        VLW::Test::pumpMessagesFor (300);
        sender.queueValue ("3", "51.5", "127.0.0.1", port);
        VLW::Test::pumpMessagesFor (300);
        sender.queueValue ("2", "119.5", "127.0.0.1", port);
        sender.queueValue ("0", "1", "127.0.0.1", port);
        VLW::Test::pumpMessagesFor (900);

        const auto troubleMs = juce::Time::getMillisecondCounterHiRes() - troubleStartMs;
        const auto attemptsDuringTrouble = unit.connectionsAccepted();
        setTrouble (unit, trouble, false);

        const std::map<juce::String, juce::String> newest { { "0", "1" },
                                                            { "2", "119.5" },
                                                            { "3", "51.5" } };
        EXPECT_TRUE (
            VLW::Test::pumpMessagesUntil ([&] { return unitKnobs.now() == newest; }, 10000));

        // Nothing that waited in the unit's backlog lands after the newest values.
        VLW::Test::pumpMessagesFor (300);
        EXPECT_EQ (unitKnobs.now(), newest);

        const auto mostAttempts = (int) (troubleMs / KnobBatchProcessor::retryIntervalMs) + 2;
        if (trouble == Trouble::resetting)
        {
            EXPECT_LE (attemptsDuringTrouble, mostAttempts);
        }
        if (trouble == Trouble::notAccepting)
        {
            EXPECT_LE (unit.connectionsAccepted(), mostAttempts + 3);
        }
        std::cout << "[ measured ] " << name << ": " << unit.connectionsAccepted()
                  << " connections in " << juce::roundToInt (troubleMs) << " ms of trouble"
                  << std::endl;
    }
}

namespace
{
// A batch already under way when values were forgotten still holds them: the resetting unit
// handles it, and the attempt after it, before it answers again.
void letBatchUnderWayFail (const SimulatedHttpServer& unit)
{
    const auto acceptedAtForget = unit.connectionsAccepted();
    ASSERT_TRUE (VLW::Test::pumpMessagesUntil (
        [&] { return unit.connectionsHandled() >= acceptedAtForget + 2; }));
}
} // namespace

// Forgotten values never reach the unit, also when they were in a batch that failed.
TEST (KnobSenderUnitInTrouble, ForgottenValuesAreNotSentAgain)
{
    SimulatedHttpServer unit;
    UnitKnobs unitKnobs (unit);
    const auto port = unit.getPort();
    KnobBatchProcessor sender;

    unit.setBehaviour (SimulatedHttpServer::Behaviour::reset);
    sender.queueValue ("4", "200", "127.0.0.1", port);
    sender.queueValue ("5", "55", "127.0.0.1", port);
    sender.queueValue ("6", "66", "127.0.0.1", port);
    ASSERT_TRUE (VLW::Test::pumpMessagesUntil ([&] { return unit.connectionsAccepted() >= 2; }));
    sender.forgetPendingValue ("4");
    letBatchUnderWayFail (unit);
    unit.setBehaviour (SimulatedHttpServer::Behaviour::normal);

    const std::map<juce::String, juce::String> withoutTheForgotten { { "5", "55" }, { "6", "66" } };
    EXPECT_TRUE (VLW::Test::pumpMessagesUntil (
        [&] { return unitKnobs.now() == withoutTheForgotten; }, 10000));

    unit.setBehaviour (SimulatedHttpServer::Behaviour::reset);
    sender.queueValue ("5", "56", "127.0.0.1", port);
    const auto accepted = unit.connectionsAccepted();
    ASSERT_TRUE (
        VLW::Test::pumpMessagesUntil ([&] { return unit.connectionsAccepted() > accepted; }));
    sender.forgetPendingValues();
    sender.queueValue ("7", "77", "127.0.0.1", port);
    letBatchUnderWayFail (unit);
    unit.setBehaviour (SimulatedHttpServer::Behaviour::normal);

    EXPECT_TRUE (
        VLW::Test::pumpMessagesUntil ([&] { return unitKnobs.now().count ("7") > 0; }, 10000));
    VLW::Test::pumpMessagesFor (300);
    EXPECT_EQ (unitKnobs.now().at ("5"), "55");
    EXPECT_TRUE (sender.buildAddress().endsWith ("/knob?"));
}

// A value decided on before a forget of its control is refused: it belongs to what the forget
// took. A forget of another control leaves it alone.
TEST (KnobSenderUnitInTrouble, ValueDecidedOnBeforeAForgetIsRefused)
{
    struct Case
    {
        const char* forget; // "*": all values
        bool refused;
    };
    const Case cases[] = { { "*", true }, { "2", true }, { "3", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.forget);
        KnobBatchProcessor sender;
        sender.stopTimer();

        const auto before = sender.getForgetCount ("2");
        if (juce::String (c.forget) == "*")
            sender.forgetPendingValues();
        else
            sender.forgetPendingValue (c.forget);
        sender.queueValue ("2", "10", "127.0.0.1", 80, before);
        EXPECT_EQ (sender.buildAddress().endsWith ("/knob?"), c.refused);

        sender.queueValue ("2", "20", "127.0.0.1", 80, sender.getForgetCount ("2"));
        EXPECT_TRUE (sender.buildAddress().endsWith ("/knob?2/20"));
    }
}

// Destroying the sender while it waits to try again at a failing unit does not wait it out.
TEST (KnobSenderUnitInTrouble, SenderThatKeepsTryingIsDestroyedAtOnce)
{
    SimulatedHttpServer unit;
    unit.setBehaviour (SimulatedHttpServer::Behaviour::reset);

    auto sender = std::make_unique<KnobBatchProcessor>();
    sender->queueValue ("2", "100", "127.0.0.1", unit.getPort());
    ASSERT_TRUE (VLW::Test::pumpMessagesUntil ([&] { return unit.connectionsAccepted() >= 3; }));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    sender.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
}
