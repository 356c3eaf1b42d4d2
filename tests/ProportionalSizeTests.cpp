#include "editor/ProportionalSize.h"

#include "helpers/RectanglePrinter.h"

#include <gtest/gtest.h>

namespace
{
// The panel's rules, 1140 x 246 at home, from half to three times that, and the sizes they allow.
struct ProportionalSizeTest : public ::testing::Test
{
    ProportionalSizeTest()
    {
        rules.setSizeLimits (570, 123, 3420, 738);
        rules.setFixedAspectRatio (1140.0 / 246.0);
    }

    // The size the framework's constrainer gives a drag of the right edge to this width, or of
    // the bottom edge to this height.
    juce::Rectangle<int> dragged (int width, int height)
    {
        juce::Rectangle<int> bounds (width, height);
        const bool byTheBottomEdge = width == 0;
        rules.checkBounds (bounds, bounds, { 100000, 100000 }, false, false, byTheBottomEdge,
                           ! byTheBottomEdge);
        return bounds;
    }

    juce::ComponentBoundsConstrainer rules;
};
} // namespace

// A window made around the panel, by a drag of either edge, holds that panel again to the pixel,
// and one a pixel short of it a smaller one: a maximise and restore gives the panel back, and
// nothing is lost by going to and fro.
TEST_F (ProportionalSizeTest, FitsThePanelAWindowWasMadeAroundToThePixel)
{
    const ProportionalSize sizes (rules);
    for (int width = 570; width <= 3420; ++width)
    {
        const auto panel = dragged (width, 0);
        ASSERT_EQ (sizes.ofWidth (width), panel);
        ASSERT_EQ (sizes.largestWithin (panel), panel);
        ASSERT_EQ (sizes.largestWithin (panel.withHeight (panel.getHeight() + 9)), panel)
            << "taller window, " << width;
        if (width > 570)
        {
            ASSERT_LT (sizes.largestWithin (panel.withHeight (panel.getHeight() - 1)).getWidth(),
                       width);
        }
    }

    for (int height = 123; height <= 738; ++height)
    {
        const auto panel = dragged (0, height);
        ASSERT_EQ (sizes.largestWithin (panel), panel) << "height " << height;
    }
}

TEST_F (ProportionalSizeTest, NeverBelowTheSmallestNorAboveTheLargest)
{
    const ProportionalSize sizes (rules);
    const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> cases[] = {
        { { 0, 0 }, { 570, 123 } },        { { 5000, 100 }, { 570, 123 } },
        { { -40, -40 }, { 570, 123 } },    { { 9000, 9000 }, { 3420, 738 } },
        { { 2560, 1440 }, { 2560, 552 } }, { { 1280, 200 }, { 929, 200 } },
    };
    for (const auto& [area, expected] : cases)
        EXPECT_EQ (sizes.largestWithin (area), expected) << area.toString();
}
