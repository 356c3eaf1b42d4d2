#pragma once

#include "instance_link/IpClient.h"

// The serving instance's listener: one IpClient per instance that connected, kept until the
// server goes.
class IPCServer : public juce::InterprocessConnectionServer
{
public:
    IPCServer() = default;
    ~IPCServer() override;

protected:
    // Runs on the server thread; the list is touched only there and after stop().
    juce::InterprocessConnection* createConnectionObject() override;

private:
    juce::OwnedArray<IpClient> connections;
};
