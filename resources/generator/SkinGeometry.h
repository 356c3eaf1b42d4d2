#pragma once

// Where the panel art puts each of its parts, in the background picture's pixels: the editor's
// pixels less the preset bar above the panel. The generator draws from these figures, and the
// tests hold them against the processor's layout and against each other, so a groove, a dot or
// a lever cannot drift over a control or a printed label unnoticed.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace SkinGeometry
{
using juce::Point;
using juce::Rectangle;

constexpr int presetBarHeight = 38;
const Rectangle<int> panelBounds { 0, 0, 1140, 208 };

constexpr float pi = juce::MathConstants<float>::pi;

// The knob's pointer sweeps from about seven o'clock to about five o'clock.
constexpr float sweepStart = -0.82f * pi;
constexpr float sweepEnd = 0.82f * pi;

//==============================================================================
// Knobs and their printed scales.

struct Knob
{
    const char* label;
    Rectangle<int> box;
    float labelWidth;
};

inline const Knob knobs[] = {
    { "PRE-DELAY", { 225, 10, 100, 100 }, 64.0f }, { "DENSITY", { 380, 10, 100, 100 }, 52.0f },
    { "MIX", { 535, 10, 100, 100 }, 26.0f },       { "INPUT", { 145, 100, 100, 100 }, 38.0f },
    { "SIZE", { 302, 100, 100, 100 }, 30.0f },     { "DECAY", { 459, 100, 100, 100 }, 42.0f },
};

constexpr float tickInnerRadius = 36.5f;
constexpr float minorTickOuterRadius = 40.5f;
constexpr float majorTickOuterRadius = 44.0f;
constexpr float endDotRadius = 47.0f;
constexpr float endDotDiameter = 3.4f;

// The label sits below the two end dots, so it may be as wide as the knob.
constexpr float knobLabelTop = 43.0f;
constexpr float labelHeight = 11.0f;

inline Point<float> knobCentre (const Knob& knob)
{
    return knob.box.toFloat().getCentre();
}

inline Rectangle<float> scaleEndDot (const Knob& knob, float angle)
{
    return Rectangle<float> (endDotDiameter, endDotDiameter)
        .withCentre (knobCentre (knob).getPointOnCircumference (endDotRadius, angle));
}

// The printed ring, its ticks and its dots lie within this distance of the knob's centre.
constexpr float knobScaleRadius = endDotRadius + endDotDiameter / 2.0f;

inline Rectangle<float> knobLabel (const Knob& knob)
{
    const auto centre = knobCentre (knob);
    return { centre.x - knob.labelWidth / 2.0f, centre.y + knobLabelTop, knob.labelWidth,
             labelHeight };
}

//==============================================================================
// Bypass lamp, screen window, power switch and pilot lamp.

const Rectangle<int> bypassBox { 90, 30, 60, 60 };
const Rectangle<float> bypassLabel { 95.0f, 96.0f, 50.0f, labelHeight };

const Rectangle<int> screenBox { 690, 43, 220, 120 };
constexpr float screenFrameWidth = 12.0f;
const Point<float> screenFrameShadowOffset { 1.5f, 2.5f };
// The frame around the screen, with its drop shadow.
const Rectangle<float> screenFrame =
    screenBox.toFloat()
        .expanded (screenFrameWidth)
        .getUnion (screenBox.toFloat().expanded (screenFrameWidth) + screenFrameShadowOffset);

// The toggle switch is drawn at this scale from a 150-pixel design: a hex nut, and a lever with a
// round tip that throws a shadow down and to the right.
struct ToggleSwitchShape
{
    float nutRadius = 34.0f;
    float leverLength = 56.0f;
    float leverWidth = 15.0f;
    float tipDiameter = 24.0f;
    Point<float> shadowOffset { 4.0f, 6.0f };
};
constexpr ToggleSwitchShape toggleSwitchShape;

const Point<float> powerSwitchCentre { 1000.0f, 150.0f };
constexpr float powerSwitchScale = 0.36f;

inline Rectangle<float> leverBounds (Point<float> centre, float scale, bool up)
{
    const auto& shape = toggleSwitchShape;
    const auto tip = centre.translated (0.0f, (up ? -1.0f : 1.0f) * shape.leverLength * scale);
    const auto tipArea =
        Rectangle<float> (shape.tipDiameter * scale, shape.tipDiameter * scale).withCentre (tip);
    const auto lever = tipArea.getUnion (Rectangle<float>::leftTopRightBottom (
        centre.x - shape.leverWidth * scale / 2.0f, centre.y,
        centre.x + shape.leverWidth * scale / 2.0f, centre.y));
    return lever.getUnion (
        lever.translated (shape.shadowOffset.x * scale, shape.shadowOffset.y * scale));
}

inline Rectangle<float> powerLever()
{
    return leverBounds (powerSwitchCentre, powerSwitchScale, true);
}

// The nut, its shadow and the lever.
inline Rectangle<float> powerSwitchBox()
{
    const float nut = 2.0f * (toggleSwitchShape.nutRadius + 3.0f) * powerSwitchScale;
    return Rectangle<float> (nut, nut).withCentre (powerSwitchCentre).getUnion (powerLever());
}

const Rectangle<float> switchOnLabel { 990.0f, 111.0f, 20.0f, 10.0f };
const Rectangle<float> switchPowerLabel { 978.0f, 178.0f, 44.0f, labelHeight };

const Point<float> pilotLampCentre { 1045.0f, 150.0f };
constexpr float pilotLampGlowDiameter = 24.0f;
const Rectangle<float> pilotLamp =
    Rectangle<float> (pilotLampGlowDiameter, pilotLampGlowDiameter).withCentre (pilotLampCentre);

//==============================================================================
// Maker's name and the lines that divide the panel.

const Rectangle<float> brandArea { 935.0f, 40.0f, 135.0f, 70.0f };
const Rectangle<float> brandName { brandArea.getX(), 40.0f, brandArea.getWidth(), 30.0f };
const Rectangle<float> brandRule { brandArea.getX() + 12.0f, 74.0f, brandArea.getWidth() - 24.0f,
                                   1.5f };
const Rectangle<float> brandKind { brandArea.getX(), 79.0f, brandArea.getWidth(), 12.0f };
const Rectangle<float> brandMaker { brandArea.getX(), 95.0f, brandArea.getWidth(), 12.0f };

// Recessed grooves between the controls, the screen and the maker's corner: a dark line and a
// lit line beside it.
const Rectangle<float> grooves[] = {
    { 660.0f, 14.0f, 2.0f, 180.0f },
    { 927.0f, 14.0f, 2.0f, 180.0f },
};

const Rectangle<float> rackEars[] = {
    { 0.0f, 0.0f, 60.0f, 208.0f },
    { 1080.0f, 0.0f, 60.0f, 208.0f },
};

//==============================================================================

struct Label
{
    juce::String text;
    Rectangle<float> area;
};

// Every text printed on the panel, with the area its letters must stay inside.
inline std::vector<Label> panelLabels()
{
    std::vector<Label> labels;
    for (const auto& knob : knobs)
        labels.push_back ({ knob.label, knobLabel (knob) });
    labels.push_back ({ "BYPASS", bypassLabel });
    labels.push_back ({ "ON", switchOnLabel });
    labels.push_back ({ "POWER", switchPowerLabel });
    labels.push_back ({ "VELMORA", brandName });
    labels.push_back ({ "NETWORK REVERB", brandKind });
    labels.push_back ({ "VORLUND", brandMaker });
    return labels;
}
} // namespace SkinGeometry
