#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace VLW
{
// Dotted IPv4 text and 32-bit addresses in host byte order. Only four dot-separated decimal
// numbers of 0 to 255 parse: a text like "abc" or "1.2.3" must never reach a socket as
// 255.255.255.255, the way inet_addr's failure value would.
class Ipv4Address
{
public:
    static std::optional<std::uint32_t> parse (const juce::String& dottedText);
    static juce::String toString (std::uint32_t hostOrderAddress);
};
} // namespace VLW
