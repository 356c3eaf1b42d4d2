/*
 * A thread started at construction checks elapsed time and resident-memory growth every 10 ms and
 * ends the process at the first breach; the destructor sets done under the mutex and wakes it.
 */
#include "Watchdog.h"

#include "ResidentMemory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace VLW::Test
{
// thread is declared last, so every field that watch reads is initialised before it starts.
Watchdog::Watchdog (std::string guardedStep, int timeLimit, long residentGrowthLimit)
    : step (std::move (guardedStep)), timeLimitMs (timeLimit),
      residentGrowthLimitKb (residentGrowthLimit), residentAtStart (residentKilobytes()),
      thread ([this] { watch(); })
{}

Watchdog::~Watchdog()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }
    stopped.notify_one();
    thread.join();
}

void Watchdog::watch()
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds (timeLimitMs);

    // Looked at often: a read through an endless device takes a gigabyte in about a second.
    std::unique_lock<std::mutex> lock (mutex);
    while (! stopped.wait_for (lock, milliseconds (10), [this] { return done; }))
    {
        if (steady_clock::now() > deadline)
            endProcess ("still running after " + std::to_string (timeLimitMs) + " ms");

        // Growth counts from the size at construction: 600000 kB then and 1200000 now is 600000,
        // past the default 524288.
        const auto growth = residentKilobytes() - residentAtStart;
        if (growth > residentGrowthLimitKb)
            endProcess ("grew resident memory by " + std::to_string (growth) + " kB");
    }
}

void Watchdog::endProcess (const std::string& reason) const
{
    std::fprintf (stderr, "Watchdog: %s %s; the test process ends here.\n", step.c_str(),
                  reason.c_str());
    std::fflush (stderr);
    // _Exit skips destructors and atexit handlers, hence the explicit flush.
    std::_Exit (EXIT_FAILURE);
}
} // namespace VLW::Test
