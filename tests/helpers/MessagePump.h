#pragma once

#include <functional>

namespace VLW::Test
{
// The message loop for tests, whose main thread is the message thread: runs pending messages
// until the condition holds or the time is up. Returns the condition's last value.
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

// Runs pending messages for the given time.
void pumpMessagesFor (int milliseconds);

// Runs a blocking step of the test itself (a network command, a server restart) on a thread of
// its own while pending messages run, so that its time is no pause of the message thread.
// Rethrows what the step threw.
void runWhileMessagesRun (const std::function<void()>& step);

inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    return pumpMessagesUntil (condition, timeoutMs);
}

inline void pumpFor (int milliseconds)
{
    pumpMessagesFor (milliseconds);
}
} // namespace VLW::Test
