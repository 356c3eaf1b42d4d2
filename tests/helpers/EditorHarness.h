#pragma once

#include "processor/PluginProcessor.h"
#include "editor/PresetPanel.h"
#include "editor/VMZEditor.h"
#include "editor/WrappedVMZEditor.h"

#include "helpers/MessagePump.h"
#include "helpers/StandaloneStyleWindow.h"

#include <memory>

namespace VLW::Test
{
// A real processor with an editor open on it, as a host would have it.
struct EditorHarness
{
    EditorHarness();
    ~EditorHarness();

    void openEditor();
    // Opens the editor in a window, as the standalone program shows it.
    void openEditorInWindow();
    // Closes the window and the editor; the editor saves its settings as it goes.
    void closeEditor();
    VMZEditor& panel() const;

    juce::ValueTree state() const { return processor->apvts.state; }

    // The panel's children by role.
    juce::Array<SliderWithOverrideLED*> knobs() const;
    juce::ImageButton* bypassButton() const;
    juce::Component* childNamed (const juce::String& name) const;
    juce::Component* screenPicture() const;
    juce::Component* background() const;
    Gui::PresetPanel* presetBar() const;

    // Sets the unit address and ends the search, so the panel's controls are enabled.
    void enableControls (const juce::String& ip = "192.0.2.10");

    // Waits until the start-up reconnect attempt is over and holds the next one off for the
    // five-second rule, so nothing else writes the unit state meanwhile.
    void quietReconnect();

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<WrappedVMZEditor> editor;
    std::unique_ptr<StandaloneStyleWindow> window;
};

// The editor settings file as the next editor will read it.
std::unique_ptr<juce::PropertiesFile> openEditorSettings();

// The button of a component's children with this text, or nullptr.
juce::Button* findButton (juce::Component& parent, const juce::String& text);

// Every window of this type on the desktop, oldest first.
template <typename WindowType> juce::Array<WindowType*> desktopWindows()
{
    juce::Array<WindowType*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<WindowType*> (desktop.getComponent (i)))
            found.add (window);
    return found;
}
} // namespace VLW::Test
