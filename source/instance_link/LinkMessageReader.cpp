/*
 * Reads the stream as a small state machine. Header bytes are taken one at a time until all eight
 * are in, then body bytes are skipped in bulk, and each message counts once its body ends.
 */
#include "instance_link/LinkMessageReader.h"

#include <algorithm>

void LinkMessageReader::append (const void* data, std::size_t size)
{
    const auto* next = static_cast<const std::uint8_t*> (data);
    const auto* const end = next + size;

    while (next < end && ! broken)
    {
        if (bodyLeft == 0)
        {
            takeHeaderByte (*next++);
            continue;
        }

        // Skips as much of the body as this chunk holds; the rest is skipped from the chunks that
        // follow.
        const auto skipped = std::min<std::size_t> (bodyLeft, (std::size_t) (end - next));
        next += skipped;
        bodyLeft -= (std::uint32_t) skipped;
        if (bodyLeft == 0)
            ++messages;
    }
}

void LinkMessageReader::takeHeaderByte (std::uint8_t byte)
{
    // Checked byte by byte, so a peer that speaks something else is known at its first byte.
    if (headerBytes < 4 && byte != ((magic >> (8 * headerBytes)) & 0xff))
    {
        broken = true;
        return;
    }

    // Bytes four to seven build the length, lowest byte first: 0e 00 00 00 gives 14.
    if (headerBytes >= 4)
        bodyLength |= (std::uint32_t) byte << (8 * (headerBytes - 4));

    if (++headerBytes == headerSize)
        startBody();
}

void LinkMessageReader::startBody()
{
    headerBytes = 0;
    // An overlong length is never skipped, so the reader stops for good.
    broken = bodyLength > maxBodySize;
    bodyLeft = broken ? 0 : bodyLength;
    bodyLength = 0;

    // An empty body completes its message here, since append only takes its body branch while
    // bodyLeft is not zero.
    if (! broken && bodyLeft == 0)
        ++messages;
}
