#include "Rendezvous.h"

namespace VLW::Test
{
Rendezvous::Rendezvous (int partiesToWaitFor) : parties (partiesToWaitFor) {}

bool Rendezvous::arriveAndWait (std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> held (lock);
    const auto thisRound = round;

    if (++arrived == parties)
    {
        arrived = 0;
        ++round;
        everyoneHere.notify_all();
        return true;
    }

    if (everyoneHere.wait_for (held, bound, [&] { return round != thisRound; }))
        return true;

    // Gone without the others: the next round starts without this arrival.
    --arrived;
    return false;
}
} // namespace VLW::Test
