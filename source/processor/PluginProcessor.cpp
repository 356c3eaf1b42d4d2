#include "processor/PluginProcessor.h"
#include "editor/WrappedVMZEditor.h"
#include "Identifiers.h"
#include "processor/JsonReportGuard.h"
#include "device_link/FolderNames.h"
#include "SystemFolders.h"
#include "processor/XmlNestingGuard.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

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
    lastKnownState.remember (*apvts.copyState().createXml());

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
    char text[32];
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}

void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // May run on the host's audio thread: the gate answers without touching the tree.
    const auto control = parameterID.getIntValue();
    if (sendGate.isOverridden (control) || sendGate.isTakeOverActive())
        return;

    if (sendGate.isHeldForRestoreCheck())
    {
        sendGate.noteHeldChange (control);
        return;
    }

    const auto target = sendGate.target();
    knobBatchProcessor.queueValue (parameterID, formatKnobValue (newValue), target.ip, target.port);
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

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    std::unique_ptr<juce::XmlElement> chunkXml, settingsXml;
    juce::String settingsFolder;

    // The host may save from any thread, even while it holds the message thread; then the last
    // known state is the answer rather than a wait without end. A restore not yet applied is
    // what the host set, so that is what it gets back.
    if (lastKnownState.hasPendingRestore()
        || ! readStateForHost (chunkXml, settingsXml, settingsFolder))
        chunkXml = lastKnownState.withCurrentValues (apvts);

    if (chunkXml != nullptr)
        copyXmlToBinary (*chunkXml, destData);

    if (settingsXml != nullptr)
        writeDeviceSettings (*settingsXml, settingsFolder);
}

bool PluginProcessor::readStateForHost (std::unique_ptr<juce::XmlElement>& chunkXml,
                                        std::unique_ptr<juce::XmlElement>& settingsXml,
                                        juce::String& settingsFolder)
{
    const bool read = stateAccess.callWithin (hostWaitMs, [&] (juce::ValueTree& state) {
        chunkXml = apvts.copyState().createXml();

        const auto unitList = state.getChildWithName (DEVICE_IP_LIST);
        if (! unitList.isValid() || unitList.getNumChildren() == 0)
            return;

        juce::ValueTree settings ("VLWState");
        settings.appendChild (unitList.createCopy(), nullptr);
        settings.setProperty (DEVICE_IP, state[DEVICE_IP].toString(), nullptr);
        settings.setProperty (SERIAL, state[SERIAL].toString(), nullptr);
        settingsXml = settings.createXml();
        settingsFolder = state[APPDATA_PATH].toString();
    });

    if (read && chunkXml != nullptr)
        lastKnownState.remember (*chunkXml);
    return read && chunkXml != nullptr;
}

void PluginProcessor::writeDeviceSettings (const juce::XmlElement& settings,
                                           const juce::String& folderPath)
{
    // The path comes from the state, which a preset sets: only a folder of ours is used.
    const auto folder =
        FolderNames::deviceSettingsFolder (folderPath, FolderNames::defaultDeviceName);
    if (folder == juce::File())
        return;

    if (! folder.isDirectory() && ! folder.createDirectory())
        return;

    settings.writeTo (folder.getChildFile ("device_settings.xml"));
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The chunk comes from the host's project: anything not a state block of this system is
    // ignored as a whole.
    if (data == nullptr || sizeInBytes <= 8 || ! chunkTextIsReadable (data, sizeInBytes))
        return;

    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName ("VMZ"))
        return;

    // The state is applied in one step on the message thread, at once; the stored unit's check
    // follows off the host's thread. A host restoring from another thread while it holds the
    // message thread would wait for itself: the restore then runs, whole and in order, once the
    // message thread is free. Later restores queue behind it, so the last one set is the one
    // that stays.
    if (! lastKnownState.hasPendingRestore()
        && stateAccess.callWithin (hostWaitMs, [&] (juce::ValueTree&) { applyRestore (*xml); }))
    {
        lastKnownState.remember (*xml);
        stateAccess.runInBackground ([this] { checkRestoredUnit(); });
        return;
    }

    restoreLater (std::move (xml));
}

void PluginProcessor::restoreLater (std::unique_ptr<juce::XmlElement> xml)
{
    if (stateAccess.isClosed())
        return;

    lastKnownState.rememberPendingRestore (*xml);
    std::shared_ptr<juce::XmlElement> restore (std::move (xml));
    stateAccess.runInBackground ([this, restore] {
        const bool applied = stateAccess.call ([&] (juce::ValueTree&) { applyRestore (*restore); });
        lastKnownState.restoreApplied();
        if (applied)
            checkRestoredUnit();
    });
}

bool PluginProcessor::chunkTextIsReadable (const void* data, int sizeInBytes)
{
    // The text as the framework's reader takes it from the block; it must be UTF-8 and not
    // nested deeply enough to overrun the stack while it is read.
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return false;

    const auto* text = static_cast<const char*> (data) + 8;
    const auto numBytes = juce::jmin (sizeInBytes - 8, length);
    return juce::CharPointer_UTF8::isValidString (text, numBytes)
           && XmlNestingGuard::isWithinLimit (text, (size_t) numBytes);
}

// Message thread. The restored values wait for the stored unit's check: they must not reach
// the unit if it is confirmed, since its own values are then taken over.
void PluginProcessor::applyRestore (const juce::XmlElement& xml)
{
    if (const auto* savedList = xml.getChildByName (DEVICE_IP_LIST.toString()))
    {
        auto& state = apvts.state;
        state.removeChild (state.getChildWithName (DEVICE_IP_LIST), nullptr);
        state.appendChild (juce::ValueTree::fromXml (*savedList), nullptr);
    }

    sendGate.holdForRestoreCheck();
    restoreParameters (xml);
}

// Off the host's thread: a unit that is away takes seconds to tell.
void PluginProcessor::checkRestoredUnit()
{
    const bool confirmed = storedUnitIsConfirmed();
    stateAccess.call ([this, confirmed] (juce::ValueTree&) { endRestoreCheck (confirmed); });
}

// Message thread. A confirmed unit is taken over and nothing is sent; otherwise the values held
// back meanwhile go to the unit now, as they stand.
void PluginProcessor::endRestoreCheck (bool unitConfirmed)
{
    if (unitConfirmed)
        startTakeOver();

    const auto held = sendGate.endRestoreCheck();
    if (unitConfirmed)
        return;

    for (int control = 0; control < KnobSendGate::numControls; ++control)
        if ((held & (1u << control)) != 0)
            if (const auto* value = apvts.getRawParameterValue (juce::String (control)))
                parameterChanged (juce::String (control), value->load());
}

void PluginProcessor::restoreParameters (const juce::XmlElement& xml)
{
    for (const auto* param : xml.getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        auto* parameter = id.isEmpty() ? nullptr : apvts.getParameter (id);
        if (parameter == nullptr)
            continue;

        auto value = (float) param->getDoubleAttribute ("value", 0.0);
        if (std::isnan (value))
            value = 0.0f;

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

bool PluginProcessor::storedUnitIsConfirmed()
{
    // The unit at the current DEVICE_IP. Network time: never on the host's or the message thread.
    return tcpIp->isReachable() != -1 && deviceFinder->CheckRightDevice() == 1;
}

// ---- Dispatcher (message thread) -------------------------------------------------------------

void PluginProcessor::valueTreePropertyChanged (juce::ValueTree& tree,
                                                const juce::Identifier& property)
{
    if (property == BROADCAST)
        onBroadcastChanged (tree);
    else if (property == DEVICE_IP)
        onDeviceIpChanged (tree);
    else if (property == UDP_CONNECTED)
        stateAccess.runAfterWrite (
            [this, changes = unitChanges.load()] { testUnitAfterLinkChange (changes); });
    else if (property == UDP_JSON_DATA_KNOBS)
        applyDeviceJson (tree[UDP_JSON_DATA_KNOBS].toString(), tree[DEVICE_IP].toString());
    else if (property == UDP_JSON_DATA_COMP)
        applyDeviceJson (tree[UDP_JSON_DATA_COMP].toString(), tree[DEVICE_IP].toString());
    else if (property == PLUGIN_INIT && (bool) tree[PLUGIN_INIT])
        applyDeviceJson (tree[UDP_JSON_DATA_KNOBS].toString(), tree[DEVICE_IP].toString());
}

void PluginProcessor::onBroadcastChanged (const juce::ValueTree& tree)
{
    if ((bool) tree[BROADCAST])
        return;

    stateAccess.runAfterWrite ([this] {
        const auto port = deviceFinder->getDevicePort (stateAccess.get (DEVICE_IP).toString());
        if (port > 0)
            stateAccess.set (DEVICE_PORT, port);
    });
}

void PluginProcessor::onDeviceIpChanged (const juce::ValueTree& tree)
{
    // An entry of the list of units found, not the unit in use.
    if (tree.getParent().hasType (DEVICE_IP_LIST))
        return;

    const auto ip = tree[DEVICE_IP].toString();
    if (ip.trim().isEmpty())
        return;

    ++unitChanges;
    stateAccess.runAfterWrite ([this, ip] { confirmNewUnit (ip); }, unitChangePool);
}

// Off the message thread: confirm the unit at a new address, read its UDP port, start the
// take-over period and apply the report of its "/info" page. Addresses can change faster than
// they are confirmed, so a confirmation whose address is no longer in use stops, and never acts
// on or drops the unit that replaced it.
void PluginProcessor::confirmNewUnit (const juce::String& ip)
{
    if (! isUnitInUse (ip))
        return;

    tcpIp->setIP (ip);
    if (tcpIp->isReachable() <= 0)
        return;

    const auto stored = deviceFinder->checkStoredIp();
    if (stored < 0)
        return;
    if (stored == 0)
    {
        if (dropUnit (ip))
            changeDevice ({});
        return;
    }

    juce::String infoAnswer;
    const auto port = deviceFinder->getDevicePort (ip, &infoAnswer);

    juce::String followedSerial;
    bool followed = false;
    stateAccess.call ([&] (juce::ValueTree& state) {
        if (state[DEVICE_IP].toString() != ip)
            return;

        devicePortValue = port;
        if (! ((int) devicePortValue.getValue() > 0))
        {
            clearUnit();
            return;
        }

        state.setProperty (UDP_JSON_DATA_KNOBS, juce::String(), nullptr);
        startTakeOver();
        state.setProperty (SERIAL_ALERT_WRONG_SERIAL, false, nullptr);
        followed = true;
        followedSerial = state[SERIAL].toString();
        if (followedSerial.isNotEmpty())
            setUnitInUseSerial (followedSerial);

        if (const auto brace = infoAnswer.indexOfChar ('{'); brace >= 0)
            applyDeviceJson (infoAnswer.substring (brace), ip);
    });

    // Without a stored serial the unit was confirmed by its name: its page tells which it is.
    if (followed && followedSerial.isEmpty())
        if (const auto serial = deviceFinder->GetSerialFromDevice (ip); serial != "Error")
            setUnitInUseSerial (serial);
}

void PluginProcessor::setUnitInUseSerial (const juce::String& serial)
{
    const juce::ScopedLock sl (selectedDeviceIpLock);
    unitInUseSerial = serial;
}

juce::String PluginProcessor::getUnitInUseSerial() const
{
    const juce::ScopedLock sl (selectedDeviceIpLock);
    return unitInUseSerial;
}

bool PluginProcessor::isUnitInUse (const juce::String& ip)
{
    return stateAccess.get (DEVICE_IP).toString() == ip;
}

// Clears the unit at ip when it is still the one in use; true when it was.
bool PluginProcessor::dropUnit (const juce::String& ip)
{
    bool dropped = false;
    stateAccess.call ([&] (juce::ValueTree& state) {
        if (state[DEVICE_IP].toString() != ip)
            return;
        clearUnit();
        dropped = true;
    });
    return dropped;
}

// CONNECTION goes with the unit, so supervision starts looking again. Message thread.
void PluginProcessor::clearUnit()
{
    apvts.state.setProperty (DEVICE_IP, juce::String(), nullptr);
    apvts.state.setProperty (CONNECTION, false, nullptr);
}

// Off the message thread, at every change of the UDP link flag. A change of unit since the flag
// changed supersedes the test: it concerns a unit no longer in use.
void PluginProcessor::testUnitAfterLinkChange (juce::uint32 changesAtLinkChange)
{
    if (unitChanges != changesAtLinkChange || deviceFinder->isDeviceReachable() >= 0
        || unitChanges != changesAtLinkChange)
        return;

    changeDevice ({});
    stateAccess.call ([] (juce::ValueTree& state) {
        state.setProperty (CONNECTION, false, nullptr);
        state.setProperty (DEVICE_FINDER_SEARCHING, true, nullptr);
    });
    lastReconnectStartMs = 0;
    kickReconnect();
}

void PluginProcessor::changeDevice (const juce::String& ip)
{
    if (ip.isNotEmpty())
        ++unitChanges;
    const auto request = ip.isEmpty() ? switchRequests.load() : ++switchRequests;

    // Not behind the background thread's tests: a change of unit is the user waiting.
    if (juce::MessageManager::existsAndIsCurrentThread())
        stateAccess.runOn (unitChangePool, [this, ip, request] { switchDevice (ip, request); });
    else
        switchDevice (ip, request);
}

// Switches can overlap; one that a newer switch has overtaken stops and leaves the state alone.
void PluginProcessor::switchDevice (const juce::String& ip, juce::uint32 request)
{
    const auto superseded = [this, request] { return switchRequests != request; };
    if (superseded())
        return;

    if (ip.isNotEmpty())
        tcpIp->setIP (ip);

    setSelectedDeviceIp (ip);
    if (ip.isEmpty())
        return;

    // A unit that does not answer takes CONNECTION with it, so supervision looks again. The
    // outcome is written in one step on the message thread, where the user's newer switches are
    // counted, so an overtaken switch never writes after the switch that overtook it.
    const bool answers = tcpIp->isReachableAt (ip) > 0;
    stateAccess.call ([this, ip, answers, superseded] (juce::ValueTree& state) {
        if (superseded())
            return;
        if (answers)
            state.setProperty (DEVICE_IP, ip, nullptr);
        else
            clearUnit();
        setSelectedDeviceIp (answers ? ip : juce::String());
    });
}

void PluginProcessor::setSelectedDeviceIp (const juce::String& ip)
{
    const juce::ScopedLock sl (selectedDeviceIpLock);
    selectedDeviceIp = ip;
}

juce::String PluginProcessor::getSelectedDeviceIp() const
{
    const juce::ScopedLock sl (selectedDeviceIpLock);
    return selectedDeviceIp;
}

// ---- Unit reports (message thread) -----------------------------------------------------------

void PluginProcessor::applyDeviceJson (const juce::String& json, const juce::String& ip)
{
    if (json.isEmpty() || ip != apvts.state[DEVICE_IP].toString())
        return;

    // Reports come from the network: refuse what the reader itself cannot take safely.
    if (! JsonReportGuard::isSafeToRead (json))
        return;

    const auto report = juce::JSON::parse (json);
    if (! report.isObject())
        return;

    if (const auto* knobs = report["knobs"].getArray(); knobs != nullptr && ! knobs->isEmpty())
    {
        if (! applyKnobs (*knobs))
            return;
        pluginInitValue = false;
    }

    const auto comp = report["comp"];
    if (comp.isInt())
        apvts.state.setProperty (COMP, (int) comp, nullptr);
}

// Applies each control's entry; false when an entry is not an array, which ends the report.
bool PluginProcessor::applyKnobs (const juce::Array<juce::var>& knobs)
{
    for (int control = 0; control < knobs.size(); ++control)
    {
        const auto* entry = knobs.getReference (control).getArray();
        if (entry == nullptr)
            return false;

        auto node = apvts.state.getChildWithProperty ("id", juce::String (control));
        if (! node.isValid())
            continue;

        // A short entry has no flag: it counts as not overridden.
        const bool overridden = entry->size() > 4 && (bool) entry->getReference (4);
        if (entry->size() > 0 && (overridden || (bool) pluginInitValue.getValue()))
            takeUnitValue (control, entry->getReference (0));

        storeOverrideFlag (node, overridden);
    }
    return true;
}

void PluginProcessor::takeUnitValue (int control, const juce::var& value)
{
    if (control > 6 || ! (value.isInt() || value.isInt64() || value.isDouble()))
        return;

    auto* parameter = apvts.getParameter (juce::String (control));
    if (parameter == nullptr)
        return;

    // Bypass takes the unit's number as its normalised value, kept within 0..1 as hosts expect;
    // the knobs are snapped into range.
    const auto number = (float) (double) value;
    if (std::isnan (number))
        return;
    const auto normalised = control == 0
                                ? juce::jlimit (0.0f, 1.0f, number)
                                : parameter->convertTo0to1 (
                                    parameter->getNormalisableRange().snapToLegalValue (number));
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}

// Message thread. The gate goes up first: this write makes the processor apply the last report.
void PluginProcessor::startTakeOver()
{
    sendGate.raiseTakeOver();
    pluginInitValue = true;
}

void PluginProcessor::storeOverrideFlag (juce::ValueTree& parameterNode, bool overridden)
{
    if (overridden)
        sendGate.raiseOverride ((int) parameterNode["id"]);

    auto overrideNode = parameterNode.getChildWithName (MANUAL_OVERRIDE);
    if (! overrideNode.isValid())
    {
        // Appended first, so listeners also hear a flag that is already set in the first report.
        overrideNode = juce::ValueTree (MANUAL_OVERRIDE);
        parameterNode.appendChild (overrideNode, nullptr);
    }
    overrideNode.setProperty (MANUAL_OVERRIDE, overridden, nullptr);
}

// ---- Connection supervision -------------------------------------------------------------------

void PluginProcessor::timerCallback()
{
    if ((bool) apvts.state[CONNECTION] || reconnectRunning)
        return;

    const auto now = juce::Time::currentTimeMillis();
    if (now - lastReconnectStartMs > 4999)
    {
        lastReconnectStartMs = now;
        kickReconnect();
    }
}

void PluginProcessor::kickReconnect()
{
    if (reconnectRunning.exchange (true))
        return;

    reconnectPool.addJob ([this] {
        attemptReconnect();
        reconnectRunning = false;
    });
}

void PluginProcessor::attemptReconnect()
{
    // Once a unit has been in use, only that unit is taken back, wherever it is now: another
    // unit on the network belongs to another session.
    const auto wantedSerial = getUnitInUseSerial();
    const auto ipAtStart = stateAccess.get (DEVICE_IP).toString();
    const auto switchesAtStart = switchRequests.load();

    auto found = findSavedUnit (wantedSerial);
    if (found.ip.isEmpty())
    {
        if (stateAccess.isClosed())
            return;
        const auto outcome = deviceFinder->confirmStoredOrSearch();
        if (outcome.goOn)
            found = adoptAddress (outcome.confirmedIp, wantedSerial);
        if (found.ip.isEmpty())
        {
            if (wantedSerial.isEmpty())
                releaseConnectionWithoutUnit();
            else if (switchRequests == switchesAtStart && getUnitInUseSerial() == wantedSerial)
                leaveOtherUnitsAlone (ipAtStart);
            return;
        }
    }

    const auto port = deviceFinder->getDevicePort (found.ip);
    stateAccess.post ([this, found, port] (juce::ValueTree&) {
        completeReconnect (found.ip, found.serial, port);
    });
}

// A discovery answer sets CONNECTION before the unit is checked; when the checks then cleared the
// address, CONNECTION must not stay set, or supervision would never look again.
void PluginProcessor::releaseConnectionWithoutUnit()
{
    stateAccess.call ([] (juce::ValueTree& state) {
        if (state[DEVICE_IP].toString().isEmpty())
            state.setProperty (CONNECTION, false, nullptr);
    });
}

// The search may have moved the address to a unit that is not the one in use: that unit is not
// taken, and the attempt ends as one that found no unit. Not after the user switched meanwhile:
// the unit chosen then is theirs.
void PluginProcessor::leaveOtherUnitsAlone (const juce::String& ipAtStart)
{
    stateAccess.call ([&] (juce::ValueTree& state) {
        if (state[DEVICE_IP].toString() != ipAtStart)
            state.setProperty (DEVICE_IP, juce::String(), nullptr);
        state.setProperty (CONNECTION, false, nullptr);
        state.setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);
    });
}

PluginProcessor::FoundUnit PluginProcessor::findSavedUnit (const juce::String& wantedSerial)
{
    juce::Array<FoundUnit> candidates;
    stateAccess.call ([&] (juce::ValueTree& state) {
        for (const auto& entry : state.getChildWithName (DEVICE_IP_LIST))
            candidates.add ({ entry[DEVICE_IP].toString(), entry[SERIAL].toString() });
    });

    for (const auto& candidate : candidates)
    {
        if (stateAccess.isClosed())
            break;
        if (candidate.ip.isEmpty() || candidate.serial.isEmpty()
            || (wantedSerial.isNotEmpty() && candidate.serial != wantedSerial))
            continue;
        if (const auto serial = deviceFinder->GetSerialFromDevice (candidate.ip);
            serial != "Error" && serial == candidate.serial)
            return candidate;
    }
    return {};
}

// The unit just confirmed; without one, the address the search or the stored-address check
// settled on. An earlier search's address must not replace a unit confirmed now.
PluginProcessor::FoundUnit PluginProcessor::adoptAddress (const juce::String& confirmedIp,
                                                          const juce::String& wantedSerial)
{
    auto ip = confirmedIp;
    if (ip.isEmpty())
        ip = broadcast->getLastFoundIp();
    if (ip.isEmpty())
        ip = stateAccess.get (SLAVE_CONNECTED_IP).toString();
    if (ip.isEmpty())
        return {};

    const auto serial = deviceFinder->GetSerialFromDevice (ip);
    if (wantedSerial.isNotEmpty() && serial != wantedSerial)
        return {};
    if (! stateAccess.set (DEVICE_IP, ip))
        return {};

    return { ip, serial };
}

void PluginProcessor::completeReconnect (const juce::String& ip, const juce::String& serial,
                                         int port)
{
    auto& state = apvts.state;
    state.setProperty (DEVICE_IP, ip, nullptr);
    if (port > 0)
        state.setProperty (DEVICE_PORT, port, nullptr);
    state.setProperty (SERIAL, serial, nullptr);
    state.setProperty (CONNECTION, true, nullptr);
    state.setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);
    changeDevice (ip);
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
