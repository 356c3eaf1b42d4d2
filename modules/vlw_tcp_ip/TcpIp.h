#pragma once

#include "processor/StateAccess.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace VLW
{
// The small HTTP client for the unit's information pages ("/dinfo", "/info"). Each request is
// one GET on a socket of its own with short fixed time-outs; the answer comes back whole and
// unparsed. It also keeps the IP file: every address the system settles on is written to
// "IP.txt" and recorded as SLAVE_CONNECTED_IP.
class TcpIp : private StateAccess::Listener
{
public:
    TcpIp (juce::String name, StateAccess& access);

    // With the unit's HTTP port given, so that building it never waits for the message thread.
    TcpIp (juce::String name, StateAccess& access, int unitHttpPort);
    ~TcpIp() override;

    void setIP (juce::String ip);

    // One GET read with a single receive: the answer, or "Error".
    juce::String httpGetText (juce::String path, juce::String ip);

    // One GET: 1 with the answer in *answer (when given) and in the last answer, or -3, -5, -6,
    // -7, -8. Callers on different threads pass their own answer so no other request can
    // replace it before they read it.
    int httpGet (juce::String path, bool singleRead, juce::String ip,
                 juce::String* answer = nullptr);

    // One connection test of the current DEVICE_IP: 1 accepted, 0 not within 5 s, -1/-2 when
    // the local socket cannot be set up.
    int isReachable();
    int isReachableAt (const juce::String& ip);

    // The answer of the latest successful request, whoever made it.
    juce::String getLastAnswer() const;

    static juce::String buildRequest (const juce::String& path, const juce::String& ip);

    // The answer bytes as text: up to the first zero byte, invalid UTF-8 replaced.
    static juce::String answerFromBytes (const char* data, size_t size);

private:
    void statePropertyChanged (const juce::Identifier& property, const juce::var& rootValue,
                               bool atRoot) override;

    struct LogLines
    {
        int noPath, noSocket, sendFailed, readFailed;
    };

    int exchange (const juce::String& path, const juce::String& ip, bool singleRead,
                  const LogLines& lines, juce::String& answer);
    bool giveUp() const { return access.isClosed(); }
    void log (int code, const juce::String& message, int line);
    std::optional<juce::File> ipFileFolder();
    static void writeIpFile (const juce::File& folder, const juce::String& ip);

    StateAccess& access;
    juce::String fallbackName;

    juce::CriticalSection answerLock;
    juce::String lastAnswer;
    int httpPort = 80;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TcpIp)
};
} // namespace VLW
