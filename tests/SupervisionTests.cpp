#include "Identifiers.h"
#include "processor/PluginProcessor.h"
#include "helpers/EventLogFile.h"
#include "helpers/MessagePump.h"
#include "helpers/SimulatedDiscoveryResponder.h"
#include "helpers/SimulatedHttpServer.h"
#include "helpers/TestNetwork.h"
#include "helpers/UnitListEntry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <utility>
#include <vector>

using namespace VLW;
using VLW::Test::SimulatedDiscoveryResponder;
using VLW::Test::SimulatedHttpServer;
using VLW::Test::unitEntry;

namespace
{
const juce::String unitSerial = "VLW0012345";
constexpr int unitUdpPort = 50777;

const juce::String storedAddressLine =
    "35:::Device gefunden :::vlw_device_finder/DeviceFinder.cpp:::142:::";
const juce::String broadcastFoundLine =
    "35::: Mit Broadcast Device gefunden :::vlw_device_finder/DeviceFinder.cpp:::165:::";

// Every write to the root of the state, in order. The state is only written on the message
// thread, so this runs there too.
class StateRecorder : private juce::ValueTree::Listener
{
public:
    explicit StateRecorder (const juce::ValueTree& stateToWatch) : state (stateToWatch)
    {
        state.addListener (this);
    }

    ~StateRecorder() override { state.removeListener (this); }

    int count (const juce::Identifier& property) const
    {
        return (int) std::count_if (writes.begin(), writes.end(),
                                    [&] (const auto& w) { return w.first == property; });
    }

    juce::String trace() const
    {
        juce::String text;
        for (const auto& w : writes)
            text << w.first.toString() << "=" << w.second.toString() << " ";
        return text;
    }

    int count (const juce::Identifier& property, const juce::var& value) const
    {
        return (int) std::count_if (writes.begin(), writes.end(), [&] (const auto& w) {
            return w.first == property && w.second == value;
        });
    }

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        if (tree == state)
            writes.emplace_back (property, tree[property]);
    }

    juce::ValueTree state;
    std::vector<std::pair<juce::Identifier, juce::var>> writes;
};

juce::StringArray linesWithCode (const juce::String& code)
{
    juce::StringArray lines;
    for (const auto& line : VLW::Test::readEventLog ("VMZ"))
        if (line.startsWith (code + ":::"))
            lines.add (line);
    return lines;
}

// A processor whose unit side is reached on httpPort. Its own start-up attempt has taken its
// first step only once the message loop runs, so a test can arrange the state before that.
class ProcessorUnderTest
{
public:
    explicit ProcessorUnderTest (int httpPort)
    {
        setenv ("VLW_DEVICE_HTTP_PORT", juce::String (httpPort).toRawUTF8(), 1);
        processor = std::make_unique<PluginProcessor>();
        recorder = std::make_unique<StateRecorder> (processor->apvts.state);
    }

    ~ProcessorUnderTest()
    {
        recorder.reset();
        processor.reset();
        unsetenv ("VLW_DEVICE_HTTP_PORT");
    }

    juce::ValueTree& state() { return processor->apvts.state; }
    juce::ValueTree unitList() { return state().getChildWithName (DEVICE_IP_LIST); }
    PluginProcessor* operator->() { return processor.get(); }

    // Waits until the running attempt has ended, then lets its completion, if it posted one,
    // and the work that follows it run.
    bool finishAttempt (int timeoutMs = 30000)
    {
        const bool ended =
            VLW::Test::pumpUntil ([this] { return ! processor->reconnectRunning; }, timeoutMs);
        VLW::Test::pumpFor (300);
        return ended;
    }

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<StateRecorder> recorder;
};

class SupervisionTest : public testing::Test
{
protected:
    SupervisionTest()
    {
        server.setSerial (unitSerial);
        server.setUdpPort (unitUdpPort);
    }

    SimulatedHttpServer server;
    ProcessorUnderTest processor { server.getPort() };
};
} // namespace

TEST_F (SupervisionTest, ConstructionStartsOneAttemptThatTicksDoNotDouble)
{
    EXPECT_TRUE (processor->isTimerRunning());
    EXPECT_EQ (processor->getTimerInterval(), 1000);
    processor->stopTimer();

    // The attempt waits for the message thread, so it is still running here.
    ASSERT_TRUE (processor->reconnectRunning);
    processor->timerCallback();
    processor->timerCallback();
    EXPECT_EQ (processor->lastReconnectStartMs, 0);

    ASSERT_TRUE (processor.finishAttempt());

    // No interface to search on: the search fails, nothing connects.
    EXPECT_EQ (processor.recorder->count (BROADCAST, true), 1);
    EXPECT_EQ ((int) processor.state()[SEARCHING_DEVICE_NUMBER], 1);
    EXPECT_FALSE ((bool) processor.state()[DEVICE_FINDER_SEARCHING]);
    EXPECT_FALSE ((bool) processor.state()[CONNECTION]);
    EXPECT_FALSE (processor->reconnectRunning);
}

TEST_F (SupervisionTest, TwoKicksQueueOneAttempt)
{
    processor->stopTimer();
    ASSERT_TRUE (processor.finishAttempt());

    processor->kickReconnect();
    processor->kickReconnect();
    ASSERT_TRUE (processor.finishAttempt());

    EXPECT_EQ (processor.recorder->count (BROADCAST, true), 2);
    EXPECT_FALSE (processor->reconnectRunning);
}

TEST_F (SupervisionTest, TimerStartsAttemptsFiveSecondsApartWhileNotConnected)
{
    processor->stopTimer();
    ASSERT_TRUE (processor.finishAttempt());
    const auto searches = processor.recorder->count (BROADCAST, true);

    // The timer compares wall-clock times: a margin of 100 ms on each side of 5000 ms.
    const auto tooSoon = juce::Time::currentTimeMillis() - 4900;
    processor->lastReconnectStartMs = tooSoon;
    processor->timerCallback();
    EXPECT_FALSE (processor->reconnectRunning);
    EXPECT_EQ (processor->lastReconnectStartMs, tooSoon);

    processor.state().setProperty (CONNECTION, true, nullptr);
    processor->lastReconnectStartMs = 0;
    processor->timerCallback();
    EXPECT_FALSE (processor->reconnectRunning) << "connected";
    processor.state().setProperty (CONNECTION, false, nullptr);

    const auto beforeTick = juce::Time::currentTimeMillis();
    processor->lastReconnectStartMs = beforeTick - 5100;
    processor->timerCallback();
    EXPECT_TRUE (processor->reconnectRunning);
    EXPECT_GE (processor->lastReconnectStartMs, beforeTick);

    ASSERT_TRUE (processor.finishAttempt());
    EXPECT_EQ (processor.recorder->count (BROADCAST, true), searches + 1);
}

TEST_F (SupervisionTest, RescanStartsAtOnceAndTheNextTickFollowsItsEnd)
{
    processor->stopTimer();
    ASSERT_TRUE (processor.finishAttempt());

    processor->lastReconnectStartMs = juce::Time::currentTimeMillis();
    processor->timerCallback();
    ASSERT_FALSE (processor->reconnectRunning);

    // What the menu's Rescan Devices does.
    processor->lastReconnectStartMs = 0;
    processor->kickReconnect();
    EXPECT_TRUE (processor->reconnectRunning);
    ASSERT_TRUE (processor.finishAttempt());

    // That attempt found nothing; the start time is still 0, so the next tick tries again.
    processor->timerCallback();
    EXPECT_TRUE (processor->reconnectRunning);
    ASSERT_TRUE (processor.finishAttempt());
    EXPECT_EQ (processor.recorder->count (BROADCAST, true), 3);
}

TEST_F (SupervisionTest, PresetSavedWhileConnectedLetsSupervisionLookForAUnit)
{
    ASSERT_TRUE (processor.finishAttempt());
    auto& presets = *processor->presetManager;
    processor.state().setProperty (CONNECTION, true, nullptr);
    processor.state().setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);
    presets.savePreset ("Saved while connected");

    // The unit is gone; the timer has just started an attempt.
    processor.state().setProperty (CONNECTION, false, nullptr);
    const auto lastStart = juce::Time::currentTimeMillis();
    processor->lastReconnectStartMs = lastStart;

    presets.loadPreset ("Saved while connected");
    EXPECT_FALSE ((bool) processor.state()[CONNECTION]);
    EXPECT_TRUE (
        VLW::Test::pumpUntil ([&] { return processor->lastReconnectStartMs != lastStart; }, 6500));
    EXPECT_TRUE (processor.finishAttempt());
    presets.deletePreset ("Saved while connected");
}

TEST_F (SupervisionTest, SavedUnitThatShowsItsSerialWinsWithoutASearch)
{
    processor->stopTimer();
    auto list = processor.unitList();
    list.appendChild (unitEntry ("127.0.0.1", "OTHER00000"), nullptr);
    list.appendChild (unitEntry ("", unitSerial), nullptr);
    list.appendChild (unitEntry ("127.0.0.1", unitSerial), nullptr);

    ASSERT_TRUE (processor.finishAttempt());

    const auto& state = processor.state();
    EXPECT_TRUE ((bool) state[CONNECTION]);
    EXPECT_EQ (state[DEVICE_IP].toString(), "127.0.0.1");
    EXPECT_EQ (state[SERIAL].toString(), unitSerial);
    EXPECT_EQ ((int) state[DEVICE_PORT], unitUdpPort);
    EXPECT_FALSE ((bool) state[DEVICE_FINDER_SEARCHING]);

    EXPECT_FALSE (state.hasProperty (SEARCHING_DEVICE_NUMBER));
    EXPECT_EQ (processor.recorder->count (BROADCAST), 0);
    EXPECT_TRUE (VLW::Test::readEventLog ("VMZ").isEmpty());
    EXPECT_FALSE (processor->reconnectRunning);
}

TEST_F (SupervisionTest, SavedEntryWithoutASerialIsNeverTried)
{
    // A unit whose page shows no serial would match such an entry if it were asked.
    server.setSerial ("");
    processor->stopTimer();
    processor.unitList().appendChild (unitEntry ("127.0.0.1", ""), nullptr);

    ASSERT_TRUE (processor.finishAttempt());

    EXPECT_TRUE (server.requests().empty());
    EXPECT_FALSE ((bool) processor.state()[CONNECTION]);
    EXPECT_EQ (processor.state()[DEVICE_IP].toString(), "");
}

TEST_F (SupervisionTest, ConfirmedStoredAddressConnectsWithoutABroadcast)
{
    processor->stopTimer();
    processor.state().setProperty (DEVICE_IP, "127.0.0.1", nullptr);

    ASSERT_TRUE (processor.finishAttempt());

    const auto& state = processor.state();
    EXPECT_EQ (linesWithCode ("35"), juce::StringArray (storedAddressLine));
    EXPECT_EQ (processor.recorder->count (BROADCAST), 0);
    EXPECT_EQ ((int) state[SEARCHING_DEVICE_NUMBER], 1);
    EXPECT_TRUE ((bool) state[CONNECTION]);
    EXPECT_EQ (state[DEVICE_IP].toString(), "127.0.0.1");
    EXPECT_EQ (state[SERIAL].toString(), unitSerial);
    EXPECT_EQ ((int) state[DEVICE_PORT], unitUdpPort);
    EXPECT_EQ ((int) state[DEVICE_FINDER_RESULT], 1);
    EXPECT_FALSE ((bool) state[DEVICE_FINDER_SEARCHING]);
    EXPECT_FALSE ((bool) state[DEVICE_FINDER]);
    EXPECT_FALSE (processor->reconnectRunning);
}

TEST_F (SupervisionTest, SwitchToAUnitThatNoLongerAnswersStartsSupervisionAgain)
{
    processor->stopTimer();
    ASSERT_TRUE (processor.finishAttempt());

    // As a completion leaves it when the unit went away after the attempt had confirmed it.
    server.stopListening();
    processor.state().setProperty (DEVICE_IP, "127.0.0.1", nullptr);
    processor.state().setProperty (CONNECTION, true, nullptr);
    processor->changeDevice ("127.0.0.1");

    ASSERT_TRUE (
        VLW::Test::pumpUntil ([&] { return ! (bool) processor.state()[CONNECTION]; }, 10000));
    EXPECT_EQ (processor.state()[DEVICE_IP].toString(), "");

    processor->timerCallback();
    EXPECT_TRUE (processor->reconnectRunning);
    ASSERT_TRUE (processor.finishAttempt());
}

namespace
{
// The unit on a test network: its discovery responder and its HTTP side on 192.0.2.10.
class SupervisionSearchTest : public testing::Test
{
protected:
    SupervisionSearchTest()
    {
        network.runInUnitNamespace (
            [this] { server = std::make_unique<SimulatedHttpServer> (unitIp); });
        server->setUdpPort (unitUdpPort);
    }

    ~SupervisionSearchTest() override
    {
        processor.reset();
        responder.reset();
        network.runInUnitNamespace ([this] { server.reset(); });
    }

    void startUnitAndProcessor (const std::string& discoverySerial, const juce::String& pageSerial)
    {
        server->setSerial (pageSerial);
        responder =
            std::make_unique<SimulatedDiscoveryResponder> (network, net, unitIp, discoverySerial);
        processor = std::make_unique<ProcessorUnderTest> (server->getPort());
    }

    juce::ValueTree& state() { return processor->state(); }

    static constexpr const char* unitIp = "192.0.2.10";
    VLW::Test::TestNetwork network;
    const int net = network.addNetwork ("192.0.2");
    std::unique_ptr<SimulatedHttpServer> server;
    std::unique_ptr<SimulatedDiscoveryResponder> responder;
    std::unique_ptr<ProcessorUnderTest> processor;
};
} // namespace

TEST_F (SupervisionSearchTest, BroadcastFindsTheRightUnit)
{
    startUnitAndProcessor ("QRSTUVWXYZ", "QRSTUVWXYZ");
    (*processor)->stopTimer();

    ASSERT_TRUE (processor->finishAttempt());

    EXPECT_EQ (linesWithCode ("35"), juce::StringArray (broadcastFoundLine));
    EXPECT_EQ (processor->recorder->count (BROADCAST, true), 1);
    EXPECT_TRUE ((bool) state()[CONNECTION]);
    EXPECT_EQ (state()[DEVICE_IP].toString(), unitIp);
    EXPECT_EQ (state()[SERIAL].toString(), "QRSTUVWXYZ");
    EXPECT_EQ ((int) state()[DEVICE_PORT], unitUdpPort);
    EXPECT_EQ ((int) state()[DEVICE_FINDER_RESULT], 1);
    EXPECT_FALSE ((bool) state()[DEVICE_FINDER_SEARCHING]);
    EXPECT_FALSE ((*processor)->reconnectRunning);
}

TEST_F (SupervisionSearchTest, UnitWithAnotherSerialIsTakenWithTheSerialItShows)
{
    // The discovery reply names one serial, the unit's page another: search result 2.
    startUnitAndProcessor ("QRSTUVWXYZ", unitSerial);
    (*processor)->stopTimer();

    ASSERT_TRUE (processor->finishAttempt());

    EXPECT_TRUE (linesWithCode ("35").isEmpty());
    EXPECT_TRUE ((bool) state()[SERIAL_ALERT_WRONG_SERIAL]);
    EXPECT_TRUE ((bool) state()[CONNECTION]);
    EXPECT_EQ (state()[DEVICE_IP].toString(), unitIp);
    EXPECT_EQ (state()[SERIAL].toString(), unitSerial);
    EXPECT_FALSE ((*processor)->reconnectRunning);

    // The stored serial now is the unit's own, so its next identity check passes.
    EXPECT_EQ ((*processor)->deviceFinder->CheckRightDevice(), 1);
}

TEST_F (SupervisionSearchTest, SearchWithoutAnswerPostsNothingAndTheNextTickTriesAgain)
{
    startUnitAndProcessor ("QRSTUVWXYZ", "QRSTUVWXYZ");
    responder->setAnswer (SimulatedDiscoveryResponder::Answer::silent);

    // The attempt's last write hides the searching notice.
    ASSERT_TRUE (VLW::Test::pumpUntil (
        [&] {
            return (int) state()[DEVICE_FINDER_RESULT] == -1
                   && ! (bool) state()[DEVICE_FINDER_SEARCHING];
        },
        20000));
    const auto endedAt = juce::Time::getMillisecondCounter();
    EXPECT_FALSE ((bool) state()[CONNECTION]);
    EXPECT_FALSE ((bool) state()[DEVICE_FINDER]);
    EXPECT_EQ (state()[DEVICE_IP].toString(), "");
    EXPECT_TRUE (server->requests().empty());

    // The start-up attempt left the start time at 0: the next tick after its end starts one.
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return responder->probesReceived() >= 2; }, 5000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - endedAt, 3000u) << "well before 5000 ms";
    EXPECT_NE ((*processor)->lastReconnectStartMs, 0);
    EXPECT_FALSE ((bool) state()[CONNECTION]);
}

TEST_F (SupervisionSearchTest, LostUnitIsFoundAgainFromTheSavedList)
{
    startUnitAndProcessor ("QRSTUVWXYZ", "QRSTUVWXYZ");
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return (bool) state()[CONNECTION]; }, 20000));
    ASSERT_TRUE (processor->finishAttempt());
    ASSERT_EQ (processor->unitList().getNumChildren(), 1);

    // The unit goes away; the next change of the UDP link finds it gone.
    server->stopListening();
    responder->setAnswer (SimulatedDiscoveryResponder::Answer::silent);
    state().setProperty (UDP_CONNECTED, true, nullptr);

    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return ! (bool) state()[CONNECTION]; }, 20000));
    ASSERT_TRUE (
        VLW::Test::pumpUntil ([&] { return (int) state()[DEVICE_FINDER_RESULT] == -1; }, 20000));
    const auto searches = processor->recorder->count (BROADCAST, true);
    EXPECT_EQ (searches, 2);

    // Back again: the saved entry confirms it before any search.
    network.runInUnitNamespace ([this] { ASSERT_TRUE (server->startListening()); });
    responder->setAnswer (SimulatedDiscoveryResponder::Answer::normal);

    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return (bool) state()[CONNECTION]; }, 20000));
    ASSERT_TRUE (processor->finishAttempt());
    EXPECT_EQ (processor->recorder->count (BROADCAST, true), searches);
    EXPECT_EQ (state()[DEVICE_IP].toString(), unitIp);
    EXPECT_EQ (state()[SERIAL].toString(), "QRSTUVWXYZ");
    EXPECT_FALSE ((bool) state()[DEVICE_FINDER_SEARCHING]);
}

TEST_F (SupervisionSearchTest, ConfirmedStoredAddressIsKeptWhenAnEarlierSearchFoundAnother)
{
    startUnitAndProcessor ("QRSTUVWXYZ", "QRSTUVWXYZ");
    (*processor)->stopTimer();
    ASSERT_TRUE (processor->finishAttempt());
    ASSERT_EQ (state()[DEVICE_IP].toString(), unitIp);

    // The unit moves to another address, and the user enters it.
    const juce::String movedIp = "192.0.2.11";
    network.addUnitAddress (net, movedIp.toStdString());
    std::unique_ptr<SimulatedHttpServer> moved;
    network.runInUnitNamespace (
        [&] { moved = std::make_unique<SimulatedHttpServer> (movedIp, server->getPort()); });
    moved->setSerial ("QRSTUVWXYZ");
    server->stopListening();
    responder.reset();

    (*processor)->changeDevice (movedIp);
    ASSERT_TRUE (
        VLW::Test::pumpUntil ([&] { return state()[DEVICE_IP].toString() == movedIp; }, 10000));
    VLW::Test::pumpFor (300);

    // Rescan: the stored address is confirmed; the one the first search found is stale.
    state().setProperty (CONNECTION, false, nullptr);
    (*processor)->lastReconnectStartMs = 0;
    (*processor)->kickReconnect();
    ASSERT_TRUE (processor->finishAttempt());

    EXPECT_EQ (linesWithCode ("35"), juce::StringArray (broadcastFoundLine, storedAddressLine));
    EXPECT_TRUE ((bool) state()[CONNECTION]);
    EXPECT_EQ (state()[DEVICE_IP].toString(), movedIp);
    EXPECT_EQ (state()[SERIAL].toString(), "QRSTUVWXYZ");

    processor.reset();
    network.runInUnitNamespace ([&] { moved.reset(); });
}

namespace
{
// Two units of one name, each with its own serial, on two test networks (so that one can fall
// silent alone), both in the saved list.
class TwoUnitsTest : public testing::Test
{
protected:
    struct Unit
    {
        juce::String ip, serial;
        int udpPort = 0;
        std::unique_ptr<SimulatedHttpServer> server;
        std::unique_ptr<SimulatedDiscoveryResponder> responder;
    };

    TwoUnitsTest()
    {
        for (auto* unit : { &first, &second })
        {
            network.runInUnitNamespace ([&] {
                unit->server = std::make_unique<SimulatedHttpServer> (
                    unit->ip, unit == &first ? 0 : first.server->getPort());
            });
            unit->server->setSerial (unit->serial);
            unit->server->setUdpPort (unit->udpPort);
            unit->responder = std::make_unique<SimulatedDiscoveryResponder> (
                network, unit == &first ? net : otherNet, unit->ip.toStdString(),
                unit->serial.toStdString());
        }
        second.server->setKnobs ({ { { 0, 0 },
                                     { 77, 0 },
                                     { 77, 0 },
                                     { 77, 0 },
                                     { 77, 0 },
                                     { 77, 0 },
                                     { 77, 0 },
                                     { 77, 0 } } });

        processor = std::make_unique<ProcessorUnderTest> (first.server->getPort());
        for (auto* unit : { &first, &second })
            processor->unitList().appendChild (unitEntry (unit->ip, unit->serial), nullptr);
    }

    ~TwoUnitsTest() override
    {
        processor.reset();
        for (auto* unit : { &first, &second })
        {
            unit->responder.reset();
            network.runInUnitNamespace ([&] { unit->server.reset(); });
        }
    }

    juce::ValueTree& state() { return processor->state(); }

    bool follows (const Unit& unit)
    {
        return state()[DEVICE_IP].toString() == unit.ip && (bool) state()[CONNECTION]
               && ! (bool) state()[PLUGIN_INIT] && (int) state()[DEVICE_PORT] == unit.udpPort;
    }

    void switchOff (Unit& unit)
    {
        unit.server->stopListening();
        unit.responder->setAnswer (SimulatedDiscoveryResponder::Answer::silent);
    }

    void switchOn (Unit& unit)
    {
        network.runInUnitNamespace ([&] { ASSERT_TRUE (unit.server->startListening()); });
        unit.responder->setAnswer (SimulatedDiscoveryResponder::Answer::normal);
    }

    VLW::Test::TestNetwork network;
    const int net = network.addNetwork ("192.0.2");
    const int otherNet = network.addNetwork ("198.51.100");
    Unit first { "192.0.2.10", "AAAAAAAAAA", unitUdpPort, {}, {} };
    Unit second { "198.51.100.10", "BBBBBBBBBB", unitUdpPort + 1, {}, {} };
    std::unique_ptr<ProcessorUnderTest> processor;
};
} // namespace

TEST_F (TwoUnitsTest, UnitInUseIsNotSwappedForAnotherThatAnswers)
{
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return follows (first); }, 20000));
    EXPECT_EQ ((*processor)->getUnitInUseSerial(), first.serial);

    // Switched off; the next change of the UDP link finds it gone. Attempts follow, each of
    // which hears the other unit.
    switchOff (first);
    state().setProperty (UDP_CONNECTED, true, nullptr);
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return ! (bool) state()[CONNECTION]; }, 20000));
    VLW::Test::pumpFor (8000);
    ASSERT_TRUE (processor->finishAttempt());

    EXPECT_NE (state()[DEVICE_IP].toString(), second.ip);
    EXPECT_EQ (state()[SERIAL].toString(), first.serial);
    EXPECT_FALSE ((bool) state()[CONNECTION]);
    EXPECT_FALSE ((bool) state()[DEVICE_FINDER_SEARCHING]);
    EXPECT_EQ ((*processor)->getUnitInUseSerial(), first.serial);
    for (int control = 1; control <= 6; ++control)
        EXPECT_NE ((*processor)->apvts.getParameter (juce::String (control))->getValue() * 255.0f,
                   77.0f);

    // The host's changes reach no unit meanwhile.
    auto* size = (*processor)->apvts.getParameter ("3");
    size->setValueNotifyingHost (size->convertTo0to1 (123.0f));
    VLW::Test::pumpFor (500);
    EXPECT_TRUE (second.server->requestsStartingWith ("/knob?").empty());

    // The unit in use is back: it is followed again.
    switchOn (first);
    EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return follows (first); }, 20000));
    EXPECT_TRUE (second.server->requestsStartingWith ("/knob?").empty());
}

TEST_F (TwoUnitsTest, ChangeDeviceTakesTheOtherUnitAndRescanKeepsIt)
{
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return follows (first); }, 20000));

    // As the menu does: the chosen entry's serial, then its address.
    state().setProperty (SERIAL, second.serial, nullptr);
    (*processor)->changeDevice (second.ip);
    ASSERT_TRUE (VLW::Test::pumpUntil (
        [&] { return (*processor)->getUnitInUseSerial() == second.serial; }, 10000));

    // Rescan, with both units answering: the one now in use is taken back.
    (*processor)->lastReconnectStartMs = 0;
    state().setProperty (DEVICE_IP, juce::String(), nullptr);
    state().setProperty (CONNECTION, false, nullptr);
    (*processor)->kickReconnect();
    EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return follows (second); }, 20000));
}

TEST_F (TwoUnitsTest, UserPicksAnotherUnitWithoutWaitingForTheTestOfASilentOne)
{
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return follows (first); }, 20000));
    (*processor)->stopTimer();

    // The unit in use falls silent and the UDP link changes: its three-try test begins.
    network.dropTrafficWith (net, first.ip.toStdString());
    state().setProperty (UDP_CONNECTED, ! (bool) state()[UDP_CONNECTED], nullptr);
    VLW::Test::pumpFor (300);

    // As the menu does: the chosen entry's serial, then its address.
    const auto picked = juce::Time::getMillisecondCounter();
    state().setProperty (SERIAL, second.serial, nullptr);
    (*processor)->changeDevice (second.ip);
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return follows (second); }, 10000))
        << processor->recorder->trace();
    const auto tookMs = juce::Time::getMillisecondCounter() - picked;
    std::cout << "[ measured ] another unit followed while a silent one is tested: " << tookMs
              << " ms" << std::endl;
    EXPECT_LT (tookMs, 1500u);

    // The old test ends without touching the unit now in use.
    VLW::Test::pumpFor (6000);
    EXPECT_TRUE (follows (second));
    EXPECT_EQ ((*processor)->getSelectedDeviceIp(), second.ip);
    EXPECT_EQ ((*processor)->getUnitInUseSerial(), second.serial);
    network.restoreTrafficWith (net, first.ip.toStdString());
}

namespace
{
// Following the first unit, the user rescans; the attempt's request to that unit is held there
// until the test lets it go, and meanwhile the user picks the second unit, as the menu does.
class SwitchDuringReconnectTest : public TwoUnitsTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return follows (first); }, 20000));
        ASSERT_TRUE (processor->finishAttempt());
        (*processor)->stopTimer();

        // The attempt gives up on a held answer after its time-out and asks the next entry: the
        // unit saved several times keeps it asking the unit, however long the switch takes.
        for (int i = 0; i < 30; ++i)
            processor->unitList().appendChild (unitEntry (first.ip, first.serial), nullptr);
    }

    void TearDown() override
    {
        releaseAttempt();
        first.server->setRequestHandler ({});
    }

    void holdRequestsTo (const juce::String& path)
    {
        first.server->setRequestHandler ([this, path] (const SimulatedHttpServer::Request& r) {
            if (r.path != path || released.wait (0))
                return;
            ++heldRequests;
            released.wait (60000);
        });
    }

    void releaseAttempt() { released.signal(); }

    // As the menu's Rescan does.
    void rescan()
    {
        (*processor)->lastReconnectStartMs = 0;
        state().setProperty (DEVICE_FINDER_SEARCHING, true, nullptr);
        state().setProperty (DEVICE_IP, juce::String(), nullptr);
        state().setProperty (DEVICE_PORT, 0, nullptr);
        state().setProperty (CONNECTION, false, nullptr);
        (*processor)->kickReconnect();
    }

    // As the menu's Change Device does: the entry's serial, then its address.
    void pickSecond()
    {
        state().setProperty (SERIAL, second.serial, nullptr);
        (*processor)->changeDevice (second.ip);
    }

    bool secondIsTheUnitInUse()
    {
        return state()[DEVICE_IP].toString() == second.ip
               && state()[SERIAL].toString() == second.serial
               && (*processor)->getSelectedDeviceIp() == second.ip
               && (*processor)->getUnitInUseSerial() == second.serial
               && (int) state()[DEVICE_PORT] == second.udpPort && ! (bool) state()[PLUGIN_INIT];
    }

    void expectTheSwitchToStand()
    {
        EXPECT_FALSE (VLW::Test::pumpUntil ([&] { return ! secondIsTheUnitInUse(); }, 1500))
            << processor->recorder->trace();
        EXPECT_EQ (state()[DEVICE_IP].toString(), second.ip);
        EXPECT_EQ (state()[SERIAL].toString(), second.serial);
        EXPECT_EQ ((*processor)->getSelectedDeviceIp(), second.ip);
        EXPECT_EQ ((*processor)->getUnitInUseSerial(), second.serial);
        EXPECT_EQ ((int) state()[DEVICE_PORT], second.udpPort);

        // Supervision's next attempt takes back the unit the user chose.
        (*processor)->kickReconnect();
        EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return follows (second); }, 20000))
            << processor->recorder->trace();
    }

    juce::WaitableEvent released { true };
    std::atomic<int> heldRequests { 0 };
};
} // namespace

TEST_F (SwitchDuringReconnectTest, SwitchFollowedWhileTheAttemptWaitsForItsUnitWins)
{
    holdRequestsTo ("/dinfo");
    rescan();
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return heldRequests > 0; }, 10000));

    pickSecond();
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return secondIsTheUnitInUse(); }, 10000))
        << processor->recorder->trace();
    ASSERT_TRUE ((*processor)->reconnectRunning);

    // The first unit now answers the attempt, which ends having found it.
    releaseAttempt();
    ASSERT_TRUE (processor->finishAttempt());
    expectTheSwitchToStand();
}

TEST_F (SwitchDuringReconnectTest, SwitchMadeWhileTheAttemptsCompletionWaitsWins)
{
    // Held: the attempt's request for the port of the unit it has found.
    holdRequestsTo ("/info");
    rescan();
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return heldRequests > 0; }, 10000));

    // With the message loop standing still, the attempt ends and its completion waits in the
    // queue; the switch is counted before it runs.
    releaseAttempt();
    const auto ended = juce::Time::getMillisecondCounter() + 10000;
    while ((*processor)->reconnectRunning && juce::Time::getMillisecondCounter() < ended)
        juce::Thread::sleep (1);
    ASSERT_FALSE ((*processor)->reconnectRunning) << "the attempt waits for the message thread";
    pickSecond();

    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return secondIsTheUnitInUse(); }, 10000))
        << processor->recorder->trace();
    expectTheSwitchToStand();
}

namespace
{
class SupervisionShutdownTest : public SupervisionSearchTest
{
protected:
    // Destroys the processor while its attempt waits on the network; milliseconds taken.
    double destructionTimeMs()
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor.reset();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    static constexpr const char* droppingIp = "192.0.2.20";
};
} // namespace

TEST_F (SupervisionShutdownTest, DestroyingTheProcessorDoesNotWaitForAUnitThatNeverAnswers)
{
    network.addDroppingAddress (net, droppingIp);

    enum class Step
    {
        savedUnit,
        storedAddress,
        search
    };

    struct Case
    {
        const char* name;
        Step step;
        juce::String address;
    };

    const Case cases[] = {
        { "saved unit that never answers", Step::savedUnit, unitIp },
        { "stored unit that never answers", Step::storedAddress, unitIp },
        { "saved unit whose packets are dropped", Step::savedUnit, droppingIp },
        { "stored unit whose packets are dropped", Step::storedAddress, droppingIp },
        { "search that nobody answers", Step::search, {} },
    };

    server->setBehaviour (SimulatedHttpServer::Behaviour::silent);

    for (const auto& c : cases)
    {
        server->clearRequests();
        processor = std::make_unique<ProcessorUnderTest> (server->getPort());

        if (c.step == Step::savedUnit)
            for (int i = 0; i < 20; ++i)
                processor->unitList().appendChild (unitEntry (c.address, "S" + juce::String (i)),
                                                   nullptr);
        else if (c.step == Step::storedAddress)
            state().setProperty (DEVICE_IP, c.address, nullptr);

        // Well inside the attempt's network waits.
        if (c.address == unitIp)
            EXPECT_TRUE (server->waitForRequests (1, 5000)) << c.name;
        else
            VLW::Test::pumpFor (1000);
        ASSERT_TRUE ((*processor)->reconnectRunning) << c.name;

        const auto ms = destructionTimeMs();
        std::cout << "[ measured ] destroying the processor, " << c.name << ": "
                  << juce::roundToInt (ms) << " ms" << std::endl;
        RecordProperty (c.name, juce::roundToInt (ms));
        EXPECT_LT (ms, 2000.0) << c.name;
    }
}
