// A state chunk handed over by the host, restored into the processor.
#include "FuzzProcess.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = VLW::Fuzz::processor();
    processor.setStateInformation (data, (int) size);
    VLW::Fuzz::requireValidState (processor, false);
    return 0;
}
