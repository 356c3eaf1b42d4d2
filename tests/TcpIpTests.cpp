/*
 * Tests the VLW::TcpIp HTTP client against a local SimulatedHttpServer: the request bytes, how
 * answers are read and returned, error codes and event log lines, timeouts, size limits, calls
 * from two threads, reachability checks and the IP.txt files written under the roaming app data
 * folder. The fixture fills a ValueTree with the device name, the server's port and the loopback
 * address, wraps it in a StateAccess and builds the client from that access, so every TEST_F talks
 * to this fixture's server. Each case switches the server's behaviour to act like a silent, slow,
 * segmented, garbage-sending or oversized unit. The plain TEST cases cover the static helpers and
 * a client owned by a PluginProcessor.
 */
#include "Identifiers.h"
#include "processor/PluginProcessor.h"
#include "SystemFolders.h"
#include "helpers/EventLogFile.h"
#include "helpers/MessagePump.h"
#include "helpers/SimulatedHttpServer.h"
#include "vlw_tcp_ip/TcpIp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using VLW::Test::SimulatedHttpServer;
using Behaviour = SimulatedHttpServer::Behaviour;

namespace
{
// Root folder for the per-instance IP.txt files; tests add the device name and an optional index
// folder below it.
juce::File roamingFolder()
{
    return juce::File (juce::String (VLW::SystemFolders::roamingAppData()))
        .getChildFile ("Vorlundwerk");
}

class TcpIpTest : public testing::Test
{
protected:
    // The state gets its name, the server's port and the loopback address before the client is
    // built on the same StateAccess.
    TcpIpTest()
    {
        state.setProperty (VLW::DEVICE_NAME, "VMZ", nullptr);
        state.setProperty (VLW::HTTP_PORT, server.getPort(), nullptr);
        state.setProperty (VLW::DEVICE_IP, "127.0.0.1", nullptr);
        client = std::make_unique<VLW::TcpIp> ("VMZ", access);
    }

    // Runs before any member is destroyed; the members then go in reverse declaration order:
    // client, access, state, server.
    ~TcpIpTest() override { access.close(); }

    // Wall time of one step, in milliseconds from the high-resolution counter, used for the
    // timeout bounds below.
    static double millisecondsOf (const std::function<void()>& step)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        step();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    // Declaration order matters: the server exists before the constructor reads its port, and
    // state is built before access, which is constructed from it.
    SimulatedHttpServer server;
    juce::ValueTree state { "VMZ" };
    VLW::StateAccess access { state };
    std::unique_ptr<VLW::TcpIp> client;
};
} // namespace

// The byte count is 21 for the request line, 20 for Host, 19 for Content-Length, 24 for Connection
// and 2 for the closing blank line, which makes 86.
TEST (TcpIpRequest, DinfoRequestIsTheDocumented86Bytes)
{
    const auto request = VLW::TcpIp::buildRequest ("/dinfo", "192.168.1.20");

    EXPECT_EQ (request, "GET /dinfo HTTP/1.1\r\nHost: 192.168.1.20\r\nContent-Length: 0\r\n"
                        "Connection: keep-alive\r\n\r\n");
    EXPECT_EQ (request.getNumBytesAsUTF8(), 86u);
}

TEST_F (TcpIpTest, RequestArrivesVerbatimWithTheBareAddressAsHost)
{
    // The server is not on port 80, so comparing against buildRequest with the bare address shows
    // that Host leaves the port out.
    ASSERT_NE (server.getPort(), 80);

    // Not percent-encoded: the path's UTF-8 bytes go out as they are.
    const juce::String path (juce::CharPointer_UTF8 ("/dinfo?name=S\xc3\xa4le"));
    ASSERT_EQ (client->httpGet (path, true, "127.0.0.1"), 1);

    ASSERT_EQ (server.requests().size(), 1u);
    EXPECT_EQ (server.requests()[0].raw, VLW::TcpIp::buildRequest (path, "127.0.0.1"));
    EXPECT_EQ (server.requests()[0].path, path);
}

TEST_F (TcpIpTest, AnswerIsTheWholeResponseForTheCallerAndAsLastAnswer)
{
    EXPECT_EQ (client->httpGetText ("/dinfo", "127.0.0.1"), server.dinfoAnswer());

    juce::String answer;
    ASSERT_EQ (client->httpGet ("/info", false, "127.0.0.1", &answer), 1);
    EXPECT_EQ (answer, server.infoAnswer());
    EXPECT_EQ (client->getLastAnswer(), server.infoAnswer());
}

// Codes seen here: -3 for an empty path or address, -6 when no connection is made (refused,
// malformed or unrouted address) and -8 when nothing is read; httpGetText gives "Error" for each
// of them.
TEST_F (TcpIpTest, FailuresGiveTheirCodesAndKeepTheLastAnswer)
{
    ASSERT_EQ (client->httpGet ("/dinfo", true, "127.0.0.1"), 1);
    // Taken after a successful read, so each failing case can show that it leaves the last answer
    // unchanged.
    const auto before = client->getLastAnswer();

    struct Case
    {
        const char* name;
        Behaviour behaviour;
        bool listening;
        juce::String path, ip;
        int singleRead, text;
    };

    const Case cases[] = {
        { "empty path", Behaviour::normal, true, "", "127.0.0.1", -3, -3 },
        { "empty address", Behaviour::normal, true, "/dinfo", "", -3, -3 },
        { "refused", Behaviour::normal, false, "/dinfo", "127.0.0.1", -6, -6 },
        { "not an address", Behaviour::normal, true, "/dinfo", "abc", -6, -6 },
        { "three numbers", Behaviour::normal, true, "/dinfo", "127.0.1", -6, -6 },
        { "no route", Behaviour::normal, true, "/dinfo", "192.0.2.1", -6, -6 },
        { "silent", Behaviour::silent, true, "/dinfo", "127.0.0.1", -8, -8 },
        { "closed at once", Behaviour::closeWithoutAnswer, true, "/dinfo", "127.0.0.1", -8, -8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.setBehaviour (c.behaviour);
        // Listening is set again in every case, so the stop in the "refused" case does not carry
        // over into the later cases.
        if (c.listening)
            server.startListening();
        else
            server.stopListening();

        EXPECT_EQ (client->httpGet (c.path, true, c.ip), c.singleRead);
        EXPECT_EQ (client->httpGetText (c.path, c.ip), "Error");
        EXPECT_EQ (client->getLastAnswer(), before);
    }
}

// Six failing calls write four lines: both empty-path calls log, at different source locations,
// and so do both silent reads, while the empty address and the refused connection write nothing.
TEST_F (TcpIpTest, FailuresWriteTheirEventLogLines)
{
    client->httpGetText ("", "127.0.0.1");
    client->httpGet ("", true, "127.0.0.1");
    client->httpGet ("/dinfo", true, "");
    server.stopListening();
    client->httpGet ("/dinfo", true, "127.0.0.1");
    server.startListening();
    server.setBehaviour (Behaviour::silent);
    client->httpGetText ("/dinfo", "127.0.0.1");
    client->httpGet ("/dinfo", true, "127.0.0.1");

    const juce::StringArray expected {
        "202:::No webpage specified:::vlw_tcp_ip/TcpIp.cpp:::131:::",
        "202:::No webpage specified:::vlw_tcp_ip/TcpIp.cpp:::324:::",
        "207:::Error while reading HTTP response:::vlw_tcp_ip/TcpIp.cpp:::303:::",
        "207:::Error while reading HTTP response:::vlw_tcp_ip/TcpIp.cpp:::508:::",
    };
    EXPECT_EQ (VLW::Test::readEventLog ("VMZ"), expected);
}

// A single read of a silent unit gives up with -8 somewhere between 400 and 1500 ms.
TEST_F (TcpIpTest, SilentUnitTimesOutAfterHalfASecond)
{
    server.setBehaviour (Behaviour::silent);

    const auto singleMs =
        millisecondsOf ([&] { EXPECT_EQ (client->httpGet ("/dinfo", true, "127.0.0.1"), -8); });
    EXPECT_GE (singleMs, 400.0);
    EXPECT_LT (singleMs, 1500.0);

    // Reading until closed never fails: the pause ends it with whatever came, here nothing.
    juce::String answer = "untouched";
    const auto untilClosedMs = millisecondsOf (
        [&] { EXPECT_EQ (client->httpGet ("/info", false, "127.0.0.1", &answer), 1); });
    EXPECT_EQ (answer, "");
    // A successful read replaces the last answer even when the answer is empty.
    EXPECT_EQ (client->getLastAnswer(), "");
    EXPECT_LT (untilClosedMs, 1500.0);
}

// The held rest is only sent after releaseHeldAnswers, so a single read returns just the first
// receive: half of the segmented answer, or one byte of the slow answer.
TEST_F (TcpIpTest, SingleReadKeepsWhatTheFirstReceiveGot)
{
    const auto full = server.dinfoAnswer();
    const std::pair<Behaviour, juce::String> cases[] = {
        { Behaviour::segmented, full.substring (0, full.length() / 2) },
        { Behaviour::slow, "H" },
    };
    // Byte by byte without pauses: the hold alone keeps the first byte apart, and a pause per
    // byte would add up past the client's whole reading time on a busy machine.
    server.setSlowByteDelayMs (0);

    // The rest of each answer waits until the single read has returned; reading until the unit
    // closes then gets it whole, across the segmented answer's pause.
    for (const auto& [behaviour, firstPart] : cases)
    {
        server.setBehaviour (behaviour);
        server.holdAnswersAfterTheFirstPart();
        EXPECT_EQ (client->httpGetText ("/dinfo", "127.0.0.1"), firstPart);
        server.releaseHeldAnswers();

        juce::String answer;
        EXPECT_EQ (client->httpGet ("/dinfo", false, "127.0.0.1", &answer), 1);
        EXPECT_EQ (answer, full);
    }
}

// The zeroByte server puts a zero in the middle of its answer; both read modes stop there and
// return the first half.
TEST_F (TcpIpTest, AnswerEndsAtTheFirstZeroByte)
{
    const auto full = server.dinfoAnswer();
    server.setBehaviour (Behaviour::zeroByte);

    EXPECT_EQ (client->httpGetText ("/dinfo", "127.0.0.1"), full.substring (0, full.length() / 2));
    juce::String answer;
    EXPECT_EQ (client->httpGet ("/dinfo", false, "127.0.0.1", &answer), 1);
    EXPECT_EQ (answer, full.substring (0, full.length() / 2));
}

// Invalid UTF-8 turns into U+FFFD instead of failing, and huge answers stay at or under 524287
// characters in both read modes.
TEST_F (TcpIpTest, UntrustedAnswersStayBounded)
{
    juce::String answer;

    server.setBehaviour (Behaviour::garbage);
    EXPECT_EQ (client->httpGet ("/dinfo", true, "127.0.0.1", &answer), 1);
    EXPECT_TRUE (answer.containsChar (0xfffd));

    server.setBehaviour (Behaviour::huge);
    EXPECT_EQ (client->httpGet ("/dinfo", true, "127.0.0.1", &answer), 1);
    EXPECT_LE (answer.length(), 524287);
    EXPECT_EQ (client->httpGet ("/info", false, "127.0.0.1", &answer), 1);
    EXPECT_LE (answer.length(), 524287);
    // The lower bound shows that the read-until-closed mode keeps a large part of the answer
    // rather than cutting it short.
    EXPECT_GT (answer.length(), 100000);

    // A unit that keeps dribbling bytes cannot hold the caller beyond five seconds.
    server.setBehaviour (Behaviour::slow);
    // At 100 ms per byte the whole info answer would take longer than the bound checked below, so
    // the call must stop early and return a prefix.
    server.setSlowByteDelayMs (100);
    const auto ms = millisecondsOf (
        [&] { EXPECT_EQ (client->httpGet ("/info", false, "127.0.0.1", &answer), 1); });
    EXPECT_LT (ms, 6000.0);
    EXPECT_TRUE (server.infoAnswer().startsWith (answer));
}

// answerFromBytes decodes UTF-8 up to the first zero byte and puts U+FFFD in place of each invalid
// byte: a lone bad byte, a cut-off lead byte at the end, and three bytes that give three
// replacement characters.
TEST (TcpIpAnswerText, BytesBecomeTextUpToTheFirstZero)
{
    struct Case
    {
        std::string bytes;
        juce::String text;
    };

    const Case cases[] = {
        { std::string ("abc\0def", 7), "abc" },
        { "\xc3\xa4rger", juce::String (juce::CharPointer_UTF8 ("\xc3\xa4rger")) },
        { "a\xff"
          "b",
          juce::String ("a") + juce::String::charToString (0xfffd) + "b" },
        { "x\xc3", juce::String ("x") + juce::String::charToString (0xfffd) },
        { "\xed\xa0\x80", juce::String::repeatedString (juce::String::charToString (0xfffd), 3) },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VLW::TcpIp::answerFromBytes (c.bytes.data(), c.bytes.size()), c.text) << c.bytes;
}

// Two threads share one client, 30 reads each on different paths; a wrong code or an answer
// belonging to the other path counts as a mismatch.
TEST_F (TcpIpTest, OverlappingCallersEachGetTheirOwnAnswer)
{
    std::atomic<int> mismatches { 0 };
    std::atomic<int> running { 2 };

    auto worker = [&] (const char* path, juce::String expected) {
        for (int i = 0; i < 30; ++i)
        {
            juce::String answer;
            if (client->httpGet (path, false, "127.0.0.1", &answer) != 1 || answer != expected)
                ++mismatches;
        }
        --running;
    };

    std::thread first (worker, "/dinfo", server.dinfoAnswer());
    std::thread second (worker, "/info", server.infoAnswer());
    // The main thread keeps pumping messages while it waits, for at most 60000 ms, and only then
    // joins.
    VLW::Test::pumpMessagesUntil ([&] { return running == 0; }, 60000);
    first.join();
    second.join();

    EXPECT_EQ (mismatches, 0);
}

// isReachable reads DEVICE_IP from the state on each call; empty, non-numeric, unrouted and
// broadcast addresses all give 0, and so does a stopped listener.
TEST_F (TcpIpTest, ReachabilityTestsTheCurrentAddress)
{
    EXPECT_EQ (client->isReachable(), 1);
    EXPECT_EQ (client->isReachableAt ("127.0.0.1"), 1);

    for (const auto* address : { "", "abc", "192.0.2.1", "255.255.255.255" })
    {
        state.setProperty (VLW::DEVICE_IP, address, nullptr);
        EXPECT_EQ (client->isReachable(), 0) << address;
        EXPECT_EQ (client->isReachableAt (address), 0) << address;
    }

    state.setProperty (VLW::DEVICE_IP, "127.0.0.1", nullptr);
    server.stopListening();
    EXPECT_EQ (client->isReachable(), 0);

    // No request is sent: only the connection is tested.
    EXPECT_TRUE (server.requests().empty());
}

// Folder rule: a server instance writes to "VMZ/1" whatever its slave index; otherwise a non-empty
// index picks "VMZ/<index>", else "VMZ". An empty address still writes a file, of size zero.
TEST_F (TcpIpTest, SetIpWritesTheFileForTheInstanceRole)
{
    struct Case
    {
        bool server;
        juce::String slaveIndex, ip, folder;
    };

    const Case cases[] = {
        { false, "", "192.0.2.10", "VMZ" },
        { true, "", "192.0.2.11", "VMZ/1" },
        { true, "3", "192.0.2.12", "VMZ/1" },
        { false, "3", "192.0.2.13", "VMZ/3" },
        { false, "", "", "VMZ" },
    };

    for (const auto& c : cases)
    {
        state.setProperty (VLW::SERVER, c.server, nullptr);
        state.setProperty (VLW::SLAVE_INDEX, c.slaveIndex, nullptr);
        client->setIP (c.ip);

        const auto file = roamingFolder().getChildFile (c.folder).getChildFile ("IP.txt");
        ASSERT_TRUE (file.existsAsFile()) << c.folder;
        EXPECT_EQ (file.getSize(), (juce::int64) c.ip.getNumBytesAsUTF8()) << c.folder;
        EXPECT_EQ (file.loadFileAsString(), c.ip) << c.folder;
        EXPECT_EQ (state[VLW::SLAVE_CONNECTED_IP].toString(), c.ip);
    }
}

TEST_F (TcpIpTest, SetIpRaisesAndLowersExitFlagAroundTheWrite)
{
    // Records each property change in order as name=value, so the test checks the order of the
    // writes as well as their values.
    struct Recorder : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& tree,
                                       const juce::Identifier& property) override
        {
            events.add (property.toString() + "=" + tree[property].toString());
        }
        juce::StringArray events;
    } recorder;

    state.addListener (&recorder);
    client->setIP ("192.0.2.20");
    state.removeListener (&recorder);

    EXPECT_EQ (recorder.events, juce::StringArray ({ "EXIT_LOAD_AND_SAFE=1", "EXIT_LOAD_AND_SAFE=0",
                                                     "SLAVE_CONNECTED_IP=192.0.2.20" }));
}

// Setting DEVICE_IP on a child tree recreates the deleted file with the root's address, not with
// the child's.
TEST_F (TcpIpTest, AddressChangesAnywhereRewriteTheFileWithTheRootAddress)
{
    const auto file = roamingFolder().getChildFile ("VMZ/IP.txt");

    state.setProperty (VLW::DEVICE_IP, "192.0.2.30", nullptr);
    EXPECT_EQ (file.loadFileAsString(), "192.0.2.30");

    file.deleteFile();
    juce::ValueTree entry ("DEVICE_IP_LIST_ITEM");
    state.appendChild (entry, nullptr);
    entry.setProperty (VLW::DEVICE_IP, "192.0.2.31", nullptr);
    EXPECT_EQ (file.loadFileAsString(), "192.0.2.30");

    // Raising TCP_QUIT is expected to set TCP_EXIT as a side effect.
    state.setProperty (VLW::TCP_QUIT, true, nullptr);
    EXPECT_TRUE ((bool) state[VLW::TCP_EXIT]);
}

// A file left with an address in it must be empty once the processor has been built, and the
// processor must have created the client, the device finder and the DNAME_ARRAY child.
TEST (TcpIpInProcessor, EveryStartLeavesAnEmptyIpFile)
{
    // The first instance on a computer serves the instance link, so its file is in "1".
    const auto file = roamingFolder().getChildFile ("VMZ/1/IP.txt");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("192.0.2.40");

    auto processor = std::make_unique<VLW::PluginProcessor>();

    ASSERT_NE (processor->tcpIp, nullptr);
    ASSERT_NE (processor->deviceFinder, nullptr);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);
    EXPECT_TRUE (processor->apvts.state.getChildWithName (VLW::DNAME_ARRAY).isValid());
}
