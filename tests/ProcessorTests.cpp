/*
 * Tests the plug-in processor built through its factory function: the parameters the host sees,
 * its name, programs and buses, and the state tree it starts with. They also cover the HTTP port
 * read from the environment, the knob and button records, and audio pass-through. Further tests
 * check which bus layouts are accepted, knob value text under a comma locale, and building and
 * destroying the processor on a host thread while the message loop does not turn. Each test makes
 * its own processor; only the environment variable is shared, and that test unsets it again at its
 * end.
 */
#include "Identifiers.h"
#include "processor/PluginProcessor.h"
#include "helpers/CommaLocale.h"
#include "helpers/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <thread>

using namespace VLW;

namespace
{
std::unique_ptr<PluginProcessor> makeProcessor()
{
    // createPluginFilter hands back a base AudioProcessor pointer. The dynamic_cast gives null if
    // that object is not a PluginProcessor, and the unique_ptr takes ownership either way.
    return std::unique_ptr<PluginProcessor> (dynamic_cast<PluginProcessor*> (createPluginFilter()));
}

// Joins the parameters' IDs in the host's index order with commas. Every parameter is expected to
// carry an ID.
juce::String parameterIds (juce::AudioProcessor& processor)
{
    juce::StringArray ids;
    for (auto* parameter : processor.getParameters())
        ids.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID);
    return ids.joinIntoString (",");
}
} // namespace

TEST (Processor, HostSeesEightParametersInControlOrder)
{
    auto processor = makeProcessor();
    ASSERT_NE (processor, nullptr);
    // Host order is not numeric ID order: the bypass parameter with ID "0" sits last, at index 7.
    EXPECT_EQ (parameterIds (*processor), "2,4,6,1,3,5,7,0");

    for (auto* parameter : processor->getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        EXPECT_EQ (withId->getVersionHint(), 1);

        // Any parameter that is not a float must be the bypass bool, so the else branch asserts
        // that and checks its ID.
        if (auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        {
            EXPECT_EQ (ranged->range.start, 0.0f);
            EXPECT_EQ (ranged->range.end, 255.0f);
            EXPECT_FLOAT_EQ (ranged->range.interval, 0.01f);
            EXPECT_EQ (ranged->get(), 0.0f);
        }
        else
        {
            auto* bypass = dynamic_cast<juce::AudioParameterBool*> (parameter);
            ASSERT_NE (bypass, nullptr);
            EXPECT_EQ (withId->paramID, "0");
            EXPECT_FALSE (bypass->get());
        }
    }

    // Index 6 holds ID "7", per the order checked above.
    EXPECT_EQ (processor->getParameters()[6]->getName (64), "Brightness");
    EXPECT_EQ (processor->getParameters()[7]->getName (64), "Bypass");
}

TEST (Processor, IdentityAndPrograms)
{
    auto processor = makeProcessor();
    EXPECT_EQ (processor->getName(), "VelmoraV2");
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getProgramName (0), "VelmoraV2");
    // An index past the single program still yields the same name.
    EXPECT_EQ (processor->getProgramName (5), "VelmoraV2");
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor->getMainBusNumOutputChannels(), 2);
}

TEST (Processor, StateHoldsItsStartValuesRightAfterConstruction)
{
    auto processor = makeProcessor();
    const auto& state = processor->apvts.state;

    EXPECT_EQ (state.getType().toString(), "VMZ");
    EXPECT_EQ ((int) state[PORT], 21);
    EXPECT_EQ (state[DEVICE_NAME].toString(), "VMZ");
    EXPECT_TRUE ((bool) state[PLUGIN_INIT]);
    EXPECT_FALSE ((bool) state[MOUSE_DRAG]);
    EXPECT_TRUE (state[APPDATA_PATH].toString().endsWith ("/Vorlund/VMZ"));
    EXPECT_DOUBLE_EQ ((double) state[BRIGHTNESS_SCREEN_LED], 0.5);
    EXPECT_TRUE ((bool) state[DEVICE_FINDER_SEARCHING]);
    EXPECT_EQ (state[DEVICE_IP].toString(), "");
    EXPECT_EQ ((int) state[DEVICE_PORT], 0);
    EXPECT_FALSE ((bool) state[CONNECTION]);
    EXPECT_EQ ((int) state[HTTP_PORT], 80);

    // The tree holds one child for each parameter ID "0" to "7".
    for (int id = 0; id < 8; ++id)
        EXPECT_TRUE (state.getChildWithProperty ("id", juce::String (id)).isValid()) << id;
}

TEST (Processor, HttpPortComesFromTheEnvironment)
{
    struct Case
    {
        // An empty optional stands for the variable being unset.
        std::optional<const char*> text;
        int port;
    };
    // As traced by the cases, leading spaces and trailing text are tolerated: " 81" gives 81 and
    // "8080abc" gives 8080. Zero, 65536, a negative number, a non-number and an overflowing value
    // all fall back to 80, leaving 1 to 65535 accepted.
    const Case cases[] = {
        { std::nullopt, 80 }, { "8080", 8080 }, { " 81", 81 },         { "8080abc", 8080 },
        { "0", 80 },          { "65536", 80 },  { "-5", 80 },          { "abc", 80 },
        { "65535", 65535 },   { "1", 1 },       { "99999999999", 80 },
    };

    for (const auto& c : cases)
    {
        // The overwrite flag 1 replaces any value left by the previous case.
        if (c.text)
            setenv ("VLW_DEVICE_HTTP_PORT", *c.text, 1);
        else
            unsetenv ("VLW_DEVICE_HTTP_PORT");

        // A fresh processor for each case, since the port is taken when it is built.
        auto processor = makeProcessor();
        EXPECT_EQ ((int) processor->apvts.state[HTTP_PORT], c.port) << c.text.value_or ("(unset)");
    }
    // Unset again so that later tests see the default port of 80.
    unsetenv ("VLW_DEVICE_HTTP_PORT");
}

TEST (Processor, KnobRecordsDescribeTheSixKnobsAndTheBypassSwitch)
{
    auto processor = makeProcessor();

    // Only knob indices 0 to 5 have records; -1 and 6 give null.
    ASSERT_NE (processor->getKnobInfo (0), nullptr);
    EXPECT_EQ (processor->getKnobInfo (0)->name, "Pre-Delay");
    EXPECT_EQ (processor->getKnobInfo (0)->bounds, juce::Rectangle<int> (225, 48, 100, 100));
    EXPECT_EQ (processor->getKnobInfo (5)->name, "Decay");
    EXPECT_EQ (processor->getKnobInfo (5)->parameterId.getParamID(), "5");
    EXPECT_EQ (processor->getKnobInfo (-1), nullptr);
    EXPECT_EQ (processor->getKnobInfo (6), nullptr);

    ASSERT_EQ (processor->buttonInfos.size(), 1);
    EXPECT_EQ (processor->buttonInfos[0]->parameterId.getParamID(), "0");
    EXPECT_EQ (processor->buttonInfos[0]->bounds, juce::Rectangle<int> (90, 68, 60, 60));
}

TEST (Processor, AudioPassesThroughAndExtraOutputsAreCleared)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);

    // Channel 1 is twice channel 0, so swapped channels would fail the comparison.
    juce::AudioBuffer<float> buffer (2, 512);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (channel, i, std::sin ((float) i * 0.01f) * (float) (channel + 1));
    juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;

    processor->processBlock (buffer, midi);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i));

    // One input, two outputs: the second output is silent.
    ASSERT_TRUE (processor->setBusesLayout (
        { { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::stereo() } }));
    // With a mono input, channel 1 still holds the earlier samples, so a zero there proves the
    // processor clears it.
    processor->processBlock (buffer, midi);
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), original.getSample (0, i));
        ASSERT_EQ (buffer.getSample (1, i), 0.0f);
    }
}

TEST (Processor, AcceptsOnlyAStereoOutputFedByAMonoOrStereoInputOrNone)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set input, output;
        bool accepted;
    };
    const Case cases[] = {
        { "stereo in, stereo out", Set::stereo(), Set::stereo(), true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), true },
        { "no input, stereo out", Set::disabled(), Set::stereo(), true },
        { "stereo in, mono out", Set::stereo(), Set::mono(), false },
        { "mono in, mono out", Set::mono(), Set::mono(), false },
        { "stereo in, no output", Set::stereo(), Set::disabled(), false },
        { "stereo in, 5.1 out", Set::stereo(), Set::create5point1(), false },
        { "5.1 in, stereo out", Set::create5point1(), Set::stereo(), false },
        { "5.1 in, 5.1 out", Set::create5point1(), Set::create5point1(), false },
        { "64 in, 64 out", Set::discreteChannels (64), Set::discreteChannels (64), false },
    };

    auto processor = makeProcessor();
    for (const auto& c : cases)
    {
        const juce::AudioProcessor::BusesLayout layout { { c.input }, { c.output } };
        // Kept so that a rejected layout can be shown to leave the current layout untouched.
        const auto before = processor->getBusesLayout();
        EXPECT_EQ (processor->setBusesLayout (layout), c.accepted) << c.name;
        EXPECT_TRUE (processor->getBusesLayout() == (c.accepted ? layout : before)) << c.name;
    }

    // What a VST2 wrapper announces: the most channels each bus accepts.
    EXPECT_EQ (processor->getBus (true, 0)->getMaxSupportedChannels (64), 2);
    EXPECT_EQ (processor->getBus (false, 0)->getMaxSupportedChannels (64), 2);
}

// The unit reads a decimal point, also from a host that took a user's locale with a comma.
TEST (Processor, KnobValueTextUsesShortGeneralNotationInEveryLocale)
{
    const std::pair<double, const char*> cases[] = {
        { 127.5, "127.5" },
        { 255.0, "255" },
        { 0.0, "0" },
        { (double) 12.34f, "12.34" },
        { (double) 69.34f, "69.34" },
        { 1.0, "1" },
        { 0.01, "0.01" },
    };
    // Runs every case once under the default locale and once more under the comma locale.
    const auto expectEveryCase = [&] {
        for (const auto& [value, text] : cases)
            EXPECT_EQ (PluginProcessor::formatKnobValue (value), text) << value;
    };

    expectEveryCase();
    // For its lifetime this object switches the process to a locale with a comma decimal
    // separator; the second pass must still give a point.
    const VLW::Test::CommaLocale hostLocale;
    SCOPED_TRACE (VLW::Test::CommaLocale::name);
    expectEveryCase();
}

// A host that builds and destroys the plug-in on a thread of its own while the message loop does
// not turn (it holds it itself): the hold gives up after its two seconds, and nothing else in
// either step waits for the message thread.
TEST (Processor, BuiltAndDestroyedOnAHostThreadWhileTheMessageLoopIsStill)
{
    // -1 marks a duration not yet measured, which the pump's condition below relies on.
    std::atomic<double> builtMs { -1.0 }, destroyedMs { -1.0 };
    juce::WaitableEvent finished;
    // The host thread builds and destroys the processor while this thread, which runs the message
    // loop, only waits without pumping.
    std::thread host ([&] {
        auto start = juce::Time::getMillisecondCounterHiRes();
        auto processor = makeProcessor();
        builtMs = juce::Time::getMillisecondCounterHiRes() - start;

        start = juce::Time::getMillisecondCounterHiRes();
        processor.reset();
        destroyedMs = juce::Time::getMillisecondCounterHiRes() - start;
        finished.signal();
    });

    // The loop stays still; should the host hang, it turns again to let it go.
    const bool endedWhileStill = finished.wait (15000);
    if (! endedWhileStill)
        VLW::Test::pumpUntil ([&] { return destroyedMs.load() >= 0.0; }, 60000);
    host.join();
    // Runs any messages posted by the now-destroyed processor.
    VLW::Test::pumpFor (100); // what the processor posted meanwhile must do nothing now

    std::cout << "[ measured ] built " << juce::roundToInt (builtMs.load()) << " ms, destroyed "
              << juce::roundToInt (destroyedMs.load()) << " ms with the message loop still"
              << std::endl;
    // Building and destroying each finish within 5 seconds, which leaves room for the two-second
    // hold.
    EXPECT_TRUE (endedWhileStill);
    EXPECT_LT (builtMs.load(), 5000.0);
    EXPECT_LT (destroyedMs.load(), 5000.0);
}
