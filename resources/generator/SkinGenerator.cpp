// Draws the editor's artwork and writes it as PNG files:
//   SkinGenerator <output folder>
// The art is drawn from code so it can be changed and regenerated; the build embeds the PNGs.

#include "SkinGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <stdexcept>

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::Point;
using juce::Rectangle;

using namespace SkinGeometry;

// Amber marks the start-of-travel dots, the brand rule, the pressed menu bars and the logo's mark.
const Colour amber { 0xffffa63a };
const Colour legend { 0xffd8dce2 };
const Colour legendDim { 0xff9aa1ab };

juce::Font panelFont (float height, bool bold = true)
{
    // panelFontsInstalled checks that both family names used here exist before anything is drawn.
    return juce::Font ("Nimbus Sans", height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Font narrowFont (float height, bool bold = true)
{
    return juce::Font ("Nimbus Sans Narrow", height, bold ? juce::Font::bold : juce::Font::plain);
}

void drawSpacedText (Graphics& g, const juce::String& text, juce::Font font, float spacing,
                     Rectangle<float> area, juce::Justification justification)
{
    // The font is a copy, so the kerning set here does not reach the caller's font.
    font.setExtraKerningFactor (spacing);
    g.setFont (font);
    // The last argument false means text that is too wide is not shortened with an ellipsis.
    g.drawText (text, area, justification, false);
}

// A printed label, centred in the area the panel's layout gives it. The letters must stay inside
// that area, because the layout keeps only the area clear of grooves, dots and levers.
void drawLabel (Graphics& g, const juce::String& text, juce::Font font, float spacing,
                Rectangle<float> area)
{
    font.setExtraKerningFactor (spacing);
    // The width is measured with the spacing already applied. The throw abandons only this image:
    // main catches the runtime_error, reports it, carries on with the next image and exits with 1.
    if (font.getStringWidthFloat (text) > area.getWidth() || font.getHeight() > area.getHeight())
        throw std::runtime_error ("\"" + text.toStdString() + "\" does not fit its area: "
                                  + std::to_string (font.getStringWidthFloat (text)) + " x "
                                  + std::to_string (font.getHeight()) + " in "
                                  + area.toString().toStdString());
    drawSpacedText (g, text, font, spacing, area, juce::Justification::centred);
}

// The font at the largest height, up to the area's, at which the text fits the area's width.
juce::Font fittedFont (juce::Font font, float spacing, const juce::String& text,
                       Rectangle<float> area)
{
    font.setExtraKerningFactor (spacing);
    // The height is first set to the area's height so the width is measured there. Width grows in
    // proportion to height, so the second step scales it down. Text 500 wide at height 80 in a 400
    // x 80 area gives 80 × 400 / 500 = 64, and text narrower than the area keeps 80 through jmin.
    font.setHeight (area.getHeight());
    font.setHeight (juce::jmin (area.getHeight(), area.getHeight() * area.getWidth()
                                                      / font.getStringWidthFloat (text)));
    return font;
}

Point<float> onCircle (Point<float> centre, float radius, float angle)
{
    return centre.getPointOnCircumference (radius, angle);
}

// Fine horizontal grain of brushed aluminium, reproducible from a fixed seed.
void drawBrushedGrain (Graphics& g, Rectangle<float> area, float strength, int seed)
{
    // A fixed seed gives the same grain on every run; the panel uses seed 7 and the rack ears seed
    // 11.
    juce::Random random (seed);
    // One line per pixel row.
    for (float y = area.getY(); y < area.getBottom(); y += 1.0f)
    {
        const float shade = random.nextFloat();
        // A shade above 0.5 lightens and one below darkens, and alpha grows with the distance from
        // 0.5. Shade 0.9 gives white at strength × 0.4.
        g.setColour ((shade > 0.5f ? juce::Colours::white : juce::Colours::black)
                         .withAlpha (strength * std::abs (shade - 0.5f)));
        // Each line starts and ends up to 30% of the width in from the edges, so the lines differ
        // in length.
        const float start = area.getX() + random.nextFloat() * area.getWidth() * 0.3f;
        const float end = area.getRight() - random.nextFloat() * area.getWidth() * 0.3f;
        g.drawHorizontalLine ((int) y, start, end);
    }
}

void drawScrew (Graphics& g, Point<float> centre, float radius, float slotAngle)
{
    // The shadow is 15% wider than the head and moved down and to the right.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillEllipse (Rectangle<float> (radius * 2.3f, radius * 2.3f)
                       .withCentre (centre.translated (0.8f, 1.2f)));

    juce::ColourGradient head (Colour (0xffb9bec6),
                               centre.translated (-radius * 0.6f, -radius * 0.6f),
                               Colour (0xff3b3f46), centre.translated (radius, radius), true);
    g.setGradientFill (head);
    g.fillEllipse (Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));

    Path slot;
    // The slot is built around the origin so the rotation turns it about its own middle before the
    // translation moves it onto the head.
    slot.addRectangle (-radius * 0.85f, -radius * 0.14f, radius * 1.7f, radius * 0.28f);
    slot.applyTransform (juce::AffineTransform::rotation (slotAngle).translated (centre));
    g.setColour (Colour (0xff1a1c20));
    g.fillPath (slot);
}

//==============================================================================
// Knob filmstrip: 180 frames of 250 x 250, the pointer turning clockwise from frame 0.

void drawKnobFrame (Graphics& g, float angle)
{
    const Point<float> centre { 125.0f, 125.0f };
    const float skirtRadius = 80.0f;
    const float capRadius = 60.0f;

    // Soft drop shadow, lit from the top left.
    const auto shadowCentre = centre.translated (5.0f, 9.0f);
    juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.75f), shadowCentre,
                                 juce::Colours::transparentBlack,
                                 shadowCentre.translated (skirtRadius + 22.0f, 0.0f), true);
    g.setGradientFill (shadow);
    // The shadow reaches 22 px beyond the skirt, and the radial gradient fades to transparent at
    // that radius.
    g.fillEllipse (Rectangle<float> (2 * (skirtRadius + 22.0f), 2 * (skirtRadius + 22.0f))
                       .withCentre (shadowCentre));

    // Knurled skirt: dark metal with grooves that turn with the knob.
    juce::ColourGradient skirt (Colour (0xff4a4f57), centre.translated (-50.0f, -60.0f),
                                Colour (0xff111316), centre.translated (50.0f, 70.0f), false);
    g.setGradientFill (skirt);
    g.fillEllipse (Rectangle<float> (2 * skirtRadius, 2 * skirtRadius).withCentre (centre));

    constexpr int grooves = 48;
    for (int i = 0; i < grooves; ++i)
    {
        // Grooves are 2π/48 apart and shifted by angle, so they turn with the pointer from frame
        // to frame.
        const float a = angle + (float) i * 2.0f * pi / grooves;
        // The brightness depends on the groove's absolute angle, not on how far the knob has
        // turned, so the lit side of the skirt stays in place while the grooves move under it.
        const float light = 0.5f + 0.5f * std::cos (a + 0.75f * pi);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.drawLine (
            { onCircle (centre, capRadius + 6.0f, a), onCircle (centre, skirtRadius - 1.0f, a) },
            2.6f);
        g.setColour (juce::Colours::white.withAlpha (0.05f + 0.16f * light));
        // A faint light line sits 0.035 rad beside each dark groove.
        g.drawLine ({ onCircle (centre, capRadius + 6.0f, a + 0.035f),
                      onCircle (centre, skirtRadius - 1.0f, a + 0.035f) },
                    1.2f);
    }

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (Rectangle<float> (2 * skirtRadius, 2 * skirtRadius).withCentre (centre), 2.0f);

    // Step between skirt and cap.
    juce::ColourGradient step (Colour (0xff8d939c), centre.translated (-40.0f, -40.0f),
                               Colour (0xff16181b), centre.translated (40.0f, 40.0f), false);
    g.setGradientFill (step);
    g.fillEllipse (
        Rectangle<float> (2 * (capRadius + 5.0f), 2 * (capRadius + 5.0f)).withCentre (centre));

    // Machined cap: a shallow dish with concentric turning marks.
    juce::ColourGradient cap (Colour (0xff5d636c), centre.translated (-45.0f, -50.0f),
                              Colour (0xff1d2025), centre.translated (45.0f, 50.0f), false);
    g.setGradientFill (cap);
    g.fillEllipse (Rectangle<float> (2 * capRadius, 2 * capRadius).withCentre (centre));

    // Rings every 2 px from r = 6. Those with r divisible by 4 are a little brighter: r = 8 gets
    // 0.035 and r = 10 gets 0.02.
    for (float r = 6.0f; r < capRadius - 2.0f; r += 2.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((int) r % 4 == 0 ? 0.035f : 0.02f));
        g.drawEllipse (Rectangle<float> (2 * r, 2 * r).withCentre (centre), 0.8f);
    }

    // Specular sheen across the cap's upper left.
    juce::ColourGradient sheen (
        juce::Colours::white.withAlpha (0.22f), centre.translated (-28.0f, -34.0f),
        juce::Colours::white.withAlpha (0.0f), centre.translated (-28.0f + 50.0f, -34.0f), true);
    g.setGradientFill (sheen);
    g.fillEllipse (Rectangle<float> (2 * capRadius, 2 * capRadius).withCentre (centre));

    g.setColour (juce::Colours::white.withAlpha (0.25f));
    Path rim;
    // A fixed arc from -0.8π to 0.2π along the cap's edge. It does not depend on angle, so the rim
    // light stays put in every frame.
    rim.addCentredArc (centre.x, centre.y, capRadius - 0.5f, capRadius - 0.5f, 0.0f, -0.8f * pi,
                       0.2f * pi, true);
    g.strokePath (rim, juce::PathStrokeType (1.6f));

    // Pointer: an engraved line filled with white paint, from near the centre to the skirt.
    const auto inner = onCircle (centre, 18.0f, angle);
    const auto outer = onCircle (centre, skirtRadius - 4.0f, angle);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // The wider dark stroke is drawn first, shifted down and right, so the white paint on top
    // keeps a dark edge below it.
    g.drawLine ({ inner.translated (1.0f, 1.5f), outer.translated (1.0f, 1.5f) }, 9.0f);
    g.setColour (Colour (0xfff4f1ea));
    g.drawLine ({ inner, outer }, 6.5f);
    // Round dots at both ends give the painted line rounded ends.
    g.fillEllipse (Rectangle<float> (6.5f, 6.5f).withCentre (inner));
    g.fillEllipse (Rectangle<float> (6.5f, 6.5f).withCentre (outer));
}

Image makeKnobFilmstrip()
{
    constexpr int frames = 180;
    constexpr int size = 250;
    // All frames are stacked vertically in one tall image; frame n occupies rows n × 250 to n ×
    // 250 + 249.
    Image image (Image::ARGB, size, size * frames, true);
    Graphics g (image);

    for (int frame = 0; frame < frames; ++frame)
    {
        juce::Graphics::ScopedSaveState state (g);
        // The origin moves to the frame's slot, and the clip keeps the shadow and skirt from
        // spilling into neighbouring frames. The ScopedSaveState undoes both before the next
        // frame.
        g.setOrigin ({ 0, frame * size });
        g.reduceClipRegion (0, 0, size, size);
        // Dividing by frames - 1 makes frame 0 exactly sweepStart and frame 179 exactly sweepEnd.
        const float angle =
            sweepStart + (sweepEnd - sweepStart) * (float) frame / (float) (frames - 1);
        drawKnobFrame (g, angle);
    }
    return image;
}

//==============================================================================
// Lamp button, 236 x 236: a chrome bezel around a domed lens.

Image makeLamp (bool lit)
{
    Image image (Image::ARGB, 236, 236, true);
    Graphics g (image);
    const Point<float> centre { 118.0f, 118.0f };

    juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.7f),
                                 centre.translated (3.0f, 6.0f), juce::Colours::transparentBlack,
                                 centre.translated (118.0f, 6.0f), true);
    g.setGradientFill (shadow);
    // The 234 px shadow disc just fits the 236 px image.
    g.fillEllipse (Rectangle<float> (234.0f, 234.0f).withCentre (centre));

    // Outer bezel ring.
    juce::ColourGradient bezel (Colour (0xffd4d8de), centre.translated (-70.0f, -80.0f),
                                Colour (0xff2a2d32), centre.translated (70.0f, 80.0f), false);
    g.setGradientFill (bezel);
    g.fillEllipse (Rectangle<float> (200.0f, 200.0f).withCentre (centre));
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawEllipse (Rectangle<float> (200.0f, 200.0f).withCentre (centre), 2.5f);

    juce::ColourGradient inset (Colour (0xff1a1c20), centre.translated (-50.0f, -60.0f),
                                Colour (0xff9a9fa7), centre.translated (50.0f, 60.0f), false);
    g.setGradientFill (inset);
    g.fillEllipse (Rectangle<float> (164.0f, 164.0f).withCentre (centre));

    // The 146 px lens sits inside the 164 px inset, leaving a 9 px dark-to-light ring visible
    // around it.
    const auto lens = Rectangle<float> (146.0f, 146.0f).withCentre (centre);
    if (lit)
    {
        juce::ColourGradient glow (Colour (0xffffe7b0), centre.translated (-8.0f, -12.0f),
                                   Colour (0xffd2310f), centre.translated (0.0f, 78.0f), true);
        // Three stops: a pale centre, orange at 45% and red at the edge.
        glow.addColour (0.45, Colour (0xffff8a1e));
        g.setGradientFill (glow);
    }
    else
    {
        juce::ColourGradient dark (Colour (0xff5a1f14), centre.translated (-10.0f, -14.0f),
                                   Colour (0xff1a0705), centre.translated (0.0f, 78.0f), true);
        g.setGradientFill (dark);
    }
    g.fillEllipse (lens);

    // Fresnel rings moulded into the lens.
    for (float r = 14.0f; r < 72.0f; r += 9.0f)
    {
        // Rings at r = 14, 23, …, 68, seven in all. They are light on the lit lens and darker on
        // the unlit one.
        g.setColour (
            (lit ? juce::Colours::white : juce::Colours::black).withAlpha (lit ? 0.10f : 0.25f));
        g.drawEllipse (Rectangle<float> (2 * r, 2 * r).withCentre (centre), 1.5f);
    }

    // Highlight of the dome.
    juce::ColourGradient highlight (
        juce::Colours::white.withAlpha (lit ? 0.65f : 0.35f), centre.translated (-24.0f, -40.0f),
        juce::Colours::white.withAlpha (0.0f), centre.translated (-24.0f, 4.0f), false);
    g.setGradientFill (highlight);
    // A flattened highlight above the centre, fading out downwards.
    g.fillEllipse (Rectangle<float> (92.0f, 54.0f).withCentre (centre.translated (-8.0f, -36.0f)));

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (lens, 3.0f);
    return image;
}

//==============================================================================
// Toggle switch, 150 x 150: a hex nut with a chrome lever, up or down.

void drawToggleSwitch (Graphics& g, Point<float> centre, float scale, bool up)
{
    // The dimensions come from toggleSwitchShape and are all multiplied by scale. The same drawing
    // serves the 150 px switch images at scale 1 and the panel's power switch at powerSwitchScale.
    const auto& shape = toggleSwitchShape;
    Path nut;
    // A hexagon turned by π/6.
    nut.addPolygon (centre, 6, shape.nutRadius * scale, pi / 6.0f);
    juce::ColourGradient nutFill (
        Colour (0xffc5cad1), centre.translated (-30.0f * scale, -30.0f * scale),
        Colour (0xff2c2f35), centre.translated (30.0f * scale, 30.0f * scale), false);
    g.setGradientFill (nutFill);
    g.fillPath (nut);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.strokePath (nut, juce::PathStrokeType (1.5f * scale));

    g.setColour (Colour (0xff0c0d0f));
    g.fillEllipse (Rectangle<float> (34.0f * scale, 34.0f * scale).withCentre (centre));

    // Screen y grows downward, so a lever that is up points toward negative y.
    const float direction = up ? -1.0f : 1.0f;
    const auto tip = centre.translated (0.0f, direction * shape.leverLength * scale);
    const auto shadow = shape.shadowOffset * scale;
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawLine ({ centre + shadow, tip + shadow }, (shape.leverWidth + 2.0f) * scale);

    juce::ColourGradient lever (Colour (0xff5a5f67), centre.translated (-9.0f * scale, 0.0f),
                                Colour (0xff3a3e44), centre.translated (9.0f * scale, 0.0f), false);
    // A bright stop at 35% across the lever's width makes it look round.
    lever.addColour (0.35, Colour (0xfff2f4f7));
    g.setGradientFill (lever);
    g.drawLine ({ centre, tip }, shape.leverWidth * scale);
    g.fillEllipse (
        Rectangle<float> (shape.tipDiameter * scale, shape.tipDiameter * scale).withCentre (tip));
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.fillEllipse (Rectangle<float> (8.0f * scale, 6.0f * scale)
                       .withCentre (tip.translated (-4.0f * scale, -4.0f * scale)));
}

Image makeSwitch (bool up)
{
    Image image (Image::ARGB, 150, 150, true);
    Graphics g (image);
    drawToggleSwitch (g, { 75.0f, 75.0f }, 1.0f, up);
    return image;
}

//==============================================================================
// Front panel, 1140 x 208.

void drawPanelFace (Graphics& g, Rectangle<float> area)
{
    // A vertical gradient, with a second stop at 8% to brighten the top edge.
    juce::ColourGradient face (Colour (0xff30343b), area.getTopLeft(), Colour (0xff1b1e22),
                               area.getBottomLeft(), false);
    face.addColour (0.08, Colour (0xff2b2f35));
    g.setGradientFill (face);
    g.fillRect (area);
    drawBrushedGrain (g, area, 0.09f, 7);

    // Bevelled edges of the plate.
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    // A light top row and a dark bottom row suggest a bevel on the plate.
    g.drawHorizontalLine ((int) area.getY(), area.getX(), area.getRight());
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawHorizontalLine ((int) area.getBottom() - 1, area.getX(), area.getRight());
}

void drawRackEar (Graphics& g, Rectangle<float> ear)
{
    juce::ColourGradient fill (Colour (0xff3a3e45), ear.getTopLeft(), Colour (0xff1e2125),
                               ear.getBottomRight(), false);
    g.setGradientFill (fill);
    g.fillRect (ear);
    drawBrushedGrain (g, ear, 0.07f, 11);

    // Two mounting slots at fixed heights, 30 and 178, in each ear.
    for (const float y : { 30.0f, 178.0f })
    {
        const auto hole = Rectangle<float> (26.0f, 13.0f).withCentre ({ ear.getCentreX(), y });
        g.setColour (Colour (0xff060708));
        g.fillRoundedRectangle (hole, 6.5f);
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.drawRoundedRectangle (hole.translated (0.0f, 1.0f), 6.5f, 1.0f);
        // The slot angle depends on y, so the two screws differ: 0.7 and 2.18 rad.
        drawScrew (g, { ear.getCentreX(), y }, 8.0f, 0.4f + y * 0.01f);
    }

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    // An ear whose right edge lies past x 600 gets the dark strip along its left edge; any other
    // ear gets it along its right edge, so the strip always falls on the side toward the middle of
    // the panel.
    g.fillRect (ear.getRight() > 600.0f ? ear.getX() : ear.getRight() - 2.0f, ear.getY(), 2.0f,
                ear.getHeight());
}

void drawKnobScale (Graphics& g, const Knob& knob)
{
    const auto centre = knobCentre (knob);

    // Printed ring around the knob and the scale's ticks.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // A dark 70 px disc, 1 px low, printed behind where the knob sits.
    g.fillEllipse (Rectangle<float> (70.0f, 70.0f).withCentre (centre.translated (0.0f, 1.0f)));

    constexpr int ticks = 31;
    for (int i = 0; i < ticks; ++i)
    {
        // 31 ticks spread evenly over the knob's sweep. Every fifth one is major: i = 0, 5, …, 30
        // gives 7 major ticks, including both ends.
        const float a = sweepStart + (sweepEnd - sweepStart) * (float) i / (float) (ticks - 1);
        const bool major = i % 5 == 0;
        g.setColour (major ? legend : legendDim.withAlpha (0.8f));
        g.drawLine ({ onCircle (centre, tickInnerRadius, a),
                      onCircle (centre, major ? majorTickOuterRadius : minorTickOuterRadius, a) },
                    major ? 1.6f : 1.0f);
    }

    // Ends of the travel marked with small dots.
    g.setColour (amber);
    // The start-of-travel dot is amber and the end-of-travel dot is in the legend colour.
    g.fillEllipse (scaleEndDot (knob, sweepStart));
    g.setColour (legend);
    g.fillEllipse (scaleEndDot (knob, sweepEnd));

    g.setColour (legend);
    // drawLabel throws if the knob's label does not fit knobLabel(knob).
    drawLabel (g, knob.label, panelFont (10.5f), 0.08f, knobLabel (knob));
}

void drawScreenBezel (Graphics& g, Rectangle<float> screen)
{
    const auto outer = screen.expanded (screenFrameWidth);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The shadow of the frame is filled first, shifted by screenFrameShadowOffset, so the frame
    // covers most of it.
    g.fillRoundedRectangle (outer + screenFrameShadowOffset, 7.0f);

    juce::ColourGradient frame (Colour (0xff4d535b), outer.getTopLeft(), Colour (0xff15171a),
                                outer.getBottomRight(), false);
    g.setGradientFill (frame);
    g.fillRoundedRectangle (outer, 7.0f);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawRoundedRectangle (outer.reduced (0.5f), 7.0f, 1.0f);

    // A dark well 4 px wide around the screen, under the screen's own fill.
    const auto well = screen.expanded (4.0f, 4.0f);
    g.setColour (Colour (0xff050607));
    g.fillRoundedRectangle (well, 3.0f);
    g.setColour (Colour (0xff020303));
    g.fillRect (screen);

    // Four small screws, each 6 px in from a corner of the frame.
    for (const auto corner :
         { outer.getTopLeft().translated (6.0f, 6.0f), outer.getTopRight().translated (-6.0f, 6.0f),
           outer.getBottomLeft().translated (6.0f, -6.0f),
           outer.getBottomRight().translated (-6.0f, -6.0f) })
        drawScrew (g, corner, 2.6f, 0.6f);
}

void drawLampSocket (Graphics& g, Rectangle<float> box)
{
    const auto centre = box.getCentre();
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillEllipse (Rectangle<float> (64.0f, 64.0f).withCentre (centre.translated (0.0f, 1.0f)));
    g.setColour (legend);
    // The label goes into bypassLabel; box only gives the centre of the socket's shadow.
    drawLabel (g, "BYPASS", panelFont (10.5f), 0.12f, bypassLabel);
}

void drawPilotLamp (Graphics& g)
{
    const auto lamp = pilotLampCentre;
    g.setColour (Colour (0xff0b0c0e));
    g.fillEllipse (Rectangle<float> (14.0f, 14.0f).withCentre (lamp));
    juce::ColourGradient glow (Colour (0xffe9ffd8), lamp.translated (-1.0f, -1.5f),
                               Colour (0xff2f9a35), lamp.translated (0.0f, 5.0f), true);
    g.setGradientFill (glow);
    g.fillEllipse (Rectangle<float> (9.0f, 9.0f).withCentre (lamp));
    // The halo fades from translucent green to fully transparent over half of
    // pilotLampGlowDiameter.
    juce::ColourGradient halo (Colour (0x5555ff66), lamp, Colour (0x0055ff66),
                               lamp.translated (pilotLampGlowDiameter / 2.0f, 0.0f), true);
    g.setGradientFill (halo);
    g.fillEllipse (pilotLamp);
}

void drawPowerSection (Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillEllipse (
        Rectangle<float> (30.0f, 30.0f).withCentre (powerSwitchCentre.translated (0.5f, 1.0f)));
    // The panel background always shows the power switch up.
    drawToggleSwitch (g, powerSwitchCentre, powerSwitchScale, true);

    g.setColour (legend);
    drawLabel (g, "POWER", panelFont (9.5f), 0.12f, switchPowerLabel);
    drawLabel (g, "ON", panelFont (8.0f), 0.1f, switchOnLabel);

    drawPilotLamp (g);
}

void drawBrand (Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The shadow copy, 1 px lower, is drawn with drawSpacedText, so only the real name below goes
    // through drawLabel's fit check.
    drawSpacedText (g, "VELMORA", panelFont (27.0f), 0.06f, brandName.translated (0.0f, 1.0f),
                    juce::Justification::centred);
    juce::ColourGradient ink (Colour (0xfff3f4f6), brandName.getTopLeft(), Colour (0xffa9afb8),
                              brandName.getBottomLeft(), false);
    g.setGradientFill (ink);
    // The gradient fill also colours text, so the name is shaded from light at the top to grey at
    // the bottom.
    drawLabel (g, "VELMORA", panelFont (27.0f), 0.06f, brandName);

    g.setColour (amber);
    g.fillRect (brandRule);
    drawLabel (g, "NETWORK REVERB", panelFont (9.5f), 0.22f, brandKind);

    g.setColour (legendDim);
    drawLabel (g, "VORLUND", narrowFont (11.0f), 0.35f, brandMaker);
}

void drawGrooves (Graphics& g)
{
    for (const auto& groove : grooves)
    {
        // Each groove is split into a dark left half and a faintly light right half, which reads
        // as a cut lit from one side.
        const auto [dark, lit] = std::pair { groove.withWidth (groove.getWidth() / 2.0f),
                                             groove.withTrimmedLeft (groove.getWidth() / 2.0f) };
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillRect (dark);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRect (lit);
    }
}

Image makeBackground()
{
    // panelBounds gives the size of the background image.
    Image image (Image::ARGB, panelBounds.getWidth(), panelBounds.getHeight(), true);
    Graphics g (image);

    // Painted back to front: face, ears, grooves, knob scales, bypass socket, screen bezel, power
    // section and brand. Later items cover earlier ones.
    drawPanelFace (g, panelBounds.toFloat());
    for (const auto& ear : rackEars)
        drawRackEar (g, ear);
    drawGrooves (g);

    for (const auto& knob : knobs)
        drawKnobScale (g, knob);

    drawLampSocket (g, bypassBox.toFloat());
    drawScreenBezel (g, screenBox.toFloat());
    drawPowerSection (g);
    drawBrand (g);
    return image;
}

//==============================================================================
// Screen picture, 800 x 480: the unit's display at rest, lit but showing no readings, since the
// program has none to show.

void drawWaveMark (Graphics& g, Rectangle<float> area, Colour colour);

Image makeScreen()
{
    Image image (Image::ARGB, 800, 480, true);
    Graphics g (image);
    const Colour ink { 0xff7fe3ff };

    juce::ColourGradient glass (Colour (0xff0b1a24), { 400.0f, 200.0f }, Colour (0xff03080c),
                                { 0.0f, 480.0f }, true);
    g.setGradientFill (glass);
    g.fillAll();

    // The display's pixel lattice, faintly visible where it is lit.
    g.setColour (ink.withAlpha (0.05f));
    // The lattice has lines every 8 px: 100 vertical and 60 horizontal.
    for (int x = 0; x < 800; x += 8)
        g.drawVerticalLine (x, 0.0f, 480.0f);
    for (int y = 0; y < 480; y += 8)
        g.drawHorizontalLine (y, 0.0f, 800.0f);

    const Rectangle<float> mark { 170.0f, 150.0f, 180.0f, 180.0f };
    drawWaveMark (g, mark, ink.withAlpha (0.75f));
    g.setColour (ink.withAlpha (0.75f));
    const Rectangle<float> nameArea { 330.0f, 200.0f, 400.0f, 80.0f };
    // The height of 0 is replaced inside fittedFont, so the plain name fills nameArea as far as
    // its width allows, aligned left beside the mark.
    drawSpacedText (g, "VELMORA", fittedFont (panelFont (0.0f, false), 0.08f, "VELMORA", nameArea),
                    0.08f, nameArea, juce::Justification::centredLeft);

    // Reflection on the glass, from the top left.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.07f), { 0.0f, 0.0f },
                                             juce::Colours::white.withAlpha (0.0f),
                                             { 380.0f, 300.0f }, false));
    // The reflection is drawn last, over the whole image, so it also lies over the mark and the
    // name.
    g.fillRect (image.getBounds().toFloat());
    return image;
}

//==============================================================================
// Menu button, 52 x 52: three bars on a rounded key, pressed in amber.

Image makeMenuButton (bool pressed)
{
    Image image (Image::ARGB, 52, 52, true);
    Graphics g (image);
    const Rectangle<float> key { 4.0f, 4.0f, 44.0f, 44.0f };

    // Pressed reverses the shading, dark at the top and lighter below, so the key looks pushed in.
    juce::ColourGradient fill (Colour (pressed ? 0xff1c1e22 : 0xff3a3f47), key.getTopLeft(),
                               Colour (pressed ? 0xff2c3036 : 0xff1c1f23), key.getBottomLeft(),
                               false);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (key, 7.0f);
    g.setColour (juce::Colours::white.withAlpha (pressed ? 0.06f : 0.16f));
    g.drawRoundedRectangle (key.reduced (0.5f), 7.0f, 1.0f);

    g.setColour (pressed ? amber : legend);
    // Three bars 8 px apart, starting at y 16.5, roughly centred on the key.
    for (int i = 0; i < 3; ++i)
        g.fillRoundedRectangle ({ 15.0f, 16.5f + 8.0f * (float) i, 22.0f, 3.2f }, 1.6f);
    return image;
}

//==============================================================================
// Logo, 1200 x 300, and the program's icons.

void drawWaveMark (Graphics& g, Rectangle<float> area, Colour colour)
{
    const auto centre = area.getCentre();
    for (int i = 0; i < 4; ++i)
    {
        // Radii of 0.14, 0.26, 0.38 and 0.50 of the area's width, all about a point 0.3 of the
        // width left of centre. The arcs run from 0.22π to 0.78π, measured clockwise from the top,
        // so they open to the right of the dot.
        const float r = area.getWidth() * (0.14f + 0.12f * (float) i);
        Path arc;
        arc.addCentredArc (centre.x - area.getWidth() * 0.3f, centre.y, r, r, 0.0f, 0.22f * pi,
                           0.78f * pi, true);
        // Alpha falls outward: 1.0, 0.8, 0.6 and 0.4.
        g.setColour (colour.withAlpha (1.0f - 0.2f * (float) i));
        g.strokePath (arc,
                      juce::PathStrokeType (area.getWidth() * 0.055f, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
    }
    g.setColour (colour);
    g.fillEllipse (Rectangle<float> (area.getWidth() * 0.12f, area.getWidth() * 0.12f)
                       .withCentre ({ centre.x - area.getWidth() * 0.3f, centre.y }));
}

// The About window shows the logo 36 pixels high, so it carries the mark and the name only, as
// large as the picture allows.
Image makeLogo()
{
    Image image (Image::ARGB, 1200, 300, true);
    Graphics g (image);
    // The mark takes a 250 px square on the left, and the name fills the area to its right.
    drawWaveMark (g, { 20.0f, 25.0f, 250.0f, 250.0f }, amber);

    const Rectangle<float> nameArea { 270.0f, 10.0f, 910.0f, 280.0f };
    g.setColour (juce::Colours::white);
    drawSpacedText (g, "VELMORA", fittedFont (panelFont (0.0f), 0.06f, "VELMORA", nameArea), 0.06f,
                    nameArea, juce::Justification::centredLeft);
    return image;
}

Image makeIcon (int size)
{
    Image image (Image::ARGB, size, size, true);
    Graphics g (image);
    // Every size is a share of size, so the same code draws both the 256 and the 32 px icons.
    const auto s = (float) size;
    const Rectangle<float> plate { s * 0.04f, s * 0.04f, s * 0.92f, s * 0.92f };
    g.setGradientFill (juce::ColourGradient (Colour (0xff3a3f47), plate.getTopLeft(),
                                             Colour (0xff15171a), plate.getBottomLeft(), false));
    g.fillRoundedRectangle (plate, s * 0.18f);
    g.setColour (juce::Colours::white.withAlpha (0.15f));
    g.drawRoundedRectangle (plate.reduced (0.5f), s * 0.18f, juce::jmax (1.0f, s * 0.01f));

    const float sweep = 0.65f;
    juce::Graphics::ScopedSaveState state (g);
    // drawKnobFrame draws in 250-unit coordinates; the scale is 1.024 for 256 px and 0.128 for 32
    // px.
    g.addTransform (juce::AffineTransform::scale (s / 250.0f));
    // The pointer stands at 65% of the knob's sweep.
    drawKnobFrame (g, sweepStart + (sweepEnd - sweepStart) * sweep);
    return image;
}

// Without the panel's typefaces every text would come out in a fallback font, so refuse.
bool panelFontsInstalled()
{
    // The check is on exact family names, as passed to panelFont and narrowFont.
    const auto installed = juce::Font::findAllTypefaceNames();
    for (const auto* family : { "Nimbus Sans", "Nimbus Sans Narrow" })
        if (! installed.contains (family))
        {
            std::cerr << "the typeface \"" << family
                      << "\" is missing (Debian package fonts-urw-base35)\n";
            return false;
        }
    return true;
}

bool writePng (const Image& image, const juce::File& file)
{
    // Deleting first means a failed write leaves no file from an earlier run behind under the same
    // name.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // Both opening the file and encoding the PNG must succeed.
    const bool written = out.openedOk() && png.writeImageToStream (image, out);
    std::cout << (written ? "wrote " : "FAILED ") << file.getFullPathName() << " ("
              << image.getWidth() << " x " << image.getHeight() << ")\n";
    return written;
}
} // namespace

int main (int argc, char** argv)
{
    // Exactly one argument, the output folder; anything else exits with 2.
    if (argc != 2)
    {
        std::cerr << "usage: SkinGenerator <output folder>\n";
        return 2;
    }

    // The framework must be initialised before fonts are listed or images drawn, and stays so
    // until main returns.
    const juce::ScopedJuceInitialiser_GUI juce;
    if (! panelFontsInstalled())
        return 1;
    // A relative path is taken from the working directory; getChildFile takes an absolute one as
    // it stands.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    // Each image is made lazily by its function inside the loop, so an exception abandons only
    // that entry.
    const std::pair<const char*, std::function<Image()>> images[] = {
        { "knob_filmstrip.png", makeKnobFilmstrip },
        { "led_on.png", [] { return makeLamp (true); } },
        { "led_off.png", [] { return makeLamp (false); } },
        { "switch_up.png", [] { return makeSwitch (true); } },
        { "switch_down.png", [] { return makeSwitch (false); } },
        { "background.png", makeBackground },
        { "screen.png", makeScreen },
        { "menu.png", [] { return makeMenuButton (false); } },
        { "menu_down.png", [] { return makeMenuButton (true); } },
        { "logo.png", makeLogo },
        { "icon_big.png", [] { return makeIcon (256); } },
        { "icon_small.png", [] { return makeIcon (32); } },
    };

    bool allWritten = true;
    for (const auto& [name, make] : images)
    {
        try
        {
            // writePng comes before && allWritten, so an earlier failure never skips writing the
            // later images.
            allWritten = writePng (make(), folder.getChildFile (name)) && allWritten;
        }
        catch (const std::runtime_error& error)
        {
            std::cerr << "FAILED " << name << ": " << error.what() << "\n";
            allWritten = false;
        }
    }

    // 0 only when every image was written; 1 for a missing typeface or any failed image.
    return allWritten ? 0 : 1;
}
