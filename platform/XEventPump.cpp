// The framework's own X declarations, so this file works on its connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "XEventPump.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace VLW
{
XEventPump::XEventPump()
{
    startTimer (intervalMs);
}

XEventPump::~XEventPump()
{
    stopTimer();
}

void XEventPump::timerCallback()
{
    pumpNow();
}

void XEventPump::pumpNow()
{
#if JUCE_LINUX || JUCE_BSD
    JUCE_ASSERT_MESSAGE_THREAD

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || ! windowSystem->isX11Available())
        return;

    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return;

    // The framework's handler of its connection: it sends what is buffered, reads what has
    // arrived and handles every event queued, as when the connection becomes readable.
    const int connection = juce::X11Symbols::getInstance()->xConnectionNumber (display);
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
#endif
}
} // namespace VLW
