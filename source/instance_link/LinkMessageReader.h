#pragma once

#include <cstddef>
#include <cstdint>

// Follows the instance link's framing over a byte stream: each message is the magic number and
// the body length, both 32-bit little-endian, then the body. Bodies are skipped, not kept, since
// nothing received is acted on, so a peer can make it hold nothing but a length. A wrong magic
// byte or a body longer than maxBodySize breaks the framing for good.
class LinkMessageReader
{
public:
    static constexpr std::uint32_t magic = 0xf2b49e2c;
    static constexpr std::uint32_t maxBodySize = 1024;

    void append (const void* data, std::size_t size);

    bool keepsToFraming() const noexcept { return ! broken; }
    std::uint64_t wholeMessages() const noexcept { return messages; }

private:
    static constexpr std::size_t headerSize = 8;

    void takeHeaderByte (std::uint8_t byte);
    void startBody();

    std::size_t headerBytes = 0;
    std::uint32_t bodyLength = 0;
    std::uint32_t bodyLeft = 0;
    std::uint64_t messages = 0;
    bool broken = false;
};
