/*
 * Keeps a locked copy of the last saved or restored state, with a count of restores not yet
 * applied. While any restore is pending, saves leave the copy alone and withCurrentValues returns
 * it as given.
 */
#include "processor/LastKnownState.h"
#include "processor/StoredNumbers.h"

namespace VLW
{
void LastKnownState::remember (const juce::XmlElement& newState)
{
    // Copied before locking, so the lock covers only the pointer move.
    auto copy = std::make_unique<juce::XmlElement> (newState);
    const juce::ScopedLock sl (lock);
    if (pendingRestores == 0)
        state = std::move (copy);
}

void LastKnownState::rememberPendingRestore (const juce::XmlElement& newState)
{
    auto copy = std::make_unique<juce::XmlElement> (newState);
    const juce::ScopedLock sl (lock);
    state = std::move (copy);
    // Two pending restores need two restoreApplied calls.
    ++pendingRestores;
}

void LastKnownState::restoreApplied()
{
    const juce::ScopedLock sl (lock);
    // Extra calls leave the count at zero.
    pendingRestores = juce::jmax (0, pendingRestores - 1);
}

bool LastKnownState::hasPendingRestore() const
{
    const juce::ScopedLock sl (lock);
    return pendingRestores > 0;
}

std::unique_ptr<juce::XmlElement>
LastKnownState::withCurrentValues (juce::AudioProcessorValueTreeState& parameters) const
{
    const juce::ScopedLock sl (lock);
    if (state == nullptr)
        return nullptr;

    auto result = std::make_unique<juce::XmlElement> (*state);
    // Current parameters would still hold pre-restore values.
    if (pendingRestores == 0)
        writeCurrentValues (*result, parameters);
    return result;
}

void LastKnownState::writeCurrentValues (juce::XmlElement& xml,
                                         juce::AudioProcessorValueTreeState& parameters)
{
    // Entries whose id names no parameter stay as stored; a 0–255 knob at normalised 0.5 writes
    // 127.5.
    for (auto* param : xml.getChildWithTagNameIterator ("PARAM"))
        if (auto* parameter = parameters.getParameter (param->getStringAttribute ("id")))
            param->setAttribute ("value", StoredNumbers::toText (
                                              parameter->convertFrom0to1 (parameter->getValue())));
}
} // namespace VLW
