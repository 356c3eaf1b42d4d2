#include "presets/PresetManager.h"
#include "Identifiers.h"
#include "RegularFileReader.h"
#include "SystemFolders.h"
#include "processor/StoredNumbers.h"
#include "processor/XmlNestingGuard.h"

#include <cmath>

namespace Service
{
namespace
{
// One step past either end of the list lands on the other end.
int wrappedIndex (int index, int size)
{
    if (index < 0)
        return size - 1;
    return index > size - 1 ? 0 : index;
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& stateToManage,
                              juce::String makerFolderName, juce::String productFolderName)
    : valueTreeState (stateToManage)
{
    const juce::File base { juce::String (VLW::SystemFolders::sharedDocuments()) };
    presetFolder = base.getChildFile (makerFolderName).getChildFile (productFolderName);

    if (! presetFolder.exists())
        presetFolder.createDirectory();

    auto& state = valueTreeState.state;
    state.addListener (this);
    bindValues (state);
    deviceIpList = state.getOrCreateChildWithName (VLW::DEVICE_IP_LIST, nullptr);
}

PresetManager::~PresetManager()
{
    valueTreeState.state.removeListener (this);
}

void PresetManager::bindValues (juce::ValueTree& tree)
{
    currentPreset.referTo (tree.getPropertyAsValue (presetNameId(), nullptr, false));
    deviceIpValue.referTo (tree.getPropertyAsValue (VLW::DEVICE_IP, nullptr, false));
}

juce::File PresetManager::fileForName (const juce::String& presetName) const
{
    // Names come from a dialog or a chosen file: a name that holds a separator could reach any
    // folder, so only plain names inside the preset folder are accepted.
    if (presetName.isEmpty() || presetName.containsChar (juce::File::getSeparatorChar())
        || presetName == "." || presetName == "..")
        return {};

    const auto file = presetFolder.getChildFile (presetName + "." + extension);
    return file.getParentDirectory() == presetFolder ? file : juce::File();
}

juce::StringArray PresetManager::getAllPresets() const
{
    juce::StringArray names;

    const auto files = presetFolder.findChildFiles (juce::File::findFiles, false, "*." + extension);
    for (const auto& file : files)
        names.add (file.getFileNameWithoutExtension());

    return names;
}

juce::String PresetManager::getCurrentPreset() const
{
    return currentPreset.toString();
}

juce::ValueTree PresetManager::readPresetTree (const juce::File& file)
{
    // A damaged or foreign file must leave the running state alone: only a well-formed UTF-8
    // document of sane depth whose root is a state tree counts. Another root type would also make
    // every later host chunk of this instance unreadable. A preset takes a few kilobytes; a file
    // far larger is none, and is not read into memory on the message thread. Nor is anything but
    // a regular file: a named pipe or a device reports no size, and a pipe without a writer would
    // keep the message thread waiting, /dev/zero fill its memory.
    const auto data = VLW::RegularFileReader::readWhole (file.getFullPathName().toStdString(),
                                                         maxPresetFileBytes);
    if (! data.has_value() || data->empty())
        return {};

    const auto* text = data->data();
    const auto size = data->size();
    if (! juce::CharPointer_UTF8::isValidString (text, (int) size)
        || ! VLW::XmlNestingGuard::isWithinLimit (text, size))
        return {};

    const auto root = juce::parseXML (juce::String::fromUTF8 (text, (int) size));
    // Compared exactly: the framework's hasTagName ignores case, and a "vmz" root would become
    // the state's type.
    if (root == nullptr || root->getTagName() != "VMZ")
        return {};

    return juce::ValueTree::fromXml (*root);
}

bool PresetManager::loadPreset (const juce::String& presetName)
{
    const auto file = fileForName (presetName);
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    const auto loaded = readPresetTree (file);
    if (! loaded.isValid())
        return false;

    auto newState = loaded.createCopy();

    // The file's numbers are texts; the parameters and the settings read them as numbers, and a
    // file an earlier version saved in a comma locale holds "12,5" where it meant 12.5.
    VLW::StoredNumbers::readNumbersOfState (newState);

    // A value that reads as no number would reach its parameter as one: 0, as a host chunk has it.
    // Parameters find their node by its id whatever the node's type.
    for (auto child : newState)
        if (child.hasProperty ("id") && std::isnan ((double) child["value"]))
            child.setProperty ("value", 0.0, nullptr);

    // The running unit and the link's run-time flags win over whatever the file holds: a preset
    // saved before the first report, or while connected, would otherwise stop its values from
    // reaching the unit, or stop supervision from looking for one.
    keepRunningLinkProperties (newState);
    keepRunningOverrideFlags (newState);

    for (auto list = newState.getChildWithName (VLW::DEVICE_IP_LIST); list.isValid();
         list = newState.getChildWithName (VLW::DEVICE_IP_LIST))
        newState.removeChild (list, nullptr);

    // Follow the list the state holds now: a host restore or an earlier load has put another
    // child in place of the one found at construction.
    const auto running = valueTreeState.state.getChildWithName (VLW::DEVICE_IP_LIST);
    if (running.isValid())
        deviceIpList = running;

    if (deviceIpList.isValid())
        newState.appendChild (deviceIpList.createCopy(), nullptr);

    valueTreeState.replaceState (newState);
    currentPreset = presetName;
    return true;
}

void PresetManager::keepRunningLinkProperties (juce::ValueTree& newState) const
{
    static const juce::Identifier runningProperties[] = {
        VLW::DEVICE_IP,
        VLW::CONNECTION,
        VLW::DEVICE_FINDER_SEARCHING,
        VLW::PLUGIN_INIT,
        VLW::DEVICE_PORT,
        VLW::HTTP_PORT,
        VLW::SERIAL,
        VLW::SERVER,
        VLW::UDP_CONNECTED,
        VLW::UDP_CONNECTION_REASON,
        VLW::UDP_JSON_DATA_KNOBS,
        VLW::UDP_JSON_DATA_COMP,
        VLW::SLAVE_CONNECTED_IP,
        VLW::SLAVE_INDEX,
        VLW::DEVICE_NAME,
        VLW::APPDATA_PATH,
    };

    const auto& running = valueTreeState.state;
    for (const auto& property : runningProperties)
    {
        if (running.hasProperty (property))
            newState.setProperty (property, running[property], nullptr);
        else
            newState.removeProperty (property, nullptr);
    }
}

// Whether the unit overrides a control is the unit's word now, not the file's: a flag saved with
// the preset would hold the preset's value back from a unit that no longer overrides it (or send
// it to one that now does). The flags are in place before replaceState, which hands the
// preset's values to the parameters while it redirects the tree's listeners, the send gate's
// among them, in whatever order.
void PresetManager::keepRunningOverrideFlags (juce::ValueTree& newState) const
{
    for (auto node : newState)
    {
        if (! node.hasProperty ("id"))
            continue;

        for (auto flag = node.getChildWithName (VLW::MANUAL_OVERRIDE); flag.isValid();
             flag = node.getChildWithName (VLW::MANUAL_OVERRIDE))
            node.removeChild (flag, nullptr);

        const auto runningFlag = valueTreeState.state.getChildWithProperty ("id", node["id"])
                                     .getChildWithName (VLW::MANUAL_OVERRIDE);
        if (runningFlag.isValid())
            node.appendChild (runningFlag.createCopy(), nullptr);
    }
}

bool PresetManager::savePreset (const juce::String& presetName)
{
    // A name of only spaces would list as a blank entry. Files an earlier version saved under
    // one still load and delete by it.
    if (presetName.trim().isEmpty())
        return false;

    const auto file = fileForName (presetName);
    if (file == juce::File())
        return false;

    currentPreset = presetName;

    auto copy = valueTreeState.copyState();
    copy.removeChild (copy.getChildWithName (VLW::DEVICE_IP_LIST), nullptr);
    copy.removeProperty (VLW::DEVICE_IP, nullptr);

    // The framework writes through a temporary file beside the target and removes it again
    // when the write fails, so a refused name leaves nothing behind.
    const auto xml = VLW::StoredNumbers::createXml (copy);
    return xml != nullptr && xml->writeTo (file);
}

void PresetManager::deletePreset (const juce::String& presetName)
{
    const auto file = fileForName (presetName);
    if (file == juce::File() || ! file.existsAsFile())
        return;

    if (file.deleteFile())
        currentPreset = juce::String();
}

int PresetManager::loadPresetAtOffset (int offset)
{
    const auto names = getAllPresets();

    // A current name missing from the list counts as index -1: "previous" then starts from the
    // last entry and "next" from the first. Each entry is tried once at most, the current one
    // last.
    auto index = names.indexOf (getCurrentPreset());
    for (int tried = 0; tried < names.size(); ++tried)
    {
        index = wrappedIndex (index + offset, names.size());
        if (loadPreset (names[index]))
            return index;
    }

    return -1;
}

int PresetManager::loadPreviousPreset()
{
    return loadPresetAtOffset (-1);
}

int PresetManager::loadNextPreset()
{
    return loadPresetAtOffset (1);
}

void PresetManager::valueTreePropertyChanged (juce::ValueTree& tree,
                                              const juce::Identifier& property)
{
    // Another unit makes the loaded preset's name meaningless. Entries of the unit list carry a
    // DEVICE_IP too; they are not the unit in use and must not get a preset name.
    if (property != VLW::DEVICE_IP || tree != valueTreeState.state)
        return;

    deviceIpValue = tree.getProperty (VLW::DEVICE_IP);
    tree.setProperty (presetNameId(), juce::String(), nullptr);
    currentPreset = juce::String();
}

void PresetManager::valueTreeRedirected (juce::ValueTree& tree)
{
    bindValues (tree);
}
} // namespace Service
