#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace VLW::Test
{
// The unit's report sender: sends UDP datagrams from a chosen local address (127.0.0.1, or
// 127.0.0.2 to play another host) to the receiver's address and port.
class SimulatedReportSender
{
public:
    struct Knob
    {
        double value = 0.0;
        int overrideFlag = 0;
    };

    static constexpr int numKnobs = 8;

    explicit SimulatedReportSender (const juce::String& localAddress = "127.0.0.1");

    bool isReady() const noexcept { return ready; }

    // Sends the text's bytes, without a terminating zero.
    bool send (const juce::String& text, const juce::String& host, int port);

    // Sends raw bytes as one datagram; false when the network refuses it (too large, no socket).
    bool sendBytes (const void* data, int numBytes, const juce::String& host, int port);

    // {"knobs": [[v, 0, 0, 0, flag], ...], "comp": c}, as the unit writes it.
    static juce::String makeReport (const std::array<Knob, numKnobs>& knobs, int comp);

private:
    juce::DatagramSocket socket { false };
    bool ready = false;
};
} // namespace VLW::Test
