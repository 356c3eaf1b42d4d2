#include "Identifiers.h"
#include "SystemFolders.h"
#include "helpers/EventLogFile.h"
#include "helpers/MessagePump.h"
#include "helpers/Rendezvous.h"
#include "helpers/SimulatedDiscoveryResponder.h"
#include "helpers/SimulatedHttpServer.h"
#include "helpers/TestNetwork.h"
#include "vlw_broadcast/Broadcast.h"
#include "vlw_device_finder/DeviceFinder.h"
#include "vlw_tcp_ip/TcpIp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using VLW::Test::SimulatedHttpServer;
using Behaviour = SimulatedHttpServer::Behaviour;

namespace
{
// The header counts toward the length of every page built below, so the 200-character limits in
// the tests include it.
const juce::String header = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";

// Log lines as the event log file holds them: a message with line breaks spans several lines.
juce::StringArray asLogLines (const juce::StringArray& entries)
{
    // An entry whose page holds CRLF pairs becomes several lines. removeEmptyStrings drops the
    // blanks, such as the one from the header's "\r\n\r\n", to match the log file's line split.
    juce::StringArray lines;
    for (const auto& entry : entries)
        lines.addLines (entry);
    lines.removeEmptyStrings();
    return lines;
}

// An answer of exactly length characters: the header, the body, then filler.
juce::String pageOfLength (int length, const juce::String& body)
{
    const auto start = header + body;
    // Example: for length 200 the filler is 200 minus the length of header plus body. jmax keeps
    // the filler at zero when the body alone is longer, so such a page exceeds length.
    return start + juce::String::repeatedString (".", juce::jmax (0, length - start.length()));
}

class DeviceFinderTest : public testing::Test
{
protected:
    // The server is declared first, so its port exists when the state is filled. TcpIp and the
    // finder are built only after name, port and address are set. The finder gets nullptr for its
    // broadcaster.
    DeviceFinderTest()
    {
        state.setProperty (VLW::DEVICE_NAME, "VMZ", nullptr);
        state.setProperty (VLW::HTTP_PORT, server.getPort(), nullptr);
        state.setProperty (VLW::DEVICE_IP, "127.0.0.1", nullptr);
        tcpIp = std::make_unique<VLW::TcpIp> ("VMZ", access);
        finder = std::make_unique<VLW::DeviceFinder> (tcpIp.get(), nullptr, access);
    }

    ~DeviceFinderTest() override { access.close(); }

    // checkStoredIp saves a confirmed address to this file, in the roaming app-data folder under
    // the device name.
    juce::File ipFile() const
    {
        return juce::File (juce::String (VLW::SystemFolders::roamingAppData()))
            .getChildFile ("Vorlundwerk/VMZ/IP.txt");
    }

    SimulatedHttpServer server;
    juce::ValueTree state { "VMZ" };
    VLW::StateAccess access { state };
    std::unique_ptr<VLW::TcpIp> tcpIp;
    std::unique_ptr<VLW::DeviceFinder> finder;
};
} // namespace

// Building a finder swaps a DNAME_ARRAY already on the state for a different, empty tree rather
// than emptying the old one. That array is still there after the finder is destroyed.
TEST (DeviceFinderSetUp, ReplacesAnOlderNameListWithItsOwnEmptyOne)
{
    juce::ValueTree state ("VMZ");
    VLW::StateAccess access (state);
    juce::ValueTree older (VLW::DNAME_ARRAY);
    older.appendChild (juce::ValueTree (VLW::DNAME_ITEM), nullptr);
    state.appendChild (older, nullptr);

    VLW::TcpIp tcpIp ("VMZ", access);
    {
        VLW::DeviceFinder finder (&tcpIp, nullptr, access);
        ASSERT_EQ (state.getNumChildren(), 1);
        EXPECT_EQ (state.getChild (0).getType(), VLW::DNAME_ARRAY);
        EXPECT_EQ (state.getChild (0).getNumChildren(), 0);
        EXPECT_NE (state.getChild (0), older);
    }
    EXPECT_EQ (state.getNumChildren(), 1);
    access.close();
}

TEST_F (DeviceFinderTest, SerialIsReadFromTheDinfoPage)
{
    server.setSerial ("VLW0099887");
    EXPECT_EQ (finder->GetSerialFromDevice ("127.0.0.1"), "VLW0099887");
}

// An answer under 200 characters, header included, gives "Error", and exactly 200 is enough.
// "Error 404" in the page gives Error, while "404" alone does not here. The serial must follow
// SNR: between two quotes; an empty pair gives "". A stopped server gives "Error".
TEST_F (DeviceFinderTest, SerialPageEdgeCases)
{
    struct Case
    {
        const char* name;
        juce::String answer, serial;
    };

    const Case cases[] = {
        { "199 characters", pageOfLength (199, "SNR: \"ABCDEFGHIJ\""), "Error" },
        { "200 characters", pageOfLength (200, "SNR: \"ABCDEFGHIJ\""), "ABCDEFGHIJ" },
        { "Error 404 in the page", pageOfLength (300, "Error 404 SNR: \"ABCDEFGHIJ\""), "Error" },
        { "404 alone is fine here", pageOfLength (300, "Code 404 SNR: \"ABCDEFGHIJ\""),
          "ABCDEFGHIJ" },
        { "no marker", pageOfLength (300, "SNR \"ABCDEFGHIJ\""), "Error" },
        { "marker without closing quote", pageOfLength (300, "SNR: \"ABCDEFGHIJ"), "Error" },
        { "empty serial", pageOfLength (300, "SNR: \"\""), "" },
    };

    for (const auto& c : cases)
    {
        server.setRawAnswer ("/dinfo", c.answer);
        EXPECT_EQ (finder->GetSerialFromDevice ("127.0.0.1"), c.serial) << c.name;
    }

    server.stopListening();
    EXPECT_EQ (finder->GetSerialFromDevice ("127.0.0.1"), "Error");
}

TEST_F (DeviceFinderTest, UnusableSerialPagesAreLoggedWithTheReachability)
{
    const auto shortPage = pageOfLength (150, "Error 404 SNR: \"ABCDEFGHIJ\"");
    server.setRawAnswer ("/dinfo", shortPage);
    // The 150-character page is both short and contains "Error 404", so this one request produces
    // both expected entries, the 404 one first.
    finder->GetSerialFromDevice ("127.0.0.1");

    // A refused request is the client's business: no line of the finder.
    server.stopListening();
    finder->GetSerialFromDevice ("127.0.0.1");

    const juce::StringArray expected {
        "101:::Error in GetSerialFromDevice, find 404 "
        "1:::vlw_device_finder/DeviceFinder.cpp:::49:::",
        "101:::Error in GetSerialFromDevice, length is 150 returned = " + shortPage
            + " 1:::vlw_device_finder/DeviceFinder.cpp:::55:::",
    };
    // The second entry holds the whole page, CRLFs included, which is why both sides are compared
    // as split lines.
    EXPECT_EQ (VLW::Test::readEventLog ("VMZ"), asLogLines (expected));
}

TEST_F (DeviceFinderTest, RightDeviceDependsOnNameAndSerial)
{
    struct Case
    {
        const char* name;
        juce::String deviceName, serial, body;
        int result;
    };

    // Result 1 means the right device, 2 the right name with another serial, -1 anything else.
    // With no name stored any answering page is right. A stored name must appear in the page, and
    // "404" anywhere after the start, even in the header, gives -1.
    const Case cases[] = {
        { "name, no serial stored", "VMZ", "", "VMZ SNR: \"ABCDEFGHIJ\"", 1 },
        { "name and serial", "VMZ", "ABCDEFGHIJ", "VMZ SNR: \"ABCDEFGHIJ\"", 1 },
        { "name, other serial", "VMZ", "KLMNOPQRST", "VMZ SNR: \"ABCDEFGHIJ\"", 2 },
        { "neither name nor serial", "VMZ", "KLMNOPQRST", "XYZ SNR: \"ABCDEFGHIJ\"", -1 },
        { "serial without name", "VMZ", "ABCDEFGHIJ", "XYZ SNR: \"ABCDEFGHIJ\"", -1 },
        { "no name, no serial stored", "VMZ", "", "XYZ", -1 },
        { "nothing stored", "", "", "XYZ", 1 },
        { "serial only stored", "", "ABCDEFGHIJ", "SNR: \"ABCDEFGHIJ\"", 1 },
        { "404 anywhere after the start", "VMZ", "", "Content-Length: 404\r\n\r\nVMZ", -1 },
    };

    for (const auto& c : cases)
    {
        // Both properties are set for every case, so no case inherits values from the one before.
        state.setProperty (VLW::DEVICE_NAME, c.deviceName, nullptr);
        state.setProperty (VLW::SERIAL, c.serial, nullptr);
        server.setRawAnswer ("/dinfo", pageOfLength (300, c.body));
        EXPECT_EQ (finder->CheckRightDevice(), c.result) << c.name;
    }
}

// A short page gives -1 like a wrong device. No answer at all, whether the server is silent or
// refuses, gives -2.
TEST_F (DeviceFinderTest, RightDeviceNeedsAFullPageAndAnAnswer)
{
    server.setRawAnswer ("/dinfo", pageOfLength (199, "VMZ"));
    EXPECT_EQ (finder->CheckRightDevice(), -1);
    server.setRawAnswer ("/dinfo", pageOfLength (200, "VMZ"));
    EXPECT_EQ (finder->CheckRightDevice(), 1);

    server.setBehaviour (Behaviour::silent);
    EXPECT_EQ (finder->CheckRightDevice(), -2);
    server.stopListening();
    EXPECT_EQ (finder->CheckRightDevice(), -2);
}

TEST_F (DeviceFinderTest, UnusableDevicePagesAreLoggedWith404First)
{
    // The 120-character page trips both the 404 check and the length check, and the log shows them
    // in that order.
    const auto page = pageOfLength (120, "404 VMZ");
    server.setRawAnswer ("/dinfo", page);
    EXPECT_EQ (finder->CheckRightDevice(), -1);

    const juce::StringArray expected {
        "101:::Error in CheckRightDevice, find 404:::vlw_device_finder/DeviceFinder.cpp:::410:::",
        "101:::Error in CheckRightDevice, length is 120 returned = " + page
            + " 1:::vlw_device_finder/DeviceFinder.cpp:::418:::",
    };
    EXPECT_EQ (VLW::Test::readEventLog ("VMZ"), asLogLines (expected));
}

TEST_F (DeviceFinderTest, PortIsReadFromTheInfoAnswer)
{
    struct Case
    {
        const char* name;
        juce::String answer;
        int port, storedPort;
    };

    // DEVICE_PORT is reset to this value before each case, so a case that must not store a port
    // shows it unchanged.
    constexpr int untouched = 4242;
    const auto ok = juce::String ("HTTP/1.1 200 OK\r\n\r\n");
    // Per these expectations, the number is read two characters past the key's closing quote: with
    // ": 50123" that reads 50123, but ":50123" skips ":5" and reads "0123", which is 123. Values
    // must lie in 1 to 65535, and only a 200 answer counts.
    const Case cases[] = {
        { "five digits", ok + "{\"port\": 50123, \"comp\": 7}", 50123, 50123 },
        { "four digits and a comma", ok + "{\"port\": 4028, \"comp\": 7}", 4028, 4028 },
        { "no space after the colon", ok + "{\"port\":50123, \"comp\": 7}", 123, 123 },
        // No port, as if the key were missing: stored, it would keep the link down for good.
        { "not a number", ok + "{\"port\": \"x\"}", -1, untouched },
        { "text ends after the key", ok + "{\"port\"", -1, untouched },
        { "zero", ok + "{\"port\": 0, \"comp\": 7}", -1, untouched },
        { "beyond the port range", ok + "{\"port\": 70000}", -1, untouched },
        { "highest port", ok + "{\"port\": 65535}", 65535, 65535 },
        { "server error", "HTTP/1.1 500 Internal Server Error\r\n\r\n{\"port\": 50123}", -1,
          untouched },
        { "key at the very start", "port\": 50123", -1, untouched },
        { "no key", ok + "{\"comp\": 7}", -1, untouched },
        { "empty answer", "", -1, untouched },
    };

    for (const auto& c : cases)
    {
        state.setProperty (VLW::DEVICE_PORT, untouched, nullptr);
        server.setRawAnswer ("/info", c.answer);
        EXPECT_EQ (finder->getDevicePort ("127.0.0.1"), c.port) << c.name;
        EXPECT_EQ ((int) state[VLW::DEVICE_PORT], c.storedPort) << c.name;
    }
}

TEST_F (DeviceFinderTest, PortRequestHandsBackTheKnobReport)
{
    server.setUdpPort (50999);
    juce::String answer;

    // The optional out-pointer receives the whole info answer, knob report included, next to the
    // parsed port.
    EXPECT_EQ (finder->getDevicePort ("127.0.0.1", &answer), 50999);
    EXPECT_EQ (answer, server.infoAnswer());
    EXPECT_TRUE (answer.contains ("\"knobs\": [[0,0,0,0,0]"));
}

TEST_F (DeviceFinderTest, FailedPortRequestStoresMinusOne)
{
    server.stopListening();
    // A request that gets no connection stores -1, unlike a bad answer, which leaves the stored
    // port alone.
    EXPECT_EQ (finder->getDevicePort ("127.0.0.1"), -1);
    EXPECT_EQ ((int) state[VLW::DEVICE_PORT], -1);
}

TEST_F (DeviceFinderTest, ReachabilityTakesOneOfThreeTries)
{
    // One answer in three tries is enough for 1. With the server stopped, all three fail and the
    // result is -1.
    EXPECT_EQ (finder->isDeviceReachable(), 1);
    server.stopListening();
    EXPECT_EQ (finder->isDeviceReachable(), -1);
}

TEST_F (DeviceFinderTest, StoredAddressOutcomes)
{
    // A confirmed stored address gives 1 and is written to the IP file. A foreign stored serial
    // gives -1 without a log line. An unreachable server gives 0 and keeps DEVICE_IP.
    EXPECT_EQ (finder->checkStoredIp(), 1);
    EXPECT_EQ (ipFile().loadFileAsString(), "127.0.0.1");

    state.setProperty (VLW::SERIAL, "KLMNOPQRST", nullptr);
    EXPECT_EQ (finder->checkStoredIp(), -1);
    EXPECT_TRUE (VLW::Test::readEventLog ("VMZ").isEmpty());

    server.stopListening();
    EXPECT_EQ (finder->checkStoredIp(), 0);
    EXPECT_EQ (state[VLW::DEVICE_IP].toString(), "127.0.0.1");
}

TEST_F (DeviceFinderTest, EmptyStoredAddressNeedsNoRequest)
{
    state.setProperty (VLW::DEVICE_IP, "", nullptr);
    // The file is deleted first, so its absence afterwards shows that an empty address neither
    // makes a request nor writes the file.
    ipFile().deleteFile();

    EXPECT_EQ (finder->checkStoredIp(), -1);
    EXPECT_TRUE (server.requests().empty());
    EXPECT_FALSE (ipFile().exists());
}

TEST_F (DeviceFinderTest, WrongUnitIsLoggedAndDroppedOnlyWithoutASerialPage)
{
    // Code 121 marks a reachable address whose page names another unit. It is expected once, for
    // the page that carries a serial.
    const juce::String logLine =
        "121:::Could load a ip and a device is answering but has not the right device "
        "name or serial number:::vlw_device_finder/DeviceFinder.cpp:::369:::";

    // A usable page of another unit: logged, but the address stays.
    server.setRawAnswer ("/dinfo", pageOfLength (300, "XYZ SNR: \"ABCDEFGHIJ\""));
    EXPECT_EQ (finder->checkStoredIp(), -1);
    EXPECT_EQ (state[VLW::DEVICE_IP].toString(), "127.0.0.1");
    EXPECT_EQ (VLW::Test::readEventLog ("VMZ"), juce::StringArray (logLine));

    // A page without a serial number: the address is forgotten.
    server.setRawAnswer ("/dinfo", pageOfLength (300, "XYZ"));
    EXPECT_EQ (finder->checkStoredIp(), -1);
    EXPECT_EQ (state[VLW::DEVICE_IP].toString(), "");
}

TEST_F (DeviceFinderTest, SearchWithoutABroadcasterEndsAtOnce)
{
    // Without a broadcaster the search gives -1 at once: no HTTP request is made and DEVICE_IP
    // keeps its value.
    EXPECT_EQ (finder->searchDevice(), -1);
    EXPECT_TRUE (server.requests().empty());
    EXPECT_EQ (state[VLW::DEVICE_IP].toString(), "127.0.0.1");
}

namespace
{
// A unit on a test network: discovery responder and HTTP side on 192.0.2.10.
class DeviceSearchTest : public testing::Test
{
protected:
    DeviceSearchTest()
    {
        network.runInUnitNamespace (
            [this] { server = std::make_unique<SimulatedHttpServer> ("192.0.2.10"); });
        server->setSerial ("QRSTUVWXYZ");

        state.setProperty (VLW::DEVICE_NAME, "VMZ", nullptr);
        state.setProperty (VLW::HTTP_PORT, server->getPort(), nullptr);
        // The broadcaster is built before the finder, which takes a pointer to it.
        broadcast = std::make_unique<VLW::Broadcast> ("VMZ", access);
        tcpIp = std::make_unique<VLW::TcpIp> ("VMZ", access);
        finder = std::make_unique<VLW::DeviceFinder> (tcpIp.get(), broadcast.get(), access);
    }

    ~DeviceSearchTest() override
    {
        // Access is closed first to end any pending state work. The objects then go in reverse
        // order of use, and the server is destroyed inside the namespace it was made in.
        access.close();
        finder.reset();
        tcpIp.reset();
        broadcast.reset();
        network.runInUnitNamespace ([this] { server.reset(); });
    }

    // The search runs on a worker, as the reconnect job does; this thread serves the state.
    int search()
    {
        std::atomic<bool> done { false };
        int result = 0;
        std::thread worker ([&] {
            result = finder->searchDevice();
            done = true;
        });
        // The 60 s limit covers a full discovery plus the HTTP checks on each candidate.
        EXPECT_TRUE (VLW::Test::pumpMessagesUntil ([&] { return done.load(); }, 60000));
        worker.join();
        return result;
    }

    VLW::Test::TestNetwork network;
    // These initialisers run before the constructor body, so net exists when the server and state
    // are set up.
    const int net = network.addNetwork ("192.0.2");
    std::unique_ptr<SimulatedHttpServer> server;
    juce::ValueTree state { "VMZ" };
    VLW::StateAccess access { state };
    std::unique_ptr<VLW::Broadcast> broadcast;
    std::unique_ptr<VLW::TcpIp> tcpIp;
    std::unique_ptr<VLW::DeviceFinder> finder;
};
} // namespace

TEST_F (DeviceSearchTest, OneAnsweringUnitWithTheRightNameIsTaken)
{
    VLW::Test::SimulatedDiscoveryResponder unit (network, net, "192.0.2.10", "QRSTUVWXYZ");

    // A single answering unit gives 1. Its address and reply serial are stored, exactly one /dinfo
    // request is made, and the address is saved to the IP file.
    EXPECT_EQ (search(), 1);
    EXPECT_EQ (state[VLW::DEVICE_IP].toString(), "192.0.2.10");
    EXPECT_EQ (state[VLW::SERIAL].toString(), "QRSTUVWXYZ");
    EXPECT_EQ (server->requestsStartingWith ("/dinfo").size(), 1u);
    EXPECT_EQ (juce::File (juce::String (VLW::SystemFolders::roamingAppData()))
                   .getChildFile ("Vorlundwerk/VMZ/IP.txt")
                   .loadFileAsString(),
               "192.0.2.10");
}

// A candidate that failed its identity check is not left in use: the next attempt would spend
// its reachability tests on it.
TEST_F (DeviceSearchTest, OneUnitThatRefusesConnectionsGivesMinusTwoAndNoAddress)
{
    VLW::Test::SimulatedDiscoveryResponder unit (network, net, "192.0.2.10", "QRSTUVWXYZ");
    server->stopListening();

    // A refused identity check gives -2. Both DEVICE_IP and SLAVE_CONNECTED_IP end empty.
    EXPECT_EQ (search(), -2);
    EXPECT_EQ (state[VLW::DEVICE_IP].toString(), "");
    EXPECT_EQ (state[VLW::SLAVE_CONNECTED_IP].toString(), "");
}

TEST_F (DeviceSearchTest, OneUnitWithAnUnusablePageGivesMinusOneAndNoAddress)
{
    VLW::Test::SimulatedDiscoveryResponder unit (network, net, "192.0.2.10", "QRSTUVWXYZ");
    server->setBehaviour (Behaviour::notFound);

    // A page that answers "not found" fails the identity check: the result is -1 and no address is
    // kept.
    EXPECT_EQ (search(), -1);
    EXPECT_EQ (state[VLW::DEVICE_IP].toString(), "");
}

// A "VMZ" reply from an address with no unit behind it (it refuses connections), before or after
// the unit's own, with or without a stored serial number: the unit is taken all the same.
TEST_F (DeviceSearchTest, StrangerReplyDoesNotPushTheUnitOut)
{
    // The stranger needs its own address on the network. Its replies come from there, and nothing
    // listens on HTTP at .11.
    network.addUnitAddress (net, "192.0.2.11");
    VLW::Test::SimulatedDiscoveryResponder unit (network, net, "192.0.2.10", "QRSTUVWXYZ");
    VLW::Test::SimulatedDiscoveryResponder stranger (network, net, "192.0.2.11", "STRANGER00");

    struct Case
    {
        const char* name;
        bool strangerFirst;
        juce::String storedSerial;
    };
    const Case cases[] = {
        { "stranger after, no serial stored", false, "" },
        { "stranger first, no serial stored", true, "" },
        { "stranger first, serial stored", true, "QRSTUVWXYZ" },
    };

    for (const auto& c : cases)
    {
        state.setProperty (VLW::SERIAL, c.storedSerial, nullptr);
        state.setProperty (VLW::DEVICE_IP, "", nullptr);
        (c.strangerFirst ? unit : stranger).setReplyDelayMs (300);
        (c.strangerFirst ? stranger : unit).setReplyDelayMs (0);
        // Each case must add exactly one /dinfo request on the unit's server. DEVICE_COUNT is 1
        // because both replies come in on one network.
        const auto dinfoBefore = server->requestsStartingWith ("/dinfo").size();

        EXPECT_EQ (search(), 1) << c.name;
        EXPECT_EQ ((int) state[VLW::DEVICE_COUNT], 1) << c.name;
        EXPECT_EQ (state[VLW::DEVICE_IP].toString(), "192.0.2.10") << c.name;
        EXPECT_EQ (state[VLW::SERIAL].toString(), "QRSTUVWXYZ") << c.name;
        EXPECT_EQ (server->requestsStartingWith ("/dinfo").size(), dinfoBefore + 1) << c.name;
    }
}

TEST_F (DeviceSearchTest, NoAnsweringUnitGivesMinusTenWithoutARequest)
{
    VLW::Test::SimulatedDiscoveryResponder unit (network, net, "192.0.2.10", "QRSTUVWXYZ");
    unit.setAnswer (VLW::Test::SimulatedDiscoveryResponder::Answer::silent);

    // Without any reply the search gives -10, makes no HTTP request and never writes DEVICE_IP.
    EXPECT_EQ (search(), -10);
    EXPECT_TRUE (server->requests().empty());
    EXPECT_FALSE (state.hasProperty (VLW::DEVICE_IP));
}

TEST_F (DeviceSearchTest, OneUnitWithAnotherSerialRaisesTheWrongSerialAlert)
{
    VLW::Test::SimulatedDiscoveryResponder unit (network, net, "192.0.2.10", "AAAAAAAAAA");
    server->setSerial ("AAAAAAAAAA");
    state.setProperty (VLW::SERIAL, "QRSTUVWXYZ", nullptr);

    // A unit with another serial gives 2. Its address is taken and the wrong-serial alert is
    // raised, but the stored SERIAL is kept.
    EXPECT_EQ (search(), 2);
    EXPECT_EQ ((int) state[VLW::DEVICE_COUNT], 1);
    EXPECT_EQ (state[VLW::DEVICE_IP].toString(), "192.0.2.10");
    EXPECT_TRUE (state[VLW::SERIAL_ALERT_WRONG_SERIAL]);
    EXPECT_EQ (state[VLW::SERIAL].toString(), "QRSTUVWXYZ");
}

TEST_F (DeviceSearchTest, SearchLogsTheStartAndEndOfItsBroadcast)
{
    VLW::Test::SimulatedDiscoveryResponder unit (network, net, "192.0.2.10", "QRSTUVWXYZ");

    search();

    // A successful search adds no lines of its own, so only the discovery's start and end appear.
    const auto lines = VLW::Test::readEventLog ("VMZ");
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].startsWith (
        "1:::Start Broadcast To All Interfaces:::vlw_broadcast/Broadcast.cpp:::"));
    EXPECT_TRUE (lines[1].startsWith (
        "1:::Ended Broadcast To All Interfaces:::vlw_broadcast/Broadcast.cpp:::"));
}

namespace
{
// A second network with its own unit: both units' HTTP sides listen on the same port, since
// the state holds one port for every unit.
class TwoNetworkSearchTest : public DeviceSearchTest
{
protected:
    TwoNetworkSearchTest()
    {
        // This runs after the base constructor, so server exists and its port can be reused for
        // the second unit's HTTP side.
        network.runInUnitNamespace ([this] {
            secondServer =
                std::make_unique<SimulatedHttpServer> ("198.51.100.10", server->getPort());
        });
        secondServer->setSerial ("AAAAAAAAAA");
    }

    ~TwoNetworkSearchTest() override
    {
        // The derived destructor runs before the base one, so the second server is destroyed
        // inside the namespace while the first still exists.
        network.runInUnitNamespace ([this] { secondServer.reset(); });
    }

    // The serial numbers that the search recorded as wrong, in the order it recorded them.
    juce::StringArray wrongSerialRecords() const
    {
        juce::StringArray serials;
        // Each SERIAL_ARRAY child is one record and must hold exactly one child whose SERIAL is
        // the rejected serial.
        for (const auto& child : state)
            if (child.hasType (VLW::SERIAL_ARRAY))
            {
                EXPECT_EQ (child.getNumChildren(), 1);
                serials.add (child.getChild (0)[VLW::SERIAL].toString());
            }
        return serials;
    }

    // The second network is added after the base constructor, which set up only the first network
    // and its server.
    const int secondNet = network.addNetwork ("198.51.100");
    std::unique_ptr<SimulatedHttpServer> secondServer;
};
} // namespace

TEST_F (TwoNetworkSearchTest, RightUnitAnsweringFirstIsTakenWithoutCheckingTheOther)
{
    state.setProperty (VLW::SERIAL, "QRSTUVWXYZ", nullptr);
    VLW::Test::SimulatedDiscoveryResponder right (network, net, "192.0.2.10", "QRSTUVWXYZ");
    VLW::Test::SimulatedDiscoveryResponder wrong (network, secondNet, "198.51.100.10",
                                                  "AAAAAAAAAA");
    wrong.setReplyDelayMs (500);

    // The right unit answers first and is taken, so the second server never gets a /dinfo request.
    // DEVICE_COUNT is 2 because both networks answered.
    EXPECT_EQ (search(), 1);
    EXPECT_EQ ((int) state[VLW::DEVICE_COUNT], 2);
    EXPECT_EQ (state[VLW::DEVICE_IP].toString(), "192.0.2.10");
    EXPECT_EQ (state[VLW::SERIAL].toString(), "QRSTUVWXYZ");
    EXPECT_TRUE (secondServer->requestsStartingWith ("/dinfo").empty());
    EXPECT_TRUE (wrongSerialRecords().isEmpty());
}

TEST_F (TwoNetworkSearchTest, UnitWithTheStoredSerialIsCheckedFirstThoughItAnsweredSecond)
{
    state.setProperty (VLW::SERIAL, "QRSTUVWXYZ", nullptr);
    VLW::Test::SimulatedDiscoveryResponder right (network, net, "192.0.2.10", "QRSTUVWXYZ");
    VLW::Test::SimulatedDiscoveryResponder wrong (network, secondNet, "198.51.100.10",
                                                  "AAAAAAAAAA");
    // The unit with the stored serial answers 500 ms later but is checked first, so the other
    // unit's page is never requested.
    right.setReplyDelayMs (500);

    EXPECT_EQ (search(), 1);
    EXPECT_EQ (state[VLW::DEVICE_IP].toString(), "192.0.2.10");
    EXPECT_EQ (state[VLW::SERIAL].toString(), "QRSTUVWXYZ");
    EXPECT_TRUE (secondServer->requestsStartingWith ("/dinfo").empty());
    EXPECT_TRUE (wrongSerialRecords().isEmpty());
}

TEST_F (TwoNetworkSearchTest, TwoUnitsWithOtherSerialsGiveTwelveAndARecordEach)
{
    state.setProperty (VLW::SERIAL, "QRSTUVWXYZ", nullptr);
    server->setSerial ("BBBBBBBBBB");
    VLW::Test::SimulatedDiscoveryResponder first (network, net, "192.0.2.10", "BBBBBBBBBB");
    VLW::Test::SimulatedDiscoveryResponder second (network, secondNet, "198.51.100.10",
                                                   "AAAAAAAAAA");
    second.setReplyDelayMs (500);

    // Both units carry other serials: the result is 12 with one record each, and each server gets
    // one /dinfo request. DEVICE_IP is left at the candidate checked last, the later reply.
    EXPECT_EQ (search(), 12);
    EXPECT_EQ (state[VLW::SERIAL].toString(), "QRSTUVWXYZ");
    EXPECT_EQ (state[VLW::DEVICE_IP].toString(), "198.51.100.10");
    EXPECT_EQ (wrongSerialRecords().size(), 2);
    EXPECT_EQ (server->requestsStartingWith ("/dinfo").size(), 1u);
    EXPECT_EQ (secondServer->requestsStartingWith ("/dinfo").size(), 1u);
}

TEST_F (TwoNetworkSearchTest, NoStoredSerialAndNoUsablePageGivesTen)
{
    // Replies that carry no serial number leave SERIAL empty; pages without the device name
    // fail the identity check, so no candidate is taken and none is recorded.
    VLW::Test::SimulatedDiscoveryResponder first (network, net, "192.0.2.10", "BBBBBBBBBB");
    VLW::Test::SimulatedDiscoveryResponder second (network, secondNet, "198.51.100.10",
                                                   "AAAAAAAAAA");
    first.setAnswer (VLW::Test::SimulatedDiscoveryResponder::Answer::withoutSerial);
    second.setAnswer (VLW::Test::SimulatedDiscoveryResponder::Answer::withoutSerial);
    second.setReplyDelayMs (500);
    server->setBehaviour (Behaviour::notFound);
    secondServer->setBehaviour (Behaviour::notFound);

    // Neither candidate passes and none is recorded, so the result is 10.
    EXPECT_EQ (search(), 10);
    EXPECT_EQ (state[VLW::SERIAL].toString(), "");
    // Without a serial number every reply goes to the first list entry, so the last candidate
    // is the empty second one.
    EXPECT_EQ (state[VLW::DEVICE_IP].toString(), broadcast->getFoundIps()[1]);
    EXPECT_TRUE (wrongSerialRecords().isEmpty());
}

TEST_F (TwoNetworkSearchTest, SilentCandidateIsPassedOver)
{
    state.setProperty (VLW::SERIAL, "QRSTUVWXYZ", nullptr);
    VLW::Test::SimulatedDiscoveryResponder silentHttp (network, net, "192.0.2.10", "BBBBBBBBBB");
    VLW::Test::SimulatedDiscoveryResponder right (network, secondNet, "198.51.100.10",
                                                  "QRSTUVWXYZ");
    right.setReplyDelayMs (500);
    server->stopListening();
    secondServer->setSerial ("QRSTUVWXYZ");

    // The first candidate refuses HTTP and is passed over without a record. The later reply, which
    // carries the stored serial, is taken.
    EXPECT_EQ (search(), 1);
    EXPECT_EQ (state[VLW::DEVICE_IP].toString(), "198.51.100.10");
    EXPECT_TRUE (wrongSerialRecords().isEmpty());
}

TEST_F (TwoNetworkSearchTest, UnitSilentOnItsNetworkLeavesTheOtherAsTheOnlyCandidate)
{
    VLW::Test::SimulatedDiscoveryResponder silent (network, net, "192.0.2.10", "QRSTUVWXYZ");
    VLW::Test::SimulatedDiscoveryResponder other (network, secondNet, "198.51.100.10",
                                                  "AAAAAAAAAA");
    silent.setAnswer (VLW::Test::SimulatedDiscoveryResponder::Answer::silent);

    // Only the second network answers, so the count is 1, the first server gets no request, and
    // with no serial stored that unit is taken.
    EXPECT_EQ (search(), 1);
    EXPECT_EQ ((int) state[VLW::DEVICE_COUNT], 1);
    EXPECT_EQ (state[VLW::DEVICE_IP].toString(), "198.51.100.10");
    EXPECT_TRUE (server->requests().empty());
}

// Both units answer once both probes have come, so both interfaces' replies are taken at the same
// moment: each unit is still checked against the serial number of its own reply.
TEST_F (TwoNetworkSearchTest, UnitsAnsweringTogetherAreEachCheckedAgainstTheirOwnSerial)
{
    VLW::Test::Rendezvous bothProbes (2);
    VLW::Test::SimulatedDiscoveryResponder first (network, net, "192.0.2.10", "QRSTUVWXYZ");
    VLW::Test::SimulatedDiscoveryResponder second (network, secondNet, "198.51.100.10",
                                                   "AAAAAAAAAA");
    for (auto* unit : { &first, &second })
        unit->setBeforeReply ([&] { EXPECT_TRUE (bothProbes.arriveAndWait()); });

    const std::map<juce::String, juce::String> serialAt { { "192.0.2.10", "QRSTUVWXYZ" },
                                                          { "198.51.100.10", "AAAAAAAAAA" } };

    // No serial number stored: the first candidate is the right unit.
    EXPECT_EQ (search(), 1);
    // Which unit is taken depends on timing, so the test checks only that the stored SERIAL
    // belongs to the taken address.
    const auto taken = state[VLW::DEVICE_IP].toString();
    ASSERT_EQ (serialAt.count (taken), 1u) << taken;
    EXPECT_EQ (state[VLW::SERIAL].toString(), serialAt.at (taken));
    EXPECT_TRUE (wrongSerialRecords().isEmpty());

    // Another unit's serial number stored: each candidate is recorded with its own.
    state.setProperty (VLW::SERIAL, "ZZZZZZZZZZ", nullptr);
    state.setProperty (VLW::DEVICE_IP, "", nullptr);
    // Both candidates are recorded with their own serials. Their order depends on timing, so the
    // records are sorted before the comparison.
    EXPECT_EQ (search(), 12);
    auto records = wrongSerialRecords();
    records.sort (false);
    EXPECT_EQ (records.joinIntoString (" "), "AAAAAAAAAA QRSTUVWXYZ");
}
