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

    // The size it opens at comes from the file: kept as the editor has it.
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

// Only the width counts; the height follows through the fixed aspect ratio.
float WrappedVMZEditor::scaleOfWidth() const
{
    return (float) getWidth() * (1.0f / (float) VMZEditor::editorWidth);
}

void WrappedVMZEditor::resized()
{
    const float scale = scaleOfWidth();

    if (isSizeChosenByUser())
        storeScale (scale);

    editor.setTransform (juce::AffineTransform::scale (scale));
    editor.setBounds (0, 0, VMZEditor::editorWidth, VMZEditor::editorHeight);
}

// A size the user chooses comes while a mouse button is held: on the resize corner, or on the
// frame of the window around the editor (the host's, or the standalone program's). Without one
// it is a passing size the window is given while it is made or mapped: a window manager can hand
// a window an older size of its own after a newer one was asked for, the size limits turn that
// into the smallest size, and kept as the scale it would open every later editor at half size.
// The last size of a drag may arrive just after the button is let go, so it counts too.
bool WrappedVMZEditor::isSizeChosenByUser()
{
    const auto now = juce::Time::getMillisecondCounter();
    if (isMouseButtonHeldOutsidePanel())
    {
        lastUserResizeMs = now;
        return true;
    }
    return lastUserResizeMs != 0 && now - lastUserResizeMs < dragTailMs;
}

// A button held on the panel itself turns a knob or presses a button: only the resize corner
// and what lies outside the editor resize it.
bool WrappedVMZEditor::isMouseButtonHeldOutsidePanel() const
{
    // Not in a window yet: nobody can have dragged it.
    if (getPeer() == nullptr
        || ! juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
        return false;

    const auto* pressed =
        juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    return pressed == nullptr || (pressed != &editor && ! editor.isParentOf (pressed));
}

void WrappedVMZEditor::storeScale (float scale)
{
    if (auto* file = properties.getCommonSettings (true))
        file->setValue (scaleKey, VLW::StoredNumbers::toText (scale));
}
