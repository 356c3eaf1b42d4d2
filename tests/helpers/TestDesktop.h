#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>

#include <string>
#include <sys/types.h>
#include <vector>

namespace VLW::Test
{
// A desktop of the test's own, as a user's has one: an X server (Xvfb) with a window manager
// (openbox) on it, and a user's hand on its mouse and keyboard (the XTest extension).
//
// It starts at the first call of get(), which must come before the framework opens its display
// (before the test's first window), and lasts until the process ends. Each test process has its
// own, so what one test's hand does never reaches a test running beside it.
class TestDesktop
{
public:
    // How long a test waits for the desktop to show what it asked for: a window manager on a busy
    // machine maps and focuses late, and a sanitizer build paints a large panel slowly.
    static constexpr int showTimeoutMs = 20000 * VELMORA_TEST_TIME_SCALE;
    // How long a program started here may take to make its window, and to end once asked.
    static constexpr int programStartTimeoutMs = 30000 * VELMORA_TEST_TIME_SCALE;
    static constexpr int programEndTimeoutMs = 60000 * VELMORA_TEST_TIME_SCALE;

    static constexpr juce::Point<int> defaultScreenSize { 2560, 1440 };

    static TestDesktop& get();
    // The same, with a screen of this size; the first call of either chooses it.
    static TestDesktop& get (juce::Point<int> screenSize);
    ~TestDesktop();

    // Runs the message loop until the condition holds or the time is up, keeping this process's
    // X connection busy meanwhile, as a user's mouse does: the framework reads the connection only
    // when new data comes in, and an event one of its round trips already read waits for the next.
    bool waitUntil (const std::function<bool()>& condition, int timeoutMs = showTimeoutMs);
    // Waits until the window of this component is viewable.
    bool waitUntilShown (const juce::Component& component);

    // What the X server itself shows, asked on a connection of this class.
    // The windows of the process pid titled title that are viewable (mapped, with every ancestor).
    int countViewableWindows (const juce::String& title, pid_t pid) const;
    // The first such window, or 0.
    unsigned long findViewableWindow (const juce::String& title, pid_t pid) const;
    // Whether the process pid has made a window of this title, shown or not.
    bool hasWindow (const juce::String& title, pid_t pid) const;
    // Whether the native window of this component (the window it is on) is viewable.
    bool isShownOnScreen (const juce::Component& component) const;
    // The screen's pixels in this area.
    juce::Image grab (juce::Rectangle<int> screenArea) const;

    // The window manager handles nothing while it is frozen, as on a busy machine.
    void freezeWindowManager();
    void thawWindowManager();
    // Waits until the window manager has handled every request made before this call. Held, this
    // process handles none of its windows' events meanwhile, as a busy program does not.
    bool waitUntilWindowManagerCaughtUp (bool holdingThisProcess = false);
    // Whether a drag of a window's frame resizes the window as the mouse moves, or only shows
    // an outline and resizes the window once the button is let go, as some users set it.
    void setResizingInOutline (bool inOutline);

    // A top-level window as the X server has it: where it is on the screen, and its size.
    juce::Rectangle<int> windowBounds (unsigned long window) const;
    // The window manager's frame around a top-level window, or the window itself without one.
    unsigned long frameOf (unsigned long window) const;
    // The native window a component of this process is on.
    static unsigned long windowOf (const juce::Component& component);
    // Asks the window manager to maximise a window or to restore it, as a window menu does.
    void setMaximised (unsigned long window, bool maximised);
    // Asks for another size of a window, as its program does.
    void resizeWindow (unsigned long window, juce::Rectangle<int> size);
    // Moves and sizes a window as the window manager's own move and resize (a drag with Alt held)
    // leave it, wherever that is.
    void placeWindow (unsigned long window, juce::Rectangle<int> bounds);
    // Shows a window again and gives it the focus, as a click on it in a task bar does.
    void activateWindow (unsigned long window);
    // The window manager's move or resize by the keyboard, as its window menu starts it: the
    // arrow keys then move the window, or the edge the first of them chose, until Return.
    void startKeyboardMove (unsigned long window);
    void startKeyboardResize (unsigned long window);
    // The work area of the screen, as the window manager announces it.
    juce::Rectangle<int> workArea() const;

    // Asks a window to close, as its close button in the window manager's frame does.
    void closeWindow (unsigned long window);

    // Starts a program on this desktop, in this process's network and home; it ends with this
    // process at the latest. The first argument is its path, or a name on the PATH.
    pid_t startProgram (const std::vector<std::string>& arguments);
    // Waits for a program started here to end by itself, and tells how it ended: "exit 0" is a
    // clean end. Its error output goes to this process's.
    juce::String waitForEnd (pid_t program, unsigned long programWindow, int timeoutMs);

    // A plain native window of another program, mapped and managed by the window manager, as a
    // plug-in host makes one to hold an editor.
    unsigned long createHostWindow (juce::Rectangle<int> bounds);
    void destroyHostWindow (unsigned long window);

    // The user's hand.
    void moveMouse (juce::Point<int> screenPosition);
    void pressButton();
    void releaseButton();
    void click (juce::Point<int> screenPosition);
    // Letters, digits and dots.
    void type (const juce::String& text);
    // A key by its X name: "Return", "Escape".
    void pressKey (const char* keyName);

private:
    explicit TestDesktop (juce::Point<int> screenSize);
    void startServer (juce::Point<int> screenSize);
    void startWindowManager();
    bool waitUntilWindowManagerTakesWindowsOn();
    bool isWindowManagerRunning() const;
    void checkFrameworkUsesThisServer();
    void tapKey (unsigned long keysym, bool withShift);
    // Sends a window a client message of this type, with one value.
    void sendMessage (unsigned long window, const char* type, long value);
    // Sends the window manager a request about a window, through the root window.
    void sendToWindowManager (unsigned long window, const char* type,
                              std::initializer_list<long> values);
    // moveOrResize: the standards' number for a move (10) or a resize (9) by the keyboard.
    void startByKeyboard (unsigned long window, long moveOrResize);
    void writeWindowManagerSettings (bool resizeInOutline) const;
    juce::String windowManagerSettingsFile() const;
    // Sends a window a message its program ignores.
    void nudge (unsigned long window);

    pid_t serverProcess = 0;
    pid_t windowManagerProcess = 0;
    juce::String displayName;
    void* display = nullptr; // the X connection (Display*), kept out of this header

    JUCE_DECLARE_NON_COPYABLE (TestDesktop)
};

// How many pixels of two pictures of one size differ.
int countDifferingPixels (const juce::Image& a, const juce::Image& b);
} // namespace VLW::Test
