#include "DeviceFinder.h"
#include "device_link/EventLog.h"
#include "Identifiers.h"
#include "vlw_broadcast/Broadcast.h"
#include "vlw_tcp_ip/TcpIp.h"

#include <algorithm>
#include <cstdlib>

namespace VLW
{
namespace
{
constexpr int minimumPageLength = 200;
const juce::String serialMarker = "SNR: \"";
} // namespace

DeviceFinder::DeviceFinder (TcpIp* client, Broadcast* broadcaster, StateAccess& stateAccess)
    : tcpIp (client), broadcast (broadcaster), access (stateAccess)
{
    // Built with its owner, before any worker shares the state: the write is the builder's, so
    // building never waits for the message thread.
    access.call ([] (juce::ValueTree& state) {
        const auto older = state.getChildWithName (DNAME_ARRAY);
        if (older.isValid())
            state.removeChild (older, nullptr);
        state.appendChild (juce::ValueTree (DNAME_ARRAY), nullptr);
    });
}

juce::String DeviceFinder::GetSerialFromDevice (juce::String ip)
{
    const auto answer = tcpIp->httpGetText ("/dinfo", ip);
    if (answer == "Error")
        return "Error";

    const int p404 = answer.indexOf ("Error 404");
    const int length = answer.length();

    if (p404 > 0 || length < minimumPageLength)
    {
        const int reach = tcpIp->isReachable();
        if (p404 > 0)
            log (101, "Error in GetSerialFromDevice, find 404 " + juce::String (reach), 49);
        if (length < minimumPageLength)
            log (101,
                 "Error in GetSerialFromDevice, length is " + juce::String (length)
                     + " returned = " + answer + " " + juce::String (reach),
                 55);
        return "Error";
    }

    return serialFromPage (answer);
}

juce::String DeviceFinder::serialFromPage (const juce::String& page)
{
    const int start = page.indexOf (serialMarker);
    if (start < 0)
        return "Error";

    const int end = page.indexOf (start + serialMarker.length(), "\"");
    if (end < 0)
        return "Error";

    return page.substring (start + serialMarker.length(), end);
}

int DeviceFinder::getDevicePort (juce::String ip, juce::String* answer)
{
    juce::String text;
    if (! requestInfoPage (ip, text))
    {
        access.set (DEVICE_PORT, -1);
        return -1;
    }

    if (answer != nullptr)
        *answer = text;

    const auto reading = portFromInfoPage (text);
    if (reading.found)
        access.set (DEVICE_PORT, reading.port);

    return reading.port;
}

int DeviceFinder::readDevicePort (const juce::String& ip)
{
    juce::String text;
    return requestInfoPage (ip, text) ? portFromInfoPage (text).port : -1;
}

// Only the "/info" requests are serialised; the answer is the caller's, read after release.
bool DeviceFinder::requestInfoPage (const juce::String& ip, juce::String& answer)
{
    const juce::ScopedLock sl (lock);
    if (tcpIp->httpGet ("/info", false, ip, &answer) >= 0)
        return true;

    juce::Thread::sleep (100);
    return false;
}

DeviceFinder::PortReading DeviceFinder::portFromInfoPage (const juce::String& text)
{
    if (text.contains ("HTTP/1.1 500"))
        return {};

    const int p = text.indexOf ("port");
    if (p <= 0)
        return {};

    // Five characters after the key, its closing quote, the colon and one space, read like atol.
    // A number outside the port range is no port, as if the key were missing: stored, it would
    // keep the link from ever coming up.
    const auto port = std::atol (text.substring (p + 7, p + 12).toRawUTF8());
    if (port < 1 || port > 65535)
        return {};

    return { (int) port, true };
}

int DeviceFinder::CheckRightDevice()
{
    const auto ip = access.get (DEVICE_IP).toString();

    juce::String answer;
    if (tcpIp->httpGet ("/dinfo", true, ip, &answer) < 0)
        return -2;

    const int p404 = answer.indexOf ("404");
    const int length = answer.length();

    if (p404 > 0 || length < minimumPageLength)
    {
        const int reach = tcpIp->isReachable();
        if (p404 > 0)
            log (101, "Error in CheckRightDevice, find 404", 410);
        if (length < minimumPageLength)
            log (101,
                 "Error in CheckRightDevice, length is " + juce::String (length)
                     + " returned = " + answer + " " + juce::String (reach),
                 418);
        return -1;
    }

    const auto name = access.get (DEVICE_NAME).toString();
    const auto serial = access.get (SERIAL).toString();
    const bool nameMatches = name.isEmpty() || answer.contains (name);

    if (serial.isEmpty())
        return nameMatches ? 1 : -1;

    if (! nameMatches)
        return -1;

    return answer.contains (serial) ? 1 : 2;
}

int DeviceFinder::isDeviceReachable()
{
    for (int attempt = 0; attempt < 3; ++attempt)
        if (tcpIp->isReachable() == 1)
            return 1;

    return -1;
}

int DeviceFinder::checkStoredIp()
{
    const auto ip = access.get (DEVICE_IP).toString();
    if (ip.isEmpty())
        return -1;

    tcpIp->setIP (ip);

    if (isDeviceReachable() < 1)
        return 0;

    const int check = CheckRightDevice();
    if (check == 1)
        return 1;
    if (check == 2)
        return -1;

    log (121,
         "Could load a ip and a device is answering but has not the right device name or serial "
         "number",
         369);

    if (GetSerialFromDevice (ip) == "Error")
        access.set (DEVICE_IP, juce::String());

    return -1;
}

int DeviceFinder::searchDevice()
{
    if (broadcast == nullptr)
        return -1;

    const auto storedSerial = access.get (SERIAL).toString();
    if (broadcast->broadcastToAllInterfaces() == -1)
        return -1;

    const int count = (int) access.get (DEVICE_COUNT);
    if (count < 1)
        return -10;

    const auto checks = checkCandidates (candidatesInOrder (storedSerial), storedSerial, count > 1);
    if (checks.passed.ip.isNotEmpty())
        return 1;

    // No reply's serial number stays as the stored one unless its unit passed.
    if (storedSerial.isEmpty())
        access.set (SERIAL, juce::String());

    // Settle on a unit of the right name, or on none: an address that failed its identity
    // check must not stay in use, or supervision would keep testing it.
    settleOn (checks.wrongSerialIp);

    if (count > 1)
        return storedSerial.isEmpty() ? 10 : 12;

    if (checks.wrongSerialIp.isNotEmpty())
    {
        access.set (SERIAL_ALERT_WRONG_SERIAL, true);
        return 2;
    }

    return checks.anyReachable ? -1 : -2;
}

// This search's replies in arrival order, the one with the stored serial number first, so that
// no other reply, a stranger's included, pushes the right unit out.
std::vector<Broadcast::Reply> DeviceFinder::candidatesInOrder (const juce::String& storedSerial)
{
    auto replies = broadcast->getReplies();
    if (storedSerial.isNotEmpty())
        std::stable_partition (replies.begin(), replies.end(), [&] (const Broadcast::Reply& reply) {
            return reply.serial == storedSerial;
        });
    return replies;
}

// Takes the first candidate that passes its identity check; records each one of the right name
// with another serial number when units answered on several interfaces.
DeviceFinder::CandidateChecks
DeviceFinder::checkCandidates (const std::vector<Broadcast::Reply>& candidates,
                               const juce::String& storedSerial, bool recordWrongSerials)
{
    CandidateChecks checks;

    for (const auto& candidate : candidates)
    {
        tcpIp->setIP (candidate.ip);
        access.set (DEVICE_IP, candidate.ip);

        if (isDeviceReachable() <= 0)
            continue;

        // Without a stored serial number each unit is checked against the one it announced,
        // not against the first reply's, which may be a stranger's.
        if (storedSerial.isEmpty())
            access.set (SERIAL, candidate.serial);

        checks.anyReachable = true;
        const int check = CheckRightDevice();
        if (check == 1)
        {
            checks.passed = candidate;
            return checks;
        }

        if (check != 2)
            continue;

        checks.wrongSerialIp = candidate.ip;
        if (recordWrongSerials)
            access.call ([&] (juce::ValueTree& state) {
                // Each wrong-serial candidate leaves a record of its own.
                juce::ValueTree serialArray (SERIAL_ARRAY);
                state.appendChild (serialArray, nullptr);
                juce::ValueTree item (SERIAL_ARRAY_ITEM);
                serialArray.appendChild (item, nullptr);
                item.setProperty (SERIAL, candidate.serial, nullptr);
            });
    }

    return checks;
}

void DeviceFinder::settleOn (const juce::String& ip)
{
    if (access.get (DEVICE_IP).toString() == ip)
        return;

    if (ip.isNotEmpty())
        tcpIp->setIP (ip);
    access.set (DEVICE_IP, ip);
}

DeviceFinder::SearchOutcome DeviceFinder::confirmStoredOrSearch()
{
    access.set (SEARCHING_DEVICE_NUMBER, 1);

    if (checkStoredIp() >= 1)
    {
        log (35, "Device gefunden ", 142);
        return { true, takeConfirmedUnit() };
    }

    switch (searchDevice())
    {
    case 1:
        log (35, " Mit Broadcast Device gefunden ", 165);
        return { true, takeConfirmedUnit() };

    case 2:
        access.set (SERIAL_ALERT_WRONG_SERIAL, true);
        return settledOutcome();

    case 10:
    case 12:
        access.set (SERIAL_ALERT_WRONG_SERIAL, true);
        access.set (DEVICE_FINDER_RESULT, 1);
        access.set (DEVICE_FINDER_SEARCHING, false);
        return settledOutcome();

    case -10:
        access.set (DEVICE_FINDER, false);
        access.set (DEVICE_FINDER_RESULT, -1);
        access.set (DEVICE_FINDER_SEARCHING, false);
        return {};

    default:
        if ((bool) access.get (SERVER) && (int) access.get (PLUGIN_COUNT) > 1)
            searchDevice();
        access.set (DEVICE_FINDER_SEARCHING, false);
        return {};
    }
}

// After a search that found no right unit: the unit of the right name it settled on, or, when it
// settled on none, the end of the attempt like any failed one.
DeviceFinder::SearchOutcome DeviceFinder::settledOutcome()
{
    const auto ip = access.get (DEVICE_IP).toString();
    if (ip.isNotEmpty())
        return { true, ip };

    access.set (DEVICE_FINDER_SEARCHING, false);
    return {};
}

// Takes the unit at DEVICE_IP as the one in use; returns its address.
juce::String DeviceFinder::takeConfirmedUnit()
{
    const auto ip = access.get (DEVICE_IP).toString();
    access.set (SERIAL, GetSerialFromDevice (ip));
    access.set (DEVICE_PORT, getDevicePort (ip));
    access.set (DEVICE_FINDER, false);
    access.set (CONNECTION, true);
    access.set (DEVICE_CHECKER, false);
    access.set (DEVICE_FINDER_RESULT, 1);
    access.set (DEVICE_FINDER_SEARCHING, false);
    return ip;
}

void DeviceFinder::log (int code, const juce::String& message, int line)
{
    const auto subFolder = access.get (DEVICE_NAME).toString();
    writeLog (code, message, VLW_SOURCE_PATH, line, subFolder.toStdString());
}
} // namespace VLW
