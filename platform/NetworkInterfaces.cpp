/*
 * Lists the system's IPv4 addresses from getifaddrs, keeping only entries that are up and not
 * loopback. Each becomes a NetworkInterface with host-order address, netmask and broadcast address
 * and its adapter's index, so an adapter with several addresses gives several rows.
 */
#include "NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace VLW
{
namespace
{
std::uint32_t hostOrder (const sockaddr* address)
{
    // Missing or non-IPv4 addresses give 0, as for an entry without a netmask.
    if (address == nullptr || address->sa_family != AF_INET)
        return 0;
    return ntohl (reinterpret_cast<const sockaddr_in*> (address)->sin_addr.s_addr);
}

// An address label such as "eth0:1" names its adapter before the colon.
int adapterIndex (const char* name)
{
    // "eth0:1" looks up "eth0"; if_nametoindex gives 0 for an unknown name, which the row keeps as
    // unknown.
    const auto adapter = juce::String::fromUTF8 (name).upToFirstOccurrenceOf (":", false, false);
    return static_cast<int> (if_nametoindex (adapter.toRawUTF8()));
}

bool isUsableIpv4 (const ifaddrs& entry)
{
    return entry.ifa_addr != nullptr && entry.ifa_addr->sa_family == AF_INET
           && (entry.ifa_flags & IFF_LOOPBACK) == 0 && (entry.ifa_flags & IFF_UP) != 0;
}
} // namespace

std::optional<std::vector<NetworkInterface>> NetworkInterfaces::readIpv4()
{
    ifaddrs* list = nullptr;
    if (getifaddrs (&list) != 0)
        return std::nullopt;

    std::vector<NetworkInterface> result;

    for (auto* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        if (! isUsableIpv4 (*entry))
            continue;

        NetworkInterface row;
        row.name = juce::String::fromUTF8 (entry->ifa_name);
        row.index = adapterIndex (entry->ifa_name);
        row.address = hostOrder (entry->ifa_addr);
        row.netmask = hostOrder (entry->ifa_netmask);
        row.canBroadcast = (entry->ifa_flags & IFF_BROADCAST) != 0;
        if (row.canBroadcast)
            row.broadcastAddress = hostOrder (entry->ifa_broadaddr);
        result.push_back (row);
    }

    // Freed once after the loop; a failed getifaddrs returned before there was a list to free.
    freeifaddrs (list);
    return result;
}
} // namespace VLW
