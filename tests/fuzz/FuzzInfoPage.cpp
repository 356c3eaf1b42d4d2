// The unit's "/info" answer as the HTTP client hands it over, and the UDP port read from it.
#include "FuzzProcess.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto page = VLW::TcpIp::answerFromBytes (reinterpret_cast<const char*> (data), size);
    const auto reading = VLW::DeviceFinder::portFromInfoPage (page);

    // A port is a port or none at all.
    VLW::Fuzz::require (reading.found ? (reading.port >= 1 && reading.port <= 65535)
                                      : reading.port == -1,
                        "a port outside 1..65535");
    return 0;
}
