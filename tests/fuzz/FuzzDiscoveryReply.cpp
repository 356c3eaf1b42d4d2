// A discovery reply datagram: its text, whether it names the unit, and the serial read from it.
#include "FuzzProcess.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The broadcaster reads at most one buffer's worth of a datagram.
    const auto length = std::min<std::size_t> (size, VLW::Broadcast::replyBufferSize);
    const auto text = VLW::Broadcast::replyText (reinterpret_cast<const char*> (data), length);

    if (! VLW::Broadcast::namesDevice (text, "VMZ"))
        return 0;

    const auto serial = VLW::Broadcast::serialFromReply (text);
    VLW::Fuzz::require (serial.length() <= 10, "a serial longer than ten characters");
    return 0;
}
