#include "editor/WrappedVMZEditor.h"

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

    const double scale = readStoredScale();
    setResizable (true, true);
    setSize ((int) (scale * VMZEditor::editorWidth), (int) (scale * VMZEditor::editorHeight));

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

// A hand-edited or damaged file must not give an editor without area or one larger than any
// screen: values outside the range are pulled into it, and a non-number counts as missing.
double WrappedVMZEditor::readStoredScale()
{
    auto* file = properties.getCommonSettings (true);
    if (file == nullptr)
        return 1.0;

    const double stored = file->getDoubleValue (scaleKey, 1.0);
    if (std::isnan (stored))
        return 1.0;

    return juce::jlimit (minimumScale, maximumScale, stored);
}

void WrappedVMZEditor::resized()
{
    // Only the width counts; the height follows through the fixed aspect ratio.
    const float scale = (float) getWidth() * (1.0f / (float) VMZEditor::editorWidth);

    if (auto* file = properties.getCommonSettings (true))
        file->setValue (scaleKey, (double) scale);

    editor.setTransform (juce::AffineTransform::scale (scale));
    editor.setBounds (0, 0, VMZEditor::editorWidth, VMZEditor::editorHeight);
}
