/*
 * Tests the link between plugin instances on loopback port 10000. The first processor constructed
 * serves, with SERVER true, while later ones send one framed greeting and get no SERVER property
 * at all. A frame is a four-byte magic followed by a little-endian 32-bit body length and the
 * body; LinkMessageReader's handling of frames is checked on its own. A fixture keeps one serving
 * processor alive and connects LoopbackPeer clients to it. These check that broken, idle or
 * surplus peers are closed, that memory and thread growth stay bounded, and that shutdown takes
 * under a second. The waiting helpers pump the message loop, so the processors' queued work runs
 * while they wait.
 */
#include "Identifiers.h"
#include "instance_link/LinkMessageReader.h"
#include "processor/PluginProcessor.h"
#include "helpers/LoopbackPeer.h"
#include "helpers/MessagePump.h"
#include "helpers/ResidentMemory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using VLW::PluginProcessor;
using VLW::Test::LoopbackPeer;
using VLW::Test::residentKilobytes;

constexpr int linkPort = 10000;

// The length goes least significant byte first, so a body of 13 gives the four bytes 0d 00 00 00
// after the magic.
std::string header (std::uint32_t bodyLength)
{
    std::string bytes = "\x2c\x9e\xb4\xf2";
    for (int i = 0; i < 4; ++i)
        bytes += (char) ((bodyLength >> (8 * i)) & 0xff);
    return bytes;
}

// For "Hello, World!" this is 8 header bytes plus 13 body bytes, the 21 checked in the greeting
// test.
std::string framed (const std::string& body)
{
    return header ((std::uint32_t) body.size()) + body;
}

// A partial block of a body that would take 2 GB.
const std::string twoGigabytesAnnounced = header (0x7ffffff0) + std::string (1000, 'x');

// Constructs a processor and reports how long that took.
std::unique_ptr<PluginProcessor> construct (double& milliseconds)
{
    // Only the constructor is timed, which covers the attempt to reach an existing server.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto processor = std::make_unique<PluginProcessor>();
    milliseconds = juce::Time::getMillisecondCounterHiRes() - start;
    return processor;
}

bool isServing (PluginProcessor& processor)
{
    // A missing SERVER property converts to false, so this cannot tell a later instance from a
    // departed server; the tests use hasProperty where that matters.
    return (bool) processor.apvts.state[VLW::SERVER];
}

long threadCount()
{
    // Counts the process's threads through Linux /proc, so this helper only works where that
    // directory exists.
    const std::filesystem::directory_iterator tasks ("/proc/self/task");
    return (long) std::distance (begin (tasks), end (tasks));
}

// Reads until the peer closed or the time is up; messages run meanwhile.
std::string readUntilClosed (LoopbackPeer& peer, int timeoutMs)
{
    std::string received;
    VLW::Test::pumpUntil (
        [&] {
            // Bytes are collected on every poll, so anything sent just before the close is kept.
            received += peer.readAvailable();
            return peer.peerClosed;
        },
        timeoutMs);
    return received;
}

// The server greeting "Hello, Server!" frames to 22 bytes, so the wait stops at 22 bytes, at a
// close, or after 5 s.
std::string readGreeting (LoopbackPeer& peer)
{
    std::string received;
    VLW::Test::pumpUntil (
        [&] {
            received += peer.readAvailable();
            return received.size() >= 22 || peer.peerClosed;
        },
        5000);
    return received;
}

TEST (InstanceLink, FirstInstanceServesOnLoopbackOnlyAndAtOnce)
{
    double took = 0;
    auto first = construct (took);

    EXPECT_TRUE (isServing (*first));
    // A refused connection must return quickly rather than waiting out a connect timeout.
    EXPECT_LT (took, 2000.0) << "a refused connection must not cost the time-out";

    LoopbackPeer onLoopback, onOtherAddress;
    EXPECT_TRUE (onLoopback.connect ("127.0.0.1", linkPort));
    EXPECT_FALSE (onOtherAddress.connect ("127.0.0.2", linkPort));
}

TEST (InstanceLink, LaterInstancesGreetAndStayNonServing)
{
    auto first = std::make_unique<PluginProcessor>();
    double took = 0;
    auto second = construct (took);
    auto third = std::make_unique<PluginProcessor>();
    // Runs queued messages briefly before the roles are inspected.
    VLW::Test::pumpFor (50);

    EXPECT_TRUE (isServing (*first));
    // Later instances get no SERVER property at all, which is distinct from false.
    EXPECT_FALSE (second->apvts.state.hasProperty (VLW::SERVER));
    EXPECT_FALSE (third->apvts.state.hasProperty (VLW::SERVER));
    EXPECT_LT (took, 2000.0);

    // The serving instance says false when it goes; nobody takes over, and the next instance
    // constructed serves.
    juce::ValueTree firstState = first->apvts.state;
    // firstState is a ValueTree copy sharing the processor's data, so the false written during
    // destruction stays visible after the reset.
    first.reset();
    EXPECT_TRUE (firstState.hasProperty (VLW::SERVER));
    EXPECT_FALSE ((bool) firstState[VLW::SERVER]);
    EXPECT_FALSE (isServing (*second));
    EXPECT_FALSE (isServing (*third));

    auto fourth = std::make_unique<PluginProcessor>();
    EXPECT_TRUE (isServing (*fourth));
}

TEST (InstanceLink, NewInstanceSendsOneFramedHelloWorldAndCloses)
{
    LoopbackPeer foreign;
    // A listener already holding the port makes the processor behave as a later instance and greet
    // it.
    ASSERT_TRUE (foreign.listen (linkPort, 8));

    double took = 0;
    auto processor = construct (took);

    EXPECT_FALSE (processor->apvts.state.hasProperty (VLW::SERVER));
    EXPECT_LT (took, 2000.0);

    ASSERT_TRUE (foreign.accept (1000));
    // Reading up to 100 bytes within 2 s must yield exactly one 21-byte frame, followed by the
    // close.
    EXPECT_EQ (foreign.read (100, 2000), framed ("Hello, World!"));
    EXPECT_TRUE (foreign.peerClosed);
    EXPECT_EQ (framed ("Hello, World!").size(), 21u);
}

TEST (InstanceLink, ServingInstanceGreetsEachConnectionAndIgnoresWhatItReceives)
{
    auto server = std::make_unique<PluginProcessor>();
    ASSERT_TRUE (isServing (*server));

    // Let the start-up reconnect attempt settle, so only the link could change the state.
    ASSERT_TRUE (VLW::Test::pumpUntil ([&] { return ! server->reconnectRunning.load(); }, 10000));
    VLW::Test::pumpFor (100);

    // Two connections in turn show the greeting goes to each peer, not only the first.
    for (int connection = 0; connection < 2; ++connection)
    {
        LoopbackPeer peer;
        ASSERT_TRUE (peer.connect ("127.0.0.1", linkPort));

        EXPECT_EQ (readGreeting (peer), framed ("Hello, Server!"));

        // The XML snapshot compares the whole state, so any change caused by the received frames
        // would show.
        const auto before = server->apvts.state.toXmlString();
        EXPECT_TRUE (peer.send (framed ("Hello, World!") + framed ("anything at all")));
        VLW::Test::pumpFor (100);
        EXPECT_EQ (server->apvts.state.toXmlString(), before);
    }
}

TEST (InstanceLink, ForeignListenerThatNeverAcceptsMakesInstancesNonServing)
{
    LoopbackPeer foreign;
    ASSERT_TRUE (foreign.listen (linkPort, 8));

    for (int instance = 0; instance < 2; ++instance)
    {
        double took = 0;
        auto processor = construct (took);
        EXPECT_FALSE (processor->apvts.state.hasProperty (VLW::SERVER));
        EXPECT_LT (took, 2000.0);
    }
}

TEST (InstanceLink, BlockedListenerCostsAtMostTheConnectTimeout)
{
    // An accept queue of one, filled by a connection nobody takes: further connection attempts
    // get no answer at all.
    LoopbackPeer blocked, filler;
    // A backlog of 0 plus the unaccepted filler leaves further connects unanswered; construction
    // must still end within the 6.5 s bound.
    ASSERT_TRUE (blocked.listen (linkPort, 0));
    ASSERT_TRUE (filler.connect ("127.0.0.1", linkPort));

    double took = 0;
    auto processor = construct (took);

    EXPECT_LT (took, 6500.0);
    // Nobody answered, so it takes the serving role, although its own listener cannot open.
    EXPECT_TRUE (isServing (*processor));
}

TEST (InstanceLinkFraming, CountsWholeMessagesAndRefusesWrongMagicOrOversizedBodies)
{
    const auto hello = framed ("Hello, World!");
    std::vector<std::string> byteByByte;
    // Turns the 21-byte frame into 21 one-byte reads.
    for (char byte : hello)
        byteByByte.push_back (std::string (1, byte));

    // Bodies up to 1024 bytes are accepted, and 1025 is refused from the header alone. A wrong
    // magic after a whole message leaves that message counted.
    const struct
    {
        const char* name;
        std::vector<std::string> reads;
        bool keepsToFraming;
        std::uint64_t wholeMessages;
    } cases[] = {
        { "whole message", { hello }, true, 1 },
        { "split at every byte", byteByByte, true, 1 },
        { "split inside header and body",
          { hello.substr (0, 5), hello.substr (5, 6), hello.substr (11) },
          true,
          1 },
        { "two in one read", { hello + framed ("Hello, Server!") }, true, 2 },
        { "empty body", { framed ("") }, true, 1 },
        { "header only", { header (13) }, true, 0 },
        { "body not yet complete", { hello.substr (0, 20) }, true, 0 },
        { "largest body", { framed (std::string (1024, 'b')) }, true, 1 },
        { "one byte too large", { header (1025) }, false, 0 },
        { "2 GB announced", { twoGigabytesAnnounced }, false, 0 },
        { "wrong first byte", { "G" }, false, 0 },
        { "wrong last magic byte", { "\x2c\x9e\xb4\xf3" }, false, 0 },
        { "wrong magic after a message", { hello + "GET / HTTP/1.1" }, false, 1 },
    };

    for (const auto& readerCase : cases)
    {
        SCOPED_TRACE (readerCase.name);
        // A fresh reader per case keeps one case's bytes from leaking into the next.
        LinkMessageReader reader;
        for (const auto& bytes : readerCase.reads)
            reader.append (bytes.data(), bytes.size());

        EXPECT_EQ (reader.keepsToFraming(), readerCase.keepsToFraming);
        EXPECT_EQ (reader.wholeMessages(), readerCase.wholeMessages);
    }
}

// The idle limit the server is expected to enforce on peers that stop mid-frame.
constexpr int idleLimitMs = 5000;

class InstanceLinkServing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<PluginProcessor>();
        ASSERT_TRUE (isServing (*server));
        // Waiting for the start-up reconnect keeps its activity out of each test's measurements.
        ASSERT_TRUE (
            VLW::Test::pumpUntil ([&] { return ! server->reconnectRunning.load(); }, 10000));
    }

    // What a peer that misbehaved must not spoil: later instances still find the server, and
    // it goes quickly.
    void expectStillServesAndGoesQuickly()
    {
        // A new instance must still find the server and take no role.
        auto later = std::make_unique<PluginProcessor>();
        EXPECT_FALSE (later->apvts.state.hasProperty (VLW::SERVER));

        LoopbackPeer peer;
        ASSERT_TRUE (peer.connect ("127.0.0.1", linkPort));
        EXPECT_EQ (readGreeting (peer), framed ("Hello, Server!"));

        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Destruction with a greeted peer still connected must finish within a second.
        server.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    }

    std::unique_ptr<PluginProcessor> server;
};

TEST_F (InstanceLinkServing, EachPeerCostsLittleAndIsClosedWhenItBreaksTheFramingOrIdles)
{
    enum class Outcome
    {
        served,
        closedAtOnce,
        closedAfterIdleLimit
    };

    const struct
    {
        const char* name;
        std::string sends;
        Outcome outcome;
    } peers[] = {
        { "an instance's greeting", framed ("Hello, World!"), Outcome::served },
        { "2 GB announced", twoGigabytesAnnounced, Outcome::closedAtOnce },
        { "junk", "GET / HTTP/1.1\r\n\r\n", Outcome::closedAtOnce },
        { "a header and nothing more", header (13), Outcome::closedAfterIdleLimit },
    };

    for (const auto& peerCase : peers)
    {
        SCOPED_TRACE (peerCase.name);
        const auto residentBefore = residentKilobytes();
        const auto connected = juce::Time::getMillisecondCounterHiRes();

        LoopbackPeer peer;
        ASSERT_TRUE (peer.connect ("127.0.0.1", linkPort));
        EXPECT_EQ (readGreeting (peer), framed ("Hello, Server!"));
        EXPECT_TRUE (peer.send (peerCase.sends));

        switch (peerCase.outcome)
        {
        case Outcome::served:
            // Closing is the peer's choice.
            EXPECT_EQ (peer.read (1, 500), "");
            EXPECT_FALSE (peer.peerClosed);
            break;
        case Outcome::closedAtOnce:
            // Half the idle limit is enough, and nothing follows the greeting before the close.
            EXPECT_EQ (readUntilClosed (peer, idleLimitMs / 2), "");
            EXPECT_TRUE (peer.peerClosed);
            break;
        case Outcome::closedAfterIdleLimit:
            // header (13) announces a body that never comes, so the close should wait for the idle
            // limit, measured from the connect.
            readUntilClosed (peer, 4 * idleLimitMs);
            EXPECT_TRUE (peer.peerClosed);
            EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - connected, idleLimitMs);
            break;
        }

        // What the server does with the bytes is done once the peer has gone.
        peer.close();
        VLW::Test::pumpFor (500);
        // Resident growth must stay under 32 MB, so the announced 2 GB body must not be allocated.
        EXPECT_LT (residentKilobytes() - residentBefore, 32 * 1024);
    }

    expectStillServesAndGoesQuickly();
}

TEST_F (InstanceLinkServing, HundredHeldConnectionsCostBoundedMemoryAndThreads)
{
    // Of 100 peers held open at once, the server keeps at most 16; the rest must be closed.
    constexpr int peerCount = 100, keptAtMost = 16;
    const auto residentBefore = residentKilobytes();
    const auto threadsBefore = threadCount();

    std::vector<LoopbackPeer> peers (peerCount);
    std::vector<std::string> received (peerCount);
    for (auto& peer : peers)
        ASSERT_TRUE (peer.connect ("127.0.0.1", linkPort));

    // Drains every peer on each poll and counts those the server has closed.
    const auto countClosed = [&] {
        int closed = 0;
        for (int i = 0; i < peerCount; ++i)
        {
            received[(size_t) i] += peers[(size_t) i].readAvailable();
            closed += peers[(size_t) i].peerClosed ? 1 : 0;
        }
        return closed;
    };

    // The ones over the limit are closed as they come; the rest are held while this is measured.
    EXPECT_TRUE (VLW::Test::pumpUntil ([&] { return countClosed() >= peerCount - keptAtMost; },
                                       4 * idleLimitMs));
    // At most 8 extra threads for 100 connections rules out one thread per peer.
    EXPECT_LE (threadCount() - threadsBefore, 8);
    EXPECT_LT (residentKilobytes() - residentBefore, 32 * 1024);

    // None is kept for ever. Only the kept ones were greeted; the others saw nothing but the close.
    EXPECT_TRUE (
        VLW::Test::pumpUntil ([&] { return countClosed() == peerCount; }, 4 * idleLimitMs));
    // Exactly 16 peers got the greeting, and the other 84 got nothing but the close.
    EXPECT_EQ (std::count (received.begin(), received.end(), framed ("Hello, Server!")),
               keptAtMost);
    EXPECT_EQ (std::count (received.begin(), received.end(), ""), peerCount - keptAtMost);

    // After the flood, a new instance must still find the server, and shutdown must stay fast.
    expectStillServesAndGoesQuickly();
}
} // namespace
