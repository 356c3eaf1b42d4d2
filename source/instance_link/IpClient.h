#pragma once

#include <juce_events/juce_events.h>

// One end of the link between instances on this computer: a new instance's own client, or, in
// the serving instance, the object of one accepted connection. Only greetings cross the link;
// nothing received is acted on.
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
