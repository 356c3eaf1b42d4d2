/*
 * Sends single HTTP GET requests to a unit, each over a socket of its own, turns the reply bytes
 * into text, and keeps a per-device IP file in step with the state's DEVICE_IP. httpGetText and
 * httpGet both run exchange. It checks the path and address, connects without blocking under a
 * time-out, and sends the text from buildRequest. It then reads either one receive or byte by
 * byte, decodes through answerFromBytes, and stores the result in lastAnswer under answerLock. The
 * constructor registers with the state, so DEVICE_IP changes reach setIP; it writes the file
 * between two EXIT_LOAD_AND_SAFE updates and then records SLAVE_CONNECTED_IP.
 */
#include "TcpIp.h"
#include "device_link/EventLog.h"
#include "device_link/FolderNames.h"
#include "Identifiers.h"
#include "Ipv4Address.h"
#include "SystemFolders.h"
#include "TcpSocket.h"

#include <chrono>
#include <fstream>
#include <vector>

namespace VLW
{
namespace
{
// This bounds the connect wait of a request and each of its sends and receives; a byte-by-byte
// read also ends when the unit pauses this long.
constexpr int requestTimeoutMs = 500;
// Only isReachableAt waits this long for a connection, ten times a request's connect wait.
constexpr int reachabilityTimeoutMs = 5000;
// A single read asks for at most this many bytes; its buffer gets one byte more.
constexpr size_t singleReadBytes = 524287;

// Reading until the unit closes must end even when it keeps dribbling bytes.
constexpr size_t maxAnswerBytes = singleReadBytes;
// The byte-by-byte read stops at this deadline even while bytes keep coming, besides the byte cap
// and the state closing.
constexpr auto maxReadTime = std::chrono::milliseconds (5000);

// Decodes one UTF-8 character at position and moves position past it; every path advances by at
// least one byte, so the caller's loop always ends. Malformed input gives U+FFFD and skips only
// the lead byte, so the bytes after it are looked at again as possible leads.
juce::juce_wchar decodeUtf8At (const unsigned char* bytes, size_t end, size_t& position)
{
    const unsigned char lead = bytes[position];
    // The lead byte gives the count of continuation bytes: 0xxxxxxx 0, 110xxxxx 1, 1110xxxx 2,
    // 11110xxx 3; a stray continuation byte or 0xf8 and above gives -1. For example 0xe2 >> 4 is
    // 0xe, so two follow.
    const int extra = lead < 0x80           ? 0
                      : (lead >> 5) == 0x6  ? 1
                      : (lead >> 4) == 0xe  ? 2
                      : (lead >> 3) == 0x1e ? 3
                                            : -1;
    constexpr juce::juce_wchar replacement = 0xfffd;

    // An invalid lead, or a sequence running past end (lead 0xe2 with only one byte left), gives
    // the replacement and skips one byte.
    if (extra < 0 || position + (size_t) extra >= end)
    {
        ++position;
        return extra == 0 ? lead : replacement;
    }

    // The mask keeps the lead's payload bits: 0x3f >> 1 = 0x1f for two bytes, 0x0f for three, 0x07
    // for four; 0xe2 & 0x0f = 0x2.
    juce::juce_wchar c = extra == 0 ? lead : (lead & (0x3f >> extra));
    for (int i = 1; i <= extra; ++i)
    {
        const unsigned char next = bytes[position + (size_t) i];
        if ((next & 0xc0) != 0x80)
        {
            ++position;
            return replacement;
        }
        // Each continuation adds six bits: 0xe2 0x82 0xac gives (0x2 << 12) | (0x02 << 6) | 0x2c =
        // 0x20ac.
        c = (c << 6) | (next & 0x3f);
    }

    static constexpr juce::juce_wchar smallest[] = { 0, 0x80, 0x800, 0x10000 };
    // Overlong forms are refused, such as 0xc0 0x80 decoding to 0, which is below the two-byte
    // minimum 0x80. So are values past U+10FFFF and UTF-16 surrogates.
    if (c < smallest[extra] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
    {
        ++position;
        return replacement;
    }

    position += (size_t) extra + 1;
    return c;
}
} // namespace

// Takes the port from HTTP_PORT in the state, with 80 as its default; this state read is what the
// other constructor avoids.
TcpIp::TcpIp (juce::String name, StateAccess& stateAccess)
    : TcpIp (std::move (name), stateAccess, (int) stateAccess.get (HTTP_PORT, 80))
{}

TcpIp::TcpIp (juce::String name, StateAccess& stateAccess, int unitHttpPort)
    : access (stateAccess), fallbackName (std::move (name)), httpPort (unitHttpPort)
{
    // From here DEVICE_IP and TCP_QUIT changes reach statePropertyChanged; the destructor removes
    // the listener again.
    access.addListener (this);
}

TcpIp::~TcpIp()
{
    access.removeListener (this);
}

juce::String TcpIp::buildRequest (const juce::String& path, const juce::String& ip)
{
    // The host header carries the bare address, never the port.
    return "GET " + path + " HTTP/1.1\r\n" + "Host: " + ip + "\r\n" + "Content-Length: 0\r\n"
           + "Connection: keep-alive\r\n\r\n";
}

juce::String TcpIp::answerFromBytes (const char* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);

    // The text stops at the first zero byte, so a reply with embedded zeros is cut there; size
    // bounds the scan when there is none.
    size_t end = 0;
    while (end < size && bytes[end] != 0)
        ++end;

    // The unit's bytes are untrusted: broken UTF-8 becomes replacement characters.
    std::vector<juce::juce_wchar> characters;
    // At most one character per byte plus the terminator, so the vector never reallocates.
    characters.reserve (end + 1);
    for (size_t position = 0; position < end;)
        characters.push_back (decodeUtf8At (bytes, end, position));
    // The zero ends the UTF-32 text that the String is built from.
    characters.push_back (0);

    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

juce::String TcpIp::httpGetText (juce::String path, juce::String ip)
{
    juce::String answer;
    // These four values are this caller's LogLines, passed to the log entries for a missing path,
    // a failed socket, a failed send and a failed read. Every failure code is negative, so all of
    // them become "Error".
    if (exchange (path, ip, true, { 131, 169, 283, 303 }, answer) < 0)
        return "Error";
    return answer;
}

int TcpIp::httpGet (juce::String path, bool singleRead, juce::String ip, juce::String* answer)
{
    juce::String received;
    // Unlike httpGetText, the read mode is the caller's choice and the result code comes back
    // unchanged.
    const int result = exchange (path, ip, singleRead, { 324, 362, 488, 508 }, received);

    // Only a success writes *answer; after a failure it keeps what it held.
    if (result > 0 && answer != nullptr)
        *answer = received;
    return result;
}

juce::String TcpIp::getLastAnswer() const
{
    // lastAnswer is written by whichever thread finished a request last, so reads and writes share
    // answerLock.
    const juce::ScopedLock sl (answerLock);
    return lastAnswer;
}

int TcpIp::exchange (const juce::String& path, const juce::String& ip, bool singleRead,
                     const LogLines& lines, juce::String& answer)
{
    // -3 for an empty path (logged) or an empty address (not logged).
    if (path.isEmpty())
    {
        log (202, "No webpage specified", lines.noPath);
        return -3;
    }

    if (ip.isEmpty())
        return -3;

    const auto request = buildRequest (path, ip);

    TcpSocket socket;
    if (! socket.isValid())
    {
        log (204, "Socket creation failed", lines.noSocket);
        return -5;
    }

    socket.setTimeouts (requestTimeoutMs);

    // Text that is no dotted address is a unit that cannot be reached, never 255.255.255.255.
    const auto address = Ipv4Address::parse (ip);
    // -6 covers an unparsable address as well as a failed or timed-out connect.
    if (! address)
        return -6;

    // Connecting without blocking lets the wait below give up after requestTimeoutMs, or as soon
    // as the state closes.
    socket.setBlocking (false);
    const auto start = socket.startConnect (*address, httpPort);
    if (start == TcpSocket::ConnectStart::failed)
        return -6;

    if (start == TcpSocket::ConnectStart::inProgress
        && ! socket.waitUntilConnected (requestTimeoutMs, [this] { return giveUp(); }))
        return -6;

    // Back to blocking, so send and receive wait up to the socket time-outs.
    socket.setBlocking (true);

    if (socket.send (request.toRawUTF8(), request.getNumBytesAsUTF8()) < 0)
    {
        socket.close();
        log (206, "Error while sending HTTP request", lines.sendFailed);
        return -7;
    }

    std::vector<char> bytes;

    if (singleRead)
    {
        // One receive only: whatever it returns is the whole answer. Zero bytes (peer closed) or
        // an error gives -8.
        bytes.resize (singleReadBytes + 1);
        const long received = socket.receive (bytes.data(), singleReadBytes);
        if (received <= 0)
        {
            socket.close();
            log (207, "Error while reading HTTP response", lines.readFailed);
            return -8;
        }
        bytes.resize ((size_t) received);
    }
    else
    {
        // One byte per receive until the unit closes or pauses for the receive time-out.
        const auto deadline = std::chrono::steady_clock::now() + maxReadTime;
        char byte = 0;
        // The loop ends at the byte cap, the deadline, the state closing, or any receive that does
        // not return one byte (close, error or time-out). None of these is treated as a failure:
        // what arrived so far, possibly nothing, becomes the answer.
        while (bytes.size() < maxAnswerBytes && std::chrono::steady_clock::now() < deadline
               && ! giveUp() && socket.receive (&byte, 1) == 1)
            bytes.push_back (byte);
    }

    socket.close();
    // A completed exchange always returns 1 and replaces lastAnswer, even with an empty answer.
    answer = answerFromBytes (bytes.data(), bytes.size());

    const juce::ScopedLock sl (answerLock);
    lastAnswer = answer;
    return 1;
}

int TcpIp::isReachable()
{
    // DEVICE_IP is read from the state at call time.
    return isReachableAt (access.get (DEVICE_IP).toString());
}

// -1 when the socket cannot be made or made non-blocking, -2 when blocking cannot be restored, 0
// for an unparsable address or a refused or timed-out connect, 1 when connected.
int TcpIp::isReachableAt (const juce::String& ip)
{
    TcpSocket socket;
    if (! socket.isValid())
        return -1;

    const auto address = Ipv4Address::parse (ip);
    if (! address)
        return 0;

    if (! socket.setBlocking (false))
        return -1;

    const auto start = socket.startConnect (*address, httpPort);

    if (! socket.setBlocking (true))
        return -2;

    // A connect that finished at once counts as reachable; only one still in progress is waited
    // for, up to reachabilityTimeoutMs or until the state closes.
    if (start == TcpSocket::ConnectStart::connected)
        return 1;
    if (start == TcpSocket::ConnectStart::failed)
        return 0;

    return socket.waitUntilConnected (reachabilityTimeoutMs, [this] { return giveUp(); }) ? 1 : 0;
}

void TcpIp::setIP (juce::String ip)
{
    // When EXIT_LOAD_AND_SAFE cannot be set, nothing is written and SLAVE_CONNECTED_IP keeps its
    // value.
    if (! access.set (EXIT_LOAD_AND_SAFE, true))
        return;

    // Without a folder (state unreadable or no home) the file is skipped, but the flag is still
    // cleared and the address recorded.
    if (const auto folder = ipFileFolder())
        writeIpFile (*folder, ip);

    access.set (EXIT_LOAD_AND_SAFE, false);
    access.set (SLAVE_CONNECTED_IP, ip);
}

std::optional<juce::File> TcpIp::ipFileFolder()
{
    juce::String deviceName, role;
    // Both names are taken in one state call; read is false when that call fails.
    const bool read = access.call ([&] (juce::ValueTree& state) {
        deviceName = FolderNames::deviceFolder (state[DEVICE_NAME].toString());
        role = FolderNames::roleFolder (state[SERVER], state[SLAVE_INDEX].toString());
    });

    // Without a home folder there is nowhere sensible to put the file.
    const auto base = SystemFolders::roamingAppData();
    if (! read || base.empty())
        return std::nullopt;

    // An empty part adds no folder level.
    return juce::File (juce::String (base))
        .getChildFile ("Vorlundwerk")
        .getChildFile (deviceName)
        .getChildFile (role);
}

void TcpIp::writeIpFile (const juce::File& folder, const juce::String& ip)
{
    // Callers on several threads may write the same file; one at a time.
    static juce::CriticalSection fileLock;
    const juce::ScopedLock sl (fileLock);

    // A folder that cannot be created means no file, without any report.
    if (! folder.createDirectory())
        return;

    // Replaced whole; an empty address leaves an empty file. A plain stream, not JUCE's: that one
    // syncs the disk on close, which can hold the message thread, where address changes are heard,
    // for a second on a busy disk.
    std::ofstream out (folder.getChildFile ("IP.txt").getFullPathName().toStdString(),
                       std::ios::binary | std::ios::trunc);
    // Write errors go unreported; the file is closed when the stream leaves scope.
    out << ip.toStdString();
}

void TcpIp::log (int code, const juce::String& message, int line)
{
    // Log entries go under the device's name from the state, or under the name given at
    // construction when DEVICE_NAME has none.
    const auto subFolder = access.get (DEVICE_NAME, fallbackName).toString();
    writeLog (code, message, VLW_SOURCE_PATH, line, subFolder.toStdString());
}

// TCP_QUIT raises TCP_EXIT; every other property is ignored, whatever atRoot says.
void TcpIp::statePropertyChanged (const juce::Identifier& property, const juce::var& rootValue,
                                  bool)
{
    // A unit-list entry's DEVICE_IP counts too, and the file always gets the root's address.
    if (property == DEVICE_IP)
        setIP (rootValue.toString());
    else if (property == TCP_QUIT)
        access.set (TCP_EXIT, true);
}
} // namespace VLW
