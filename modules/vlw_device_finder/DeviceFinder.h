#pragma once

#include "processor/StateAccess.h"
#include "vlw_broadcast/Broadcast.h"

#include <juce_data_structures/juce_data_structures.h>

namespace VLW
{
class TcpIp;

// Decides whether an address belongs to the right unit (name and serial number on its "/dinfo"
// page), reads the unit's UDP port from "/info", and finds the unit by broadcast when its
// address is unknown. Every operation blocks its caller for network time.
class DeviceFinder
{
public:
    DeviceFinder (TcpIp* tcpIp, Broadcast* broadcast, StateAccess& access);

    // The serial number on the unit's "/dinfo" page, or "Error".
    juce::String GetSerialFromDevice (juce::String ip);

    // The unit's UDP port from "/info" (also stored in DEVICE_PORT), or -1. The whole "/info"
    // answer goes to *answer when given, for its knob report.
    int getDevicePort (juce::String ip, juce::String* answer = nullptr);

    // The same port, or -1, left for the caller to store.
    int readDevicePort (const juce::String& ip);

    // The serial number between the "SNR" marker's quotes on a "/dinfo" page, or "Error".
    static juce::String serialFromPage (const juce::String& page);

    // What an "/info" answer says about the UDP port: port is -1 and found false for a server
    // error, no "port" key, or a number read like atol that is no port (outside 1..65535).
    struct PortReading
    {
        int port = -1;
        bool found = false;
    };

    static PortReading portFromInfoPage (const juce::String& text);

    // 1 right unit, 2 right name but another serial, -1 wrong unit or unusable page, -2 no answer.
    int CheckRightDevice();

    // 1 when the unit at DEVICE_IP accepts a connection within three tries, else -1.
    int isDeviceReachable();

    // 1 the stored unit is the right one, 0 it does not accept connections, -1 no address or
    // not the right unit.
    int checkStoredIp();

    // 1, 2, -1, -2, -10, 10 or 12: see the search's result table. Every unit that replied is a
    // candidate; the one with the stored serial number is checked first. Without a right unit,
    // DEVICE_IP is left on a unit of the right name with another serial number, else cleared.
    int searchDevice();

    struct SearchOutcome
    {
        bool goOn = false;        // the job goes on to adopt an address
        juce::String confirmedIp; // the address to adopt: the right unit's, or the one settled on
    };

    // The reconnect job's middle step: confirm the stored address, else search, and write the
    // outcome into the state.
    SearchOutcome confirmStoredOrSearch();

private:
    void log (int code, const juce::String& message, int line);
    bool requestInfoPage (const juce::String& ip, juce::String& answer);
    struct CandidateChecks
    {
        Broadcast::Reply passed;    // the first candidate that passed, empty when none did
        juce::String wrongSerialIp; // the last of the right name with another serial number
        bool anyReachable = false;
    };

    std::vector<Broadcast::Reply> candidatesInOrder (const juce::String& storedSerial);
    CandidateChecks checkCandidates (const std::vector<Broadcast::Reply>& candidates,
                                     const juce::String& storedSerial, bool recordWrongSerials);
    void settleOn (const juce::String& ip);
    SearchOutcome settledOutcome();
    juce::String takeConfirmedUnit();

    TcpIp* tcpIp;
    Broadcast* broadcast;
    juce::CriticalSection lock;
    StateAccess& access;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceFinder)
};
} // namespace VLW
