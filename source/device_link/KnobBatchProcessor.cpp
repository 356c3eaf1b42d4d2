#include "device_link/KnobBatchProcessor.h"

#include "Ipv4Address.h"
#include "TcpSocket.h"

#include <algorithm>

KnobBatchProcessor::KnobBatchProcessor()
{
    sender = std::thread ([this] { sendUntilStopped(); });
    startTimer (5);
}

KnobBatchProcessor::~KnobBatchProcessor()
{
    stopTimer();

    // Every wait of the sender gives up within one poll slice once stopping is set.
    stopping = true;
    requestReady.signal();
    sender.join();
}

void KnobBatchProcessor::queueValue (const juce::String& parameterId, const juce::String& valueText,
                                     const juce::String& ip, int port)
{
    queueValue (parameterId, valueText, ip, port, getForgetCount (parameterId));
}

void KnobBatchProcessor::queueValue (const juce::String& parameterId, const juce::String& valueText,
                                     const juce::String& ip, int port,
                                     juce::uint32 forgetCountAtDecision)
{
    const juce::ScopedLock sl (lock);
    if (forgetCountAtDecision != getForgetCount (parameterId))
        return;

    pendingValues.set (parameterId, valueText);
    deviceIp = ip;
    httpPort = port;
}

// The controls' IDs are single digits. Read without building a text: the host's audio thread asks.
size_t KnobBatchProcessor::forgetSlot (const juce::String& parameterId)
{
    const auto digit = (int) parameterId[0] - '0';
    return parameterId.length() == 1 && digit >= 0 && digit < (int) numControls ? (size_t) digit
                                                                                : numControls;
}

// Both counts only grow, so their sum changes with every forget of the control.
juce::uint32 KnobBatchProcessor::getForgetCount (const juce::String& parameterId) const noexcept
{
    return allForgets.load() + controlForgets[forgetSlot (parameterId)].load();
}

void KnobBatchProcessor::forgetPendingValue (const juce::String& parameterId)
{
    const juce::ScopedLock sl (lock);
    ++controlForgets[forgetSlot (parameterId)];
    pendingValues.remove (parameterId);

    auto& pairs = nextRequest.pairs;
    pairs.erase (std::remove_if (pairs.begin(), pairs.end(),
                                 [&] (const auto& pair) { return pair.first == parameterId; }),
                 pairs.end());
}

void KnobBatchProcessor::forgetPendingValues()
{
    const juce::ScopedLock sl (lock);
    ++allForgets;
    pendingValues.clear();
    nextRequest.pairs.clear();
}

KnobBatchProcessor::Pairs KnobBatchProcessor::pendingPairs() const
{
    const juce::ScopedLock sl (lock);

    // The map iterates slot by slot; the IDs "0" to "7" hash into ascending slots.
    Pairs pairs;
    for (juce::HashMap<juce::String, juce::String>::Iterator i (pendingValues); i.next();)
        pairs.emplace_back (i.getKey(), i.getValue());
    return pairs;
}

// What the batch on the sender still holds: forgets since its hand-over took theirs out.
KnobBatchProcessor::Pairs KnobBatchProcessor::pairsStillWanted() const
{
    const juce::ScopedLock sl (lock);
    return nextRequest.pairs;
}

juce::String KnobBatchProcessor::pathFor (const Pairs& pairs)
{
    juce::StringArray texts;
    for (const auto& [id, value] : pairs)
        texts.add (id + "/" + value);
    return "/knob?" + texts.joinIntoString ("/");
}

juce::String KnobBatchProcessor::buildAddress() const
{
    const juce::ScopedLock sl (lock);
    return "http://" + deviceIp + ":" + juce::String (httpPort) + pathFor (pendingPairs());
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

    nextRequest = { deviceIp, httpPort, pendingPairs() };
    pendingValues.clear();
    senderBusy = true;
    requestReady.signal();
}

// Under the lock: what the failed batch still holds goes back, unless the control has a newer
// value waiting.
void KnobBatchProcessor::returnUndelivered()
{
    for (const auto& [id, value] : nextRequest.pairs)
        if (! pendingValues.contains (id))
            pendingValues.set (id, value);
    nextRequest.pairs.clear();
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

        // Everything it held may have been forgotten since it was handed over.
        const auto startedMs = juce::Time::getMillisecondCounter();
        const auto outcome = request.pairs.empty() ? Outcome::forgotten : send (request);

        if (outcome == Outcome::notDelivered)
        {
            {
                const juce::ScopedLock sl (lock);
                returnUndelivered();
            }
            // A unit that refuses or resets at once must not get an attempt every few ms.
            waitUntil (startedMs + (juce::uint32) retryIntervalMs);
        }

        // Values that came meanwhile waited for this sender, not for the next tick.
        const juce::ScopedLock sl (lock);
        senderBusy = false;
        handOverPendingValues();
    }
}

// Sleeps until then, or until the sender is stopped. Nothing else signals requestReady while
// the sender is busy.
void KnobBatchProcessor::waitUntil (juce::uint32 timeMs)
{
    for (auto now = juce::Time::getMillisecondCounter(); ! stopping && now < timeMs;
         now = juce::Time::getMillisecondCounter())
        requestReady.wait ((int) (timeMs - now));
}

juce::String KnobBatchProcessor::requestText (const Request& request, const Pairs& pairs)
{
    // Byte for byte what the unit has always been sent; the path goes out verbatim, neither
    // split nor escaped, and port 80 is left out of the Host line.
    const auto host =
        request.port == 80 ? request.ip : request.ip + ":" + juce::String (request.port);
    return "GET " + pathFor (pairs) + " HTTP/1.1\r\nHost: " + host
           + "\r\nUser-Agent: JUCE/7.0.5\r\nConnection: close\r\n\r\n";
}

KnobBatchProcessor::Outcome KnobBatchProcessor::send (const Request& request)
{
    // Straight to the unit: no proxy ever stands between it and the plug-in. A port outside
    // 1..65535 is no port, never the number cut to 16 bits; without an address there is no unit
    // to wait for, and the next unit found takes its own values over anyway.
    const auto address = VLW::Ipv4Address::parse (request.ip);
    if (! address || request.port < 1 || request.port > 65535)
        return Outcome::undeliverable;

    VLW::TcpSocket socket;
    if (! socket.isValid() || ! socket.setBlocking (false))
        return Outcome::notDelivered;

    const auto shouldGiveUp = [this] { return giveUp(); };
    const auto start = socket.startConnect (*address, request.port);
    if (start == VLW::TcpSocket::ConnectStart::failed
        || (start == VLW::TcpSocket::ConnectStart::inProgress
            && ! socket.waitUntilConnected (connectLimitMs, shouldGiveUp)))
        return Outcome::notDelivered;

    // The connection can take a while (the unit's hardware address may still be being looked
    // up): what was forgotten meanwhile stays out of the request.
    const auto pairs = pairsStillWanted();
    if (pairs.empty())
        return Outcome::forgotten;

    // A request of a few dozen bytes fits the empty send buffer; the limit only guards a
    // connection that stalls at once.
    const auto text = requestText (request, pairs);
    if (! socket.sendAll (text.toRawUTF8(), text.getNumBytesAsUTF8(), connectLimitMs, shouldGiveUp))
        return Outcome::notDelivered;

    // The unit has taken the request once it starts its answer; the rest is of no interest. A
    // reset or a close without a byte is no answer.
    char firstByte = 0;
    const bool answered = socket.waitUntilReadable (closeLimitMs, shouldGiveUp)
                          && socket.receive (&firstByte, 1) == 1;
    return answered ? Outcome::delivered : Outcome::notDelivered;
}
