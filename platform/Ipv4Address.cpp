/*
 * Converts between dotted IPv4 text and a host-order 32-bit number, with inet_pton deciding which
 * texts parse.
 */
#include "Ipv4Address.h"

#include <arpa/inet.h>

namespace VLW
{
std::optional<std::uint32_t> Ipv4Address::parse (const juce::String& dottedText)
{
    in_addr address {};
    if (inet_pton (AF_INET, dottedText.toRawUTF8(), &address) != 1)
        return std::nullopt;
    return ntohl (address.s_addr);
}

juce::String Ipv4Address::toString (std::uint32_t hostOrderAddress)
{
    // Top byte first: 0xc0a80001 gives 192.168.0.1.
    return juce::String ((hostOrderAddress >> 24) & 0xff) + "."
           + juce::String ((hostOrderAddress >> 16) & 0xff) + "."
           + juce::String ((hostOrderAddress >> 8) & 0xff) + "."
           + juce::String (hostOrderAddress & 0xff);
}
} // namespace VLW
