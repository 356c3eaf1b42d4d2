#include "editor/SliderWithOverrideLED.h"
#include "Identifiers.h"

namespace VLW
{
SliderWithOverrideLED::SliderWithOverrideLED (juce::ValueTree parameterNode)
    : parameterState (std::move (parameterNode))
{
    led.setSize (10, 10);
    led.setColour (OverrideLED::ledColourId, juce::Colour (0xffff0000));
    addAndMakeVisible (slider);
    addChildComponent (led);
    parameterState.addListener (this);
    showStoredOverride();
}

void SliderWithOverrideLED::follow (juce::ValueTree parameterNode)
{
    parameterState.removeListener (this);
    parameterState = std::move (parameterNode);
    parameterState.addListener (this);
    showStoredOverride();
}

// The unit may have reported the flag before this node was followed.
void SliderWithOverrideLED::showStoredOverride()
{
    const auto overrideNode = parameterState.getChildWithName (MANUAL_OVERRIDE);
    showOverride (overrideNode.getProperty (MANUAL_OVERRIDE));
}

SliderWithOverrideLED::~SliderWithOverrideLED()
{
    parameterState.removeListener (this);
}

void SliderWithOverrideLED::resized()
{
    slider.setBounds (getLocalBounds());

    if (led.isVisible())
        led.setBounds (getWidth() - 12, getHeight() - 12, 10, 10);
}

void SliderWithOverrideLED::valueTreePropertyChanged (juce::ValueTree& tree,
                                                      const juce::Identifier& property)
{
    if (property == MANUAL_OVERRIDE)
        showOverride (tree.getProperty (MANUAL_OVERRIDE));
}

// The first report of a control arrives as a new override node that already holds its flag.
void SliderWithOverrideLED::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == parameterState && child.hasType (MANUAL_OVERRIDE))
        showOverride (child.getProperty (MANUAL_OVERRIDE));
}

void SliderWithOverrideLED::showOverride (bool overridden)
{
    // A host creates the editor on its own UI thread, holding the message manager lock.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    led.setVisible (overridden);
    led.repaint();
    slider.setEnabled (! overridden);
    resized();
}
} // namespace VLW
