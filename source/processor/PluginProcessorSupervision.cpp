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
} // namespace VLW
