/*
 * Sends datagrams from a socket bound once, at construction, to a chosen local address, and builds
 * the JSON report text that the datagrams carry. When binding fails, ready stays false and every
 * later send returns false without writing.
 */
#include "SimulatedReportSender.h"
#include "UnitNumberText.h"

namespace VLW::Test
{
SimulatedReportSender::SimulatedReportSender (const juce::String& localAddress)
{
    // Binding to the local address makes it the datagrams' sender address.
    ready = socket.bindToPort (0, localAddress);
}

bool SimulatedReportSender::send (const juce::String& text, const juce::String& host, int port)
{
    // The std::string holds the text's UTF-8 bytes, and its size leaves out the terminating zero.
    const auto bytes = text.toStdString();
    return sendBytes (bytes.data(), (int) bytes.size(), host, port);
}

bool SimulatedReportSender::sendBytes (const void* data, int numBytes, const juce::String& host,
                                       int port)
{
    // A send succeeds only when the whole buffer goes out as one datagram; a short write or an
    // error counts as failure.
    return ready && socket.write (host, port, data, numBytes) == numBytes;
}

juce::String SimulatedReportSender::makeReport (const std::array<Knob, numKnobs>& knobs, int comp)
{
    juce::StringArray entries;
    for (const auto& knob : knobs)
    {
        // Each knob becomes a five-item array whose middle three items are always zero.
        entries.add ("[" + juce::String (unitNumberText (knob.value)) + ", 0, 0, 0, "
                     + juce::String (knob.overrideFlag) + "]");
    }

    return "{\"knobs\": [" + entries.joinIntoString (", ") + "], \"comp\": " + juce::String (comp)
           + "}";
}
} // namespace VLW::Test
