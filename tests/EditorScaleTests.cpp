#include "helpers/EditorHarness.h"

#include <gtest/gtest.h>

#include <limits>

using VLW::Test::EditorHarness;
using VLW::Test::openEditorSettings;

namespace
{
void storeScale (const juce::var& scale)
{
    auto settings = openEditorSettings();
    settings->setValue ("scaleFactor", scale);
    ASSERT_TRUE (settings->save());
}

double storedScale()
{
    return openEditorSettings()->getDoubleValue ("scaleFactor", -1.0);
}

struct EditorScaleTest : public ::testing::Test
{
    // Closing the editor saves what it stored.
    void reopen()
    {
        harness.editor.reset();
        harness.openEditor();
    }

    juce::Rectangle<int> size() const { return harness.editor->getLocalBounds(); }

    EditorHarness harness;
};
} // namespace

TEST_F (EditorScaleTest, WithoutSettingsTheEditorHasItsHomeSize)
{
    harness.openEditor();
    EXPECT_EQ (size(), juce::Rectangle<int> (1140, 246));
    EXPECT_TRUE (harness.panel().getTransform().isIdentity());
    EXPECT_EQ (harness.panel().getBounds(), juce::Rectangle<int> (1140, 246));
}

TEST_F (EditorScaleTest, StoredScaleSizesTheEditorAndScalesThePanelAsAWhole)
{
    storeScale (1.5);
    harness.openEditor();
    EXPECT_EQ (size(), juce::Rectangle<int> (1710, 369));
    EXPECT_EQ (harness.panel().getBounds(), juce::Rectangle<int> (1140, 246));
    EXPECT_EQ (harness.panel().getTransform(), juce::AffineTransform::scale (1.5f));
    EXPECT_EQ (
        harness.editor->getLocalArea (&harness.panel(), juce::Rectangle<int> (90, 68, 60, 60)),
        juce::Rectangle<int> (135, 102, 90, 90));
}

TEST_F (EditorScaleTest, ResizeStoresTheWidthOverTheHomeWidth)
{
    harness.openEditor();
    harness.editor->setSize (570, 123);
    reopen();
    EXPECT_EQ (storedScale(), 0.5);
    EXPECT_EQ (size(), juce::Rectangle<int> (570, 123));

    // Single precision: 1000 wide stores 0.8771929740905762 and reopens at 999 x 215, stably.
    harness.editor->setSize (1000, 216);
    reopen();
    EXPECT_EQ (storedScale(), 0.8771929740905762);
    EXPECT_EQ (size(), juce::Rectangle<int> (999, 215));
    reopen();
    EXPECT_EQ (storedScale(), 0.8763158321380615);
    EXPECT_EQ (size(), juce::Rectangle<int> (999, 215));
}

TEST_F (EditorScaleTest, HeightAloneDoesNotChangeTheStoredScale)
{
    storeScale (1.5);
    harness.openEditor();
    harness.editor->setSize (1710, 300);
    reopen();
    EXPECT_EQ (storedScale(), 1.5);
    EXPECT_EQ (size(), juce::Rectangle<int> (1710, 369));
}

TEST_F (EditorScaleTest, UnusableStoredScaleIsPulledIntoRange)
{
    const std::pair<juce::var, juce::Rectangle<int>> cases[] = {
        { 0.0, { 570, 123 } },
        { -2.0, { 570, 123 } },
        { 0.1, { 570, 123 } },
        { 1.0e12, { 3420, 738 } },
        { std::numeric_limits<double>::infinity(), { 3420, 738 } },
        { std::numeric_limits<double>::quiet_NaN(), { 1140, 246 } },
        { "rubbish", { 570, 123 } },
        { 2.0, { 2280, 492 } },
    };

    for (const auto& [stored, expected] : cases)
    {
        SCOPED_TRACE ("stored " + stored.toString());
        harness.editor.reset();
        storeScale (stored);
        harness.openEditor();
        EXPECT_EQ (size(), expected);
    }
}

TEST_F (EditorScaleTest, UserResizeKeepsTheAspectRatioWithinTheLimits)
{
    harness.openEditor();
    auto* constrainer = harness.editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1140.0 / 246.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 570);
    EXPECT_EQ (constrainer->getMaximumWidth(), 3420);
    EXPECT_TRUE (harness.editor->isResizable());
}
