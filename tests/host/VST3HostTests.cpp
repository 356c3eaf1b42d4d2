#include "helpers/CommaLocale.h"
#include "helpers/MessagePump.h"
#include "helpers/SimulatedUnit.h"
#include "helpers/TestDesktop.h"
#include "helpers/TestNetwork.h"
#include "helpers/UnitOnATestNetwork.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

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

    const char* names[] = { "Pre-Delay", "Density", "Mix",        "Input",
                            "Size",      "Decay",   "Brightness", "Bypass" };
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

namespace
{
using VLW::Test::pumpFor;
using VLW::Test::pumpUntil;

// A block of audio from another thread until stopped, as a host's audio thread would.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& instanceToRun,
                          std::function<void (int block)> beforeEachBlock = {})
        : instance (instanceToRun), beforeBlock (std::move (beforeEachBlock))
    {
        instance.prepareToPlay (48000.0, 512);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
        instance.releaseResources();
    }

    int blocks() const { return processed.load(); }

private:
    void run()
    {
        auto buffer = testSignal();
        juce::MidiBuffer midi;
        while (! stop)
        {
            if (beforeBlock)
                beforeBlock (processed.load());
            instance.processBlock (buffer, midi);
            ++processed;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    juce::AudioPluginInstance& instance;
    std::function<void (int)> beforeBlock;
    std::atomic<bool> stop { false };
    std::atomic<int> processed { 0 };
    std::thread thread;
};

// The plug-in's editor in a window of the host, for as long as it lives.
class HostedEditor
{
public:
    explicit HostedEditor (juce::AudioPluginInstance& instance)
        : editor (instance.createEditorIfNeeded())
    {
        jassert (editor != nullptr);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        pumpFor (100);
    }

    ~HostedEditor()
    {
        window.clearContentComponent();
        pumpFor (20);
        editor.reset();
        pumpFor (20);
    }

    bool isShowing() const { return editor->isShowing(); }

private:
    juce::DocumentWindow window { "Host", juce::Colours::black, 0, true };
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// The plug-in's own state block inside the host's chunk (the host wraps it per VST3 interface).
std::unique_ptr<juce::XmlElement> pluginStateOf (const juce::MemoryBlock& hostChunk)
{
    const auto host =
        juce::AudioProcessor::getXmlFromBinary (hostChunk.getData(), (int) hostChunk.getSize());
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return nullptr;

    juce::MemoryBlock component;
    component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());

    // The block starts at the framework's binary XML marker, after any header of the wrapper.
    const char marker[] = { 'V', 'C', '2', '!' };
    const auto* bytes = static_cast<const char*> (component.getData());
    for (size_t offset = 0; offset + 8 <= component.getSize(); ++offset)
        if (std::memcmp (bytes + offset, marker, 4) == 0)
            return juce::AudioProcessor::getXmlFromBinary (bytes + offset,
                                                           (int) (component.getSize() - offset));
    return nullptr;
}

// What a host keeps of a project: the parameter nodes, with their override flags, and the list
// of units found. The root's other properties are the running connection's (search in progress,
// link state), which a background reconnect attempt may change at any moment.
juce::String projectPartOf (const juce::XmlElement& pluginState)
{
    juce::String text;
    for (const auto* child : pluginState.getChildIterator())
        if (child->hasTagName ("PARAM") || child->hasTagName ("DEVICE_IP_LIST"))
            text << child->toString (juce::XmlElement::TextFormat().singleLine()) << "\n";
    return text;
}

// The unit's control behind each of the host's parameters, in the host's order.
constexpr int controlOfParameter[] = { 2, 4, 6, 1, 3, 5, 7, 0 };

// The value the unit gets for a parameter's value: the switch as 0 or 1, the knobs from 0 to 255.
double unitValueOf (const juce::AudioProcessorParameter& parameter, int control)
{
    return control == 0 ? (parameter.getValue() >= 0.5f ? 1.0 : 0.0)
                        : (double) parameter.getValue() * 255.0;
}

bool unitHasTheHostsValuesBut (int exceptControl, juce::AudioPluginInstance& instance,
                               const VLW::Test::SimulatedUnit::Knobs& knobs)
{
    for (int i = 0; i < 8; ++i)
    {
        const int control = controlOfParameter[i];
        if (control != exceptControl
            && std::abs (knobs[(size_t) control].value
                         - unitValueOf (*instance.getParameters()[i], control))
                   > 0.01)
            return false;
    }
    return true;
}

juce::String hostAndUnitValues (juce::AudioPluginInstance& instance,
                                const VLW::Test::SimulatedUnit::Knobs& knobs)
{
    juce::String text;
    for (int i = 0; i < 8; ++i)
    {
        const int control = controlOfParameter[i];
        text << "control " << control << ": host "
             << unitValueOf (*instance.getParameters()[i], control) << ", unit "
             << knobs[(size_t) control].value << "; ";
    }
    return text;
}

void expectParametersInRange (juce::AudioPluginInstance& instance)
{
    for (auto* parameter : instance.getParameters())
        EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f)
            << parameter->getName (32) << ": " << parameter->getValue();
}
} // namespace

TEST (VST3Host, FourInstancesLiveSideBySideAndGoInAnotherOrder)
{
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < 4; ++i)
    {
        instances.push_back (loadBundle());
        ASSERT_NE (instances.back(), nullptr) << i;
    }

    for (size_t i = 0; i < instances.size(); ++i)
        instances[i]->getParameters()[(int) i]->setValueNotifyingHost (0.25f * (float) (i + 1));
    pumpFor (200);

    for (const auto index : { 2, 0, 3 })
    {
        instances[(size_t) index].reset();
        pumpFor (50);
        for (size_t i = 0; i < instances.size(); ++i)
            if (instances[i] != nullptr)
                EXPECT_NEAR (instances[i]->getParameters()[(int) i]->getValue(),
                             0.25f * (float) (i + 1), 1.0e-4f)
                    << "instance " << i << " after instance " << index << " went";
    }

    AudioThread audio (*instances[1]);
    ASSERT_TRUE (pumpUntil ([&] { return audio.blocks() >= 20; }, 5000));
}

TEST (VST3Host, EditorOpensAndClosesWhileAudioRuns)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);

    // Blocks go on while each editor is open.
    AudioThread audio (*instance);
    for (int round = 0; round < 6; ++round)
    {
        HostedEditor editor (*instance);
        EXPECT_TRUE (editor.isShowing()) << round;
        const auto blocksBefore = audio.blocks();
        EXPECT_TRUE (pumpUntil ([&] { return audio.blocks() >= blocksBefore + 10; }, 10000))
            << round;
    }
}

TEST (VST3Host, RunsWithNoUnitPresentAndClosesPromptly)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);

    {
        AudioThread audio (*instance, [&] (int block) {
            instance->getParameters()[block % 7]->setValue ((float) (block % 100) / 100.0f);
        });
        HostedEditor editor (*instance);
        // Long enough for the start-up search and the next supervision attempt.
        pumpFor (7000);
        EXPECT_TRUE (pumpUntil ([&] { return audio.blocks() > 500; }, 60000));
    }
    expectParametersInRange (*instance);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    instance.reset();
    const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
    std::cout << "[ measured ] closing the plug-in with no unit present: " << juce::roundToInt (ms)
              << " ms" << std::endl;
    EXPECT_LT (ms, 2000.0);
}

TEST (VST3Host, StateRestoresFromABackgroundThread)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);

    instance->getParameters()[2]->setValueNotifyingHost (0.75f);
    pumpFor (200);
    juce::MemoryBlock chunk;
    instance->getStateInformation (chunk);
    instance->getParameters()[2]->setValueNotifyingHost (0.0f);
    pumpFor (200);

    // Without an editor the plug-in's messages run on a thread of its own, so the host's lock on
    // its message thread does not hold them up and each restore is applied before it returns.
    std::atomic<int> restores { 0 };
    std::thread host ([&] {
        for (int i = 0; i < 5; ++i)
        {
            instance->setStateInformation (chunk.getData(), (int) chunk.getSize());
            ++restores;
        }
    });

    // The host's restore locks its message thread: keep it turning.
    const bool finished = pumpUntil ([&] { return restores.load() == 5; }, 30000);
    if (! finished)
    {
        ADD_FAILURE() << "the restore did not finish";
        host.detach();
        std::_Exit (1);
    }
    host.join();
    pumpFor (200);
    EXPECT_NEAR (instance->getParameters()[2]->getValue(), 0.75f, 1.0e-4f);
}

TEST (VST3Host, BackgroundStateCallsWhileTheEditorIsOpenEndAndTakeEffect)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);
    HostedEditor editor (*instance);

    instance->getParameters()[2]->setValueNotifyingHost (0.75f);
    pumpFor (200);
    juce::MemoryBlock chunk;
    instance->getStateInformation (chunk);
    const auto setState = pluginStateOf (chunk);
    ASSERT_NE (setState, nullptr);
    instance->getParameters()[2]->setValueNotifyingHost (0.0f);
    pumpFor (200);

    // With the editor attached the plug-in's messages run on the host's message thread, which
    // the host holds for each call it makes from its other thread. The calls must still end.
    juce::MemoryBlock returned;
    std::atomic<bool> finished { false };
    std::thread host ([&] {
        for (int i = 0; i < 2; ++i)
            instance->setStateInformation (chunk.getData(), (int) chunk.getSize());
        instance->getStateInformation (returned);
        finished = true;
    });

    if (! pumpUntil ([&] { return finished.load(); }, 60000))
    {
        ADD_FAILURE() << "a state call from the host's other thread did not end";
        host.detach();
        std::_Exit (1);
    }
    host.join();

    // What the host got back is what it set, and the restore took effect once the host let go.
    const auto returnedState = pluginStateOf (returned);
    ASSERT_NE (returnedState, nullptr);
    EXPECT_EQ (projectPartOf (*returnedState), projectPartOf (*setState));
    EXPECT_TRUE (pumpUntil (
        [&] { return std::abs (instance->getParameters()[2]->getValue() - 0.75f) < 1.0e-4f; },
        10000));
}

TEST (VST3Host, ChunkReturnedEqualsTheChunkSetWhenNothingChanged)
{
    auto first = loadBundle();
    ASSERT_NE (first, nullptr);
    const auto& parameters = first->getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (i == 7 ? 1.0f : 0.1f * (float) (i + 1));
    pumpFor (300);

    juce::MemoryBlock set;
    first->getStateInformation (set);
    const auto setState = pluginStateOf (set);
    ASSERT_NE (setState, nullptr);
    ASSERT_EQ (setState->getNumChildElements() > 0, true);

    auto second = loadBundle();
    ASSERT_NE (second, nullptr);
    for (auto* instance : { first.get(), second.get() })
    {
        instance->setStateInformation (set.getData(), (int) set.getSize());
        pumpFor (300);
        juce::MemoryBlock returned;
        instance->getStateInformation (returned);
        const auto returnedState = pluginStateOf (returned);
        ASSERT_NE (returnedState, nullptr);
        EXPECT_EQ (projectPartOf (*returnedState), projectPartOf (*setState));
    }
}

TEST (VST3Host, EveryParameterAutomatedFromTheAudioThreadWhileTheEditorShowsReports)
{
    // "Input" is the first knob in the unit's hand, for a minute; then the next one is.
    const VLW::Test::UnitOnATestNetwork unit (10, 60000);
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);
    {
        HostedEditor editor (*instance);
        ASSERT_TRUE (unit->httpServer().waitForRequests (1, 30000, "/info"));

        // Reports arrive: the host sees the knob in the unit's hand ("Input", control 1) move.
        auto* input = instance->getParameters()[3];
        const auto firstValue = input->getValue();
        ASSERT_TRUE (pumpUntil ([&] { return input->getValue() != firstValue; }, 10000));

        std::atomic<int> automated { 0 };
        {
            AudioThread audio (*instance, [&] (int block) {
                const auto& parameters = instance->getParameters();
                for (int i = 0; i < 8; ++i)
                    parameters[i]->setValue ((float) ((block * 7 + i * 13) % 101) / 100.0f);
                ++automated;
            });
            pumpFor (4000);
            EXPECT_TRUE (pumpUntil ([&] { return automated.load() > 500; }, 60000));
        }
        std::cout << "[ measured ] automated blocks while reports arrived: " << automated.load()
                  << ", knob requests the unit received: "
                  << unit->httpServer().requestsStartingWith ("/knob?").size() << std::endl;
        expectParametersInRange (*instance);

        // Every control the unit did not hold ends where the host left it.
        EXPECT_TRUE (pumpUntil (
            [&] { return unitHasTheHostsValuesBut (1, *instance, unit->knobs()); }, 10000))
            << hostAndUnitValues (*instance, unit->knobs());

        // Still following the unit: a hand turns "Input" far from where the host shows it. The
        // host may still show its own last value there, which the unit refused while its hand
        // held the knob, rather than the unit's.
        unit->stopTheHand();
        const auto hostValue = input->getValue();
        const double held = hostValue < 0.5f ? 230.0 : 20.0;
        unit->hold (1, held);
        EXPECT_TRUE (
            pumpUntil ([&] { return std::abs (input->getValue() * 255.0 - held) < 0.01; }, 10000))
            << input->getValue() * 255.0f << " against " << held << ", from " << hostValue * 255.0f;
    }
}

// A host that takes the user's locale at start, as Qt and GTK programs do, here one that writes
// a decimal comma: knob values still go to the unit and come from it with a decimal point.
TEST (VST3Host, KnobValuesTravelWithADecimalPointInAHostWithACommaLocale)
{
    const VLW::Test::CommaLocale hostLocale;
    const VLW::Test::UnitOnATestNetwork unit (100, 0);
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (unit->httpServer().waitForRequests (1, 30000, "/info"));

    // The unit's hand holds "Input" (control 1).
    unit->hold (1, 69.34);
    auto* input = instance->getParameters()[3];
    EXPECT_TRUE (
        pumpUntil ([&] { return std::abs (input->getValue() * 255.0f - 69.34f) < 0.001f; }, 10000))
        << input->getValue() * 255.0f;

    // The host moves "Pre-Delay" (control 2). Right after the unit is found, its take-over
    // refuses the host's changes for a moment: the host moves it again until the unit has it.
    auto* preDelay = instance->getParameters()[0];
    bool arrived = false;
    for (int attempt = 0; attempt < 40 && ! arrived; ++attempt)
    {
        preDelay->setValueNotifyingHost (0.0f);
        preDelay->setValueNotifyingHost (77.96f / 255.0f);
        arrived = pumpUntil ([&] { return unit->knobs()[2].value == 77.96; }, 500);
    }
    const auto requests = unit->httpServer().requestsStartingWith ("/knob?");
    EXPECT_TRUE (arrived) << (requests.empty() ? "no request" : requests.back().path);
}

namespace
{
// The plug-in's editor in a host's window on a desktop with a window manager, as a user sees it.
struct VST3HostOnDesktopTest : public ::testing::Test
{
    // A host's window for the editor, as JUCE's plug-in host makes one: at a size of its own
    // first, then fitted to the editor.
    struct HostWindow : public juce::DocumentWindow
    {
        explicit HostWindow (juce::AudioProcessorEditor& editor)
            : DocumentWindow ("VelmoraV2", juce::Colours::grey,
                              DocumentWindow::minimiseButton | DocumentWindow::closeButton)
        {
            setSize (400, 300);
            setContentNonOwned (&editor, true);
            setResizable (editor.isResizable(), false);
            windowConstrainer.setMinimumSize (200, 100);
            setConstrainer (&windowConstrainer);
            setTopLeftPosition (100, 100);
            setVisible (true);
        }

        ~HostWindow() override { clearContentComponent(); }
        void closeButtonPressed() override {}

        juce::ComponentBoundsConstrainer windowConstrainer;
    };

    // The settings file the plug-in keeps its editor's scale in.
    static juce::File editorSettings() { return juce::File ("~/.VMZ/VMZ.settings"); }

    static double storedScale()
    {
        juce::PropertiesFile file (editorSettings(), {});
        return file.getDoubleValue ("scaleFactor", -1.0);
    }

    void open()
    {
        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<HostWindow> (*editor);
    }

    void waitUntilShown() { ASSERT_TRUE (desktop.waitUntilShown (*editor)); }

    // The hosted editor goes before its window's content is gone, then the editor.
    void close()
    {
        window.reset();
        editor.reset();
        pumpFor (50);
    }

    VLW::Test::TestDesktop& desktop = VLW::Test::TestDesktop::get();
    std::unique_ptr<juce::AudioPluginInstance> instance = loadBundle();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
};
} // namespace

TEST_F (VST3HostOnDesktopTest, SettingsWindowsNeverShowBesideTheEditor)
{
    ASSERT_NE (instance, nullptr);
    for (int opening = 1; opening <= 2; ++opening)
    {
        SCOPED_TRACE ("opening " + juce::String (opening));
        open();
        waitUntilShown();

        // The window manager maps a window whenever it gets to the request: watched a while.
        EXPECT_FALSE (desktop.waitUntil (
            [this] { return desktop.countViewableWindows ("Settings", getpid()) > 0; }, 3000));
        close();
    }
}

// A window manager that is late hands the host's new window an older size of its own; the host
// passes it to the editor, and through the size limits the editor passes through its smallest
// size. That size was nobody's choice: it is not the one shown, nor the next editor's.
TEST_F (VST3HostOnDesktopTest, PassingSizeWhileTheHostWindowIsMappedIsNeitherShownNorStored)
{
    ASSERT_NE (instance, nullptr);
    editorSettings().getParentDirectory().createDirectory();
    ASSERT_TRUE (editorSettings().replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
        "  <VALUE name=\"scaleFactor\" val=\"1.5\"/>\n</PROPERTIES>\n"));

    for (int opening = 1; opening <= 5; ++opening)
    {
        SCOPED_TRACE ("opening " + juce::String (opening));
        desktop.freezeWindowManager();
        open();
        pumpFor (1000); // the host and the editor go on, their requests waiting in the queue
        desktop.thawWindowManager();
        waitUntilShown();
        EXPECT_TRUE (desktop.waitUntil ([this] { return editor->getWidth() == 1710; }))
            << "shown at " << editor->getWidth();
        pumpFor (500); // what the window manager still sends about the new window

        close();
        EXPECT_EQ (storedScale(), 1.5);
    }
}
