#include "processor/PluginProcessor.h"
#include "editor/WrappedVMZEditor.h"
#include "Identifiers.h"
#include "SystemFolders.h"
#include "processor/StoredNumbers.h"

#include <charconv>
#include <cstdlib>
#include <iterator>

// The processor's life cycle and its audio side: construction in the order the device link
// needs, destruction, the parameter layout, parameter changes and the pass-through.

namespace VLW
{
namespace
{
struct KnobRecord
{
    const char* id;
    const char* name;
    juce::Rectangle<int> bounds;
};

// clang-format off
const KnobRecord knobRecords[] = {
    { "2", "Pre-Delay", { 225, 48, 100, 100 } },
    { "4", "Density",   { 380, 48, 100, 100 } },
    { "6", "Mix",       { 535, 48, 100, 100 } },
    { "1", "Input",     { 145, 138, 100, 100 } },
    { "3", "Size",      { 302, 138, 100, 100 } },
    { "5", "Decay",     { 459, 138, 100, 100 } },
};
// clang-format on
} // namespace

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "VMZ", createParameterLayout())
{
    appendLayoutRecords();
    initialiseDeviceLink();
    setUpInstanceLink();
    writeStateDefaults();
    apvts.state.addListener (this);
    presetManager = std::make_unique<Service::PresetManager> (apvts, "Vorlundwerk", "Velmora");
    devicePortValue.referTo (apvts.state.getPropertyAsValue (DEVICE_PORT, nullptr));
    lastKnownState.remember (*StoredNumbers::createXml (apvts.copyState()));

    // After the last write of this thread: the hold may have given up, and from here on the
    // tree is shared with the job.
    buildingThread.reset();
    kickReconnect();

    // Last, once everything its tick uses exists.
    startTimer (1000);
    messageThreadHold.release();
}

PluginProcessor::~PluginProcessor()
{
    // Release every worker that waits for the message thread before waiting for the workers.
    stateAccess.close();
    reconnectPool.removeAllJobs (true, 90000);
    unitChangePool.removeAllJobs (true, 90000);

    ipcServer->stop();
    ipClient->disconnect();

    // From here on nothing may run on the message thread meanwhile: no timer call, no listener.
    messageThreadHold.acquire (hostWaitMs);
    stopTimer();

    ipcServer.reset();
    apvts.state.setProperty (SERVER, false, nullptr);
    ipClient.reset();

    apvts.state.removeListener (this);
    tcpIp.reset();
    broadcast.reset();
    deviceFinder.reset();
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The order the host sees; the ID is the control's number on the unit.
    const std::pair<const char*, const char*> knobs[] = {
        { "2", "Pre-Delay" }, { "4", "Density" }, { "6", "Mix" },        { "1", "Input" },
        { "3", "Size" },      { "5", "Decay" },   { "7", "Brightness" },
    };

    for (const auto& [id, name] : knobs)
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                                 0.0f, 255.0f, 0.0f));

    layout.add (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "0", 1 }, "Bypass", false));
    return layout;
}

void PluginProcessor::appendLayoutRecords()
{
    for (const auto& record : knobRecords)
        knobInfos.add (new KnobInfo { juce::ParameterID { record.id, 1 }, record.name, 0.0f, 255.0f,
                                      0.0f, record.bounds });

    buttonInfos.add (
        new ButtonInfo { juce::ParameterID { "0", 1 }, "Bypass", false, { 90, 68, 60, 60 } });
}

void PluginProcessor::initialiseDeviceLink()
{
    for (int i = 0; i < getParameters().size(); ++i)
        apvts.addParameterListener (juce::String (i), this);

    auto& state = apvts.state;
    state.setProperty (PORT, 21, nullptr);
    state.setProperty (DEVICE_NAME, deviceName, nullptr);
    sendGate.raiseTakeOver();
    state.setProperty (PLUGIN_INIT, true, nullptr);
    state.setProperty (MOUSE_DRAG, false, nullptr);

    const auto name = state.getProperty (DEVICE_NAME).toString();
    const auto appData = juce::File (juce::String (SystemFolders::roamingAppData()));
    state.setProperty (APPDATA_PATH,
                       appData.getChildFile ("Vorlund").getChildFile (name).getFullPathName(),
                       nullptr);

    pluginInitValue.referTo (state.getPropertyAsValue (PLUGIN_INIT, nullptr));
    startTakeOver();

    state.setProperty (HTTP_PORT, readHttpPortFromEnvironment(), nullptr);

    // The device-link objects reach the state only through stateAccess.
    const auto currentName = state.getProperty (DEVICE_NAME).toString();
    broadcast = std::make_unique<Broadcast> (currentName, stateAccess);
    tcpIp = std::make_unique<TcpIp> (currentName, stateAccess, (int) state.getProperty (HTTP_PORT));
    deviceFinder = std::make_unique<DeviceFinder> (tcpIp.get(), broadcast.get(), stateAccess);
    udpReceiver = std::make_unique<UDPReceiver> (stateAccess);
}

void PluginProcessor::setUpInstanceLink()
{
    ipcServer = std::make_unique<IPCServer>();
    ipClient = std::make_unique<IpClient>();

    // An instance that reaches a listener on the port is not the serving one: it greets once
    // and leaves. Otherwise it listens itself, on loopback only.
    if (ipClient->connectToSocket ("127.0.0.1", 10000, 5000))
    {
        ipClient->sendMessage (IpClient::textMessage ("Hello, World!"));
        ipClient->disconnect();
        return;
    }

    ipcServer->beginWaitingForSocket (10000, "127.0.0.1");
    apvts.state.setProperty (SERVER, true, nullptr);
}

int PluginProcessor::readHttpPortFromEnvironment()
{
    const char* text = std::getenv ("VLW_DEVICE_HTTP_PORT");
    if (text == nullptr)
        return 80;

    // Read like atol: blanks, a sign, digits up to the first other character.
    const long port = std::strtol (text, nullptr, 10);
    return port >= 1 && port <= 65535 ? (int) port : 80;
}

void PluginProcessor::writeStateDefaults()
{
    auto& state = apvts.state;
    state.setProperty (BRIGHTNESS_SCREEN_LED, 0.5, nullptr);
    state.setProperty (DEVICE_NAME, "VMZ", nullptr);
    state.setProperty (DEVICE_FINDER_SEARCHING, true, nullptr);
    state.setProperty (DEVICE_IP, juce::String(), nullptr);
    state.setProperty (DEVICE_PORT, 0, nullptr);
    state.setProperty (CONNECTION, false, nullptr);
}

const KnobInfo* PluginProcessor::getKnobInfo (int index) const
{
    return knobInfos[index];
}

juce::String PluginProcessor::formatKnobValue (double value)
{
    // Not the C library's formatting: it follows the process's locale, and a host that takes the
    // user's would send the unit a decimal comma.
    char text[32];
    const auto written =
        std::to_chars (std::begin (text), std::end (text), value, std::chars_format::general, 6);
    return juce::String (text, (size_t) (written.ptr - text));
}

void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    offerToUnit (parameterID, newValue, true);
}

// May run on the host's audio thread: the gate answers without touching the tree. The control's
// count of forgets is read before the gate, so a take-over, a new unit or the unit's override
// that forgets the waiting values after this read also refuses this one.
void PluginProcessor::offerToUnit (const juce::String& parameterID, float value,
                                   bool heldBackByOverride)
{
    const auto forgetsBefore = knobBatchProcessor.getForgetCount (parameterID);
    const auto control = parameterID.getIntValue();
    const auto unitHasControl = [&] {
        return (heldBackByOverride && sendGate.isOverridden (control))
               || sendGate.isTakeOverActive();
    };
    if (unitHasControl())
        return;

    // Still held after noting means the end of the restore's unit check hands the change back;
    // otherwise that end came meanwhile, and the change goes on as after it.
    if (sendGate.isHeldForRestoreCheck())
    {
        sendGate.noteHeldChange (control);
        if (sendGate.isHeldForRestoreCheck() || unitHasControl())
            return;
    }

    const auto target = sendGate.target();
    knobBatchProcessor.queueValue (parameterID, formatKnobValue (value), target.ip, target.port,
                                   forgetsBefore);
}

// Only what processBlock serves: a stereo output fed by a mono or stereo input, or by none. A
// VST2 host sets its insert up with the largest layout accepted here.
bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto inputServed = input.isDisabled() || input == juce::AudioChannelSet::mono()
                             || input == juce::AudioChannelSet::stereo();
    return inputServed && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels();
         ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new WrappedVMZEditor (*this, apvts);
}

void PluginProcessor::valueTreeRedirected (juce::ValueTree& tree)
{
    pluginInitValue.referTo (tree.getPropertyAsValue (PLUGIN_INIT, nullptr));
    devicePortValue.referTo (tree.getPropertyAsValue (DEVICE_PORT, nullptr));
}
} // namespace VLW

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VLW::PluginProcessor();
}
