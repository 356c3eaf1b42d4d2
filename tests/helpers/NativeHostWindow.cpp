#include "NativeHostWindow.h"

namespace VLW::Test
{
NativeHostWindow::NativeHostWindow (TestDesktop& desktopToUse,
                                    juce::AudioProcessorEditor& editorToHold,
                                    juce::Rectangle<int> bounds)
    : desktop (desktopToUse), editor (editorToHold)
{
    window = desktop.createHostWindow (bounds);
    windowSize = bounds.withZeroOrigin();
    editor.addToDesktop (0, (void*) window);
    editor.setVisible (true);
    editor.addComponentListener (this);
    startTimer (10);
}

NativeHostWindow::~NativeHostWindow()
{
    stopTimer();
    editor.removeComponentListener (this);
    editor.removeFromDesktop();
    desktop.destroyHostWindow (window);
}

// The size the window manager gave the host's window reaches the editor.
void NativeHostWindow::timerCallback()
{
    const auto size = desktop.windowBounds (window).withZeroOrigin();
    if (size.isEmpty() || size == windowSize)
        return;

    windowSize = size;
    const juce::ScopedValueSetter<bool> giving (givingEditorASize, true);
    editor.setBounds (editorSizeWithin (size));
}

juce::Rectangle<int> NativeHostWindow::editorSizeWithin (juce::Rectangle<int> area) const
{
    auto* rules = editor.getConstrainer();
    if (rules == nullptr || rules->getFixedAspectRatio() <= 0.0)
        return area;

    // Rounded as the editor's own rules round: the editor's own size comes back unchanged.
    const double ratio = rules->getFixedAspectRatio();
    const int width =
        juce::jlimit (rules->getMinimumWidth(), rules->getMaximumWidth(),
                      juce::jmin (area.getWidth(), juce::roundToInt (area.getHeight() * ratio)));
    return { width, juce::roundToInt (width / ratio) };
}

// The editor took another size by itself: the host asks for it for its window.
void NativeHostWindow::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized && ! givingEditorASize)
        desktop.resizeWindow (window, editor.getLocalBounds());
}
} // namespace VLW::Test
