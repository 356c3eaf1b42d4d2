#include "processor/PluginProcessor.h"
#include "Identifiers.h"
#include "device_link/FolderNames.h"
#include "processor/StoredNumbers.h"
#include "processor/XmlNestingGuard.h"

// The processor's share of the host's saved state: saving and restoring the chunk, the device
// settings file, and the check of the restored unit.
namespace VLW
{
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
        chunkXml = StoredNumbers::createXml (apvts.copyState());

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
// the unit if its own values are taken over then.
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

// Message thread. A confirmed unit is taken over, and gets nothing, only when no report of its
// own can end that take-over at once; with one, its values would be replaced by the restored
// ones straight away. Otherwise the values held back meanwhile go to the unit now, as they
// stand, and wait for it if need be.
void PluginProcessor::endRestoreCheck (bool unitConfirmed)
{
    const bool takeOver = unitConfirmed && ! heldReportEndsTakeOver();
    if (takeOver)
        startTakeOver();

    const auto held = sendGate.endRestoreCheck();
    if (takeOver)
        return;

    for (int control = 0; control < KnobSendGate::numControls; ++control)
        if ((held & (1u << control)) != 0)
            if (const auto* value = apvts.getRawParameterValue (juce::String (control)))
                parameterChanged (juce::String (control), value->load());
}

bool PluginProcessor::heldReportEndsTakeOver() const
{
    const auto& state = apvts.state;
    return reportEndsTakeOver (
        readUnitReport (state[UDP_JSON_DATA_KNOBS].toString(), state[DEVICE_IP].toString()));
}

void PluginProcessor::restoreParameters (const juce::XmlElement& xml)
{
    for (const auto* param : xml.getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        auto* parameter = id.isEmpty() ? nullptr : apvts.getParameter (id);
        if (parameter == nullptr)
            continue;

        auto value = (float) StoredNumbers::read (param->getStringAttribute ("value"));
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
} // namespace VLW
