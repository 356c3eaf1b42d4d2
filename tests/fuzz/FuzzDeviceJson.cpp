// A unit report (JSON) applied to the processor: parameters and tree must stay in range.
#include "FuzzProcess.h"
#include "Identifiers.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = VLW::Fuzz::processor();

    // Odd and even sizes cover both the first report after start-up and later ones.
    processor.pluginInitValue = size % 2 == 0;

    const auto ip = processor.apvts.state[VLW::DEVICE_IP].toString();
    processor.applyDeviceJson (VLW::Fuzz::textOf (data, size), ip);
    VLW::Fuzz::requireValidState (processor, true);
    return 0;
}
