#include "Broadcast.h"

#include "device_link/EventLog.h"
#include "Identifiers.h"
#include "Ipv4Address.h"
#include "NetworkInterfaces.h"
#include "ReplySockets.h"
#include "vlw_tcp_ip/TcpIp.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace VLW
{
namespace
{
constexpr int firstReplyWaitMs = 3000;
constexpr int collectWindowMs = 2000;
// Waits are cut into slices so that a closing owner ends a running exchange early.
constexpr int waitSliceMs = 50;

bool hasPassed (juce::uint32 deadline, juce::uint32 now)
{
    return static_cast<juce::int32> (deadline - now) <= 0;
}
} // namespace

struct Broadcast::Counters
{
    std::atomic<int> pendingJobs { 0 };
    std::atomic<int> foundJobs { 0 };
    // Set after the last report has written BROADCAST and DEVICE_COUNT, so the caller reads
    // the final count.
    std::atomic<bool> allReported { false };
};

Broadcast::Broadcast (juce::String name, StateAccess& access)
    : stateAccess (access), deviceName (std::move (name))
{
    stateAccess.addListener (this);
    foundIps.ensureStorageAllocated (10);

    // Built with its owner, on the thread that owns the tree until then: runs at once.
    stateAccess.call ([] (juce::ValueTree& state) {
        state.appendChild (juce::ValueTree (DEVICE_IP_LIST), nullptr);
    });

    for (int i = 0; i < 5; ++i)
        foundSerials.add ({});
}

Broadcast::~Broadcast()
{
    stopping = true;
    stateAccess.removeListener (this);
    jobPool.removeAllJobs (true, 3000);
}

int Broadcast::broadcastToAllInterfaces()
{
    jassert (! juce::MessageManager::existsAndIsCurrentThread());

    writeLog (1, "Start Broadcast To All Interfaces", VLW_SOURCE_PATH, __LINE__,
              deviceName.toStdString());
    stateAccess.set (BROADCAST, true);

    {
        const juce::ScopedLock sl (listLock);
        replies.clear();
    }

    struct Target
    {
        std::uint32_t broadcastAddress;
        std::uint32_t localAddress;
        int interfaceIndex;
    };
    std::vector<Target> targets;

    if (const auto table = NetworkInterfaces::readIpv4())
        for (const auto& row : *table)
            targets.push_back ({ broadcastAddressOf (row), row.address, row.index });

    if (targets.empty())
    {
        stateAccess.set (BROADCAST, false);
        return -1;
    }

    auto counters = std::make_shared<Counters>();
    counters->pendingJobs = static_cast<int> (targets.size());

    for (const auto& target : targets)
    {
        auto onResult = [this, counters] (bool found, const juce::String& ip,
                                          const juce::String& serial) {
            reportResult (*counters, found, ip, serial);
        };

        jobPool.addJob (new BroadcastJob (this, target.broadcastAddress, target.localAddress,
                                          target.interfaceIndex, std::move (onResult)),
                        true);
    }

    while (! counters->allReported && ! stopping)
        juce::Thread::sleep (5);

    writeLog (1, "Ended Broadcast To All Interfaces", VLW_SOURCE_PATH, __LINE__,
              deviceName.toStdString());
    return counters->foundJobs;
}

std::uint32_t Broadcast::broadcastAddressOf (const NetworkInterface& row)
{
    const auto network = row.address & row.netmask;
    return row.canBroadcast ? (network | ~row.netmask) : network;
}

void Broadcast::reportResult (Counters& counters, bool found, const juce::String& ip,
                              const juce::String& serial)
{
    if (found)
    {
        ++counters.foundJobs;

        stateAccess.set (DEVICE_IP, ip);
        // A stored serial number is what the search checks units against: a discovery only
        // fills it in, never replaces it with whichever unit answered.
        stateAccess.call ([&serial] (juce::ValueTree& state) {
            if (state[SERIAL].toString().isEmpty())
                state.setProperty (SERIAL, serial, nullptr);
        });
        stateAccess.set (CONNECTION, true);
        stateAccess.call ([] (juce::ValueTree& state) {
            const int count = state[DEVICE_COUNT];
            state.setProperty (DEVICE_COUNT, count + 1, nullptr);
        });
    }

    if (counters.pendingJobs.fetch_sub (1) == 1)
    {
        stateAccess.set (BROADCAST, false);
        stateAccess.set (DEVICE_COUNT, counters.foundJobs.load());
        counters.allReported = true;
    }
}

//==============================================================================
Broadcast::BroadcastJob::BroadcastJob (Broadcast* ownerToUse, std::uint32_t broadcastAddressToProbe,
                                       std::uint32_t localAddressToUse, int interfaceToUse,
                                       ResultCallback callback)
    : juce::ThreadPoolJob ("Broadcast Task"), owner (ownerToUse),
      broadcastAddress (broadcastAddressToProbe), localAddress (localAddressToUse),
      interfaceIndex (interfaceToUse), onResult (std::move (callback))
{}

juce::ThreadPoolJob::JobStatus Broadcast::BroadcastJob::runJob()
{
    // This job's own result: another interface's job never reads or writes it.
    Reply heard;
    const bool found =
        owner->sendAndReceive (broadcastAddress, localAddress, interfaceIndex, heard) == 1;

    // Reported even when asked to stop: the discovery waits for every job's report.
    if (found)
        onResult (true, heard.ip, heard.serial);
    else
        onResult (false, {}, {});

    return jobHasFinished;
}

//==============================================================================
int Broadcast::sendAndReceive (std::uint32_t broadcastAddress, std::uint32_t localAddress,
                               int interfaceIndex, Reply& heard)
{
    // Bound to the interface's own address, every interface's job holds port 4028 at the same
    // time, and the unit still answers to port 4028.
    ReplySockets sockets;
    if (! sockets.open (localAddress, broadcastAddress, interfaceIndex, replyPort))
    {
        setBroadcastValueOff();
        return 10;
    }

    sockets.send (probeText, std::strlen (probeText), broadcastAddress, probePort);

    const int result = collectReplies (sockets, heard);
    setBroadcastValueOff();
    return result;
}

// The first reply must come within 3 s; it opens the 2 s window for the rest.
int Broadcast::collectReplies (ReplySockets& sockets, Reply& heard)
{
    juce::uint32 firstArrival = 0;
    if (! receiveReply (sockets, juce::Time::getMillisecondCounter() + firstReplyWaitMs, heard,
                        &firstArrival))
        return -6;

    const auto end = firstArrival + collectWindowMs;
    while (receiveReply (sockets, end, heard))
        continue;

    return 1;
}

// Takes one reply before the deadline; false when none came. A datagram that is to be taken as
// never arrived is passed over without ending the wait.
bool Broadcast::receiveReply (ReplySockets& sockets, juce::uint32 deadline, Reply& heard,
                              juce::uint32* arrivedAt)
{
    char buffer[replyBufferSize];

    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (hasPassed (deadline, now))
            return false;

        if (waitReadable (sockets, static_cast<int> (deadline - now)) != UdpSocket::Wait::readable)
            return false;

        std::size_t size = 0;
        std::uint32_t source = 0;
        if (! sockets.receive (buffer, sizeof (buffer), size, source))
            continue;

        if (arrivedAt != nullptr)
            *arrivedAt = juce::Time::getMillisecondCounter();
        if (auto unit = processReply (replyText (buffer, size), Ipv4Address::toString (source)))
            heard = std::move (*unit);
        return true;
    }
}

UdpSocket::Wait Broadcast::waitReadable (ReplySockets& sockets, int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (hasPassed (end, now) || shouldStop())
            return UdpSocket::Wait::timedOut;

        const auto result =
            sockets.waitReadable (juce::jmin (waitSliceMs, static_cast<int> (end - now)));
        if (result != UdpSocket::Wait::timedOut)
            return result;
    }
}

bool Broadcast::shouldStop() const
{
    return stopping || stateAccess.isClosed();
}

void Broadcast::setBroadcastValueOff()
{
    stateAccess.set (BROADCAST, false);
}

//==============================================================================
juce::String Broadcast::replyText (const char* bytes, std::size_t size)
{
    // Decoded as the HTTP client decodes answers: up to the first zero byte, broken UTF-8
    // replaced. A String holding broken UTF-8 sends some of the framework's searches past its end.
    return TcpIp::answerFromBytes (bytes, size);
}

juce::String Broadcast::serialFromReply (const juce::String& text)
{
    const int colon = text.indexOfChar (':');
    const int start = colon >= 0 ? colon + 3 : 2;
    return text.substring (start, start + 10);
}

bool Broadcast::namesDevice (const juce::String& text, const juce::String& deviceName)
{
    return deviceName.isNotEmpty() && text.indexOfWholeWord (deviceName) >= 0;
}

// Records a unit's reply and returns it; nothing for any other datagram.
std::optional<Broadcast::Reply> Broadcast::processReply (const juce::String& text,
                                                         const juce::String& senderIp)
{
    if (! namesDevice (text, deviceName))
        return {};

    const auto serial = serialFromReply (text);
    stateAccess.call ([&] (juce::ValueTree& state) { recordReply (state, serial, senderIp); });
    return Reply { senderIp, serial };
}

// On the message thread, as one step. listLock is taken here, not by the waiting job, so no
// thread holds it while waiting for the message thread.
void Broadcast::recordReply (juce::ValueTree& state, const juce::String& serial,
                             const juce::String& senderIp)
{
    const juce::ScopedLock sl (listLock);
    const auto storedSerial = state[SERIAL].toString();
    rememberReply (serial, senderIp);
    // Stored serial number or not: the reconnect job falls back to this address.
    lastFoundIp = senderIp;

    if (storedSerial.isEmpty())
    {
        state.setProperty (SERIAL, serial, nullptr);
        setFoundSerial (newDeviceCount, serial);
    }
    else if (! isListed (state, SERIAL, serial))
    {
        setFoundSerial (newDeviceCount, serial);
        ++newDeviceCount;
        state.setProperty (DEVICE_COUNT, newDeviceCount, nullptr);
    }

    if (! isListed (state, DEVICE_IP, senderIp))
    {
        addFoundDevice (state, senderIp, serial);
        foundIps.set (newDeviceCount, senderIp);
    }
}

void Broadcast::rememberReply (const juce::String& serial, const juce::String& senderIp)
{
    const auto known = std::find_if (replies.begin(), replies.end(),
                                     [&] (const Reply& reply) { return reply.ip == senderIp; });
    if (known == replies.end())
        replies.push_back ({ senderIp, serial });
}

//==============================================================================
void Broadcast::setFoundSerial (int index, const juce::String& serial)
{
    const juce::ScopedLock sl (listLock);
    if (juce::isPositiveAndBelow (index, foundSerials.size()))
        foundSerials.set (index, serial);
}

// A restored host state may have put another unit list in place of the first; new units go
// where the rest of the system looks for them.
void Broadcast::addFoundDevice (juce::ValueTree& state, const juce::String& ip,
                                const juce::String& serial)
{
    auto list = state.getChildWithName (DEVICE_IP_LIST);
    if (! list.isValid())
        return;

    if (serial.isNotEmpty())
        for (int i = list.getNumChildren(); --i >= 0;)
            if (list.getChild (i)[SERIAL].toString() == serial)
                list.removeChild (i, nullptr);

    juce::ValueTree entry (DEVICE_IP);
    entry.setProperty (DEVICE_IP, ip, nullptr);
    entry.setProperty (SERIAL, serial, nullptr);
    list.appendChild (entry, nullptr);
}

bool Broadcast::isListed (const juce::ValueTree& state, const juce::Identifier& property,
                          const juce::String& text)
{
    return state.getChildWithName (DEVICE_IP_LIST).getChildWithProperty (property, text).isValid();
}

void Broadcast::statePropertyChanged (const juce::Identifier& property, const juce::var&,
                                      bool atRoot)
{
    if (atRoot && property == TCP_QUIT)
        stateAccess.set (BROADCAST_DOWN, true);
}

//==============================================================================
std::vector<Broadcast::Reply> Broadcast::getReplies() const
{
    const juce::ScopedLock sl (listLock);
    return replies;
}

juce::String Broadcast::getLastFoundIp() const
{
    const juce::ScopedLock sl (listLock);
    return lastFoundIp;
}

juce::Array<juce::String> Broadcast::getFoundIps() const
{
    const juce::ScopedLock sl (listLock);
    return foundIps;
}

juce::Array<juce::String> Broadcast::getFoundSerials() const
{
    const juce::ScopedLock sl (listLock);
    return foundSerials;
}
} // namespace VLW
