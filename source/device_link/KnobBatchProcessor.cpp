#include "device_link/KnobBatchProcessor.h"

#include "Ipv4Address.h"
#include "TcpSocket.h"

KnobBatchProcessor::KnobBatchProcessor()
{
    sender = std::thread ([this] { sendUntilStopped(); });
    startTimer (5);
}

KnobBatchProcessor::~KnobBatchProcessor()
{
    stopTimer();

    // Every wait of a request gives up within one poll slice once stopping is set.
    stopping = true;
    requestReady.signal();
    sender.join();
}

void KnobBatchProcessor::queueValue (const juce::String& parameterId, const juce::String& valueText,
                                     const juce::String& ip, int port)
{
    const juce::ScopedLock sl (lock);
    pendingValues.set (parameterId, valueText);
    deviceIp = ip;
    httpPort = port;
}

juce::String KnobBatchProcessor::buildPath() const
{
    const juce::ScopedLock sl (lock);

    // The map iterates slot by slot; the IDs "0" to "7" hash into ascending slots.
    juce::StringArray pairs;
    for (juce::HashMap<juce::String, juce::String>::Iterator i (pendingValues); i.next();)
        pairs.add (i.getKey() + "/" + i.getValue());

    return "/knob?" + pairs.joinIntoString ("/");
}

juce::String KnobBatchProcessor::buildAddress() const
{
    const juce::ScopedLock sl (lock);
    return "http://" + deviceIp + ":" + juce::String (httpPort) + buildPath();
}

void KnobBatchProcessor::timerCallback()
{
    // The audio thread waits on this lock: map work only.
    const juce::ScopedLock sl (lock);
    if (! senderBusy)
        handOverPendingValues();
}

// Called under the lock with the sender free.
void KnobBatchProcessor::handOverPendingValues()
{
    if (pendingValues.size() == 0)
        return;

    nextRequest = { deviceIp, httpPort, buildPath() };
    pendingValues.clear();
    senderBusy = true;
    requestReady.signal();
}

void KnobBatchProcessor::sendUntilStopped()
{
    juce::Thread::setCurrentThreadName ("Knob sender");

    while (! stopping)
    {
        requestReady.wait (-1);
        if (stopping)
            break;

        Request request;
        {
            const juce::ScopedLock sl (lock);
            request = nextRequest;
        }

        send (request, [this] { return stopping.load(); });

        // Values that came meanwhile waited for this sender, not for the next tick.
        const juce::ScopedLock sl (lock);
        senderBusy = false;
        handOverPendingValues();
    }
}

juce::String KnobBatchProcessor::requestText (const Request& request)
{
    // Byte for byte what the unit has always been sent; the path goes out verbatim, neither
    // split nor escaped, and port 80 is left out of the Host line.
    const auto host =
        request.port == 80 ? request.ip : request.ip + ":" + juce::String (request.port);
    return "GET " + request.path + " HTTP/1.1\r\nHost: " + host
           + "\r\nUser-Agent: JUCE/7.0.5\r\nConnection: close\r\n\r\n";
}

void KnobBatchProcessor::send (const Request& request, const std::function<bool()>& shouldGiveUp)
{
    // Straight to the unit: no proxy ever stands between it and the plug-in. A batch that
    // cannot go out in time is dropped; the next one carries newer values anyway.
    // A port outside 1..65535 is no port, never the number cut to 16 bits.
    const auto address = VLW::Ipv4Address::parse (request.ip);
    if (! address || request.port < 1 || request.port > 65535)
        return;

    VLW::TcpSocket socket;
    if (! socket.isValid() || ! socket.setBlocking (false))
        return;

    const auto start = socket.startConnect (*address, request.port);
    if (start == VLW::TcpSocket::ConnectStart::failed
        || (start == VLW::TcpSocket::ConnectStart::inProgress
            && ! socket.waitUntilConnected (connectLimitMs, shouldGiveUp)))
        return;

    // A request of a few dozen bytes fits the empty send buffer; the limit only guards a
    // connection that stalls at once.
    const auto text = requestText (request);
    if (! socket.sendAll (text.toRawUTF8(), text.getNumBytesAsUTF8(), connectLimitMs, shouldGiveUp))
        return;

    // The answer is of no interest; the connection stays open until the unit starts it, as the
    // unit has always seen it, but never longer than closeLimitMs.
    socket.waitUntilReadable (closeLimitMs, shouldGiveUp);
}
