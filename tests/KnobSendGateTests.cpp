#include "Identifiers.h"
#include "processor/KnobSendGate.h"

#include <gtest/gtest.h>

namespace
{
juce::ValueTree stateWithControls()
{
    juce::ValueTree state ("VMZ");
    for (int control = 0; control < VLW::KnobSendGate::numControls; ++control)
    {
        juce::ValueTree node ("PARAM");
        node.setProperty ("id", juce::String (control), nullptr);
        state.appendChild (node, nullptr);
    }
    return state;
}

// The report's order: the gate goes up, the flag node is appended, then its flag is written. The
// gate must not come down in between, or a value of the host's slips through.
TEST (KnobSendGate, OverrideRaisedBeforeItsFlagStaysUpUntilTheFlagSaysOtherwise)
{
    auto state = stateWithControls();
    VLW::KnobSendGate gate (state);
    auto node = state.getChildWithProperty ("id", "2");
    EXPECT_FALSE (gate.isOverridden (2));

    gate.raiseOverride (2);
    juce::ValueTree flag (VLW::MANUAL_OVERRIDE);
    node.appendChild (flag, nullptr);
    EXPECT_TRUE (gate.isOverridden (2)) << "read down by the flag node's arrival";

    flag.setProperty (VLW::MANUAL_OVERRIDE, true, nullptr);
    EXPECT_TRUE (gate.isOverridden (2));

    flag.setProperty (VLW::MANUAL_OVERRIDE, false, nullptr);
    EXPECT_FALSE (gate.isOverridden (2));

    // Removing the node ends what it said; the other controls never moved.
    flag.setProperty (VLW::MANUAL_OVERRIDE, true, nullptr);
    node.removeChild (flag, nullptr);
    EXPECT_FALSE (gate.isOverridden (2));
    for (int control = 0; control < VLW::KnobSendGate::numControls; ++control)
        EXPECT_FALSE (gate.isOverridden (control)) << control;
}
} // namespace
