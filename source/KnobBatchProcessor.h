#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

// Carries parameter changes to the unit: every 5 ms everything pending goes out as one
// "/knob?" GET on a worker thread, so rapid changes of one control collapse into its last value.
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

private:
    static void sendRequest (const juce::String& address);

    juce::CriticalSection lock;
    juce::HashMap<juce::String, juce::String> pendingValues;
    juce::ThreadPool sendPool { 4 };
    juce::String deviceIp;
    int httpPort = 80;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobBatchProcessor)
};
