#pragma once

#include "processor/StateAccess.h"
#include "UdpSocket.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace VLW
{
struct NetworkInterface;
class ReplySockets;

/*  Finds units on the local IPv4 networks: one job per usable interface broadcasts the probe
    and collects the replies for a few seconds. A reply holding the device name as a whole word
    is a unit; it goes into the unit list (DEVICE_IP_LIST) and the found lists below, and each
    job's result into the state.

    Jobs run on the pool and reach the state only through StateAccess; the unit list is read
    and written in steps on the message thread. The owner closes the StateAccess before deleting
    this object, so no job waits for a message thread that is waiting for the job.

    Each job reports the unit reply its own exchange heard, so that one interface's address never
    goes out with another's serial number. The search reads the replies of a discovery
    (getReplies), each address with the serial number of its own reply; the reconnect job falls
    back to lastFoundIp. Readers take listLock, or use the copying getters.
*/
class Broadcast : private StateAccess::Listener
{
public:
    Broadcast (juce::String name, StateAccess& access);
    ~Broadcast() override;

    // Blocks until every job has reported; -1 when no interface could be probed. Must not run
    // on the message thread, which the jobs need for their state writes.
    int broadcastToAllInterfaces();

    struct Reply
    {
        juce::String ip;
        juce::String serial;
    };

    // One probe exchange from localAddress, port 4028, hearing replies to that address and to
    // the broadcast addresses that reach the interface: 1 replies arrived, 10 no socket or bind,
    // -6 nothing within 3 s. A datagram too long or unreadable counts as never arrived. heard
    // ends as the last unit reply of this exchange, untouched when none came.
    int sendAndReceive (std::uint32_t broadcastAddress, std::uint32_t localAddress,
                        int interfaceIndex, Reply& heard);

    void setFoundSerial (int index, const juce::String& serial);

    // The unit replies of the last discovery in arrival order, each address once.
    std::vector<Reply> getReplies() const;

    juce::String getLastFoundIp() const;
    juce::Array<juce::String> getFoundIps() const;
    juce::Array<juce::String> getFoundSerials() const;

    // How a reply datagram is read; untrusted bytes of any content.
    static juce::String replyText (const char* bytes, std::size_t size);
    static juce::String serialFromReply (const juce::String& text);
    static bool namesDevice (const juce::String& text, const juce::String& deviceName);
    static std::uint32_t broadcastAddressOf (const NetworkInterface& row);

    static constexpr int probePort = 4029;
    static constexpr int replyPort = 4028;
    static constexpr int replyBufferSize = 512;
    static constexpr const char* probeText = "Ciao Mac ist hier";

    class BroadcastJob : public juce::ThreadPoolJob
    {
    public:
        using ResultCallback =
            std::function<void (bool found, const juce::String& ip, const juce::String& serial)>;

        BroadcastJob (Broadcast* owner, std::uint32_t broadcastAddress, std::uint32_t localAddress,
                      int interfaceIndex, ResultCallback onResult);

        JobStatus runJob() override;

    private:
        Broadcast* owner;
        std::uint32_t broadcastAddress;
        std::uint32_t localAddress;
        int interfaceIndex;
        ResultCallback onResult;
    };

    StateAccess& stateAccess;
    juce::String deviceName;
    // The address of the last unit reply that any discovery took.
    juce::String lastFoundIp;
    juce::int32 newDeviceCount = 0;
    juce::Array<juce::String> foundIps;
    juce::Array<juce::String> foundSerials;
    juce::CriticalSection listLock;

private:
    struct Counters;

    void statePropertyChanged (const juce::Identifier& property, const juce::var&,
                               bool atRoot) override;

    std::optional<Reply> processReply (const juce::String& text, const juce::String& senderIp);
    void recordReply (juce::ValueTree& state, const juce::String& serial,
                      const juce::String& senderIp);
    void rememberReply (const juce::String& serial, const juce::String& senderIp);
    void reportResult (Counters& counters, bool found, const juce::String& ip,
                       const juce::String& serial);
    void setBroadcastValueOff();
    bool shouldStop() const;
    UdpSocket::Wait waitReadable (ReplySockets& sockets, int timeoutMs) const;
    bool receiveReply (ReplySockets& sockets, juce::uint32 deadline, Reply& heard,
                       juce::uint32* arrivedAt = nullptr);
    int collectReplies (ReplySockets& sockets, Reply& heard);
    static void addFoundDevice (juce::ValueTree& state, const juce::String& ip,
                                const juce::String& serial);
    static bool isListed (const juce::ValueTree& state, const juce::Identifier& property,
                          const juce::String& text);

    std::vector<Reply> replies;
    std::atomic<bool> stopping { false };

    // Last, so it goes first: a job that outlives the destructor's wait still finds every member
    // it uses while the pool waits for it.
    juce::ThreadPool jobPool { 4 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Broadcast)
};
} // namespace VLW
