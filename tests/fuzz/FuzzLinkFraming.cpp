// What a peer of the serving instance sends, however the reads cut it: the framing reader comes
// to the same verdict and count byte by byte as in one piece, and never counts more messages
// than the bytes hold headers.
#include "FuzzProcess.h"
#include "instance_link/LinkMessageReader.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    LinkMessageReader whole, byteByByte;
    whole.append (data, size);
    for (std::size_t i = 0; i < size; ++i)
        byteByByte.append (data + i, 1);

    VLW::Fuzz::require (whole.keepsToFraming() == byteByByte.keepsToFraming(),
                        "the verdict depends on how the reads were cut");
    VLW::Fuzz::require (whole.wholeMessages() == byteByByte.wholeMessages(),
                        "the count depends on how the reads were cut");
    VLW::Fuzz::require (whole.wholeMessages() <= size / 8, "more messages than headers");
    return 0;
}
