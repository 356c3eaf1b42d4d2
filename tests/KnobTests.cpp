/*
 * Tests the knob's filmstrip drawing and its override lamp. The filmstrip tests give a
 * LookAndFeelSlider a strip whose frame grey level equals the frame index, so both the frame
 * rectangle it computes and the centre pixel it paints reveal the chosen frame. The lamp tests
 * flip a parameter node's MANUAL_OVERRIDE child through setOverride. They then read the knob's
 * non-slider child and the slider's enabled flag, either in the full editor or in a lone
 * SliderWithOverrideLED.
 */
#include "Identifiers.h"
#include "editor/LookAndFeelSlider.h"
#include "editor/SliderWithOverrideLED.h"
#include "helpers/EditorHarness.h"

#include <gtest/gtest.h>

using namespace VLW;
using VLW::Test::EditorHarness;

namespace
{
// A 180-frame filmstrip whose frame i is filled with the grey level i, so a drawn knob tells
// which frame it shows.
juce::Image numberedFilmstrip (int frameSize)
{
    // Frames are stacked vertically, one frameSize square each, so frame i starts at y = i *
    // frameSize; the image starts cleared to transparent.
    juce::Image image (juce::Image::ARGB, frameSize, frameSize * 180, true);
    juce::Graphics g (image);
    for (int frame = 0; frame < 180; ++frame)
    {
        g.setColour (juce::Colour ((juce::uint8) frame, (juce::uint8) frame, (juce::uint8) frame));
        g.fillRect (0, frame * frameSize, frameSize, frameSize);
    }
    return image;
}

int drawnFrame (juce::Slider& slider)
{
    const auto image = slider.createComponentSnapshot (slider.getLocalBounds());
    // Reads only the red channel at the centre; on a grey strip it equals the index of the frame
    // painted there.
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getRed();
}

void setOverride (juce::ValueTree parameterNode, bool overridden)
{
    // Updates the flag on an existing override node, or else appends a node created with the flag
    // already set, so both the first report and later ones are covered.
    auto overrideNode = parameterNode.getChildWithName (MANUAL_OVERRIDE);
    if (overrideNode.isValid())
        overrideNode.setProperty (MANUAL_OVERRIDE, overridden, nullptr);
    else
        parameterNode.appendChild (
            juce::ValueTree (MANUAL_OVERRIDE).setProperty (MANUAL_OVERRIDE, overridden, nullptr),
            nullptr);
}

juce::Component* ledOf (SliderWithOverrideLED& knob)
{
    // The lamp is taken to be the first child other than the slider; the show helpers dereference
    // the result, so they expect the knob to have one.
    for (auto* child : knob.getChildren())
        if (child != &knob.slider)
            return child;
    return nullptr;
}

bool showsOverride (SliderWithOverrideLED& knob)
{
    // An override shows as lamp visible and slider disabled together; showsNoOverride needs the
    // reverse of both, so a knob in a mixed state fails both checks.
    return ledOf (knob)->isVisible() && ! knob.slider.isEnabled();
}

bool showsNoOverride (SliderWithOverrideLED& knob)
{
    return ! ledOf (knob)->isVisible() && knob.slider.isEnabled();
}
} // namespace

TEST (KnobFilmstrip, ValueSelectsItsFrameAcrossTheWholeStrip)
{
    LookAndFeelSlider look;
    look.setImage (numberedFilmstrip (20));

    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 255.0);
    slider.setLookAndFeel (&look);
    slider.setSize (100, 100);

    // Frames follow floor(proportion * 179): 127.5 is half the range, 89.5, giving 89; 1.0 gives
    // about 0.70 and stays on frame 0; 254.0 gives about 178.3, frame 178.
    const std::pair<double, int> cases[] = {
        { 0.0, 0 }, { 127.5, 89 }, { 255.0, 179 }, { 1.0, 0 }, { 254.0, 178 }
    };
    for (const auto& [value, frame] : cases)
    {
        slider.setValue (value);
        EXPECT_EQ (look.getFrameArea (slider), juce::Rectangle<int> (0, frame * 20, 20, 20))
            << "value " << value;
        EXPECT_EQ (drawnFrame (slider), frame) << "value " << value;
    }
    slider.setLookAndFeel (nullptr);
}

TEST (KnobFilmstrip, InvalidOrFlatStripDrawsNothing)
{
    LookAndFeelSlider look;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    slider.setSize (50, 50);

    // A null image and a 100x40 strip, wider than tall, must both leave the centre fully
    // transparent.
    for (const auto& image : { juce::Image(), juce::Image (juce::Image::ARGB, 100, 40, true) })
    {
        look.setImage (image);
        EXPECT_EQ (
            slider.createComponentSnapshot (slider.getLocalBounds()).getPixelAt (25, 25).getAlpha(),
            0);
    }
    slider.setLookAndFeel (nullptr);
}

TEST (KnobFilmstrip, EmbeddedStripHas180SquareFrames)
{
    EditorHarness harness;
    harness.openEditor();
    auto& knob = *harness.knobs()[0];
    knob.slider.setValue (255.0);

    auto* look = dynamic_cast<LookAndFeelSlider*> (&knob.slider.getLookAndFeel());
    ASSERT_NE (look, nullptr);
    // At the top of the range the last frame, index 179, starts at y = 179 * 250, so the embedded
    // strip's frames are 250 pixels square.
    EXPECT_EQ (look->getFrameArea (knob.slider), juce::Rectangle<int> (0, 179 * 250, 250, 250));
    for (auto* other : harness.knobs())
        EXPECT_EQ (&other->slider.getLookAndFeel(), look) << "all knobs share one look";
}

TEST (OverrideLamp, FlagLightsTheLampAndLocksOnlyItsKnob)
{
    EditorHarness harness;
    harness.openEditor();
    harness.state().setProperty (DEVICE_IP, "192.0.2.10", nullptr);
    harness.state().setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);
    auto knobs = harness.knobs();
    // The parameter node with id 4 drives the second knob, knobs[1].
    auto density = harness.state().getChildWithProperty ("id", "4");

    setOverride (density, true); // first report: a new override node already holding the flag
    ASSERT_TRUE (showsOverride (*knobs[1]));
    EXPECT_EQ (ledOf (*knobs[1])->getBounds(), juce::Rectangle<int> (88, 88, 10, 10));

    setOverride (density, false);
    EXPECT_TRUE (showsNoOverride (*knobs[1]));
    setOverride (density, true);
    EXPECT_TRUE (showsOverride (*knobs[1]));

    // Every other knob must stay unlit and enabled.
    for (int i = 0; i < knobs.size(); ++i)
        if (i != 1)
            EXPECT_TRUE (showsNoOverride (*knobs[i])) << "knob " << i;

    // Another property of the parameter node leaves the lamp alone.
    density.setProperty ("value", 12.0f, nullptr);
    EXPECT_TRUE (showsOverride (*knobs[1]));
}

TEST (OverrideLamp, FlagAlreadySetWhenTheKnobIsMadeIsShown)
{
    juce::ValueTree parameter ("PARAM");
    parameter.setProperty ("id", "3", nullptr);
    // The flag is set before the knob exists, so the knob must read it when built, not only on a
    // later change.
    setOverride (parameter, true);

    SliderWithOverrideLED knob (parameter);
    knob.setSize (100, 100);
    EXPECT_TRUE (showsOverride (knob));
    EXPECT_EQ (ledOf (knob)->getBounds(), juce::Rectangle<int> (88, 88, 10, 10));

    setOverride (parameter, false);
    EXPECT_TRUE (showsNoOverride (knob));
}

TEST (OverrideLamp, KnobWithoutParameterNodeNeverLights)
{
    SliderWithOverrideLED knob { juce::ValueTree() };
    knob.setSize (100, 100);
    EXPECT_TRUE (showsNoOverride (knob));
}

TEST (OverrideLamp, LampPaintsARedSquare)
{
    juce::ValueTree parameter ("PARAM");
    setOverride (parameter, true);
    SliderWithOverrideLED knob (parameter);
    knob.setSize (100, 100);

    const auto image = knob.createComponentSnapshot (knob.getLocalBounds());
    // (93, 93) is the centre of the lamp's 10-pixel square at (88, 88), which must be opaque red.
    EXPECT_EQ (image.getPixelAt (93, 93), juce::Colour (0xffff0000));
}
