/*
 * Checks Broadcast discovery against a simulated network of interfaces and discovery responders:
 * what it returns, what it writes into the shared ValueTree state and what it logs. The
 * BroadcastDiscovery fixture owns the state, the StateAccess the Broadcast writes through, the
 * Broadcast under test and the TestNetwork. discover() runs broadcastToAllInterfaces on a worker
 * thread while this thread pumps messages, because state writes are served on the pumping thread.
 * UnitsAnsweringTogether makes two jobs take their replies at the same moment, and PropertyWrites
 * records the values one root property takes. The last tests call the static reply parsers and the
 * found-serial slots directly, without a network.
 */
#include "vlw_broadcast/Broadcast.h"
#include "Identifiers.h"
#include "Ipv4Address.h"
#include "NetworkInterfaces.h"
#include "helpers/EventLogFile.h"
#include "helpers/MessagePump.h"
#include "helpers/Rendezvous.h"
#include "helpers/SimulatedDiscoveryResponder.h"
#include "helpers/TestNetwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using VLW::Broadcast;
using VLW::Test::SimulatedDiscoveryResponder;
using VLW::Test::TestNetwork;

namespace
{
using Entries = std::map<juce::String, juce::String>; // address -> serial

// Members are built in declaration order: the state, then access over it, then the Broadcast that
// writes through access, then the network. Each test adds networks and responders before it calls
// discover().
class BroadcastDiscovery : public ::testing::Test
{
protected:
    ~BroadcastDiscovery() override
    {
        // Access is closed before the Broadcast is destroyed, which ends a discovery still in
        // progress, as the closing test below shows.
        access.close();
        broadcast.reset();
    }

    // Runs a discovery on a worker thread, as the reconnect job does, while this thread
    // serves the state writes as the message thread.
    int discover()
    {
        // done is atomic because the worker sets it while the pump predicate reads it on this
        // thread; result needs no atomic because it is read only after join().
        std::atomic<bool> done { false };
        int result = 0;
        std::thread worker ([&] {
            result = broadcast->broadcastToAllInterfaces();
            done = true;
        });

        // A discovery lasts at most 3 s + 2 s per job.
        EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return done.load(); }, 20000));
        worker.join();
        return result;
    }

    // An absent DEVICE_IP_LIST gives an invalid tree with no children, so the map is empty. Two
    // entries with the same address would collapse into one key.
    Entries listedUnits() const
    {
        Entries entries;
        for (const auto& entry : state.getChildWithName (VLW::DEVICE_IP_LIST))
            entries[entry[VLW::DEVICE_IP].toString()] = entry[VLW::SERIAL].toString();
        return entries;
    }

    // An absent DEVICE_COUNT converts to 0, so tests cannot tell "never written" from 0 here and
    // use hasProperty for that.
    int deviceCount() const { return state[VLW::DEVICE_COUNT]; }

    juce::ValueTree state { "VMZ" };
    VLW::StateAccess access { state };
    // Broadcast gets the device name "VMZ", which replies must contain as a whole word and under
    // which readEventLog finds the log.
    std::unique_ptr<Broadcast> broadcast = std::make_unique<Broadcast> ("VMZ", access);
    TestNetwork network;
};

} // namespace

// Each network's unit gets exactly one probe. The return value and DEVICE_COUNT of 2 match the two
// networks that answered. Afterwards BROADCAST is false and CONNECTION is true.
TEST_F (BroadcastDiscovery, FindsTheUnitOnEachOfTwoNetworks)
{
    const auto first = network.addNetwork ("192.0.2");
    const auto second = network.addNetwork ("198.51.100");
    SimulatedDiscoveryResponder unitA (network, first, "192.0.2.10", "AAAAAAAAAA");
    SimulatedDiscoveryResponder unitB (network, second, "198.51.100.10", "BBBBBBBBBB");

    EXPECT_EQ (discover(), 2);

    EXPECT_EQ (unitA.probesReceived(), 1);
    EXPECT_EQ (unitB.probesReceived(), 1);
    EXPECT_EQ (listedUnits(),
               (Entries { { "192.0.2.10", "AAAAAAAAAA" }, { "198.51.100.10", "BBBBBBBBBB" } }));
    EXPECT_EQ (deviceCount(), 2);
    EXPECT_FALSE (state[VLW::BROADCAST]);
    EXPECT_TRUE (state[VLW::CONNECTION]);

    const auto foundIps = broadcast->getFoundIps();
    EXPECT_TRUE (foundIps.contains ("192.0.2.10"));
    EXPECT_TRUE (foundIps.contains ("198.51.100.10"));
}

// With one unit found, the root DEVICE_IP and SERIAL also take that unit's values, and
// found-serial slot 0 holds its serial.
TEST_F (BroadcastDiscovery, FindsOneUnitAndTakesItsAddressAndSerial)
{
    const auto net = network.addNetwork ("192.0.2");
    SimulatedDiscoveryResponder unit (network, net, "192.0.2.10", "QRSTUVWXYZ");

    discover();

    EXPECT_EQ (listedUnits(), (Entries { { "192.0.2.10", "QRSTUVWXYZ" } }));
    EXPECT_EQ (deviceCount(), 1);
    EXPECT_EQ (state[VLW::DEVICE_IP].toString(), "192.0.2.10");
    EXPECT_EQ (state[VLW::SERIAL].toString(), "QRSTUVWXYZ");
    EXPECT_TRUE (state[VLW::CONNECTION]);
    EXPECT_FALSE (state[VLW::BROADCAST]);
    EXPECT_EQ (broadcast->getLastFoundIp(), "192.0.2.10");
    EXPECT_EQ (broadcast->getFoundSerials()[0], "QRSTUVWXYZ");
}

// Both units get list entries, but DEVICE_COUNT counts networks that answered, so two replies on
// one network give 1, not 2.
TEST_F (BroadcastDiscovery, ListsTwoUnitsOnOneNetworkButCountsTheNetworkOnce)
{
    const auto net = network.addNetwork ("192.0.2");
    network.addUnitAddress (net, "192.0.2.11");
    SimulatedDiscoveryResponder unitA (network, net, "192.0.2.10", "AAAAAAAAAA");
    SimulatedDiscoveryResponder unitB (network, net, "192.0.2.11", "BBBBBBBBBB");

    discover();

    EXPECT_EQ (listedUnits(),
               (Entries { { "192.0.2.10", "AAAAAAAAAA" }, { "192.0.2.11", "BBBBBBBBBB" } }));
    EXPECT_EQ (deviceCount(), 1);
}

TEST_F (BroadcastDiscovery, SilentNetworkEndsWithNoUnitAndBroadcastOff)
{
    const auto net = network.addNetwork ("192.0.2");
    SimulatedDiscoveryResponder unit (network, net, "192.0.2.10", "AAAAAAAAAA");
    unit.setAnswer (SimulatedDiscoveryResponder::Answer::silent);
    // DEVICE_COUNT starts at a stale 3, which shows that a silent discovery writes 0 instead of
    // leaving the old count in place.
    state.setProperty (VLW::DEVICE_COUNT, 3, nullptr);

    EXPECT_EQ (discover(), 0);

    EXPECT_EQ (unit.probesReceived(), 1);
    EXPECT_EQ (deviceCount(), 0);
    EXPECT_FALSE (state[VLW::BROADCAST]);
    EXPECT_TRUE (listedUnits().empty());
    EXPECT_FALSE (state.hasProperty (VLW::CONNECTION));
}

TEST_F (BroadcastDiscovery, ReplyWithoutTheDeviceNameIsNoUnit)
{
    const auto net = network.addNetwork ("192.0.2");
    SimulatedDiscoveryResponder unit (network, net, "192.0.2.10", "AAAAAAAAAA");
    // The reply still arrives in time, but it fails the device-name check, so the list, SERIAL and
    // DEVICE_IP stay empty.
    unit.setAnswer (SimulatedDiscoveryResponder::Answer::withoutDeviceName);

    discover();

    EXPECT_TRUE (listedUnits().empty());
    EXPECT_EQ (state[VLW::SERIAL].toString(), "");
    EXPECT_EQ (state[VLW::DEVICE_IP].toString(), "");
    // Something did answer within the first wait, which is all the count says.
    EXPECT_EQ (deviceCount(), 1);
}

TEST_F (BroadcastDiscovery, OversizedDatagramAloneIsNoReply)
{
    const auto net = network.addNetwork ("192.0.2");
    SimulatedDiscoveryResponder unit (network, net, "192.0.2.10", "AAAAAAAAAA");
    unit.setAnswer (SimulatedDiscoveryResponder::Answer::oversized);

    // An oversized datagram that is the only thing to arrive counts as no reply: the result is 0,
    // the count is 0 and CONNECTION is never written.
    EXPECT_EQ (discover(), 0);

    EXPECT_TRUE (listedUnits().empty());
    EXPECT_EQ (deviceCount(), 0);
    EXPECT_FALSE (state[VLW::BROADCAST]);
    EXPECT_FALSE (state.hasProperty (VLW::CONNECTION));
}

TEST_F (BroadcastDiscovery, OversizedStrayNeitherEndsNorStartsTheCollection)
{
    // The reply comes 2.5 s after the stray: within the 3 s for a first reply, but past a 2 s
    // collection window that the stray would have opened.
    const auto net = network.addNetwork ("192.0.2");
    SimulatedDiscoveryResponder unit (network, net, "192.0.2.10", "AAAAAAAAAA");
    unit.setStrayDatagramFirst (true);
    unit.setReplyDelayMs (2500);

    // A count of 1 shows that the stray was dropped without opening the collection window, so the
    // real reply 2500 ms later is still collected.
    EXPECT_EQ (discover(), 1);

    EXPECT_EQ (listedUnits(), (Entries { { "192.0.2.10", "AAAAAAAAAA" } }));
    EXPECT_EQ (deviceCount(), 1);
}

// Both cases reuse the same responders. Between cases the list and SERIAL are cleared and a new
// Broadcast is built, so each case starts with nothing found.
TEST_F (BroadcastDiscovery, RepliesToTheBroadcastAddressesAreHeardAndCountedOncePerNetwork)
{
    using Target = SimulatedDiscoveryResponder::ReplyTarget;
    const auto first = network.addNetwork ("192.0.2");
    const auto second = network.addNetwork ("198.51.100");
    SimulatedDiscoveryResponder unitA (network, first, "192.0.2.10", "AAAAAAAAAA");
    SimulatedDiscoveryResponder unitB (network, second, "198.51.100.10", "BBBBBBBBBB");

    struct Case
    {
        const char* name;
        Target targetA;
        bool bAnswers;
        Entries units;
        int count;
    };
    const Case cases[] = {
        { "A to its network's broadcast address, B to the prober",
          Target::networkBroadcast,
          true,
          { { "192.0.2.10", "AAAAAAAAAA" }, { "198.51.100.10", "BBBBBBBBBB" } },
          2 },
        // Every job hears 255.255.255.255; only the network it came in on counts it.
        { "A to 255.255.255.255, B silent",
          Target::limitedBroadcast,
          false,
          { { "192.0.2.10", "AAAAAAAAAA" } },
          1 },
    };

    for (const auto& c : cases)
    {
        // Only the children and SERIAL are cleared. DEVICE_COUNT is not reset because every
        // discovery overwrites it.
        state.removeAllChildren (nullptr);
        state.removeProperty (VLW::SERIAL, nullptr);
        broadcast = std::make_unique<Broadcast> ("VMZ", access);
        unitA.setReplyTarget (c.targetA);
        unitB.setAnswer (c.bAnswers ? SimulatedDiscoveryResponder::Answer::normal
                                    : SimulatedDiscoveryResponder::Answer::silent);

        EXPECT_EQ (discover(), c.count) << c.name;
        EXPECT_EQ (listedUnits(), c.units) << c.name;
        EXPECT_EQ (deviceCount(), c.count) << c.name;
    }

    // Each unit received one probe per case, and there are two cases.
    EXPECT_EQ (unitA.probesReceived(), 2);
    EXPECT_EQ (unitB.probesReceived(), 2);
}

// The same serial answering from .11 replaces the .10 entry instead of adding a second one, and
// newDeviceCount is 0 after that discovery.
TEST_F (BroadcastDiscovery, ListedUnitAnsweringFromANewAddressReplacesItsEntry)
{
    const auto net = network.addNetwork ("192.0.2");
    network.addUnitAddress (net, "192.0.2.11");
    SimulatedDiscoveryResponder unit (network, net, "192.0.2.10", "AAAAAAAAAA");

    discover();
    ASSERT_EQ (listedUnits(), (Entries { { "192.0.2.10", "AAAAAAAAAA" } }));

    unit.answerFrom ("192.0.2.11");
    discover();

    EXPECT_EQ (listedUnits(), (Entries { { "192.0.2.11", "AAAAAAAAAA" } }));
    EXPECT_EQ (broadcast->newDeviceCount, 0);
}

TEST_F (BroadcastDiscovery, NewUnitsGoIntoARestoredUnitList)
{
    const auto net = network.addNetwork ("192.0.2");
    SimulatedDiscoveryResponder unit (network, net, "192.0.2.10", "AAAAAAAAAA");

    // The list is swapped for a tree this test keeps a handle to. restored.getNumChildren() then
    // shows that discovery appended into that very tree, not into a new one.
    state.removeChild (state.getChildWithName (VLW::DEVICE_IP_LIST), nullptr);
    juce::ValueTree restored (VLW::DEVICE_IP_LIST);
    state.appendChild (restored, nullptr);

    discover();

    EXPECT_EQ (restored.getNumChildren(), 1);
    EXPECT_EQ (listedUnits(), (Entries { { "192.0.2.10", "AAAAAAAAAA" } }));
}

// No network is added, so only loopback exists and discovery returns -1. BROADCAST is written
// false (present but false), DEVICE_COUNT is never written, and only the start line is logged.
TEST_F (BroadcastDiscovery, NoInterfaceBesidesLoopbackGivesMinusOne)
{
    EXPECT_EQ (discover(), -1);

    EXPECT_FALSE (state[VLW::BROADCAST]);
    EXPECT_TRUE (state.hasProperty (VLW::BROADCAST));
    EXPECT_FALSE (state.hasProperty (VLW::DEVICE_COUNT));

    const auto lines = VLW::Test::readEventLog ("VMZ");
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].startsWith (
        "1:::Start Broadcast To All Interfaces:::vlw_broadcast/Broadcast.cpp:::"))
        << lines[0];
}

TEST_F (BroadcastDiscovery, LogsStartAndEndInTheDeviceFolder)
{
    const auto net = network.addNetwork ("192.0.2");
    SimulatedDiscoveryResponder unit (network, net, "192.0.2.10", "AAAAAAAAAA");

    discover();

    const auto lines = VLW::Test::readEventLog ("VMZ");
    // Each log line is code:::text:::source:::, so startsWith checks everything up to the variable
    // tail of the line.
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].startsWith (
        "1:::Start Broadcast To All Interfaces:::vlw_broadcast/Broadcast.cpp:::"))
        << lines[0];
    EXPECT_TRUE (lines[1].startsWith (
        "1:::Ended Broadcast To All Interfaces:::vlw_broadcast/Broadcast.cpp:::"))
        << lines[1];
}

TEST_F (BroadcastDiscovery, ClosingTheStateAccessEndsARunningDiscoveryEarly)
{
    const auto net = network.addNetwork ("192.0.2");
    SimulatedDiscoveryResponder unit (network, net, "192.0.2.10", "AAAAAAAAAA");
    // The unit stays silent so the discovery would otherwise wait its full reply time. Closing
    // access after 300 ms must end it in under 1 s.
    unit.setAnswer (SimulatedDiscoveryResponder::Answer::silent);

    std::atomic<bool> done { false };
    std::thread worker ([&] {
        broadcast->broadcastToAllInterfaces();
        done = true;
    });

    VLW::Test::pumpFor (300);
    const auto closedAt = juce::Time::getMillisecondCounter();
    access.close();

    VLW::Test::pumpUntil ([&] { return done.load(); });
    worker.join();

    // The millisecond counters are unsigned, so the limit is 1000u to keep the comparison in one
    // type.
    EXPECT_LT (juce::Time::getMillisecondCounter() - closedAt, 1000u);
}

namespace
{
// Two networks, one unit on each; the units answer only once both have their probe, so both
// jobs take their replies at the same moment.
class UnitsAnsweringTogether : public BroadcastDiscovery
{
protected:
    // Each responder's hook waits at the two-party rendezvous before answering, so neither replies
    // until both have their probe. The EXPECT fails if arriveAndWait returns false.
    UnitsAnsweringTogether()
    {
        for (auto* unit : { &unitA, &unitB })
            unit->setBeforeReply ([this] { EXPECT_TRUE (bothProbes.arriveAndWait()); });
    }

    // The networks are declared before the responders, so their indexes exist when unitA and unitB
    // are initialised.
    const int first = network.addNetwork ("192.0.2");
    const int second = network.addNetwork ("198.51.100");
    VLW::Test::Rendezvous bothProbes { 2 };
    SimulatedDiscoveryResponder unitA { network, first, "192.0.2.10", "AAAAAAAAAA" };
    SimulatedDiscoveryResponder unitB { network, second, "198.51.100.10", "BBBBBBBBBB" };
    const Entries bothUnits { { "192.0.2.10", "AAAAAAAAAA" }, { "198.51.100.10", "BBBBBBBBBB" } };
};

// The values one root property takes, in order.
class PropertyWrites : private juce::ValueTree::Listener
{
public:
    PropertyWrites (juce::ValueTree& stateToWatch, const juce::Identifier& propertyToWatch)
        : state (stateToWatch), property (propertyToWatch)
    {
        // The listener is attached to the root tree only. The callback also filters by tree,
        // because JUCE reports changes in child trees to the root's listeners.
        state.addListener (this);
    }

    // Detaching here keeps the tree from calling a destroyed listener.
    ~PropertyWrites() override { state.removeListener (this); }

    juce::StringArray values;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& changed) override
    {
        // Records the value after each change of the watched property on the root; other
        // properties and child-tree changes are ignored.
        if (tree == state && changed == property)
            values.add (tree[property].toString());
    }

    // Only a reference is held, so the watched tree must outlive this object.
    juce::ValueTree& state;
    juce::Identifier property;
};
} // namespace

// The test runs three times, with no stored serial, one unit's serial and a foreign serial. Each
// time DEVICE_IP is reset and the recorded writes are cleared; both addresses must then appear
// among the DEVICE_IP writes, and getReplies must pair each address with its own serial.
TEST_F (UnitsAnsweringTogether, EachJobWritesItsOwnUnitAndTheSearchGetsEachAddressWithItsSerial)
{
    PropertyWrites deviceIps (state, VLW::DEVICE_IP);

    // Without a stored serial number, with one of the units' and with another unit's.
    for (const juce::String storedSerial : { "", "AAAAAAAAAA", "ZZZZZZZZZZ" })
    {
        state.setProperty (VLW::SERIAL, storedSerial, nullptr);
        state.setProperty (VLW::DEVICE_IP, "", nullptr);
        deviceIps.values.clear();

        EXPECT_EQ (discover(), 2) << storedSerial;

        // The jobs finish in either order, so the writes are sorted before they are compared.
        deviceIps.values.sort (false);
        EXPECT_EQ (deviceIps.values.joinIntoString (" "), "192.0.2.10 198.51.100.10")
            << storedSerial;

        Entries candidates;
        for (const auto& reply : broadcast->getReplies())
            candidates[reply.ip] = reply.serial;
        EXPECT_EQ (candidates, bothUnits) << storedSerial;
        EXPECT_EQ (listedUnits(), bothUnits) << storedSerial;
        EXPECT_EQ (deviceCount(), 2) << storedSerial;
    }
}

// Runs each interface's BroadcastJob directly on its own thread, three times. The expected keys
// are the two interface addresses as readIpv4 reports them, and each must map to the unit on its
// own network.
TEST_F (UnitsAnsweringTogether, EachJobReportsTheAddressAndSerialOfItsOwnReply)
{
    const auto interfaces = VLW::NetworkInterfaces::readIpv4();
    ASSERT_TRUE (interfaces.has_value());
    ASSERT_EQ (interfaces->size(), 2u);

    for (int run = 0; run < 3; ++run)
    {
        std::mutex lock;
        Entries reported; // the job's own address -> "found address serial"
        std::atomic<int> finished { 0 };

        // The jobs run side by side, each on a thread of its own, while this thread serves
        // their state steps.
        std::vector<std::thread> jobs;
        for (const auto& row : *interfaces)
        {
            const auto own = VLW::Ipv4Address::toString (row.address);
            // own is captured by value so each callback keeps its own key. The mutex guards the
            // map because both jobs may call back at once.
            auto record = [&, own] (bool found, const juce::String& ip,
                                    const juce::String& serial) {
                const std::lock_guard<std::mutex> sl (lock);
                reported[own] = juce::String (found ? "found " : "none ") + ip + " " + serial;
            };
            // row and record are copied into the thread, because the loop's copies go out of scope
            // before the thread ends.
            jobs.emplace_back ([&, row, record] {
                Broadcast::BroadcastJob (broadcast.get(), Broadcast::broadcastAddressOf (row),
                                         row.address, row.index, record)
                    .runJob();
                ++finished;
            });
        }

        EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return finished == (int) jobs.size(); }, 20000));
        for (auto& job : jobs)
            job.join();

        EXPECT_EQ (reported, (Entries { { "192.0.2.1", "found 192.0.2.10 AAAAAAAAAA" },
                                        { "198.51.100.1", "found 198.51.100.10 BBBBBBBBBB" } }))
            << "run " << run;
    }
}

//==============================================================================
TEST (BroadcastReply, SerialIsTheTenCharactersStartingThreeAfterTheFirstColon)
{
    // The serial starts three characters after the first colon and is at most ten long. "VMZ:"
    // puts the colon at index 3, so the serial starts at 6 and "QRSTUVWXYZ" is taken. "VMZ:ab1234"
    // yields only "1234", and "VMZ x:abFIRST:abcdefgh" shows that a later colon is just data.
    // Without a colon the serial starts at index 2.
    const std::vector<std::pair<std::string, juce::String>> cases {
        { "VMZ:abQRSTUVWXYZend", "QRSTUVWXYZ" },
        { SimulatedDiscoveryResponder::replyFor ("ABCDEFGHIJ"), "ABCDEFGHIJ" },
        { "VMZ:ab1234", "1234" },
        { "VMZ:", "" },
        { "VMZ:ab", "" },
        { "VMZ x:abFIRST:abcdefgh", "FIRST:abcd" },
        { "01ABCDEFGHIJKL", "ABCDEFGHIJ" }, // no colon: positions 2 to 11
        { "01ABC", "ABC" },
        { "VM", "" },
        { "", "" },
    };

    // replyText runs first, as on a real datagram, so its length and zero-byte rules hold here
    // too.
    for (const auto& [reply, serial] : cases)
        EXPECT_EQ (Broadcast::serialFromReply (Broadcast::replyText (reply.data(), reply.size())),
                   serial)
            << reply;
}

TEST (BroadcastReply, TextEndsAtTheFirstZeroByteOrTheDatagramsEnd)
{
    const char withZero[] = { 'V', 'M', 'Z', 0, 'x', 'y' };
    EXPECT_EQ (Broadcast::replyText (withZero, sizeof (withZero)), "VMZ");

    const char previous[] = "VMZ:abLONGSERIAL";
    // Only the first 3 bytes are given, so text after them must not be read even though the array
    // holds more.
    EXPECT_EQ (Broadcast::replyText (previous, 3), "VMZ");

    // Broken UTF-8, also a sequence cut off by the end, must not read past the datagram.
    const char broken[] = { 'V', 'M', 'Z', ' ', char (0xff), char (0xc3), ' ', char (0xf0) };
    // Only the readable prefix is checked, because the text for the invalid bytes is not fixed by
    // this test.
    EXPECT_TRUE (Broadcast::replyText (broken, sizeof (broken)).startsWith ("VMZ "));
}

TEST (BroadcastReply, DeviceNameMustStandAsAWholeWord)
{
    // A match needs a non-alphanumeric character or the text edge on both sides: a colon, space,
    // parentheses or the end count, a preceding x or a following 2 do not. Matching is
    // case-sensitive, and an empty name or text never matches.
    const std::vector<std::tuple<juce::String, juce::String, bool>> cases {
        { "VMZ SNR: \"ABCDEFGHIJ\"", "VMZ", true },
        { "unit VMZ", "VMZ", true },
        { "(VMZ)", "VMZ", true },
        { "xVMZ:", "VMZ", false },
        { "VMZ2", "VMZ", false },
        { "vmz", "VMZ", false },
        { "VMZ", "", false },
        { "", "VMZ", false },
    };

    for (const auto& [text, name, expected] : cases)
        EXPECT_EQ (Broadcast::namesDevice (text, name), expected) << text << " / " << name;
}

TEST (BroadcastReply, BroadcastAddressFollowsTheInterfacesBroadcastFlag)
{
    VLW::NetworkInterface row;
    row.address = 0xC0000214; // 192.0.2.20
    row.netmask = 0xFFFFFF00;

    row.canBroadcast = true;
    // With the broadcast flag, the expected address is address OR inverted mask: 0xC0000214 |
    // 0x000000FF = 0xC00002FF.
    EXPECT_EQ (Broadcast::broadcastAddressOf (row), 0xC00002FFu);

    row.canBroadcast = false;
    // Without the flag, the expected address is the network address, address AND mask: 0xC0000214
    // & 0xFFFFFF00 = 0xC0000200.
    EXPECT_EQ (Broadcast::broadcastAddressOf (row), 0xC0000200u);
}

TEST (BroadcastFoundLists, SerialIndexOutsideTheFiveSlotsChangesNothing)
{
    juce::ValueTree state ("VMZ");
    VLW::StateAccess access (state);
    Broadcast broadcast ("VMZ", access);

    // There are five slots, 0 to 4. Slot 4 is written; 5 and -1 are ignored and leave the other
    // slots empty.
    broadcast.setFoundSerial (4, "LAST");
    broadcast.setFoundSerial (5, "BEYOND");
    broadcast.setFoundSerial (-1, "BEFORE");

    EXPECT_EQ (broadcast.getFoundSerials(), (juce::Array<juce::String> { "", "", "", "", "LAST" }));
    access.close();
}
