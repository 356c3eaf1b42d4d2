#pragma once

#include <functional>
#include <string>
#include <vector>

namespace VLW::Test
{
/*  Test hosts for one test process. Each network is a veth pair: the system side ("vts<n>")
    stays in the test's namespace with the host address .1, the unit side ("vtu<n>") sits in a
    second namespace, the unit namespace, where the simulated units live.

    Sockets belong to the namespace of the thread that creates them, and threads inherit the
    namespace of the thread that starts them. So anything created inside runInUnitNamespace (a
    responder, an HTTP server and their threads) lives on the unit side.

        TestNetwork net;
        const auto first = net.addNetwork ("192.0.2");      // host 192.0.2.1, unit 192.0.2.10
        net.addUnitAddress (first, "192.0.2.11");
        net.runInUnitNamespace ([&] { server = std::make_unique<...> ("192.0.2.10", ...); });
*/
class TestNetwork
{
public:
    TestNetwork();
    ~TestNetwork();

    TestNetwork (const TestNetwork&) = delete;
    TestNetwork& operator= (const TestNetwork&) = delete;

    // Adds a /24 network from a prefix such as "192.0.2" or "198.51.100": host address
    // prefix.1, first unit address prefix.10. Returns the network's index.
    int addNetwork (const std::string& prefix);

    // Another unit address on the unit side of a network.
    void addUnitAddress (int network, const std::string& address);

    // An address on a network whose packets leave the host and reach nobody: connections to it
    // neither succeed nor fail until their own time-out, like a unit that was unplugged.
    void addDroppingAddress (int network, const std::string& address);

    // Makes a unit address on a network silent both ways: the host's frames to it and its frames
    // to the host are dropped, yet nothing reports either side unreachable. Broadcasts still
    // reach the unit; its answers are lost.
    void dropTrafficWith (int network, const std::string& unitAddress);

    // Undoes dropTrafficWith: both sides look their neighbour up again.
    void restoreTrafficWith (int network, const std::string& unitAddress);

    // Holds the host's lookup of a unit's hardware address: the unit answers no lookup, so what
    // the host sends it waits in the host's queue, connection attempts included, as after a
    // quiet spell on a network whose answers are slow. Releasing enters the unit's hardware
    // address at once, which sends what waited.
    void holdAddressResolution (int network, const std::string& unitAddress);
    void releaseAddressResolution (int network, const std::string& unitAddress);

    std::string hostAddress (int network) const;
    std::string unitAddress (int network) const;
    std::string broadcastAddress (int network) const;

    // Runs fn on a thread inside the unit namespace and waits for it.
    void runInUnitNamespace (const std::function<void()>& fn) const;

private:
    struct Network
    {
        std::string prefix;
        std::string hostSide;
        std::string unitSide;
    };

    static void run (const std::string& command);
    void runInUnitNamespaceShell (const std::string& command) const;
    std::string unitHardwareAddress (int network) const;
    void setUnitAnswersLookups (int network, bool answers) const;
    static void waitUntilRunning (const std::string& interfaceName);

    int unitNamespace = -1;
    std::vector<Network> networks;
};
} // namespace VLW::Test
