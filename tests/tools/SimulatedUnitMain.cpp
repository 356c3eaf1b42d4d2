// A simulated Velmora unit for trying the program without the hardware. Run it on the unit's
// side of a private test network (scripts/demo.sh does); it refuses to run where a real network
// interface is visible.
//
//   VelmoraSimulatedUnit [--address A] [--broadcast B] [--serial S] [--http-port P]
//                        [--udp-port U] [--seconds N]

#include "helpers/SimulatedUnit.h"
#include "helpers/TestEnvironment.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace
{
volatile std::sig_atomic_t stopRequested = 0;

void requestStop (int)
{
    stopRequested = 1;
}

bool readOptions (int argc, char** argv, VLW::Test::SimulatedUnit::Settings& settings, int& seconds)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];

        if (option == "--address")
            settings.address = value;
        else if (option == "--broadcast")
            settings.broadcastAddress = value;
        else if (option == "--serial")
            settings.serial = value;
        else if (option == "--http-port")
            settings.httpPort = std::stoi (value);
        else if (option == "--udp-port")
            settings.udpPort = std::stoi (value);
        else if (option == "--seconds")
            seconds = std::stoi (value);
        else
            return false;
    }
    return argc % 2 == 1;
}
} // namespace

int main (int argc, char** argv)
{
    VLW::Test::SimulatedUnit::Settings settings;
    int seconds = 0; // 0: until SIGINT or SIGTERM

    try
    {
        if (! readOptions (argc, argv, settings, seconds))
        {
            std::fprintf (stderr,
                          "usage: %s [--address A] [--broadcast B] [--serial S] "
                          "[--http-port P] [--udp-port U] [--seconds N]\n",
                          argv[0]);
            return 2;
        }
    }
    catch (const std::exception&)
    {
        std::fprintf (stderr, "%s: a port or a number of seconds is not a number\n", argv[0]);
        return 2;
    }

    VLW::Test::TestEnvironment::refuseUnlessPrivateNetwork();

    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);

    try
    {
        VLW::Test::SimulatedUnit unit (settings);
        std::printf ("Simulated unit %s at %s (HTTP port %d, reports to UDP port %d)\n",
                     settings.serial.c_str(), settings.address.c_str(), settings.httpPort,
                     settings.udpPort);
        std::fflush (stdout);

        const auto end = juce::Time::currentTimeMillis() + (juce::int64) seconds * 1000;
        while (stopRequested == 0 && (seconds == 0 || juce::Time::currentTimeMillis() < end))
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    catch (const std::exception& failure)
    {
        std::fprintf (stderr, "Simulated unit failed: %s\n", failure.what());
        return 1;
    }

    return 0;
}
