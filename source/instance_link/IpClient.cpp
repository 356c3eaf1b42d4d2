#include "instance_link/IpClient.h"

#include <cstring>

IpClient::IpClient() : juce::InterprocessConnection (true, 0xf2b49e2c) {}

IpClient::~IpClient()
{
    disconnect();
}

void IpClient::connectionMade()
{
    sendMessage (textMessage ("Hello, Server!"));
}

juce::MemoryBlock IpClient::textMessage (const char* text)
{
    // The text's characters only, without a terminating zero.
    return juce::MemoryBlock (text, std::strlen (text));
}
