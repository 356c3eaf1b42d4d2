#include "device_link/UDPReceiver.h"
#include "Identifiers.h"

#include <cstring>

namespace VLW
{
namespace
{
constexpr int restartWaitMs = 1000;
constexpr int destructorWaitMs = 5000;
constexpr int socketWaitMs = 100;
const juce::String knobsEnd { "]]," };
} // namespace

UDPReceiver::UDPReceiver (StateAccess& access)
    : juce::Thread ("UDP Receiver Thread"), stateAccess (access)
{
    // Built with its owner, on the thread that owns the tree until then: runs at once.
    stateAccess.set (MANUAL_OVERRIDE, false);
    stateAccess.addListener (this);
}

UDPReceiver::~UDPReceiver()
{
    stateAccess.removeListener (this);

    // Asking the thread to exit before shutting the socket keeps the ending run from posting.
    signalThreadShouldExit();
    shutdownSocket();
    stopThread (destructorWaitMs);

    // Calls still queued for the message thread find no receiver.
    masterReference.clear();

    const juce::ScopedLock sl (socketLock);
    datagramSocket.reset();
    receiveBuffer.free();
}

// Message thread; false once the state access is closed.
bool UDPReceiver::copyUnitAddress()
{
    juce::String ip;
    int port = 0;
    if (! stateAccess.call ([&] (juce::ValueTree& state) {
            ip = state[DEVICE_IP].toString();
            port = static_cast<int> (state[DEVICE_PORT]);
        }))
        return false;

    {
        const juce::SpinLock::ScopedLockType sl (unitLock);
        unitIpCopy = ip;
    }
    unitPortCopy = port;
    return true;
}

juce::String UDPReceiver::unitIp() const
{
    const juce::SpinLock::ScopedLockType sl (unitLock);
    return unitIpCopy;
}

// A unit-list entry's DEVICE_IP counts too; the thread always gets the root's unit.
void UDPReceiver::statePropertyChanged (const juce::Identifier& property, const juce::var&, bool)
{
    if ((property != DEVICE_IP && property != DEVICE_PORT) || ! copyUnitAddress())
        return;

    const bool usable = unitIp().isNotEmpty() && unitPortCopy.load() > 0;

    if (isThreadRunning())
        stopRunningThread (restartWaitMs);

    if (usable)
        startThread();
}

void UDPReceiver::stateReplaced()
{
    // A running thread goes on with the new tree's unit, as it would reading the tree itself.
    copyUnitAddress();
}

void UDPReceiver::stopRunningThread (int timeoutMs)
{
    // Shutting the socket first ends the run's wait at once.
    shutdownSocket();
    stopThread (timeoutMs);
}

void UDPReceiver::shutdownSocket()
{
    const juce::ScopedLock sl (socketLock);
    if (datagramSocket != nullptr)
        datagramSocket->shutdown();
}

bool UDPReceiver::readDatagram (int& bytesRead, juce::String& sender)
{
    // The read is non-blocking; the lock only keeps it apart from a shutdown on another thread.
    const juce::ScopedLock sl (socketLock);
    int senderPort = 0;
    bytesRead =
        datagramSocket->read (receiveBuffer.get(), maxDatagramBytes, false, sender, senderPort);
    return bytesRead > 0;
}

void UDPReceiver::run()
{
    {
        auto socket = std::make_unique<juce::DatagramSocket> (false);
        const juce::ScopedLock sl (socketLock);
        datagramSocket = std::move (socket);
    }

    wait (10);

    if (unitPortCopy.load() <= 0)
    {
        shutdownSocket();
        setConnectionStatus (false, "Invalid IP or Port");
        return;
    }

    bool bound = false;
    {
        const juce::ScopedLock sl (socketLock);
        bound = datagramSocket->bindToPort (unitPortCopy.load());
    }

    if (bound)
    {
        auto heartbeat = juce::Time::getMillisecondCounter();
        receiveBuffer.free();
        receiveBuffer.calloc (maxDatagramBytes + 1);

        while (! threadShouldExit())
        {
            if (datagramSocket->getRawSocketHandle() < 0)
                break;

            const int ready = datagramSocket->waitUntilReady (true, socketWaitMs);
            if (ready < 0)
                break;

            int bytesRead = 0;
            if (ready > 0 && readDatagram (bytesRead, senderIp) && senderIp == unitIp()
                && ! threadShouldExit())
            {
                receiveBuffer[bytesRead] = 0;
                processIncomingData (textFromBytes (receiveBuffer.get()));
                heartbeat = juce::Time::getMillisecondCounter();
                setConnectionStatus (true, "Receiving data");
            }

            if (juce::Time::getMillisecondCounter() - heartbeat > (juce::uint32) heartbeatTimeoutMs
                && connected.load())
                setConnectionStatus (false, "Heartbeat timeout");
        }
    }

    setConnectionStatus (false, "Thread was exited");
    shutdownSocket();
}

juce::String UDPReceiver::textFromBytes (const char* bytes)
{
    // One character per byte: a report is untrusted and need not be valid UTF-8.
    const auto length = std::strlen (bytes);
    if (juce::CharPointer_ASCII::isValidString (bytes, (int) length))
        return juce::String (bytes, length);

    juce::String text;
    text.preallocateBytes (length * 2);
    for (size_t i = 0; i < length; ++i)
        text += (juce::juce_wchar) (unsigned char) bytes[i];
    return text;
}

UDPReceiver::ReportParts UDPReceiver::splitReport (const juce::String& report)
{
    const int n = report.indexOf (knobsEnd);
    if (n < 0)
        return {};

    // Exactly one character (the blank) stands between "]]," and the quote of "comp".
    return { true, report.substring (0, n + 2) + "}", "{" + report.substring (n + 4) };
}

void UDPReceiver::processIncomingData (const juce::String& report)
{
    auto parts = splitReport (report);
    if (! parts.valid)
        return;

    // Not once the receiver is gone: a deleted receiver posts nothing.
    stateAccess.post ([receiver = weakThis, knobs = std::move (parts.knobs),
                       comp = std::move (parts.comp)] (juce::ValueTree& state) {
        if (receiver == nullptr)
            return;

        state.setProperty (UDP_JSON_DATA_KNOBS, knobs, nullptr);
        state.setProperty (UDP_JSON_DATA_COMP, comp, nullptr);
    });
}

void UDPReceiver::setConnectionStatus (bool linkUp, const juce::String& reason)
{
    if (threadShouldExit())
        return;

    if (connected.exchange (linkUp) == linkUp)
        return;

    stateAccess.post ([receiver = weakThis, linkUp, reason] (juce::ValueTree& state) {
        if (receiver == nullptr)
            return;

        state.setProperty (UDP_CONNECTED, linkUp, nullptr);
        state.setProperty (UDP_CONNECTION_REASON, reason, nullptr);
    });
}
} // namespace VLW
