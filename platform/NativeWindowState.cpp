// The framework's own X declarations, so this file asks on its connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "NativeWindowState.h"

namespace VLW
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
::Display* frameworkDisplay()
{
    // An existing window system is only looked up, never created; without one or without X, the
    // checks below fall back to their defaults.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr && windowSystem->isX11Available() ? windowSystem->getDisplay()
                                                                     : nullptr;
}
#endif
} // namespace

bool NativeWindowState::isViewable (const juce::Component& component)
{
    auto* peer = component.getPeer();
    // A component without a native window, or not showing, is never viewable on any platform.
    if (peer == nullptr || ! component.isShowing())
        return false;

#if JUCE_LINUX || JUCE_BSD
    auto* display = frameworkDisplay();
    // Without an X display, showing counts as viewable.
    if (display == nullptr)
        return true;

    XWindowAttributes attributes {};
    // The framework's X lock is held while its shared connection is used.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // A failed query counts as not viewable; IsViewable also needs every ancestor window mapped.
    return juce::X11Symbols::getInstance()->xGetWindowAttributes (
               display, (::Window) peer->getNativeHandle(), &attributes)
               != 0
           && attributes.map_state == IsViewable;
#else
    return true;
#endif
}

bool NativeWindowState::hasSizeAskedFor (const juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = component.getPeer();
    auto* display = frameworkDisplay();
    // A missing window or display counts as having the asked size.
    if (peer == nullptr || display == nullptr)
        return true;

    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        // A failed geometry query answers false.
        if (juce::X11Symbols::getInstance()->xGetGeometry (
                display, (::Drawable) peer->getNativeHandle(), &root, &x, &y, &width, &height,
                &border, &depth)
            == 0)
            return false;
    }

    // The asked size is the peer's bounds in logical units times the platform scale, rounded: 400
    // wide at scale 1.5 asks for 600 pixels.
    const auto asked =
        (peer->getBounds().toDouble() * peer->getPlatformScaleFactor()).toNearestInt();
    return (int) width == asked.getWidth() && (int) height == asked.getHeight();
#else
    juce::ignoreUnused (component);
    return true;
#endif
}
} // namespace VLW
