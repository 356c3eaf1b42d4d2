/*
 * Tests the UDP receiver that drives a parameter tree. A fixture builds a dummy processor, its
 * value tree state, a StateAccess over that tree and the receiver, and it records every property
 * change in the tree as "id=value". The tests send datagrams to a local port through a simulated
 * sender and pump the message loop until the tree shows the expected text. They check how each
 * report is split into knobs and comp text, the link flag and its reason, sender filtering,
 * heartbeat timeout, port and address changes, odd datagrams, and posts that arrive after
 * teardown.
 */
#include "Identifiers.h"
#include "processor/StateAccess.h"
#include "device_link/UDPReceiver.h"
#include "helpers/MessagePump.h"
#include "helpers/SimulatedReportSender.h"

#include "helpers/MinimalProcessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace VLW
{
namespace
{
using Test::pumpFor;
using Test::pumpUntil;
using Test::SimulatedReportSender;

// The unit's address; replies are sent from it, and the receiver only takes reports that come from
// the address set in DEVICE_IP.
const juce::String unitAddress { "127.0.0.1" };
const juce::String otherAddress { "127.0.0.2" };
constexpr int unitPort = 50123;
constexpr int otherPort = 50124;

// Splitting this report should give exampleKnobs, which ends after the first "]]", and
// exampleComp, which starts from "{".
const juce::String exampleReport { R"({"knobs": [[1, 0, 0, 0, 0]], "comp": 7})" };
const juce::String exampleKnobs { R"({"knobs": [[1, 0, 0, 0, 0]]})" };
const juce::String exampleComp { R"({"comp": 7})" };

// Just enough of a processor to own a parameter state, so the receiver is tested on its own.
class DummyProcessor : public VLW::Test::MinimalProcessor
{
public:
    // Gives the processor one float parameter with ID "1" and range 0 to 255, so the tree has a
    // parameter state to hold.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout result;
        result.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "1", 1 },
                                                                 "Input", 0.0f, 255.0f, 0.0f));
        return result;
    }
};

} // namespace

class UDPReceiverTest : public testing::Test, private juce::ValueTree::Listener
{
protected:
    // The receiver is built here from access, after the members it depends on, and the listener is
    // added after it so that changes made by the receiver's constructor are also recorded.
    UDPReceiverTest()
    {
        receiver = std::make_unique<UDPReceiver> (access);
        apvts.state.addListener (this);
    }

    // Teardown runs in the reverse order of setup: recording stops, the receiver is destroyed, and
    // then the state access is closed.
    ~UDPReceiverTest() override
    {
        apvts.state.removeListener (this);
        receiver.reset();
        access.close();
    }

    juce::String stateText (const juce::Identifier& id) const
    {
        return apvts.state.getProperty (id).toString();
    }

    // The lambda captures the id and the text by value and the fixture by pointer, so it stays
    // valid only while the fixture lives.
    std::function<bool()> holds (const juce::Identifier& id, const juce::String& text) const
    {
        return [this, id, text] { return stateText (id) == text; };
    }

    void selectUnit (const juce::String& ip, int port)
    {
        apvts.state.setProperty (DEVICE_IP, ip, nullptr);
        apvts.state.setProperty (DEVICE_PORT, port, nullptr);
    }

    // The thread binds shortly after it starts, so the first report is repeated until it lands.
    bool sendUntil (const juce::String& report, const std::function<bool()>& landed,
                    int port = unitPort)
    {
        // Sends up to 50 times and pumps for up to 100 after each send, so a report sent before
        // the socket is bound is simply sent again.
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            unit.send (report, unitAddress, port);
            if (pumpUntil (landed, 100))
                return true;
        }
        return false;
    }

    bool connectWith (const juce::String& report)
    {
        selectUnit (unitAddress, unitPort);
        // The link counts as up once the receiver sets UDP_CONNECTED in the tree; bool true is
        // stored and recorded as "1".
        return sendUntil (report, [this] { return (bool) apvts.state[UDP_CONNECTED]; });
    }

    // Changes of the link flag and its reason, in the order the state's listeners saw them.
    juce::StringArray linkChanges() const
    {
        juce::StringArray result;
        // The prefix "UDP_CONNECTED" does not match "UDP_CONNECTION_REASON", so both prefixes are
        // needed.
        for (const auto& change : changes)
            if (change.startsWith ("UDP_CONNECTED") || change.startsWith ("UDP_CONNECTION_REASON"))
                result.add (change);
        return result;
    }

    int countChanges (const juce::Identifier& id) const
    {
        int count = 0;
        for (const auto& change : changes)
            count += change.startsWith (id.toString() + "=") ? 1 : 0;
        return count;
    }

    DummyProcessor processor;
    // Declaration order matters: the state needs the processor, and access needs apvts.state, so
    // these members must stay in this order.
    juce::AudioProcessorValueTreeState apvts { processor, nullptr, "VMZ",
                                               DummyProcessor::layout() };
    StateAccess access { apvts.state };
    std::unique_ptr<UDPReceiver> receiver;
    SimulatedReportSender unit { unitAddress };
    juce::StringArray changes;

private:
    // Listeners on the root are also told about changes in child trees; each entry is "id=value",
    // for example "UDP_CONNECTED=1".
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override
    {
        changes.add (id.toString() + "=" + tree[id].toString());
    }
};

// Expects the constructor to add MANUAL_OVERRIDE as false at the root, and the thread to start
// only once the IP is set and the port is non-zero; port 0 with a valid IP keeps it idle.
TEST_F (UDPReceiverTest, SetsRootOverrideFlagAndStaysIdleUntilAddressAndPortAreUsable)
{
    ASSERT_TRUE (apvts.state.hasProperty (MANUAL_OVERRIDE));
    EXPECT_FALSE ((bool) apvts.state[MANUAL_OVERRIDE]);
    EXPECT_FALSE (receiver->isThreadRunning());

    apvts.state.setProperty (DEVICE_PORT, 0, nullptr);
    apvts.state.setProperty (DEVICE_IP, unitAddress, nullptr);
    EXPECT_FALSE (receiver->isThreadRunning());

    apvts.state.setProperty (DEVICE_PORT, unitPort, nullptr);
    EXPECT_TRUE (receiver->isThreadRunning());
    EXPECT_EQ (receiver->getThreadName(), "UDP Receiver Thread");
}

TEST_F (UDPReceiverTest, ExampleReportGivesKnobsTextThenCompTextAndRaisesLink)
{
    ASSERT_TRUE (unit.isReady());
    ASSERT_TRUE (connectWith (exampleReport));
    // The comp text is written after the knobs text, so the test waits for comp before it reads
    // either one.
    ASSERT_TRUE (pumpUntil ([this] { return stateText (UDP_JSON_DATA_COMP).isNotEmpty(); }));

    EXPECT_EQ (stateText (UDP_JSON_DATA_KNOBS), exampleKnobs);
    EXPECT_EQ (stateText (UDP_JSON_DATA_COMP), exampleComp);
    EXPECT_LT (changes.indexOf ("UDP_JSON_DATA_KNOBS=" + exampleKnobs),
               changes.indexOf ("UDP_JSON_DATA_COMP=" + exampleComp));
    EXPECT_EQ (linkChanges(),
               juce::StringArray ({ "UDP_CONNECTED=1", "UDP_CONNECTION_REASON=Receiving data" }));
}

// Knobs are the text up to and including the first "]]" with "}" added. Comp is "{" followed by
// the text that begins one character after "]],". For example, `"comp": 7}` loses its quote and
// gives `{comp": 7}`. Input ends at the first zero byte.
TEST_F (UDPReceiverTest, SplitsEachReportAtItsFirstKnobsEnd)
{
    struct Case
    {
        std::string report;
        juce::String knobs;
        juce::String comp;
    };

    using namespace std::string_literals;
    // clang-format off
    const Case cases[] = {
        { R"({"knobs": [[2]],"comp": 7})",          R"({"knobs": [[2]]})", "{comp\": 7}" },
        { R"({"knobs": [[3]], "comp": [[4]]})",     R"({"knobs": [[3]]})", R"({"comp": [[4]]})" },
        { R"({"knobs": [[5]],)",                    R"({"knobs": [[5]]})", "{" },
        { "]],",                                    "]]}",                 "{" },
        { "{\"knobs\": [[6]], \"comp\": 8}\0]], x"s, R"({"knobs": [[6]]})", R"({"comp": 8})" },
    };
    // clang-format on

    ASSERT_TRUE (connectWith (exampleReport));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.report);
        const auto landed = [&] { return stateText (UDP_JSON_DATA_KNOBS) == c.knobs; };
        for (int attempt = 0; attempt < 20 && ! landed(); ++attempt)
        {
            // Each case has different knobs from the case before it, so a lost datagram is
            // detected and sent again; std::string keeps the embedded zero byte.
            unit.sendBytes (c.report.data(), (int) c.report.size(), unitAddress, unitPort);
            pumpUntil (landed, 100);
        }
        ASSERT_TRUE (pumpUntil ([&] { return stateText (UDP_JSON_DATA_COMP) == c.comp; }));
        EXPECT_EQ (stateText (UDP_JSON_DATA_KNOBS), c.knobs);
    }
}

// A report with no "]]" still raises the link, but it creates no knobs or comp property.
TEST_F (UDPReceiverTest, ReportWithoutKnobsEndKeepsLinkUpButChangesNoText)
{
    ASSERT_TRUE (connectWith (R"({"comp": 7})"));

    pumpFor (300);
    EXPECT_FALSE (apvts.state.hasProperty (UDP_JSON_DATA_KNOBS));
    EXPECT_FALSE (apvts.state.hasProperty (UDP_JSON_DATA_COMP));
}

TEST_F (UDPReceiverTest, ReportsFromAnotherSenderAreDroppedAndDoNotKeepLinkUp)
{
    SimulatedReportSender stranger { otherAddress };
    ASSERT_TRUE (stranger.isReady());
    selectUnit (unitAddress, unitPort);

    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE (stranger.send (exampleReport, unitAddress, unitPort));
        pumpFor (100);
    }
    EXPECT_FALSE (apvts.state.hasProperty (UDP_JSON_DATA_KNOBS));
    EXPECT_FALSE (apvts.state.hasProperty (UDP_CONNECTED));

    ASSERT_TRUE (sendUntil (R"({"knobs": [[9]], "comp": 1})",
                            [this] { return (bool) apvts.state[UDP_CONNECTED]; }));

    // Only the stranger goes on sending: the link must still time out.
    const auto silenceStart = juce::Time::getMillisecondCounter();
    // Sends again each time the loop polls, so the stranger keeps sending for the whole wait.
    const auto strangerKeepsSending = [&] {
        stranger.send (exampleReport, unitAddress, unitPort);
        return ! (bool) apvts.state[UDP_CONNECTED];
    };
    ASSERT_TRUE (pumpUntil (strangerKeepsSending, 8000));
    // The link should stay up for at least about 2.9 s of silence from the unit and fall within 8
    // s.
    EXPECT_GE (juce::Time::getMillisecondCounter() - silenceStart, 2900u);
    EXPECT_EQ (stateText (UDP_CONNECTION_REASON), "Heartbeat timeout");
    EXPECT_EQ (stateText (UDP_JSON_DATA_KNOBS), R"({"knobs": [[9]]})");
}

// Reports that are the same as the last one must not touch the tree: the knobs and comp text each
// change twice, once for the first report and once for the second, and the link changes once, even
// though the first report is sent again several times.
TEST_F (UDPReceiverTest, EqualReportsInARowChangeTheStateOnce)
{
    std::array<SimulatedReportSender::Knob, SimulatedReportSender::numKnobs> knobs {};
    knobs[1] = { 127.5, 1 };
    const auto first = SimulatedReportSender::makeReport (knobs, 7);
    knobs[1] = { 12, 0 };
    const auto second = SimulatedReportSender::makeReport (knobs, 8);

    ASSERT_TRUE (connectWith (first));
    ASSERT_TRUE (pumpUntil (holds (UDP_JSON_DATA_COMP, R"({"comp": 7})")));
    const juce::String firstKnobs { R"({"knobs": [[0, 0, 0, 0, 0], [127.5, 0, 0, 0, 1], )" };
    EXPECT_TRUE (stateText (UDP_JSON_DATA_KNOBS).startsWith (firstKnobs));
    EXPECT_TRUE (stateText (UDP_JSON_DATA_KNOBS).endsWith ("]]}"));

    unit.send (first, unitAddress, unitPort);
    unit.send (first, unitAddress, unitPort);
    ASSERT_TRUE (sendUntil (second, holds (UDP_JSON_DATA_COMP, R"({"comp": 8})")));

    EXPECT_EQ (countChanges (UDP_JSON_DATA_KNOBS), 2);
    EXPECT_EQ (countChanges (UDP_JSON_DATA_COMP), 2);
    EXPECT_EQ (countChanges (UDP_CONNECTED), 1);
}

// A report each second keeps the link up with only one UDP_CONNECTED change. Silence lowers the
// link with "Heartbeat timeout", and the next report raises it again with "Receiving data".
TEST_F (UDPReceiverTest, SilenceBeyondHeartbeatLowersLinkAndNextReportRaisesIt)
{
    ASSERT_TRUE (connectWith (exampleReport));

    // A report every second keeps the link up with no further post.
    for (int i = 0; i < 4; ++i)
    {
        pumpFor (1000);
        ASSERT_TRUE (unit.send (exampleReport, unitAddress, unitPort));
    }
    pumpFor (100);
    EXPECT_EQ (countChanges (UDP_CONNECTED), 1);

    const auto silenceStart = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (pumpUntil ([this] { return ! (bool) apvts.state[UDP_CONNECTED]; }, 8000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - silenceStart, 2900u);

    ASSERT_TRUE (sendUntil (exampleReport, [this] { return (bool) apvts.state[UDP_CONNECTED]; }));
    const juce::StringArray expected { "UDP_CONNECTED=1", "UDP_CONNECTION_REASON=Receiving data",
                                       "UDP_CONNECTED=0", "UDP_CONNECTION_REASON=Heartbeat timeout",
                                       "UDP_CONNECTED=1", "UDP_CONNECTION_REASON=Receiving data" };
    EXPECT_EQ (linkChanges(), expected);
}

// After the port changes, the thread keeps running on the new port. Reports to the old port no
// longer land, so the knobs text keeps the value it had before the switch.
TEST_F (UDPReceiverTest, PortChangeWhileReportsArriveMovesToTheNewPort)
{
    ASSERT_TRUE (connectWith (exampleReport));

    unit.send (exampleReport, unitAddress, unitPort);
    apvts.state.setProperty (DEVICE_PORT, otherPort, nullptr);
    EXPECT_TRUE (receiver->isThreadRunning());

    for (int i = 0; i < 5; ++i)
    {
        unit.send (R"({"knobs": [[4]], "comp": 4})", unitAddress, unitPort);
        pumpFor (100);
    }
    EXPECT_EQ (stateText (UDP_JSON_DATA_KNOBS), exampleKnobs);

    const juce::String onNewPort { R"({"knobs": [[5]], "comp": 5})" };
    const auto onNewPortKnobs = holds (UDP_JSON_DATA_KNOBS, R"({"knobs": [[5]]})");
    ASSERT_TRUE (sendUntil (onNewPort, onNewPortKnobs, otherPort));
    ASSERT_TRUE (pumpUntil ([this] { return (bool) apvts.state[UDP_CONNECTED]; }));

    // The ending run may or may not have lowered the link; if it did, it said why.
    const auto links = linkChanges();
    if (links.contains ("UDP_CONNECTED=0"))
    {
        EXPECT_TRUE (links.contains ("UDP_CONNECTION_REASON=Thread was exited"));
    }
}

// Clearing the address stops the thread and it does not start again; reports sent afterwards leave
// the tree as it was.
TEST_F (UDPReceiverTest, EmptyAddressStopsTheThreadForGood)
{
    ASSERT_TRUE (connectWith (exampleReport));

    apvts.state.setProperty (DEVICE_IP, juce::String(), nullptr);
    EXPECT_FALSE (receiver->isThreadRunning());

    for (int i = 0; i < 5; ++i)
    {
        unit.send (R"({"knobs": [[4]], "comp": 4})", unitAddress, unitPort);
        pumpFor (100);
    }
    EXPECT_FALSE (receiver->isThreadRunning());
    EXPECT_EQ (stateText (UDP_JSON_DATA_KNOBS), exampleKnobs);

    if (! (bool) apvts.state[UDP_CONNECTED])
    {
        EXPECT_EQ (stateText (UDP_CONNECTION_REASON), "Thread was exited");
    }
}

// Checks that the receiver keeps working after each odd datagram by finally landing a normal
// report.
TEST_F (UDPReceiverTest, OddAndOversizedDatagramsNeitherCrashNorStopTheReceiver)
{
    ASSERT_TRUE (connectWith (exampleReport));

    // The largest datagram IPv4 carries, with no zero byte in it.
    const std::string head = R"({"knobs": [[7]], "comp": ")";
    std::string largest = head + std::string (65507 - head.size() - 2, 'x') + "\"}";
    ASSERT_TRUE (unit.sendBytes (largest.data(), (int) largest.size(), unitAddress, unitPort));
    ASSERT_TRUE (pumpUntil (holds (UDP_JSON_DATA_KNOBS, R"({"knobs": [[7]]})")));
    // The knobs text `{"knobs": [[7]]` is 15 characters long, and comp begins after index 16, so
    // comp is "{" plus the rest: size − 17 + 1 = size − 16 characters.
    const auto compLength = (int) largest.size() - 16;
    ASSERT_TRUE (pumpUntil ([&] { return stateText (UDP_JSON_DATA_COMP).length() == compLength; }));

    // Bytes that are not UTF-8 become one character each.
    const std::string highBytes = "\xC3\x28\xFF]], \"comp\": 2}";
    unit.sendBytes (highBytes.data(), (int) highBytes.size(), unitAddress, unitPort);
    const auto expectedKnobs =
        juce::String::charToString (0xC3) + "(" + juce::String::charToString (0xFF) + "]]}";
    ASSERT_TRUE (pumpUntil (holds (UDP_JSON_DATA_KNOBS, expectedKnobs)));
    ASSERT_TRUE (pumpUntil ([this] { return stateText (UDP_JSON_DATA_COMP) == R"({"comp": 2})"; }));

    // The results of these sends are not checked; only the report that follows them must still
    // land.
    const std::string tooLarge (65535, ']');
    unit.sendBytes (tooLarge.data(), (int) tooLarge.size(), unitAddress, unitPort);
    unit.sendBytes ("", 0, unitAddress, unitPort);
    unit.sendBytes ("]", 1, unitAddress, unitPort);
    unit.sendBytes ("\0\0\0", 3, unitAddress, unitPort);

    ASSERT_TRUE (sendUntil (R"({"knobs": [[8]], "comp": 3})",
                            [this] { return stateText (UDP_JSON_DATA_COMP) == R"({"comp": 3})"; }));
    EXPECT_TRUE (receiver->isThreadRunning());
}

// No pump runs before reset, so posts from the thread are still queued when the receiver is
// destroyed, and they must leave the tree untouched when they are pumped later.
TEST_F (UDPReceiverTest, PostsStillQueuedWhenTheReceiverIsDeletedDoNothing)
{
    selectUnit (unitAddress, unitPort);

    // The message loop does not run here, so every post from the thread stays queued.
    for (int i = 0; i < 10; ++i)
    {
        unit.send (exampleReport, unitAddress, unitPort);
        juce::Thread::sleep (50);
    }
    receiver.reset();

    pumpFor (300);
    EXPECT_FALSE (apvts.state.hasProperty (UDP_JSON_DATA_KNOBS));
    EXPECT_FALSE (apvts.state.hasProperty (UDP_CONNECTED));
}

// The receiver stays alive here but the access is closed first. The fixture destructor calls close
// again, so this test also relies on close being callable twice.
TEST_F (UDPReceiverTest, PostsArrivingAfterStateAccessClosedDoNothing)
{
    selectUnit (unitAddress, unitPort);
    for (int i = 0; i < 10; ++i)
    {
        unit.send (exampleReport, unitAddress, unitPort);
        juce::Thread::sleep (50);
    }
    access.close();

    pumpFor (300);
    EXPECT_FALSE (apvts.state.hasProperty (UDP_JSON_DATA_KNOBS));
    EXPECT_FALSE (apvts.state.hasProperty (UDP_CONNECTED));
}

// After replaceState, reports go into the new tree, and the old tree keeps the knobs it held
// before.
TEST_F (UDPReceiverTest, ReportsFollowTheStateIntoItsNewTree)
{
    ASSERT_TRUE (connectWith (exampleReport));
    ASSERT_TRUE (pumpUntil ([this] { return stateText (UDP_JSON_DATA_COMP) == exampleComp; }));

    auto oldTree = apvts.state;
    apvts.replaceState (oldTree.createCopy());
    EXPECT_TRUE (receiver->isThreadRunning());

    ASSERT_TRUE (sendUntil (R"({"knobs": [[3]], "comp": 3})",
                            holds (UDP_JSON_DATA_KNOBS, R"({"knobs": [[3]]})")));
    EXPECT_EQ (oldTree[UDP_JSON_DATA_KNOBS].toString(), exampleKnobs);
}
} // namespace VLW
