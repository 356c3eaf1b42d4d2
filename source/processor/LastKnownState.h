#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace VLW
{
/*  What the processor can hand a host whose save comes while the message thread cannot answer
    (a host holding its own message thread, which may be ours, while it calls from another).

    It is the last state read for a save or given by a restore, with each parameter's current
    value, which is readable on any thread. While a restore still waits for the message thread,
    it is that restore's state as given.
*/
class LastKnownState
{
public:
    void remember (const juce::XmlElement& state);

    // A restore that will be applied later; its state stands until restoreApplied().
    void rememberPendingRestore (const juce::XmlElement& state);
    void restoreApplied();
    bool hasPendingRestore() const;

    // nullptr until something was remembered.
    std::unique_ptr<juce::XmlElement>
    withCurrentValues (juce::AudioProcessorValueTreeState& parameters) const;

private:
    static void writeCurrentValues (juce::XmlElement& state,
                                    juce::AudioProcessorValueTreeState& parameters);

    mutable juce::CriticalSection lock;
    std::unique_ptr<juce::XmlElement> state;
    int pendingRestores = 0;
};
} // namespace VLW
