#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace VLW
{
/*  Keeps the message thread still while the calling thread builds or takes apart what the message
    thread would otherwise touch meanwhile: a host may create and destroy the plug-in on a thread
    of its own while the plug-in's messages run on another (a JUCE plug-in on Linux has a message
    thread of its own until an editor is attached).

    Does nothing on the message thread. Gives up after a while instead of waiting for a message
    thread that the calling host itself holds; the work then goes ahead as before.
*/
class MessageThreadHold
{
public:
    MessageThreadHold() = default;
    explicit MessageThreadHold (int timeoutMs) { acquire (timeoutMs); }
    ~MessageThreadHold();

    void acquire (int timeoutMs = 2000);
    void release();

    bool isHolding() const noexcept { return lock != nullptr; }

    // True on a thread that holds the message thread through one of these.
    static bool isHeldByCurrentThread() noexcept;

private:
    std::unique_ptr<juce::MessageManagerLock> lock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadHold)
};
} // namespace VLW
