#include "processor/PluginProcessor.h"
#include "Identifiers.h"
#include "processor/JsonReportGuard.h"

#include <algorithm>

// The processor's dispatcher of state changes, its changes of unit, and the unit's reports.
namespace VLW
{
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
        onTakeOverStarted (tree);
}

// The unit's values win from here on: none of the user's may still be on their way. The gate
// goes up before the forget, whoever wrote the flag.
void PluginProcessor::onTakeOverStarted (const juce::ValueTree& tree)
{
    sendGate.raiseTakeOver();
    knobBatchProcessor.forgetPendingValues();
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

    // Values still waiting were meant for the unit that was in use. The gate takes the new
    // address first, so a value refused by the forget below cannot be followed by one for the
    // old address.
    sendGate.refresh();
    knobBatchProcessor.forgetPendingValues();

    const auto ip = tree[DEVICE_IP].toString();
    if (ip.trim().isEmpty())
        return;

    followUnitAt (ip);
}

// Message thread: a change of unit, confirmed off it.
void PluginProcessor::followUnitAt (const juce::String& ip)
{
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
    // The serial number chosen with the address (the menu sets it first) belongs to the switch.
    const auto serial = ip.isEmpty() ? juce::String() : stateAccess.get (SERIAL).toString();

    // Not behind the background thread's tests: a change of unit is the user waiting.
    if (juce::MessageManager::existsAndIsCurrentThread())
        stateAccess.runOn (unitChangePool,
                           [this, ip, serial, request] { switchDevice (ip, serial, request); });
    else
        switchDevice (ip, serial, request);
}

// Switches can overlap; one that a newer switch has overtaken stops and leaves the state alone.
void PluginProcessor::switchDevice (const juce::String& ip, const juce::String& serial,
                                    juce::uint32 request)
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
    // outcome is written whole (a reconnect's search may have written another serial number
    // meanwhile) in one step on the message thread, where the user's newer switches are
    // counted, so an overtaken switch never writes after the switch that overtook it.
    const bool answers = tcpIp->isReachableAt (ip) > 0;
    stateAccess.call ([this, ip, serial, request, answers, superseded] (juce::ValueTree& state) {
        if (superseded())
            return;
        landedSwitch = { request, answers ? ip : juce::String(), serial };
        state.setProperty (SERIAL, serial, nullptr);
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
    const auto report = readUnitReport (json, ip);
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

// The report as an object when it belongs to the unit in use and can be read safely, else void.
juce::var PluginProcessor::readUnitReport (const juce::String& json, const juce::String& ip) const
{
    if (json.isEmpty() || ip != apvts.state[DEVICE_IP].toString())
        return {};

    // Reports come from the network: refuse what the reader itself cannot take safely.
    if (! JsonReportGuard::isSafeToRead (json))
        return {};

    const auto report = juce::JSON::parse (json);
    return report.isObject() ? report : juce::var();
}

// Whether applying the report ends a take-over: a "knobs" array with entries, all of them arrays.
bool PluginProcessor::reportEndsTakeOver (const juce::var& report)
{
    const auto* knobs = report["knobs"].getArray();
    return knobs != nullptr && ! knobs->isEmpty()
           && std::all_of (knobs->begin(), knobs->end(),
                           [] (const juce::var& entry) { return entry.isArray(); });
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

        // A short entry has no flag: it counts as not overridden. The flag is in place before the
        // value is taken, so the gate judges every change from here on by it.
        const bool overridden = entry->size() > 4 && (bool) entry->getReference (4);
        const bool overrideStarts = overridden && ! isOverrideStored (node);
        if (overridden)
            keepValuesFromUnitsControl (control);
        storeOverrideFlag (node, overridden);

        if (entry->size() > 0 && (overridden || (bool) pluginInitValue.getValue()))
            if (const auto taken = takeUnitValue (control, entry->getReference (0));
                taken.has_value() && overrideStarts)
                sendUnitValueBack (control, *taken);
    }
    return true;
}

// A hand on the unit's control wins over every value of the user's: the gate goes up before
// anything of the report is applied, and the forget refuses what was decided before it, also
// on the host's threads, so nothing of the user's reaches the unit after this.
void PluginProcessor::keepValuesFromUnitsControl (int control)
{
    sendGate.raiseOverride (control);
    knobBatchProcessor.forgetPendingValue (juce::String (control));
}

// The value as the parameter holds it now, when taking it changed the parameter.
std::optional<float> PluginProcessor::takeUnitValue (int control, const juce::var& value)
{
    if (control > 6 || ! (value.isInt() || value.isInt64() || value.isDouble()))
        return {};

    const auto id = juce::String (control);
    auto* parameter = apvts.getParameter (id);
    if (parameter == nullptr)
        return {};

    // Bypass takes the unit's number as its normalised value, kept within 0..1 as hosts expect;
    // the knobs are snapped into range.
    const auto number = (float) (double) value;
    if (std::isnan (number))
        return {};
    const auto normalised = control == 0
                                ? juce::jlimit (0.0f, 1.0f, number)
                                : parameter->convertTo0to1 (
                                    parameter->getNormalisableRange().snapToLegalValue (number));

    // Compared as the parameter state compares before it tells its listeners of a change.
    const auto taken = parameter->convertFrom0to1 (normalised);
    const bool changes = apvts.getRawParameterValue (id)->load() != taken;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
    return changes ? std::optional<float> (taken) : std::nullopt;
}

// At the start of an override the unit's own value goes back to it once, as it always has.
// The gate, already up, refuses it as a parameter change; a take-over or a restore's check
// still holds it back.
void PluginProcessor::sendUnitValueBack (int control, float value)
{
    offerToUnit (juce::String (control), value, false);
}

// Message thread. The gate goes up first: this write makes the processor apply the last report.
void PluginProcessor::startTakeOver()
{
    sendGate.raiseTakeOver();
    pluginInitValue = true;
}

bool PluginProcessor::isOverrideStored (const juce::ValueTree& parameterNode)
{
    return (bool) parameterNode.getChildWithName (MANUAL_OVERRIDE)[MANUAL_OVERRIDE];
}

void PluginProcessor::storeOverrideFlag (juce::ValueTree& parameterNode, bool overridden)
{
    auto overrideNode = parameterNode.getChildWithName (MANUAL_OVERRIDE);
    if (! overrideNode.isValid())
    {
        // Appended first, so listeners also hear a flag that is already set in the first report.
        overrideNode = juce::ValueTree (MANUAL_OVERRIDE);
        parameterNode.appendChild (overrideNode, nullptr);
    }
    overrideNode.setProperty (MANUAL_OVERRIDE, overridden, nullptr);
}
} // namespace VLW
