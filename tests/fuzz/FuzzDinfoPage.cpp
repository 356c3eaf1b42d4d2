// The unit's "/dinfo" answer as the HTTP client hands it over, and the serial read from it.
#include "FuzzProcess.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto page = VLW::TcpIp::answerFromBytes (reinterpret_cast<const char*> (data), size);
    const auto serial = VLW::DeviceFinder::serialFromPage (page);

    VLW::Fuzz::require (serial == "Error" || page.contains ("SNR: \"" + serial + "\""),
                        "the serial is not the quoted text after the marker");
    return 0;
}
