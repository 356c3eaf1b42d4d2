#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "processor/StateAccess.h"

#include <atomic>
#include <memory>

namespace VLW
{
/*  Receives the unit's knob reports.

    The unit sends JSON datagrams to the UDP port its "/info" page names (DEVICE_PORT). The
    "UDP Receiver Thread" listens there, keeps only datagrams from the unit in use (DEVICE_IP),
    cuts each report into a knobs text and a comp text and posts both to the message thread,
    which writes them into the state (through StateAccess). It also keeps a heartbeat: the link is
   up while datagrams arrive and down after 3000 ms of silence (UDP_CONNECTED,
   UDP_CONNECTION_REASON).

    The thread never touches the tree: it works on a copy of the unit's address and port that
    the listener (message thread) refreshes before it restarts the thread.
*/
class UDPReceiver : public juce::Thread, private StateAccess::Listener
{
public:
    explicit UDPReceiver (StateAccess& access);
    ~UDPReceiver() override;

    void run() override;

    // A report cut into its knobs text and its comp text; valid is false when the report has
    // no knob list to cut at.
    struct ReportParts
    {
        bool valid = false;
        juce::String knobs, comp;
    };

    static ReportParts splitReport (const juce::String& report);

    // A datagram's text: one character per byte, up to the first zero byte.
    static juce::String textFromBytes (const char* bytes);

    static constexpr int heartbeatTimeoutMs = 3000;
    static constexpr int maxDatagramBytes = 65535;

private:
    void statePropertyChanged (const juce::Identifier& property, const juce::var&, bool) override;
    void stateReplaced() override;

    void processIncomingData (const juce::String& report);
    void setConnectionStatus (bool linkUp, const juce::String& reason);

    bool copyUnitAddress();
    void stopRunningThread (int timeoutMs);
    void shutdownSocket();
    bool readDatagram (int& bytesRead, juce::String& sender);
    juce::String unitIp() const;

    // One byte more than the largest read, so the text always has room for its terminator.
    juce::HeapBlock<char> receiveBuffer;
    StateAccess& stateAccess;

    // Replaced by each run, shut down by the listener and the destructor; the lock keeps a
    // shutdown from meeting a replacement, and keeps reads apart from a shutdown.
    juce::CriticalSection socketLock;
    std::unique_ptr<juce::DatagramSocket> datagramSocket;

    juce::String senderIp;
    std::atomic<bool> connected { false };

    // The thread's copy of DEVICE_IP and DEVICE_PORT.
    juce::SpinLock unitLock;
    juce::String unitIpCopy;
    std::atomic<int> unitPortCopy { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (UDPReceiver)
    const juce::WeakReference<UDPReceiver> weakThis { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UDPReceiver)
};
} // namespace VLW
