#include "standalone/StandaloneContent.h"

#include "editor/ProportionalSize.h"
#include "editor/WrappedVMZEditor.h"

namespace VLW
{
// The framework's own notice, with its texts: the input stays muted until the user unmutes it in
// the audio settings, so the program never feeds its output back into its input.
class StandaloneContent::MutedInputNotice : public juce::Component
{
public:
    static constexpr int height = 30;

    explicit MutedInputNotice (juce::Button::Listener& settingsListener)
    {
        setOpaque (true);
        message.setColour (juce::Label::textColourId, juce::Colours::black);
        settingsButton.addListener (&settingsListener);
        addAndMakeVisible (message);
        addAndMakeVisible (settingsButton);
    }

    void paint (juce::Graphics& g) override
    {
        auto area = getLocalBounds();
        g.setColour (juce::Colours::darkgoldenrod);
        g.fillRect (area.removeFromBottom (1));
        g.setColour (juce::Colours::lightgoldenrodyellow);
        g.fillRect (area);
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (5);
        settingsButton.setBounds (area.removeFromRight (70));
        message.setBounds (area);
    }

private:
    juce::Label message { "notification", "Audio input is muted to avoid feedback loop" };
    juce::TextButton settingsButton { "Settings..." };
};

StandaloneContent::StandaloneContent (juce::StandalonePluginHolder& holder,
                                      std::function<juce::Rectangle<int>()> largestContentArea)
    : pluginHolder (holder), roomOnScreen (std::move (largestContentArea)),
      notice (std::make_unique<MutedInputNotice> (static_cast<juce::Button::Listener&> (*this)))
{
    auto& processor = *pluginHolder.processor;
    editor.reset (processor.hasEditor() ? processor.createEditorIfNeeded()
                                        : new juce::GenericAudioProcessorEditor (processor));

    addChildComponent (*notice);
    if (pluginHolder.getProcessorHasPotentialFeedbackLoop())
    {
        inputMuted.referTo (pluginHolder.getMuteInputValue());
        inputMuted.addListener (this);
        showNotice = (bool) inputMuted.getValue();
    }
    notice->setVisible (showNotice);

    // A stored size the screen has no room for opens at the largest that fits.
    if (auto* ownEditor = dynamic_cast<WrappedVMZEditor*> (editor.get()))
        ownEditor->fitOpeningSizeWithin (roomForEditor());

    addAndMakeVisible (*editor);
    editor->addComponentListener (this);
    followEditor();
}

StandaloneContent::~StandaloneContent()
{
    inputMuted.removeListener (this);
    editor->removeComponentListener (this);
    pluginHolder.processor->editorBeingDeleted (editor.get());
    editor = nullptr;
}

int StandaloneContent::noticeHeight() const
{
    return showNotice ? MutedInputNotice::height : 0;
}

juce::Rectangle<int> StandaloneContent::roomForEditor() const
{
    return roomOnScreen().withTrimmedTop (noticeHeight());
}

void StandaloneContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void StandaloneContent::resized()
{
    notice->setBounds (getLocalBounds().removeFromTop (noticeHeight()));

    if (! followingEditor)
        fitEditorIntoWindow();
}

void StandaloneContent::fitEditorIntoWindow()
{
    const auto area = getLocalBounds().withTrimmedTop (noticeHeight());
    const juce::ScopedValueSetter<bool> fitting (fittingEditor, true);
    editor->setBounds (largestEditorSizeWithin (area).withCentre (area.getCentre()));
}

// The editor's own proportions and limits, the largest within the area; never below its
// smallest size, even where that overflows the area. A window made around the editor gives back
// that same editor.
juce::Rectangle<int> StandaloneContent::largestEditorSizeWithin (juce::Rectangle<int> area) const
{
    auto* rules = editor->getConstrainer();
    return rules != nullptr ? ProportionalSize (*rules).largestWithin (area)
                            : area.withZeroOrigin();
}

// The editor changed its own size: the window takes it, within the room its screen leaves.
void StandaloneContent::followEditor()
{
    {
        const auto room = roomForEditor();
        const juce::ScopedValueSetter<bool> fitting (fittingEditor, true);
        if (editor->getWidth() > room.getWidth() || editor->getHeight() > room.getHeight())
            editor->setSize (largestEditorSizeWithin (room).getWidth(),
                             largestEditorSizeWithin (room).getHeight());
        editor->setTopLeftPosition (0, noticeHeight());
    }

    const juce::ScopedValueSetter<bool> following (followingEditor, true);
    setSize (editor->getWidth(), editor->getHeight() + noticeHeight());
}

void StandaloneContent::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized && ! fittingEditor)
        followEditor();
}

void StandaloneContent::valueChanged (juce::Value& value)
{
    showNotice = (bool) value.getValue();
    notice->setVisible (showNotice);
    followEditor();
}

void StandaloneContent::buttonClicked (juce::Button*)
{
    pluginHolder.showAudioSettingsDialog();
}
} // namespace VLW
