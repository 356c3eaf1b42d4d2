/*
 * Checks that the panel art's fixed geometry matches the editor and is laid out without
 * collisions. The knob, bypass, screen and background boxes must equal the editor's bounds shifted
 * up by the preset bar height. Grooves and the brand rule must stay inside the panel and cross no
 * control or label. No drawn mark, no other knob's scale circle and no other label may come within
 * a pixel of a printed label. controlsAndLabels gathers the obstacles, and touches and
 * touchesCircle apply the one-pixel margin.
 */
#include "SkinGeometry.h"
#include "helpers/EditorHarness.h"

#include <gtest/gtest.h>

#include <vector>

using namespace SkinGeometry;
using juce::Rectangle;

namespace
{
// A named area, so a failure message can say which two parts collide.
struct Part
{
    juce::String name;
    Rectangle<float> area;
};

// What a line drawn across the panel must not cross: the controls, the screen's frame, the
// rack ears and every printed label.
std::vector<Part> controlsAndLabels()
{
    std::vector<Part> parts;
    for (const auto& knob : knobs)
        parts.push_back ({ juce::String (knob.label) + " knob", knob.box.toFloat() });
    parts.push_back ({ "bypass lamp", bypassBox.toFloat() });
    parts.push_back ({ "power switch", powerSwitchBox() });
    parts.push_back ({ "pilot lamp", pilotLamp });
    parts.push_back ({ "screen frame", screenFrame });
    for (const auto& ear : rackEars)
        parts.push_back ({ "rack ear", ear });
    for (const auto& label : panelLabels())
        parts.push_back ({ "label " + label.text, label.area });
    return parts;
}

// Drawn marks are kept a pixel away from letters, so their smoothed edges do not meet.
bool touches (Rectangle<float> mark, Rectangle<float> label)
{
    // Growing the mark by 1 on every side makes rectangles that are less than a pixel apart count
    // as touching.
    return mark.expanded (1.0f).intersects (label);
}

bool touchesCircle (juce::Point<float> centre, float radius, Rectangle<float> area)
{
    // Takes the point of the area nearest the centre, which is the centre itself when it lies
    // inside. For example, with centre (0,0), radius 5 and an area starting at x 5.5, the distance
    // is 5.5, under 6, so it touches.
    const auto nearest = area.getConstrainedPoint (centre);
    return nearest.getDistanceFrom (centre) < radius + 1.0f;
}
} // namespace

TEST (SkinGeometry, ArtSitsWhereTheEditorPlacesTheControlsLessThePresetBar)
{
    VLW::Test::EditorHarness harness;
    harness.openEditor();
    const auto& processor = *harness.processor;
    // The editor places controls below the preset bar and the panel art does not; shifting up by
    // presetBarHeight maps editor coordinates to panel coordinates.
    const auto onPanel = [] (Rectangle<int> editorBounds) {
        return editorBounds.translated (0, -presetBarHeight);
    };

    // Records and art knobs are matched by index, so their orders must agree; the size check
    // guards the indexing below.
    ASSERT_EQ ((size_t) processor.knobInfos.size(), std::size (knobs));
    for (int i = 0; i < processor.knobInfos.size(); ++i)
    {
        const auto* record = processor.getKnobInfo (i);
        // The art's labels are upper case, so record names are compared after toUpperCase.
        EXPECT_EQ (record->name.toUpperCase(), knobs[i].label);
        EXPECT_EQ (onPanel (record->bounds), knobs[i].box) << knobs[i].label;
    }

    ASSERT_EQ (processor.buttonInfos.size(), 1);
    EXPECT_EQ (onPanel (processor.buttonInfos[0]->bounds), bypassBox);
    EXPECT_EQ (onPanel (harness.screenPicture()->getBounds()), screenBox);
    EXPECT_EQ (onPanel (harness.background()->getBounds()), panelBounds);
}

TEST (SkinGeometry, NoGrooveOrDividerCrossesAControlOrALabel)
{
    std::vector<Part> lines { { "brand rule", brandRule } };
    for (const auto& groove : grooves)
        lines.push_back ({ "groove at x " + juce::String (groove.getX()), groove });

    for (const auto& line : lines)
    {
        // Lines are tested against the parts with plain intersection, without the one-pixel margin
        // the label checks use.
        EXPECT_TRUE (panelBounds.toFloat().contains (line.area)) << line.name;
        for (const auto& part : controlsAndLabels())
            EXPECT_FALSE (line.area.intersects (part.area))
                << line.name << " crosses " << part.name;
    }
}

TEST (SkinGeometry, NothingDrawnTouchesAPrintedLabel)
{
    std::vector<Part> marks { { "power lever", powerLever() },
                              { "power switch", powerSwitchBox() },
                              { "pilot lamp", pilotLamp },
                              { "bypass lamp", bypassBox.toFloat() },
                              { "screen frame", screenFrame } };
    for (const auto& knob : knobs)
        for (const auto angle : { sweepStart, sweepEnd })
            marks.push_back (
                { juce::String (knob.label) + " scale dot", scaleEndDot (knob, angle) });

    const auto labels = panelLabels();
    for (const auto& label : labels)
    {
        EXPECT_TRUE (panelBounds.toFloat().contains (label.area)) << label.text;
        for (const auto& mark : marks)
            EXPECT_FALSE (touches (mark.area, label.area)) << mark.name << " on " << label.text;

        // A label sits below its own knob's scale; the other knobs' scales stay clear of it.
        for (const auto& knob : knobs)
        {
            // A label is not checked against the knob with the same text, whose scale it sits
            // below.
            if (label.text != knob.label)
            {
                EXPECT_FALSE (touchesCircle (knobCentre (knob), knobScaleRadius, label.area))
                    << knob.label << " scale on " << label.text;
            }
        }

        for (const auto& other : labels)
        {
            // Compared by address, so a label skips only itself, and two labels with equal text
            // are still checked against each other.
            if (&other != &label)
            {
                EXPECT_FALSE (other.area.intersects (label.area))
                    << other.text << " on " << label.text;
            }
        }
    }
}
