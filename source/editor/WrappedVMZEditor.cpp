#include "editor/WrappedVMZEditor.h"
#include "editor/ProportionalSize.h"
#include "processor/StoredNumbers.h"

#include <cmath>

namespace
{
const juce::String scaleKey { "scaleFactor" };
constexpr double aspectRatio = (double) VMZEditor::editorWidth / (double) VMZEditor::editorHeight;
} // namespace

WrappedVMZEditor::WrappedVMZEditor (VLW::PluginProcessor& processorToShow,
                                    juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor (processorToShow), editor (processorToShow, state),
      valueTreeState (state), pluginProcessor (processorToShow)
{
    addAndMakeVisible (editor);
    properties.setStorageParameters (settingsOptions());

    // The same limits as a stored scale, so a resize never stores one that is refused later.
    auto* constrainer = getConstrainer();
    constrainer->setSizeLimits ((int) (VMZEditor::editorWidth * minimumScale),
                                (int) (VMZEditor::editorHeight * minimumScale),
                                (int) (VMZEditor::editorWidth * maximumScale),
                                (int) (VMZEditor::editorHeight * maximumScale));
    constrainer->setFixedAspectRatio (aspectRatio);

    storedScale = readStoredScale();
    setResizable (true, true);

    // Where the window will go is not known yet: the main screen's work area is the best guess.
    // The size it opens at is kept as the editor has it, unless the screen made it smaller.
    const auto* screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    openAt (screen != nullptr ? storedSizeWithin (screen->userArea) : sizeOfScale (storedScale));
    if (getLocalBounds() == sizeOfScale (storedScale))
        storeScale (scaleOfWidth());

    valueTreeState.state.addListener (this);
}

WrappedVMZEditor::~WrappedVMZEditor()
{
    valueTreeState.state.removeListener (this);
}

juce::PropertiesFile::Options WrappedVMZEditor::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "VMZ";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;

#if JUCE_LINUX || JUCE_BSD
    // Here the all-users file would lie in /var; keep both files in the user's home instead.
    options.folderName = juce::File ("~").getChildFile (".VMZ").getFullPathName();
#endif
    return options;
}

juce::String WrappedVMZEditor::keptScale()
{
    auto* file = properties.getCommonSettings (true);
    return file != nullptr ? file->getValue (scaleKey) : juce::String();
}

// A hand-edited or damaged file must not give an editor without area or one larger than any
// screen: values outside the range are pulled into it, and a non-number counts as missing.
double WrappedVMZEditor::readStoredScale()
{
    auto* file = properties.getCommonSettings (true);
    if (file == nullptr || ! file->containsKey (scaleKey))
        return 1.0;

    const double stored = VLW::StoredNumbers::read (file->getValue (scaleKey));
    if (std::isnan (stored))
        return 1.0;

    return juce::jlimit (minimumScale, maximumScale, stored);
}

// To the nearest pixel: a scale stored for a width opens at that width, although the scale, a
// single-precision number, lies a hair either side of it.
juce::Rectangle<int> WrappedVMZEditor::sizeOfScale (double scale)
{
    return ProportionalSize (*getConstrainer())
        .ofWidth (juce::roundToInt (scale * VMZEditor::editorWidth));
}

juce::Rectangle<int> WrappedVMZEditor::storedSizeWithin (juce::Rectangle<int> available)
{
    const auto stored = sizeOfScale (storedScale);
    if (stored.getWidth() <= available.getWidth() && stored.getHeight() <= available.getHeight())
        return stored;
    return ProportionalSize (*getConstrainer()).largestWithin (available);
}

void WrappedVMZEditor::openAt (juce::Rectangle<int> size)
{
    setSize (size.getWidth(), size.getHeight());
    openingSize = getLocalBounds();
}

void WrappedVMZEditor::fitOpeningSizeWithin (juce::Rectangle<int> available)
{
    if (! settled)
        openAt (storedSizeWithin (available));
}

// Only the width counts; the height follows through the fixed aspect ratio.
float WrappedVMZEditor::scaleOfWidth() const
{
    return (float) getWidth() * (1.0f / (float) VMZEditor::editorWidth);
}

void WrappedVMZEditor::resized()
{
    const float scale = scaleOfWidth();

    // Until the window has settled, a size is one it passes through on its way to the screen.
    if (settled && getWidth() != settledWidth)
    {
        settledWidth = getWidth();
        storeScale (scale);
    }

    editor.setTransform (juce::AffineTransform::scale (scale));
    editor.setBounds (0, 0, VMZEditor::editorWidth, VMZEditor::editorHeight);
}

// Every later size is the user's, by whatever means: a drag of the corner or the frame, even one
// the window manager applies only once the button is let go, the keyboard, maximising, or the
// host. A size the window passed through while it was mapped is not: the opening size comes
// back, and the window settles again around it.
void WrappedVMZEditor::windowSettled()
{
    if (getWidth() != openingSize.getWidth() && openingSizeTakeBacks < maxOpeningSizeTakeBacks)
    {
        ++openingSizeTakeBacks;
        setSize (openingSize.getWidth(), openingSize.getHeight());
        settleWatch.restart();
        return;
    }

    settled = true;
    settledWidth = getWidth();
}

void WrappedVMZEditor::storeScale (float scale)
{
    if (auto* file = properties.getCommonSettings (true))
        file->setValue (scaleKey, VLW::StoredNumbers::toText (scale));
}
