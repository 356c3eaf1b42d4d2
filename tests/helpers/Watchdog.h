#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace VLW::Test
{
// Ends the test process with a message when the step it guards, for as long as the watchdog
// lives, outlasts a time limit or grows the process's resident memory past a limit. A step that
// regresses into a read that waits for ever, or reads on without end, then fails the run instead
// of hanging it or taking the machine's memory. A guard, not a measure: the limits are far above
// what the step takes in any build.
class Watchdog
{
public:
    explicit Watchdog (std::string guardedStep, int timeLimitMs = 20000,
                       long residentGrowthLimitKb = 512 * 1024);
    ~Watchdog();

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

private:
    void watch();
    [[noreturn]] void endProcess (const std::string& reason) const;

    const std::string step;
    const int timeLimitMs;
    const long residentGrowthLimitKb;
    const long residentAtStart;

    std::mutex mutex;
    std::condition_variable stopped;
    bool done = false;
    std::thread thread;
};
} // namespace VLW::Test
