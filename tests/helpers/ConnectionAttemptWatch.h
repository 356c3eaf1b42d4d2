#pragma once

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace VLW::Test
{
// Watches the calling thread's network namespace for TCP connections to one address and port,
// from the kernel's connection table: how many were opened, how long each stayed open and how
// many were open at once. Only connections a program still holds count (being made, established,
// or closed by the peer alone); what the kernel keeps after a program's close (TIME_WAIT and the
// like) does not. Sampled every few milliseconds, so lifetimes come out a little short.
class ConnectionAttemptWatch
{
public:
    ConnectionAttemptWatch (const std::string& ip, int port);
    ~ConnectionAttemptWatch();

    ConnectionAttemptWatch (const ConnectionAttemptWatch&) = delete;
    ConnectionAttemptWatch& operator= (const ConnectionAttemptWatch&) = delete;

    // Ends the sampling; the figures below are complete only after it.
    void stop();

    // Whether a connection is open or being made right now, read from the table at once.
    bool isOpenNow() const { return ! openLocalEnds().empty(); }

    int attempts() const { return (int) lifetimesMs.size(); }
    int mostOpenAtOnce() const { return mostAtOnce; }
    double longestLifetimeMs() const;

private:
    std::set<std::string> openLocalEnds() const;
    void sampleUntilStopped();

    const std::string remote;
    std::vector<std::pair<double, double>> lifetimesMs; // first and last seen
    int mostAtOnce = 0;
    std::atomic<bool> stopping { false };
    std::thread sampler;
};
} // namespace VLW::Test
