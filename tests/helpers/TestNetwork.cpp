/*
 * Builds a small network between this process's namespace (the host side) and a second network
 * namespace held open by a descriptor (the unit side). Each addNetwork call creates a veth pair
 * vts<n>/vtu<n>, moves the vtu end into the unit namespace, gives the ends prefix.1 and prefix.10,
 * and returns n, the index every other method takes. Work in the unit namespace runs on a
 * short-lived thread that enters it with setns, since a namespace switch affects one thread only,
 * and shell commands started there inherit it. Fixed neighbour entries and arp_ignore let a test
 * drop or stall traffic and bring it back.
 */
#include "TestNetwork.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <cstdio>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sched.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace VLW::Test
{
namespace
{
const std::string droppingHardwareAddress = "02:00:00:00:0b:0b";
} // namespace

TestNetwork::TestNetwork()
{
    // unshare on a separate thread moves only that thread, so this process stays where it is; the
    // open descriptor keeps the new namespace alive after the thread ends.
    std::thread maker ([this] {
        if (unshare (CLONE_NEWNET) != 0)
            return;
        unitNamespace = open ("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    });
    maker.join();

    if (unitNamespace < 0)
        throw std::runtime_error ("cannot create the unit's network namespace");

    runInUnitNamespaceShell ("ip link set lo up");
}

TestNetwork::~TestNetwork()
{
    for (const auto& network : networks)
        std::system (("ip link del " + network.hostSide + " >/dev/null 2>&1").c_str());

    if (unitNamespace >= 0)
        close (unitNamespace);
}

int TestNetwork::addNetwork (const std::string& prefix)
{
    const auto index = static_cast<int> (networks.size());
    const Network network { prefix, "vts" + std::to_string (index),
                            "vtu" + std::to_string (index) };

    run ("ip link add " + network.hostSide + " type veth peer name " + network.unitSide);
    // The unit namespace has no name, so ip reaches it through this process's own descriptor as
    // /proc/<pid>/fd/<fd>.
    run ("ip link set " + network.unitSide + " netns /proc/" + std::to_string (getpid()) + "/fd/"
         + std::to_string (unitNamespace));
    run ("ip addr add " + prefix + ".1/24 brd + dev " + network.hostSide);
    run ("ip link set " + network.hostSide + " up");
    runInUnitNamespaceShell ("ip addr add " + prefix + ".10/24 brd + dev " + network.unitSide
                             + " && ip link set " + network.unitSide + " up");

    // Recorded before waiting, so if the wait throws the destructor still deletes this pair, which
    // removes its peer with it.
    networks.push_back (network);
    waitUntilRunning (network.hostSide);
    return index;
}

void TestNetwork::addUnitAddress (int network, const std::string& address)
{
    runInUnitNamespaceShell ("ip addr add " + address + "/24 brd + dev "
                             + networks.at (static_cast<size_t> (network)).unitSide);
}

void TestNetwork::addDroppingAddress (int network, const std::string& address)
{
    // A fixed neighbour entry with a hardware address no interface has: no ARP failure ever
    // reports the address unreachable, and the unit side drops the frames.
    run ("ip neigh replace " + address + " lladdr " + droppingHardwareAddress
         + " nud permanent dev " + networks.at (static_cast<size_t> (network)).hostSide);
}

void TestNetwork::dropTrafficWith (int network, const std::string& unitAddress)
{
    const auto& sides = networks.at (static_cast<size_t> (network));
    // Both directions are pinned to a foreign hardware address: the host's frames to unitAddress
    // and the unit's frames to prefix.1, so neither side's packets reach the other.
    addDroppingAddress (network, unitAddress);
    runInUnitNamespaceShell ("ip neigh replace " + sides.prefix + ".1 lladdr "
                             + droppingHardwareAddress + " nud permanent dev " + sides.unitSide);
}

void TestNetwork::restoreTrafficWith (int network, const std::string& unitAddress)
{
    const auto& sides = networks.at (static_cast<size_t> (network));
    // Deleting both fixed entries lets ordinary resolution learn the real addresses again; a
    // missing entry makes ip fail and this throw.
    run ("ip neigh del " + unitAddress + " dev " + sides.hostSide);
    runInUnitNamespaceShell ("ip neigh del " + sides.prefix + ".1 dev " + sides.unitSide);
}

void TestNetwork::holdAddressResolution (int network, const std::string& unitAddress)
{
    const auto& sides = networks.at (static_cast<size_t> (network));
    // With the unit answering no lookups and the host's cached entry gone, the host's next
    // resolution of unitAddress stays unanswered; the delete may find no entry, hence "|| true".
    setUnitAnswersLookups (network, false);
    run ("ip neigh del " + unitAddress + " dev " + sides.hostSide + " 2>/dev/null || true");
}

void TestNetwork::releaseAddressResolution (int network, const std::string& unitAddress)
{
    const auto& sides = networks.at (static_cast<size_t> (network));
    // The unit's real address is installed as reachable before the unit answers again, so the host
    // can send at once.
    run ("ip neigh replace " + unitAddress + " lladdr " + unitHardwareAddress (network)
         + " nud reachable dev " + sides.hostSide);
    setUnitAnswersLookups (network, true);
}

void TestNetwork::setUnitAnswersLookups (int network, bool answers) const
{
    const auto setting = "/proc/sys/net/ipv4/conf/"
                         + networks.at (static_cast<size_t> (network)).unitSide + "/arp_ignore";
    // Opened inside the unit thread so the /proc/sys/net path reaches the unit namespace's own
    // setting; a write failure is rethrown on the caller's thread.
    runInUnitNamespace ([&] {
        // 8: answer no lookup of any local address.
        std::ofstream file (setting);
        file << (answers ? "0" : "8");
        if (! file.flush())
            throw std::runtime_error ("test network: cannot write " + setting);
    });
}

std::string TestNetwork::unitHardwareAddress (int network) const
{
    const auto& unitSide = networks.at (static_cast<size_t> (network)).unitSide;
    std::string address;
    // Searched inside the unit namespace, where the vtu end now lives; its AF_PACKET entry carries
    // the link address.
    runInUnitNamespace ([&] {
        ifaddrs* list = nullptr;
        if (getifaddrs (&list) != 0)
            return;
        for (auto* entry = list; entry != nullptr; entry = entry->ifa_next)
        {
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET
                || unitSide != entry->ifa_name)
                continue;
            const auto* link = reinterpret_cast<const sockaddr_ll*> (entry->ifa_addr);
            char text[18];
            // 18 bytes hold six two-digit pairs, five colons and the terminator.
            std::snprintf (text, sizeof (text), "%02x:%02x:%02x:%02x:%02x:%02x", link->sll_addr[0],
                           link->sll_addr[1], link->sll_addr[2], link->sll_addr[3],
                           link->sll_addr[4], link->sll_addr[5]);
            address = text;
        }
        freeifaddrs (list);
    });

    if (address.empty())
        throw std::runtime_error ("test network: no hardware address for " + unitSide);
    return address;
}

std::string TestNetwork::hostAddress (int network) const
{
    return networks.at (static_cast<size_t> (network)).prefix + ".1";
}

std::string TestNetwork::unitAddress (int network) const
{
    return networks.at (static_cast<size_t> (network)).prefix + ".10";
}

std::string TestNetwork::broadcastAddress (int network) const
{
    return networks.at (static_cast<size_t> (network)).prefix + ".255";
}

void TestNetwork::runInUnitNamespace (const std::function<void()>& fn) const
{
    // Only the worker thread switches namespace; entered and failure carry its outcome back and
    // are read only after join.
    bool entered = false;
    std::exception_ptr failure;
    std::thread worker ([&] {
        entered = setns (unitNamespace, CLONE_NEWNET) == 0;
        if (! entered)
            return;
        try
        {
            fn();
        }
        catch (...)
        {
            // Caught here because an exception escaping a thread ends the process.
            failure = std::current_exception();
        }
    });
    worker.join();

    if (! entered)
        throw std::runtime_error ("cannot enter the unit's network namespace");
    if (failure)
        std::rethrow_exception (failure);
}

void TestNetwork::run (const std::string& command)
{
    // std::system runs a shell, so commands may use "&&" and "||"; standard output is discarded,
    // error output still shows, and any nonzero status throws.
    if (std::system ((command + " >/dev/null").c_str()) != 0)
        throw std::runtime_error ("test network: '" + command + "' failed");
}

void TestNetwork::runInUnitNamespaceShell (const std::string& command) const
{
    runInUnitNamespace ([&] { run (command); });
}

// A veth end carries packets only once both ends are up.
void TestNetwork::waitUntilRunning (const std::string& interfaceName)
{
    // Polls every 10 ms for up to 5 seconds for IFF_RUNNING on the named interface, then throws.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    while (std::chrono::steady_clock::now() < deadline)
    {
        bool running = false;
        ifaddrs* list = nullptr;
        if (getifaddrs (&list) == 0)
        {
            for (auto* entry = list; entry != nullptr; entry = entry->ifa_next)
                if (interfaceName == entry->ifa_name && (entry->ifa_flags & IFF_RUNNING) != 0)
                    running = true;
            freeifaddrs (list);
        }

        if (running)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    throw std::runtime_error ("test network: " + interfaceName + " did not come up");
}
} // namespace VLW::Test
