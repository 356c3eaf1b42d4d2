/*
 * Sends one framed greeting, then feeds whatever the peer sends into the reader, only to follow
 * the framing and the time since the last whole message. serve turns both into the keep-or-drop
 * answer the server loop acts on.
 */
#include "instance_link/LinkConnection.h"

#include <cerrno>
#include <string>

namespace
{
// Writes the magic, then the body length, each lowest byte first, as LinkMessageReader expects. A
// 14-byte body gives the length bytes 0e 00 00 00, so 8 + 14 = 22 bytes in all.
std::string framed (const std::string& body)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += (char) ((LinkMessageReader::magic >> shift) & 0xff);
    for (int shift = 0; shift < 32; shift += 8)
        bytes += (char) ((body.size() >> shift) & 0xff);
    return bytes + body;
}
} // namespace

LinkConnection::LinkConnection (std::unique_ptr<VLW::TcpSocket> acceptedSocket,
                                Clock::time_point now)
    : socket (std::move (acceptedSocket)), lastWholeMessage (now)
{}

void LinkConnection::greet()
{
    // 22 bytes always fit into a new connection's empty send buffer.
    static const auto greeting = framed ("Hello, Server!");
    socket->send (greeting.data(), greeting.size());
}

bool LinkConnection::serve (bool readable, Clock::time_point now)
{
    if (readable && ! readAvailable (now))
        return false;

    // Idle time counts from the last whole message, not the last byte, so a peer that trickles a
    // message out slowly is still dropped at the limit.
    return now - lastWholeMessage < idleLimit;
}

bool LinkConnection::readAvailable (Clock::time_point now)
{
    char buffer[1024];
    const long received = socket->receive (buffer, sizeof (buffer));
    // With nothing to read yet, the non-blocking socket reports EAGAIN or EWOULDBLOCK, which keeps
    // the connection; any other error drops it.
    if (received < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK;
    // Zero bytes means the peer closed its end.
    if (received == 0)
        return false;

    const auto messagesBefore = reader.wholeMessages();
    reader.append (buffer, (std::size_t) received);
    if (reader.wholeMessages() != messagesBefore)
        lastWholeMessage = now;

    return reader.keepsToFraming();
}
