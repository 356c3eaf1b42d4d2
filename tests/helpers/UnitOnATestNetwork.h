#pragma once

#include "SimulatedUnit.h"
#include "TestNetwork.h"

#include <memory>

namespace VLW::Test
{
// A simulated unit on a test network of its own, at HTTP port 8080, which a processor made
// meanwhile finds by its broadcast search.
class UnitOnATestNetwork
{
public:
    UnitOnATestNetwork (int reportIntervalMs, int handHoldMs);
    ~UnitOnATestNetwork();

    SimulatedUnit* operator->() const { return unit.get(); }

private:
    TestNetwork network;
    const int net = network.addNetwork ("192.0.2");
    std::unique_ptr<SimulatedUnit> unit;

    JUCE_DECLARE_NON_COPYABLE (UnitOnATestNetwork)
};
} // namespace VLW::Test
