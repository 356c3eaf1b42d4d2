/*
 * Mirrors the tree into atomics and a spin-locked target so a parameter change on any thread can
 * decide whether and where to send without reading the tree. Tree changes to the watched
 * properties, added or removed children and redirects all rerun refresh on the message thread,
 * while raise and hold calls come from writers before their own tree writes.
 */
#include "processor/KnobSendGate.h"
#include "Identifiers.h"

namespace VLW
{
KnobSendGate::KnobSendGate (juce::ValueTree& stateToFollow) : state (stateToFollow)
{
    state.addListener (this);
    // Starts from the tree's values rather than the member defaults.
    refresh();
}

KnobSendGate::~KnobSendGate()
{
    state.removeListener (this);
}

bool KnobSendGate::isOverridden (int control) const noexcept
{
    return control >= 0 && control < numControls && overridden[(size_t) control].load();
}

void KnobSendGate::raiseOverride (int control) noexcept
{
    if (control >= 0 && control < numControls)
        overridden[(size_t) control] = true;
}

void KnobSendGate::noteHeldChange (int control) noexcept
{
    // One bit per control; eight controls fit the 32 bits.
    if (control >= 0 && control < numControls)
        heldChanges |= 1u << control;
}

juce::uint32 KnobSendGate::endRestoreCheck() noexcept
{
    // Holds nest: after two holds, the first end returns 0 and the second returns every bit noted
    // meanwhile.
    if (--restoreChecks > 0)
        return 0;

    // An end without a matching hold leaves the count at zero, not below.
    restoreChecks = 0;
    return heldChanges.exchange (0);
}

KnobSendGate::Target KnobSendGate::target() const
{
    const juce::SpinLock::ScopedLockType sl (targetLock);
    return currentTarget;
}

void KnobSendGate::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // A changed id moves a flag node to another control, so it counts too.
    if (property == PLUGIN_INIT || property == MANUAL_OVERRIDE || property == DEVICE_IP
        || property == HTTP_PORT || property == juce::Identifier ("id"))
        refresh();
}

void KnobSendGate::refresh()
{
    takeOver = (bool) state.getProperty (PLUGIN_INIT);

    for (int control = 0; control < numControls; ++control)
    {
        // A flag node appended before its flag is written tells nothing yet: a raised gate stays
        // up until the flag says otherwise.
        const auto node = state.getChildWithProperty ("id", juce::String (control));
        const auto overrideNode = node.getChildWithName (MANUAL_OVERRIDE);
        // A missing node reads as false and lowers the gate.
        if (! overrideNode.isValid() || overrideNode.hasProperty (MANUAL_OVERRIDE))
            overridden[(size_t) control] = (bool) overrideNode.getProperty (MANUAL_OVERRIDE);
    }

    // Built outside the lock; the swapped-out old target is destroyed after the lock is released.
    Target fresh { state.getProperty (DEVICE_IP).toString(),
                   (int) state.getProperty (HTTP_PORT, 80) };
    const juce::SpinLock::ScopedLockType sl (targetLock);
    std::swap (currentTarget, fresh);
}
} // namespace VLW
