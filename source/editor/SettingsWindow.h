#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A "Settings" window with an empty tab component. Each editor makes two and never shows them;
// closing one only hides it.
class SettingsWindow : public juce::DocumentWindow
{
public:
    SettingsWindow();
    ~SettingsWindow() override;

    void closeButtonPressed() override;

private:
    std::unique_ptr<juce::TabbedComponent> tabs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
