#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// The bundle folder of the built plug-in (the build knows its binary's folder inside it).
const juce::String bundlePath = juce::File (VELMORA_VST3_BUNDLE).getFullPathName();

std::unique_ptr<juce::AudioPluginInstance> loadBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath);
    if (found.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::AudioBuffer<float> testSignal()
{
    juce::AudioBuffer<float> buffer (2, 512);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (channel, i, std::sin ((float) i * 0.03f + (float) channel));
    return buffer;
}
} // namespace

TEST (VST3Host, SeesTheIdentityAndTheEightParametersInOrder)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath);
    ASSERT_EQ (found.size(), 1);

    const auto& description = *found[0];
    EXPECT_EQ (description.name, "VelmoraV2");
    EXPECT_EQ (description.manufacturerName, "Vorlund");
    EXPECT_EQ (description.version, "2.0.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), 8);

    const char* names[] = { "Pre-Delay", "Density", "Mix", "Input", "Size", "Decay", "Brightness", "Bypass" };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (parameters[i]->getName (64), names[i]) << i;
        EXPECT_EQ (parameters[i]->getDefaultValue(), 0.0f) << i;
    }

    // The seven unit values run from 0 to 255; the host sees their text.
    EXPECT_EQ (parameters[0]->getText (1.0f, 16), "255.00");
    EXPECT_EQ (parameters[0]->getText (0.0f, 16), "0.00");
    EXPECT_EQ (parameters[7]->getNumSteps(), 2);
}

TEST (VST3Host, PassesAudioThroughUnchanged)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);

    instance->prepareToPlay (48000.0, 512);
    auto buffer = testSignal();
    const auto original = buffer;
    juce::MidiBuffer midi;

    for (int block = 0; block < 4; ++block)
    {
        buffer.makeCopyOf (original);
        instance->processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                ASSERT_FLOAT_EQ (buffer.getSample (channel, i), original.getSample (channel, i));
    }
    instance->releaseResources();
}

TEST (VST3Host, StateChunkRoundTripsThroughANewInstance)
{
    auto first = loadBundle();
    ASSERT_NE (first, nullptr);

    first->getParameters()[0]->setValueNotifyingHost (0.5f);
    juce::MemoryBlock chunk;
    first->getStateInformation (chunk);
    ASSERT_GT (chunk.getSize(), 8u);

    auto second = loadBundle();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_NEAR (second->getParameters()[0]->getValue(), 0.5f, 0.0001f);
}

TEST (VST3Host, ShowsTheEditorAtItsNativeSizeInAWindow)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    // No settings file in the fresh home of the test, so the editor opens at scale 1.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1140);
    EXPECT_EQ (editor->getHeight(), 246);

    {
        juce::DocumentWindow window ("Host", juce::Colours::black, 0, true);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

        EXPECT_TRUE (editor->isShowing());
        EXPECT_EQ (editor->getWidth(), 1140);
        EXPECT_EQ (editor->getHeight(), 246);
        EXPECT_EQ (window.getContentComponent()->getBounds().getWidth(), 1140);

        window.clearContentComponent();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    // The hosted editor goes before its instance.
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}
