#pragma once

#include <juce_events/juce_events.h>

// A new instance's own end of the link between instances on this computer; the serving side is
// IPCServer. Only greetings cross the link; nothing received is acted on.
class IpClient : public juce::InterprocessConnection
{
public:
    IpClient();
    ~IpClient() override;

    void connectionMade() override;
    void connectionLost() override {}
    void messageReceived (const juce::MemoryBlock&) override {}

    static juce::MemoryBlock textMessage (const char* text);
};
