#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace VLW
{
// One IPv4 address of a network adapter. Addresses are in host byte order.
struct NetworkInterface
{
    juce::String name;
    // The system's index of the adapter, 0 when unknown.
    int index = 0;
    std::uint32_t address = 0;
    std::uint32_t netmask = 0;
    bool canBroadcast = false;
    // The address the system gives for broadcasts on this interface, 0 when it has none.
    std::uint32_t broadcastAddress = 0;
};

class NetworkInterfaces
{
public:
    // Every IPv4 address of an adapter that is up, in the system's order. Loopback is no
    // adapter and is left out. Nothing when the table cannot be read.
    static std::optional<std::vector<NetworkInterface>> readIpv4();
};
} // namespace VLW
