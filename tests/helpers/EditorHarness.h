#pragma once

#include "PluginProcessor.h"
#include "VMZEditor.h"
#include "WrappedVMZEditor.h"

#include "helpers/MessagePump.h"

#include <memory>

namespace VLW::Test
{
// A real processor with an editor open on it, as a host would have it.
struct EditorHarness
{
    EditorHarness();
    ~EditorHarness();

    void openEditor();
    VMZEditor& panel() const;

    juce::ValueTree state() const { return processor->apvts.state; }

    // The panel's children by role.
    juce::Array<SliderWithOverrideLED*> knobs() const;
    juce::ImageButton* bypassButton() const;
    juce::Component* childNamed (const juce::String& name) const;
    juce::Component* screenPicture() const;
    juce::Component* background() const;

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<WrappedVMZEditor> editor;
};

// The editor settings file as the next editor will read it.
std::unique_ptr<juce::PropertiesFile> openEditorSettings();
} // namespace VLW::Test
