#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>

namespace VLW
{
// What a parameter change needs to know to reach the unit, readable from any thread without
// touching the state tree: the take-over flag, each control's override flag, the unit's
// address and HTTP port. It follows the tree on the message thread.
class KnobSendGate : private juce::ValueTree::Listener
{
public:
    static constexpr int numControls = 8;

    explicit KnobSendGate (juce::ValueTree& stateToFollow);
    ~KnobSendGate() override;

    bool isTakeOverActive() const noexcept { return takeOver.load(); }
    bool isOverridden (int control) const noexcept;

    struct Target
    {
        juce::String ip;
        int port = 80;
    };
    Target target() const;

    // Before the take-over flag, or a control's override flag, is written true: listeners of
    // that write may change parameters, and they must find the gate up whatever their order.
    // The flags come down only through the tree, once they have been written false (a flag
    // node without its flag yet leaves the gate as it is).
    void raiseTakeOver() noexcept { takeOver = true; }
    void raiseOverride (int control) noexcept;

    // While a restore's stored unit is checked, nothing is sent: the changes meanwhile are noted,
    // and the end of the last check hands them back (the controls as bits, bit n for control n).
    void holdForRestoreCheck() noexcept { ++restoreChecks; }
    bool isHeldForRestoreCheck() const noexcept { return restoreChecks.load() > 0; }
    void noteHeldChange (int control) noexcept;
    juce::uint32 endRestoreCheck() noexcept;

    // Reads everything again from the tree; message thread only.
    void refresh();

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { refresh(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { refresh(); }
    void valueTreeRedirected (juce::ValueTree&) override { refresh(); }

    juce::ValueTree& state;
    std::atomic<bool> takeOver { false };
    std::atomic<int> restoreChecks { 0 };
    std::atomic<juce::uint32> heldChanges { 0 };
    std::array<std::atomic<bool>, numControls> overridden {};
    juce::SpinLock targetLock;
    Target currentTarget;
};
} // namespace VLW
