#include "processor/PluginProcessor.h"
#include "Identifiers.h"

// The processor's connection supervision: the one-second check and the reconnect job.
namespace VLW
{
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
    juce::String ipAtStart;
    juce::uint32 switchesAtStart = 0;
    stateAccess.call ([&] (juce::ValueTree& state) {
        ipAtStart = state[DEVICE_IP].toString();
        // A switch still on its way lands during the attempt, so it counts as made during it.
        switchesAtStart = landedSwitch.request;
    });

    if (const auto saved = findSavedUnit (wantedSerial); saved.ip.isNotEmpty())
    {
        handOver (saved, switchesAtStart, false);
        return;
    }

    if (stateAccess.isClosed())
        return;
    const auto outcome = deviceFinder->confirmStoredOrSearch();
    FoundUnit found;
    if (outcome.goOn)
        found = adoptAddress (outcome.confirmedIp, wantedSerial, switchesAtStart);

    if (found.ip.isEmpty())
        endWithoutUnit (wantedSerial, ipAtStart, switchesAtStart);
    else
        handOver (found, switchesAtStart, true);
}

// A switch of unit (Change Device, Set IP) made while an attempt runs is the user's choice and
// wins over the attempt. Switches are counted on the message thread, so whoever asks there, in
// the step that would write, gets an answer no switch can slip past.
bool PluginProcessor::switchedSince (juce::uint32 switchesAtStart) const
{
    return switchRequests != switchesAtStart;
}

void PluginProcessor::endWithoutUnit (const juce::String& wantedSerial,
                                      const juce::String& ipAtStart, juce::uint32 switchesAtStart)
{
    stateAccess.call ([&] (juce::ValueTree& state) {
        if (switchedSince (switchesAtStart))
            putBackLandedSwitch (state);
        else if (wantedSerial.isEmpty())
            releaseConnectionWithoutUnit (state);
        else if (getUnitInUseSerial() == wantedSerial)
            leaveOtherUnitsAlone (state, ipAtStart);
    });
}

// A discovery answer sets CONNECTION before the unit is checked; when the checks then cleared the
// address, CONNECTION must not stay set, or supervision would never look again.
void PluginProcessor::releaseConnectionWithoutUnit (juce::ValueTree& state)
{
    if (state[DEVICE_IP].toString().isEmpty())
        state.setProperty (CONNECTION, false, nullptr);
}

// The search may have moved the address to a unit that is not the one in use: that unit is not
// taken, and the attempt ends as one that found no unit.
void PluginProcessor::leaveOtherUnitsAlone (juce::ValueTree& state, const juce::String& ipAtStart)
{
    if (state[DEVICE_IP].toString() != ipAtStart)
        state.setProperty (DEVICE_IP, juce::String(), nullptr);
    state.setProperty (CONNECTION, false, nullptr);
    state.setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);
}

// The search writes addresses and serial numbers as it goes, and follows units on the way; after
// the user's switch has landed, none of that may stay. The switch's outcome is written again
// and its unit followed afresh. A switch still under way writes its outcome when it lands.
void PluginProcessor::putBackLandedSwitch (juce::ValueTree& state)
{
    if (landedSwitch.request != switchRequests)
        return;

    state.setProperty (SERIAL, landedSwitch.serial, nullptr);
    if (landedSwitch.ip.isEmpty())
        clearUnit();
    else if (state[DEVICE_IP].toString() != landedSwitch.ip)
        state.setProperty (DEVICE_IP, landedSwitch.ip, nullptr);
    else
        followUnitAt (landedSwitch.ip);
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
                                                          const juce::String& wantedSerial,
                                                          juce::uint32 switchesAtStart)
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

    bool adopted = false;
    stateAccess.call ([&] (juce::ValueTree& state) {
        if (switchedSince (switchesAtStart))
            return;
        state.setProperty (DEVICE_IP, ip, nullptr);
        adopted = true;
    });
    return adopted ? FoundUnit { ip, serial } : FoundUnit {};
}

// The port is only read here: the completion stores it, and only when it takes the unit. After
// a switch, the completion takes nothing; only when the attempt searched does it have anything
// of its own to undo.
void PluginProcessor::handOver (const FoundUnit& found, juce::uint32 switchesAtStart, bool searched)
{
    const auto port = deviceFinder->readDevicePort (found.ip);
    stateAccess.post ([this, found, port, switchesAtStart, searched] (juce::ValueTree& state) {
        if (! switchedSince (switchesAtStart))
            completeReconnect (found.ip, found.serial, port);
        else if (searched)
            putBackLandedSwitch (state);
    });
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
} // namespace VLW
