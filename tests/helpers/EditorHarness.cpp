/*
 * Test harness that owns a real processor, an editor on it and optionally a window. The panel
 * lookups walk only the direct children of the VMZEditor found inside the wrapper, and each
 * returns the first match for its role. Teardown closes the window, then the editor, then the
 * processor. The window holds the editor and the editor views the processor, so this order
 * matters. enableControls and quietReconnect write processor state directly to get the panel into
 * a usable, undisturbed state.
 */
#include "EditorHarness.h"
#include "Identifiers.h"

namespace VLW::Test
{
EditorHarness::EditorHarness() : processor (std::make_unique<PluginProcessor>()) {}

EditorHarness::~EditorHarness()
{
    closeEditor();
    processor.reset();
}

void EditorHarness::openEditor()
{
    // If createEditor returns some other type, the cast yields null and editor is left empty.
    editor.reset (dynamic_cast<WrappedVMZEditor*> (processor->createEditor()));
}

void EditorHarness::openEditorInWindow()
{
    openEditor();
    window = std::make_unique<StandaloneStyleWindow> (*editor);
}

void EditorHarness::closeEditor()
{
    window.reset();
    editor.reset();
}

VMZEditor& EditorHarness::panel() const
{
    for (auto* child : editor->getChildren())
        if (auto* inner = dynamic_cast<VMZEditor*> (child))
            return *inner;

    // Thrown rather than returning null, since every role lookup below goes through the panel.
    throw std::logic_error ("the wrapper holds no panel");
}

juce::Array<SliderWithOverrideLED*> EditorHarness::knobs() const
{
    juce::Array<SliderWithOverrideLED*> found;
    for (auto* child : panel().getChildren())
        if (auto* knob = dynamic_cast<SliderWithOverrideLED*> (child))
            found.add (knob);
    return found;
}

// The bypass button is picked out as the ImageButton that has no name.
juce::ImageButton* EditorHarness::bypassButton() const
{
    for (auto* child : panel().getChildren())
        if (auto* button = dynamic_cast<juce::ImageButton*> (child))
            if (button->getName().isEmpty())
                return button;
    return nullptr;
}

juce::Component* EditorHarness::childNamed (const juce::String& name) const
{
    for (auto* child : panel().getChildren())
        if (child->getName() == name)
            return child;
    return nullptr;
}

juce::Component* EditorHarness::screenPicture() const
{
    for (auto* child : panel().getChildren())
        if (dynamic_cast<juce::ImageComponent*> (child) != nullptr)
            return child;
    return nullptr;
}

juce::Component* EditorHarness::background() const
{
    for (auto* child : panel().getChildren())
        if (dynamic_cast<BackgroundImage*> (child) != nullptr)
            return child;
    return nullptr;
}

Gui::PresetPanel* EditorHarness::presetBar() const
{
    for (auto* child : panel().getChildren())
        if (auto* bar = dynamic_cast<Gui::PresetPanel*> (child))
            return bar;
    return nullptr;
}

void EditorHarness::enableControls (const juce::String& ip)
{
    // The properties are set without an undo manager, so they leave no undo history.
    state().setProperty (DEVICE_IP, ip, nullptr);
    state().setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);
}

void EditorHarness::quietReconnect()
{
    pumpUntil ([this] { return ! processor->reconnectRunning; }, 20000);
    // Stamping the start time as now makes the next reconnect look as if it had just started.
    processor->lastReconnectStartMs = juce::Time::currentTimeMillis();
}

// Looks at direct children only and returns the first button whose text matches.
juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            if (button->getButtonText() == text)
                return button;
    return nullptr;
}

std::unique_ptr<juce::PropertiesFile> openEditorSettings()
{
    auto options = WrappedVMZEditor::settingsOptions();
    return std::make_unique<juce::PropertiesFile> (options);
}
} // namespace VLW::Test
