/*
 * Creates and destroys the simulated unit inside the unit namespace, so its sockets and threads
 * live on the unit side.
 */
#include "UnitOnATestNetwork.h"

#include <cstdlib>

namespace VLW::Test
{
UnitOnATestNetwork::UnitOnATestNetwork (int reportIntervalMs, int handHoldMs)
{
    setenv ("VLW_DEVICE_HTTP_PORT", "8080", 1);
    SimulatedUnit::Settings settings;
    settings.address = network.unitAddress (net);
    settings.broadcastAddress = network.broadcastAddress (net);
    settings.httpPort = 8080;
    settings.reportIntervalMs = reportIntervalMs;
    settings.handHoldMs = handHoldMs;
    network.runInUnitNamespace ([&] { unit = std::make_unique<SimulatedUnit> (settings); });
}

UnitOnATestNetwork::~UnitOnATestNetwork()
{
    // Reset there too; the network member outlives this body, so its namespace still exists.
    network.runInUnitNamespace ([&] { unit.reset(); });
    unsetenv ("VLW_DEVICE_HTTP_PORT");
}
} // namespace VLW::Test
