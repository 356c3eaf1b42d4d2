// The unit's "/info" answer as the HTTP client hands it over, and the UDP port read from it.
#include "FuzzProcess.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto page = VLW::TcpIp::answerFromBytes (reinterpret_cast<const char*> (data), size);
    const auto reading = VLW::DeviceFinder::portFromInfoPage (page);

    // Five characters read like atol: never more than five digits, a sign included.
    VLW::Fuzz::require (reading.port >= -9999 && reading.port <= 99999,
                        "the port has too many digits");
    VLW::Fuzz::require (reading.found || reading.port <= 0, "a port without digits");
    return 0;
}
