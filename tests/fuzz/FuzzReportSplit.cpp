// A report datagram as the UDP receiver reads it: its text, the cut into a knobs text and a comp
// text, and both applied to the processor as the dispatcher applies them.
#include "FuzzProcess.h"
#include "Identifiers.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = VLW::Fuzz::processor();

    std::vector<char> datagram (data, data + size);
    datagram.push_back (0);
    const auto parts =
        VLW::UDPReceiver::splitReport (VLW::UDPReceiver::textFromBytes (datagram.data()));
    if (! parts.valid)
        return 0;

    VLW::Fuzz::require (parts.knobs.endsWith ("]]}"), "the knobs text does not end the array");
    VLW::Fuzz::require (parts.comp.startsWithChar ('{'), "the comp text does not open an object");

    const auto ip = processor.apvts.state[VLW::DEVICE_IP].toString();
    processor.applyDeviceJson (parts.knobs, ip);
    processor.applyDeviceJson (parts.comp, ip);
    VLW::Fuzz::requireValidState (processor, true);
    return 0;
}
