/*
 * Shows an editor in a document window whose content component tracks the editor's size both ways.
 * When the editor resizes itself, the content takes its size; when the window resizes the content,
 * the editor gets the new bounds, constrained by its own limits. The followingEditor flag breaks
 * the loop between the two.
 */
#include "StandaloneStyleWindow.h"

namespace VLW::Test
{
class StandaloneStyleWindow::Content : public juce::Component, private juce::ComponentListener
{
public:
    explicit Content (juce::AudioProcessorEditor& editorToShow) : editor (editorToShow)
    {
        addAndMakeVisible (editor);
        editor.addComponentListener (this);
        followEditor();
    }

    ~Content() override
    {
        editor.removeComponentListener (this);
        removeChildComponent (&editor);
    }

    void resized() override
    {
        // While the content is taking the editor's size, pushing bounds back to the editor would
        // only feed the change round again.
        if (! followingEditor)
            editor.setBoundsConstrained (getLocalBounds());
    }

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override { followEditor(); }

    void followEditor()
    {
        const juce::ScopedValueSetter<bool> following (followingEditor, true);
        setSize (editor.getWidth(), editor.getHeight());
    }

    juce::AudioProcessorEditor& editor;
    bool followingEditor = false;
};

StandaloneStyleWindow::StandaloneStyleWindow (juce::AudioProcessorEditor& editor)
    : juce::DocumentWindow ("VelmoraV2", juce::Colours::black,
                            juce::DocumentWindow::minimiseButton
                                | juce::DocumentWindow::closeButton),
      content (std::make_unique<Content> (editor))
{
    setContentNonOwned (content.get(), true);
    setResizable (editor.isResizable(), false);
    setTopLeftPosition (100, 100);
    setVisible (true);
}

StandaloneStyleWindow::~StandaloneStyleWindow()
{
    // The window drops its non-owned pointer here, before the content member is destroyed.
    clearContentComponent();
}
} // namespace VLW::Test
