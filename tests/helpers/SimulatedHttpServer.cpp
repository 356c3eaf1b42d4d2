/*
 * Simulates the unit's HTTP server: an accept thread loops on acceptOne(), which takes connections
 * from the listener under listenerLock, numbers them with consecutive tickets and hands each to an
 * eight-thread pool. There serve() reads the request, uses a Turn to record it and run the test's
 * handler in ticket order when that is asked for, then answers according to the current behaviour.
 * dataLock guards the serial, raw answers, recorded requests and knobs; turnLock with turnTaken
 * orders the tickets; tests change the other settings through atomics. The destructor sets
 * stopping first, which cuts short reads, pauses and waits, then stops the accept thread and the
 * pool and closes the listener last.
 */
#include "SimulatedHttpServer.h"
#include "MessagePump.h"
#include "UnitNumberText.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <string>
#include <pthread.h>
#include <sys/socket.h>

namespace VLW::Test
{
namespace
{
// Takes the UTF-8 bytes without a terminating zero, so the block holds exactly the text that gets
// sent.
juce::MemoryBlock bytesOf (const juce::String& text)
{
    // JUCE copies even zero bytes from its empty (null) block.
    if (text.isEmpty())
        return {};
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// Connection: close lets a client take the end of the stream as the end of the body, which the
// huge answer needs because it gives no length.
const juce::String okHeader (const juce::String& contentType)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nConnection: close\r\n\r\n";
}
} // namespace

// Loops on acceptOne(), which returns after at most about 25 ms, so threadShouldExit() is checked
// often enough for stopThread() to succeed.
class SimulatedHttpServer::AcceptThread : public juce::Thread
{
public:
    explicit AcceptThread (SimulatedHttpServer& s)
        : juce::Thread ("SimulatedHttpServer"), server (s)
    {}

    void run() override
    {
        while (! threadShouldExit())
            server.acceptOne();
    }

private:
    SimulatedHttpServer& server;
};

SimulatedHttpServer::SimulatedHttpServer (const juce::String& addressToBind, int portToBind)
    : address (addressToBind), port (portToBind)
{
    // Default knob values rise by 10 per control: 0, 10, 20 and so on up to 70 for control 7.
    for (size_t control = 0; control < knobs.size(); ++control)
        knobs[control].value = 10.0 * (double) control;

    // The listener exists before the accept thread runs; a failed bind leaves isListening() false
    // and getPort() at the port asked for.
    startListening();
    acceptThread = std::make_unique<AcceptThread> (*this);
    acceptThread->startThread();
}

SimulatedHttpServer::~SimulatedHttpServer()
{
    // The limits only guard against a hang: a busy machine may leave these threads unscheduled
    // for a while, and a thread killed by force ends the test process.
    {
        const std::lock_guard<std::mutex> sl (turnLock);
        // Set under turnLock so that a Turn waiting in turnTaken cannot test its condition between
        // this store and the notify, and miss the wakeup.
        stopping = true;
    }
    turnTaken.notify_all();
    acceptThread->stopThread (10000);
    // Waits for serve() jobs to finish; with stopping set, their reads, pauses and held answers
    // end early.
    connectionPool.removeAllJobs (true, 5000);
    // Closed only once the accept thread is gone, so no accept can still be using the listener.
    stopListening();
}

bool SimulatedHttpServer::isListening() const
{
    const juce::ScopedLock sl (listenerLock);
    return listener != nullptr;
}

// Returns true at once when already listening; otherwise binds a new listener and remembers the
// port it got.
bool SimulatedHttpServer::startListening()
{
    const juce::ScopedLock sl (listenerLock);
    if (listener != nullptr)
        return true;

    auto socket = std::make_unique<juce::StreamingSocket>();
    if (! socket->createListener (port, address))
        return false;

    // With port 0 the system picks the port, for example 40123, and getPort() returns that; a
    // later startListening() after stopListening() binds 40123 again.
    port = socket->getBoundPort();
    listener = std::move (socket);
    return true;
}

void SimulatedHttpServer::stopListening()
{
    const juce::ScopedLock sl (listenerLock);
    listener.reset();
}

// A connection's turn to be recorded and handled: in order of acceptance when the server
// handles requests in order, at once otherwise. Every connection passes its turn on.
class SimulatedHttpServer::Turn
{
public:
    // With in-order handling, ticket 2 waits until turnsServed reaches 2, that is until the Turn
    // of ticket 1 has ended; stopping releases any waiter.
    Turn (SimulatedHttpServer& s, int ticketToWaitFor) : server (s), ticket (ticketToWaitFor)
    {
        std::unique_lock<std::mutex> sl (server.turnLock);
        if (server.handlesInOrder)
            server.turnTaken.wait (
                sl, [this] { return server.turnsServed >= ticket || server.stopping; });
    }

    ~Turn()
    {
        {
            const std::lock_guard<std::mutex> sl (server.turnLock);
            // std::max keeps the count from going back when turns end out of order: if ticket 3
            // ends first it sets 4, and ticket 1 ending later leaves it at 4.
            server.turnsServed = std::max (server.turnsServed, ticket + 1);
        }
        ++server.handled;
        server.turnTaken.notify_all();
    }

private:
    SimulatedHttpServer& server;
    const int ticket;
};

void SimulatedHttpServer::acceptOne()
{
    std::shared_ptr<juce::StreamingSocket> connection;
    // While not accepting, nothing is taken from the listener, so connections wait in its backlog.
    if (accepting)
    {
        // Short waits under the lock, so stopListening never races an accept.
        const juce::ScopedLock sl (listenerLock);
        if (listener != nullptr && listener->waitUntilReady (true, 20) == 1)
            connection.reset (listener->waitForNextConnection());
    }

    if (connection == nullptr)
    {
        // Also reached when the 20 ms wait found no connection; the short sleep keeps the loop
        // from spinning while not accepting or not listening.
        juce::Thread::sleep (5);
        return;
    }

    // Only the accept thread increments accepted, so tickets are consecutive and follow the order
    // of acceptance.
    const int ticket = accepted++;
    // The job's copy of the shared pointer keeps the connection alive until serve() has returned.
    connectionPool.addJob ([this, connection, ticket] { serve (*connection, ticket); });
}

void SimulatedHttpServer::serve (juce::StreamingSocket& connection, int ticket)
{
    // A client that hangs up early must not end the test process through SIGPIPE; blocked only
    // on the server's own threads, so a client that raised it would still be caught.
    sigset_t pipeSignal;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSignal, nullptr);

    // Read before taking a turn, so in-order handling orders only the recording, the handler and
    // the reset, not the reads.
    const auto request = readRequest (connection);
    {
        const Turn turn (*this, ticket);

        // A bare connection test sends nothing.
        if (request.raw.isEmpty())
            return;

        // A reset happens before recording, so a reset connection is counted as handled but never
        // appears in requests().
        if (behaviour.load() == Behaviour::reset)
        {
            resetConnection (connection);
            return;
        }

        {
            const juce::ScopedLock sl (dataLock);
            received.push_back (request);
        }

        // Held while the handler runs, so clearing it waits for a handler under way.
        const std::lock_guard<std::mutex> sl (handlerLock);
        if (requestHandler)
            requestHandler (request);
    }

    // Read again after the handler, so a handler that changes the behaviour affects the answer to
    // its own request.
    const auto now = behaviour.load();
    if (now == Behaviour::closeWithoutAnswer)
        return;

    if (now == Behaviour::silent)
    {
        // Keeps the connection open without a reply for 10 s, or until stopping, before it closes.
        pause (10000);
        return;
    }

    sendAnswer (connection, answerFor (request.path));
}

void SimulatedHttpServer::resetConnection (juce::StreamingSocket& connection)
{
    // Closing with a zero linger time sends a reset instead of an orderly close.
    const linger immediately { 1, 0 };
    setsockopt (connection.getRawSocketHandle(), SOL_SOCKET, SO_LINGER, &immediately,
                sizeof (immediately));
    connection.close();
}

SimulatedHttpServer::Request SimulatedHttpServer::readRequest (juce::StreamingSocket& connection)
{
    Request request;
    juce::MemoryBlock bytes;
    // A client that never finishes its headers is given up on after 2 s, and whatever arrived by
    // then is treated as the request.
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    while (juce::Time::getMillisecondCounter() < deadline && ! stopping)
    {
        if (connection.waitUntilReady (true, 20) != 1)
            continue;

        char buffer[1024];
        const int count = connection.read (buffer, sizeof (buffer), false);
        // Zero or less means the peer closed or the read failed; what came so far is kept.
        if (count <= 0)
            break;

        bytes.append (buffer, (size_t) count);
        // Reading stops at the end of the headers, so a request body is not read.
        if (bytes.toString().contains ("\r\n\r\n"))
            break;
    }

    request.arrivalMs = juce::Time::getMillisecondCounterHiRes();
    request.raw = bytes.toString();
    request.peerAddress = connection.getHostName();
    // "GET /knob?a=1 HTTP/1.1" gives the path "/knob?a=1"; a first line without "GET " gives an
    // empty path.
    request.path = request.raw.upToFirstOccurrenceOf ("\r\n", false, false)
                       .fromFirstOccurrenceOf ("GET ", false, false)
                       .upToLastOccurrenceOf (" HTTP/", false, false);
    return request;
}

juce::MemoryBlock SimulatedHttpServer::answerFor (const juce::String& path) const
{
    // The query is dropped, so "/knob?a=1" looks up "/knob".
    const auto page = path.upToFirstOccurrenceOf ("?", false, false);
    {
        const juce::ScopedLock sl (dataLock);
        // Raw answers are looked up before any behaviour is checked, so they take precedence even
        // over notFound or garbage.
        if (const auto raw = rawAnswers.find (page); raw != rawAnswers.end())
            return raw->second;
    }

    const auto now = behaviour.load();

    if (now == Behaviour::notFound)
        return bytesOf ("HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n<html><body>Error 404: "
                        + page + " not found</body></html>");

    if (now == Behaviour::serverError)
        return bytesOf ("HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n\r\n");

    if (now == Behaviour::garbage)
    {
        juce::MemoryBlock noise;
        // Chunk lengths cycle from 1 to 8 bytes: 37 full cycles of 36 bytes plus 1+2+3+4, which
        // makes 1342 bytes.
        for (int i = 0; i < 300; ++i)
            noise.append ("\xff\xfe\xc3\x28\xe2\x82\xf0\x9f", (size_t) 1 + (size_t) (i % 8));
        return noise;
    }

    // The body follows as it is sent (sendAnswer).
    if (now == Behaviour::huge)
        return bytesOf (okHeader ("text/plain"));

    if (page == "/dinfo")
        return bytesOf (dinfoAnswer());
    if (page == "/info")
        return bytesOf (infoAnswer());
    if (page == "/knob")
        return bytesOf (okHeader ("text/plain") + "OK");

    // Any other page gets a 404 with no body.
    return bytesOf ("HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n");
}

void SimulatedHttpServer::sendAnswer (juce::StreamingSocket& connection,
                                      const juce::MemoryBlock& answer)
{
    const auto* data = static_cast<const char*> (answer.getData());
    const auto size = (int) answer.getSize();

    const auto now = behaviour.load();

    if (now == Behaviour::slow)
    {
        // Each byte is due one pause after the one before it; a thread that runs late catches up
        // instead of stretching the answer, so how long it takes does not depend on the load.
        auto due = juce::Time::getMillisecondCounterHiRes();
        for (int i = 0; i < size && ! stopping; ++i)
        {
            due += slowByteDelayMs;
            pauseUntil (due);
            if (connection.write (data + i, 1) != 1)
                return;
            if (i == 0)
            {
                // After the first byte, sending waits while answers are held; due then restarts
                // from the current time, so the remaining bytes keep their spacing instead of
                // rushing out to make up for the hold.
                waitWhileAnswersAreHeld();
                due = juce::Time::getMillisecondCounterHiRes();
            }
        }
        return;
    }

    if (now == Behaviour::segmented)
    {
        // An answer of 101 bytes goes out as 50 bytes and then 51.
        connection.write (data, size / 2);
        waitWhileAnswersAreHeld();
        pause (200);
        connection.write (data + size / 2, size - size / 2);
        return;
    }

    if (now == Behaviour::huge)
    {
        // Sent from one small block: built whole first, the answer took a busy machine under
        // ThreadSanitizer longer than a client waits for its first byte.
        connection.write (data, size);
        const std::string filler (64 * 1024, 'x');
        // 2 MiB of filler in 64 KiB writes, 32 in all; a short write means the client has gone,
        // and sending stops.
        for (int sent = 0; sent < 2 * 1024 * 1024 && ! stopping; sent += (int) filler.size())
            if (connection.write (filler.data(), (int) filler.size()) != (int) filler.size())
                return;
        return;
    }

    if (now == Behaviour::zeroByte)
    {
        // For a 100-byte answer this sends 50 bytes, a zero byte, then the other 50, 101 bytes in
        // all.
        juce::MemoryBlock withZero (data, (size_t) size / 2);
        withZero.append ("\0", 1);
        withZero.append (data + size / 2, (size_t) (size - size / 2));
        connection.write (withZero.getData(), (int) withZero.getSize());
        return;
    }

    connection.write (data, size);
}

void SimulatedHttpServer::pause (int ms) const
{
    pauseUntil (juce::Time::getMillisecondCounterHiRes() + ms);
}

// By the clock, not by counting sleeps: on a busy machine each sleep takes longer than asked.
void SimulatedHttpServer::pauseUntil (double dueMs) const
{
    // Sleeps for the time left, rounded up and kept between 1 and 5 ms: with 2.3 ms left it sleeps
    // 3 ms, with 40 ms left it sleeps 5 ms and checks again; stopping ends the wait at once.
    for (auto now = juce::Time::getMillisecondCounterHiRes(); now < dueMs && ! stopping;
         now = juce::Time::getMillisecondCounterHiRes())
        juce::Thread::sleep (juce::jlimit (1, 5, (int) std::ceil (dueMs - now)));
}

void SimulatedHttpServer::holdAnswersAfterTheFirstPart()
{
    // The event is reset before the flag is set, so a release signalled earlier cannot let the
    // next answer past its hold.
    heldAnswersReleased.reset();
    holdingAnswers = true;
}

void SimulatedHttpServer::releaseHeldAnswers()
{
    holdingAnswers = false;
    // The flag is cleared and the event is manual-reset, so every waiter wakes and later answers
    // do not stop at all.
    heldAnswersReleased.signal();
}

void SimulatedHttpServer::waitWhileAnswersAreHeld() const
{
    // Polls in 20 ms steps so that stopping also ends the wait.
    while (holdingAnswers && ! stopping && ! heldAnswersReleased.wait (20))
    {}
}

void SimulatedHttpServer::setSerial (const juce::String& newSerial)
{
    const juce::ScopedLock sl (dataLock);
    serial = newSerial;
}

void SimulatedHttpServer::setRawAnswer (const juce::String& path, const juce::MemoryBlock& bytes)
{
    const juce::ScopedLock sl (dataLock);
    // Copy-constructed: JUCE's assignment of an empty block passes a null pointer to memcpy.
    rawAnswers.erase (path);
    rawAnswers.emplace (path, bytes);
}

void SimulatedHttpServer::setRawAnswer (const juce::String& path, const juce::String& text)
{
    setRawAnswer (path, bytesOf (text));
}

juce::String SimulatedHttpServer::dinfoAnswer() const
{
    // dataLock is held while serial is read into the page.
    const juce::ScopedLock sl (dataLock);
    return okHeader ("text/html")
           + "<html><head><title>Vorlund Velmora</title></head><body>\n"
             "<p>Device: VMZ</p>\n"
             "<p>SNR: \""
           + serial
           + "\"</p>\n"
             "<p>Firmware: 2.1.7</p>\n"
             "</body></html>\n";
}

void SimulatedHttpServer::setKnobs (const std::array<Knob, 8>& newKnobs)
{
    const juce::ScopedLock sl (dataLock);
    knobs = newKnobs;
}

void SimulatedHttpServer::setRequestHandler (std::function<void (const Request&)> handler)
{
    const std::lock_guard<std::mutex> sl (handlerLock);
    requestHandler = std::move (handler);
}

juce::String SimulatedHttpServer::infoAnswer() const
{
    juce::StringArray entries;
    {
        const juce::ScopedLock sl (dataLock);
        // Each control becomes "[<value>,0,0,0,<overrideFlag>]", with the value written by
        // unitNumberText.
        for (const auto& knob : knobs)
            entries.add ("[" + juce::String (unitNumberText (knob.value)) + ",0,0,0,"
                         + juce::String (knob.overrideFlag) + "]");
    }

    // udpPort is atomic, so it is read without dataLock.
    return okHeader ("application/json") + "{\"port\": " + juce::String (udpPort.load())
           + ", \"knobs\": [" + entries.joinIntoString (", ") + "], \"comp\": 7}";
}

std::vector<SimulatedHttpServer::Request> SimulatedHttpServer::requests() const
{
    const juce::ScopedLock sl (dataLock);
    // A copy, so callers can go through it without holding dataLock.
    return received;
}

std::vector<SimulatedHttpServer::Request>
SimulatedHttpServer::requestsStartingWith (const juce::String& pathStart) const
{
    std::vector<Request> matching;
    for (auto& request : requests())
        if (request.path.startsWith (pathStart))
            matching.push_back (request);
    return matching;
}

void SimulatedHttpServer::clearRequests()
{
    const juce::ScopedLock sl (dataLock);
    received.clear();
}

bool SimulatedHttpServer::waitForRequests (int count, int timeoutMs, const juce::String& pathStart)
{
    // The default empty pathStart counts every recorded request.
    const auto arrived = [&] { return (int) requestsStartingWith (pathStart).size() >= count; };

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // On the message thread, waiting goes through pumpMessagesUntil so that work queued for that
    // thread can run in the meantime.
    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
        return pumpMessagesUntil (arrived, timeoutMs);

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! arrived() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);
    // Checked once more after the deadline, so a request that arrived during the last sleep still
    // counts.
    return arrived();
}

} // namespace VLW::Test
