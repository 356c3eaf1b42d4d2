#include "instance_link/IPCServer.h"

IPCServer::~IPCServer()
{
    // End the server thread before the connection list goes; the list then deletes its
    // entries from the last to the first.
    stop();
}

juce::InterprocessConnection* IPCServer::createConnectionObject()
{
    return connections.add (new IpClient());
}
