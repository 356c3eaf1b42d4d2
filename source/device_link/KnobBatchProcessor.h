#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

// Carries parameter changes to the unit: every 5 ms everything pending goes out as one
// "/knob?" GET on the sender thread, so rapid changes of one control collapse into its last
// value. While a request is under way the pending values wait for the sender and keep merging,
// newest per control, and go out as one batch once it is free, so a unit that does not answer
// never builds a backlog.
//
// A batch counts as delivered once the unit starts its answer. One that was not goes back into
// the pending values (a control changed meanwhile keeps its newer value) and is sent again, at
// most once per retry interval while the unit keeps failing: a value the user set waits for the
// unit rather than being lost. What the unit's own values replace is forgotten by the owner.
class KnobBatchProcessor : public juce::Timer
{
public:
    KnobBatchProcessor();
    ~KnobBatchProcessor() override;

    // Records a value for the next batch, together with the unit's address. Callable from any
    // thread, the host's audio thread included: it only does map work under the lock.
    void queueValue (const juce::String& parameterId, const juce::String& valueText,
                     const juce::String& ip, int port);

    // As above, for a caller that decided to send the value after reading the control's
    // getForgetCount(): a value decided on before a forget of that control (its own, or one of
    // all values) is refused, as the forget would have taken it.
    void queueValue (const juce::String& parameterId, const juce::String& valueText,
                     const juce::String& ip, int port, juce::uint32 forgetCountAtDecision);
    juce::uint32 getForgetCount (const juce::String& parameterId) const noexcept;

    // Values that must no longer reach the unit, whether waiting, in a batch under way or in one
    // whose request is not yet written: one control's, or all of them. Callable from any thread.
    void forgetPendingValue (const juce::String& parameterId);
    void forgetPendingValues();

    void timerCallback() override;

    // The request address for the pending entries, as the next tick would send it.
    juce::String buildAddress() const;

    // How long a request may take to connect, and to wait after its send for the unit's answer.
    static constexpr int connectLimitMs = 100;
    static constexpr int closeLimitMs = 100;

    // While the unit keeps failing, attempts start at least this far apart.
    static constexpr int retryIntervalMs = 100;

private:
    using Pairs = std::vector<std::pair<juce::String, juce::String>>;

    struct Request
    {
        juce::String ip;
        int port = 80;
        Pairs pairs;
    };

    enum class Outcome
    {
        delivered,
        notDelivered,  // worth another try
        undeliverable, // no address or port to try
        forgotten      // nothing of it was still wanted when it could be written
    };

    // The parameter IDs are the controls' numbers; any other ID shares the last count.
    static constexpr size_t numControls = 8;
    static size_t forgetSlot (const juce::String& parameterId);

    Pairs pendingPairs() const;
    Pairs pairsStillWanted() const;
    void handOverPendingValues();
    void returnUndelivered();
    void sendUntilStopped();
    void waitUntil (juce::uint32 timeMs);
    Outcome send (const Request& request);
    bool giveUp() const noexcept { return stopping.load(); }
    static juce::String pathFor (const Pairs& pairs);
    static juce::String requestText (const Request& request, const Pairs& pairs);

    juce::CriticalSection lock;
    juce::HashMap<juce::String, juce::String> pendingValues;
    juce::String deviceIp;
    int httpPort = 80;

    // Guarded by lock: the batch handed to the sender, and whether it is still on it. Forgotten
    // values are taken out of it too, so neither its request nor a retry after it carries them.
    Request nextRequest;
    bool senderBusy = false;

    // Forgets of all values, and of each control alone. Changed under lock only.
    std::atomic<juce::uint32> allForgets { 0 };
    std::array<std::atomic<juce::uint32>, numControls + 1> controlForgets {};

    juce::WaitableEvent requestReady;
    std::atomic<bool> stopping { false };
    std::thread sender;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobBatchProcessor)
};
