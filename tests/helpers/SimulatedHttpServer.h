#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <vector>

namespace VLW::Test
{
// The unit's HTTP side: "/dinfo" (name and serial number), "/info" (UDP port and knob report)
// and "/knob?..." (recorded). Every request is recorded with its arrival time. On demand it
// misbehaves the ways a real unit or network can.
class SimulatedHttpServer
{
public:
    enum class Behaviour
    {
        normal,
        silent,             // accepts, reads the request, never answers
        slow,               // the normal answer byte by byte, one byte per pause
        segmented,          // the normal answer in two parts, the second after a pause
        zeroByte,           // a zero byte in the middle of the normal answer
        garbage,            // bytes that are no valid UTF-8 text
        huge,               // far more than any receive buffer
        notFound,           // "HTTP/1.1 404 Not Found" with "Error 404" in the page
        serverError,        // "HTTP/1.1 500 Internal Server Error"
        closeWithoutAnswer, // reads the request and closes
        reset,              // resets the connection once a request has come, unrecorded
    };

    struct Request
    {
        juce::String path;
        juce::String raw;
        juce::String peerAddress;
        double arrivalMs = 0.0; // juce::Time::getMillisecondCounterHiRes
    };

    // Port 0 picks a free port.
    explicit SimulatedHttpServer (const juce::String& address = "127.0.0.1", int port = 0);
    ~SimulatedHttpServer();

    int getPort() const { return port; }
    bool isListening() const;

    // Without a listener, connections are refused.
    void stopListening();
    bool startListening();

    // While not accepting, connections wait in the listener's backlog, their requests unread;
    // accepting again serves them in the order they came.
    void setAccepting (bool shouldAccept) { accepting = shouldAccept; }

    // As the unit's own server: requests are recorded and handled one at a time, in the order
    // their connections were accepted. Set before the first connection.
    void setHandlesRequestsInOrder (bool inOrder) { handlesInOrder = inOrder; }

    // Connections accepted so far, whatever became of them.
    int connectionsAccepted() const { return accepted; }

    // Connections whose request has been handled (recorded, reset or found empty). With requests
    // handled in order, a count of n means the first n accepted are through.
    int connectionsHandled() const { return handled; }

    void setBehaviour (Behaviour newBehaviour) { behaviour = newBehaviour; }
    void setSerial (const juce::String& newSerial);
    void setUdpPort (int newPort) { udpPort = newPort; }
    void setSlowByteDelayMs (int ms) { slowByteDelayMs = ms; }

    // Slow and segmented answers stop after their first part (a byte, or the first half) until
    // releaseHeldAnswers(): a client's single read then gets exactly that part, however late
    // its thread runs.
    void holdAnswersAfterTheFirstPart();
    void releaseHeldAnswers();

    // These exact bytes answer the path (the part before "?"), whatever the behaviour.
    void setRawAnswer (const juce::String& path, const juce::MemoryBlock& bytes);
    void setRawAnswer (const juce::String& path, const juce::String& text);

    // The knob report of "/info": per control its value and override flag.
    struct Knob
    {
        double value = 0.0;
        int overrideFlag = 0;
    };
    void setKnobs (const std::array<Knob, 8>& newKnobs);

    // Called on the connection's thread with each request, before it is answered.
    void setRequestHandler (std::function<void (const Request&)> handler);

    juce::String dinfoAnswer() const;
    juce::String infoAnswer() const;

    std::vector<Request> requests() const;
    std::vector<Request> requestsStartingWith (const juce::String& pathStart) const;
    void clearRequests();

    // Waits, pumping the message loop when called on the message thread, until at least count
    // requests whose path starts with pathStart have arrived.
    bool waitForRequests (int count, int timeoutMs, const juce::String& pathStart = {});

private:
    class AcceptThread;

    class Turn;

    void acceptOne();
    void serve (juce::StreamingSocket& connection, int ticket);
    static void resetConnection (juce::StreamingSocket& connection);
    Request readRequest (juce::StreamingSocket& connection);
    juce::MemoryBlock answerFor (const juce::String& path) const;
    void sendAnswer (juce::StreamingSocket& connection, const juce::MemoryBlock& answer);
    void pause (int ms) const;
    void pauseUntil (double dueMs) const; // juce::Time::getMillisecondCounterHiRes
    void waitWhileAnswersAreHeld() const;

    const juce::String address;
    int port = 0;

    mutable juce::CriticalSection listenerLock;
    std::unique_ptr<juce::StreamingSocket> listener;

    std::atomic<Behaviour> behaviour { Behaviour::normal };
    std::atomic<int> udpPort { 50123 };
    std::atomic<int> slowByteDelayMs { 30 };
    std::atomic<bool> stopping { false };
    std::atomic<bool> accepting { true };
    std::atomic<bool> handlesInOrder { false };
    std::atomic<int> accepted { 0 };
    std::atomic<int> handled { 0 };
    std::mutex turnLock;
    std::condition_variable turnTaken;
    int turnsServed = 0;
    std::atomic<bool> holdingAnswers { false };
    juce::WaitableEvent heldAnswersReleased { true };

    mutable juce::CriticalSection dataLock;
    juce::String serial { "VLW0012345" };
    std::map<juce::String, juce::MemoryBlock> rawAnswers;
    std::vector<Request> received;
    std::array<Knob, 8> knobs;
    std::mutex handlerLock;
    std::function<void (const Request&)> requestHandler;

    juce::ThreadPool connectionPool { 8 };
    std::unique_ptr<AcceptThread> acceptThread;
};
} // namespace VLW::Test
