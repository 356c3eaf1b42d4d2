#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace VLW::Test
{
// Holds each arriving thread until all parties have arrived, then lets them go together, round
// after round. The wait is bounded only against a hang: a party that never comes fails the test
// instead of stalling it.
class Rendezvous
{
public:
    explicit Rendezvous (int parties);

    // True when every party arrived within the bound.
    bool arriveAndWait (std::chrono::milliseconds bound = std::chrono::seconds (10));

private:
    std::mutex lock;
    std::condition_variable everyoneHere;
    const int parties;
    int arrived = 0;
    std::uint64_t round = 0;
};
} // namespace VLW::Test
