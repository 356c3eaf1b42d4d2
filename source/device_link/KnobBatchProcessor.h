#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <thread>

// Carries parameter changes to the unit: every 5 ms everything pending goes out as one
// "/knob?" GET on the sender thread, so rapid changes of one control collapse into its last
// value. While a request is under way the pending values wait for the sender and keep merging,
// newest per control, and go out as one batch once it is free, so a unit that does not answer
// never builds a backlog.
class KnobBatchProcessor : public juce::Timer
{
public:
    KnobBatchProcessor();
    ~KnobBatchProcessor() override;

    // Records a value for the next batch, together with the unit's address. Callable from any
    // thread, the host's audio thread included: it only does map work under the lock.
    void queueValue (const juce::String& parameterId, const juce::String& valueText,
                     const juce::String& ip, int port);

    void timerCallback() override;

    // The request address for the pending entries, as the next tick would send it.
    juce::String buildAddress() const;

    // How long a request may take to connect, and to wait after its send before it is closed.
    static constexpr int connectLimitMs = 100;
    static constexpr int closeLimitMs = 100;

private:
    struct Request
    {
        juce::String ip;
        int port = 80;
        juce::String path;
    };

    juce::String buildPath() const;
    void handOverPendingValues();
    void sendUntilStopped();
    static void send (const Request& request, const std::function<bool()>& shouldGiveUp);
    static juce::String requestText (const Request& request);

    juce::CriticalSection lock;
    juce::HashMap<juce::String, juce::String> pendingValues;
    juce::String deviceIp;
    int httpPort = 80;

    // Guarded by lock: the batch handed to the sender, and whether it is still on it.
    Request nextRequest;
    bool senderBusy = false;

    juce::WaitableEvent requestReady;
    std::atomic<bool> stopping { false };
    std::thread sender;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobBatchProcessor)
};
