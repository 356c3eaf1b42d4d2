#include "ConnectionAttemptWatch.h"

#include <juce_core/juce_core.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace VLW::Test
{
namespace
{
// As the kernel prints it: the address in network order read as a native number, in hex.
std::string tableAddress (const std::string& ip, int port)
{
    in_addr address {};
    inet_pton (AF_INET, ip.c_str(), &address);
    char text[32];
    std::snprintf (text, sizeof (text), "%08X:%04X", address.s_addr, port);
    return text;
}

// ESTABLISHED, SYN_SENT and CLOSE_WAIT, as the kernel numbers them in its table.
const std::set<std::string> heldStates { "01", "02", "08" };
} // namespace

ConnectionAttemptWatch::ConnectionAttemptWatch (const std::string& ip, int port)
    : remote (tableAddress (ip, port))
{
    // The sampler reads the table of its own namespace, which it takes from this thread.
    sampler = std::thread ([this] { sampleUntilStopped(); });
}

ConnectionAttemptWatch::~ConnectionAttemptWatch()
{
    stop();
}

void ConnectionAttemptWatch::stop()
{
    stopping = true;
    if (sampler.joinable())
        sampler.join();
}

double ConnectionAttemptWatch::longestLifetimeMs() const
{
    double longest = 0.0;
    for (const auto& [first, last] : lifetimesMs)
        longest = juce::jmax (longest, last - first);
    return longest;
}

std::set<std::string> ConnectionAttemptWatch::openLocalEnds() const
{
    std::set<std::string> open;
    std::ifstream table ("/proc/thread-self/net/tcp");
    std::string line;
    std::getline (table, line);
    while (std::getline (table, line))
    {
        std::istringstream fields (line);
        std::string slot, local, peer, state;
        fields >> slot >> local >> peer >> state;
        if (peer == remote && heldStates.count (state) > 0)
            open.insert (local);
    }
    return open;
}

void ConnectionAttemptWatch::sampleUntilStopped()
{
    std::map<std::string, size_t> current;
    while (! stopping)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        const auto open = openLocalEnds();
        std::map<std::string, size_t> next;
        for (const auto& end : open)
        {
            // A local end not open in the last sample is a new attempt.
            const auto known = current.find (end);
            const auto index = known != current.end() ? known->second : lifetimesMs.size();
            if (index == lifetimesMs.size())
                lifetimesMs.push_back ({ now, now });
            lifetimesMs[index].second = now;
            next[end] = index;
        }
        current = std::move (next);
        mostAtOnce = juce::jmax (mostAtOnce, (int) open.size());
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}
} // namespace VLW::Test
