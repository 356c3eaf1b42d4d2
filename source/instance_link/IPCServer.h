#pragma once

#include "instance_link/LinkConnection.h"

#include "SocketWaitSet.h"
#include "TcpListener.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// The serving instance's listener. One thread owns the listening socket and every open
// connection and waits on them together, so what other programs on this computer can make it
// hold stays small: at most maxConnections connections, each dropped at the first break of the
// framing or after the idle limit, and no message body is ever kept.
class IPCServer : private juce::Thread
{
public:
    static constexpr std::size_t maxConnections = 16;

    IPCServer();
    ~IPCServer() override;

    // Stops an earlier listener, listens on bindAddress (dotted IPv4 text) and port and starts
    // the thread; false when the listener could not be opened.
    bool beginWaitingForSocket (int port, const juce::String& bindAddress);

    // Closes the listener and every connection; returns once the thread has ended.
    void stop();

private:
    void run() override;
    void watchAll (VLW::SocketWaitSet& waitSet) const;
    void serveConnections (const VLW::SocketWaitSet& waitSet);
    std::size_t acceptPending();

    // Set before the thread starts and reset after it ended; only the thread uses it meanwhile.
    std::unique_ptr<VLW::TcpListener> listener;
    // Only the thread touches these.
    std::vector<std::unique_ptr<LinkConnection>> connections;
};
