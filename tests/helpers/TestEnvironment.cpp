/*
 * Prepares a test process before anything else runs, in a fixed order. enter() first checks that
 * only loopback and "vt"-prefixed interfaces are visible, then unshares a fresh network namespace
 * and brings its loopback up, then makes a new temporary folder HOME, and last installs an X error
 * handler. The check must come first, while the process still sees the namespace it was started
 * in. Every failure goes through stop, which exits with status 2.
 */
#include "TestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <ifaddrs.h>
#include <net/if.h>
#include <sched.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace VLW::Test
{
namespace
{
std::string temporaryHome;

[[noreturn]] void stop (const std::string& why)
{
    std::fprintf (stderr,
                  "\nRefusing to run: %s\n"
                  "Run the tests through scripts/test.sh, which starts them inside a private "
                  "network namespace (scripts/in-private-network.sh).\n\n",
                  why.c_str());
    std::exit (2);
}

std::set<std::string> interfaceNames()
{
    std::set<std::string> names;
    if (auto* list = if_nameindex())
    {
        for (auto* entry = list; entry->if_index != 0; ++entry)
            names.insert (entry->if_name);
        if_freenameindex (list);
    }
    return names;
}

void bringLoopbackUp()
{
    const int fd = socket (AF_INET, SOCK_DGRAM, 0);
    ifreq request {};
    // At most IFNAMSIZ-1 characters are copied, so the zero-initialised request keeps its
    // terminator.
    std::strncpy (request.ifr_name, "lo", IFNAMSIZ - 1);
    if (fd < 0 || ioctl (fd, SIOCGIFFLAGS, &request) != 0)
        stop ("cannot read the loopback interface");
    // The flags are read first and only added to, so the interface's other flags stay; a fresh
    // namespace starts with loopback down.
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    if (ioctl (fd, SIOCSIFFLAGS, &request) != 0)
        stop ("cannot bring the loopback interface up");
    close (fd);
}
} // namespace

void TestEnvironment::enter()
{
    refuseUnlessPrivateNetwork();
    enterOwnNetworkNamespace();
    useTemporaryHome();
    ignoreXErrors();
}

std::string TestEnvironment::home()
{
    return temporaryHome;
}

void TestEnvironment::refuseUnlessPrivateNetwork()
{
    // rfind at position 0 matches only a prefix, so "vtu0" passes while "eth0" stops the process.
    for (const auto& name : interfaceNames())
        if (name != "lo" && name.rfind ("vt", 0) != 0)
            stop ("the network interface '" + name
                  + "' is visible, so this is not a private namespace");
}

void TestEnvironment::enterOwnNetworkNamespace()
{
    if (unshare (CLONE_NEWNET) != 0)
        stop ("cannot create a network namespace of its own");
    bringLoopbackUp();
}

void TestEnvironment::useTemporaryHome()
{
    char pattern[] = "/tmp/velmora-test-XXXXXX";
    if (mkdtemp (pattern) == nullptr)
        stop ("cannot create a temporary home");

    temporaryHome = pattern;
    // Runs when the process ends through exit or a return from main, removing the folder and all
    // it holds, errors ignored.
    std::atexit ([] {
        std::error_code ignored;
        std::filesystem::remove_all (temporaryHome, ignored);
    });
    setenv ("HOME", pattern, 1);
    for (const char* variable : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR" })
        unsetenv (variable);
}

void TestEnvironment::ignoreXErrors()
{
    // libX11 is loaded by JUCE at run time; install the handler through the same library.
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    // A second dlopen of a loaded library returns the same copy, so the handler reaches the one
    // JUCE uses. It returns 0 for every error, so no X error ends the process; without libX11
    // nothing is installed.
    if (void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}
} // namespace VLW::Test
