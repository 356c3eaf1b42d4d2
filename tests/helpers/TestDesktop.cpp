#include "TestDesktop.h"
#include "MessagePump.h"
#include "TestEnvironment.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace VLW::Test
{
namespace
{
constexpr int startTimeoutMs = 20000;

Display* asDisplay (void* display)
{
    return static_cast<Display*> (display);
}

std::string findProgram (const std::string& name)
{
    if (name.find ('/') != std::string::npos)
        return name;

    const char* path = std::getenv ("PATH");
    for (const auto& folder : juce::StringArray::fromTokens (path != nullptr ? path : "", ":", ""))
    {
        const auto candidate = folder.toStdString() + "/" + name;
        if (access (candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    throw std::runtime_error (name + " is not installed (scripts/install-dependencies.sh)");
}

// Starts a program that dies with this process and writes nowhere the test's output goes (ctest
// waits for those to close). keepOpen is a descriptor the program inherits.
pid_t spawn (const std::vector<std::string>& arguments, const juce::String& displayForIt,
             int keepOpen = -1, bool keepErrorOutput = false)
{
    const auto program = findProgram (arguments.front());

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string (*entry).rfind ("DISPLAY=", 0) != 0)
            environment.emplace_back (*entry);
    if (displayForIt.isNotEmpty())
        environment.push_back ("DISPLAY=" + displayForIt.toStdString());

    // Everything the child uses is made before the fork.
    std::vector<char*> argv, envp;
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);
    for (const auto& entry : environment)
        envp.push_back (const_cast<char*> (entry.c_str()));
    envp.push_back (nullptr);

    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error ("cannot start " + program);

    if (child == 0)
    {
        prctl (PR_SET_PDEATHSIG, SIGKILL);
        const int nowhere = open ("/dev/null", O_RDWR);
        dup2 (nowhere, 0);
        dup2 (nowhere, 1);
        if (! keepErrorOutput)
            dup2 (nowhere, 2);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepOpen)
                close (fd);
        execve (program.c_str(), argv.data(), envp.data());
        _exit (127);
    }
    return child;
}

bool isStopped (pid_t process)
{
    const auto status = juce::File ("/proc/" + juce::String (process) + "/stat").loadFileAsString();
    return status.fromLastOccurrenceOf (")", false, false).trimStart().startsWithChar ('T');
}

// Whether a process is inside a call that waits for input, as an idle X client is.
bool isWaitingForEvents (pid_t process)
{
    const auto call = juce::File ("/proc/" + juce::String (process) + "/syscall")
                          .loadFileAsString()
                          .getIntValue();
    return call == SYS_poll || call == SYS_ppoll || call == SYS_select || call == SYS_pselect6
           || call == SYS_epoll_wait || call == SYS_epoll_pwait;
}

// What a process is doing, for a failure's message.
juce::String describe (pid_t process)
{
    const auto proc = juce::File ("/proc/" + juce::String (process));
    if (! proc.isDirectory())
        return "gone";
    const auto state =
        proc.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false);
    return "state " + state.trimStart().substring (0, 1) + ", in call "
           + proc.getChildFile ("syscall").loadFileAsString().upToFirstOccurrenceOf (" ", false,
                                                                                     false);
}

void stop (pid_t process)
{
    if (process <= 0)
        return;
    kill (process, SIGCONT);
    kill (process, SIGTERM);
    waitpid (process, nullptr, 0);
}

juce::String readLine (int fd, int timeoutMs)
{
    juce::String line;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    pollfd readable { fd, POLLIN, 0 };
    char c = 0;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (poll (&readable, 1, 100) <= 0)
            continue;
        if (read (fd, &c, 1) != 1 || c == '\n')
            break;
        line += c;
    }
    return line;
}

// Read as bytes whatever the property's type: the framework names its windows in UTF8_STRING,
// which XFetchName does not return.
juce::String windowTitle (Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (display, window, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type,
                            &format, &count, &remaining, &data)
            != Success
        || data == nullptr)
        return {};
    const auto title =
        format == 8 ? juce::String::fromUTF8 ((const char*) data, (int) count) : juce::String();
    XFree (data);
    return title;
}

// The 32-bit items of a window's property of this type, none when it has no such property.
std::vector<long> readItems (Display* display, Window window, Atom property, Atom type,
                             long maxItems)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<long> items;
    if (property != 0
        && XGetWindowProperty (display, window, property, 0, maxItems, False, type, &actualType,
                               &format, &count, &remaining, &data)
               == Success
        && data != nullptr && format == 32)
        items.assign (reinterpret_cast<const long*> (data),
                      reinterpret_cast<const long*> (data) + count);
    if (data != nullptr)
        XFree (data);
    return items;
}

pid_t windowProcess (Display* display, Window window)
{
    const auto pid =
        readItems (display, window, XInternAtom (display, "_NET_WM_PID", True), XA_CARDINAL, 1);
    return pid.size() == 1 ? (pid_t) pid.front() : 0;
}

// Every window below root, at any depth: the window manager puts each top-level window of a
// program into a frame of its own.
void collectWindows (Display* display, Window parent, std::vector<Window>& found)
{
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
        return;
    for (unsigned int i = 0; i < count; ++i)
    {
        found.push_back (children[i]);
        collectWindows (display, children[i], found);
    }
    if (children != nullptr)
        XFree (children);
}

// A client message about a window, sent to a target: the window itself, or the root window for
// the window manager.
void sendClientMessage (Display* display, Window target, long eventMask, Window window,
                        const char* type, std::initializer_list<long> values)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, type, False);
    event.xclient.format = 32;
    int i = 0;
    for (const auto value : values)
        event.xclient.data.l[i++] = value;
    XSendEvent (display, target, False, eventMask, &event);
    XSync (display, False);
}

// Waits without running this process's messages: its windows' events stay queued meanwhile.
bool waitHoldingMessages (const std::function<bool()>& condition, int timeoutMs)
{
    const auto started = juce::Time::getMillisecondCounter();
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() - started > (juce::uint32) timeoutMs)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

bool hasProperty (Display* display, Window window, Atom property)
{
    int count = 0;
    auto* properties = XListProperties (display, window, &count);
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || properties[i] == property;
    if (properties != nullptr)
        XFree (properties);
    return found;
}

std::vector<Window> windowsOf (Display* display, const juce::String& title, pid_t pid,
                               bool viewableOnly)
{
    std::vector<Window> all, matching;
    collectWindows (display, DefaultRootWindow (display), all);
    for (auto window : all)
    {
        XWindowAttributes attributes {};
        if (windowTitle (display, window) == title && windowProcess (display, window) == pid
            && (! viewableOnly
                || (XGetWindowAttributes (display, window, &attributes) != 0
                    && attributes.map_state == IsViewable)))
            matching.push_back (window);
    }
    return matching;
}
} // namespace

TestDesktop& TestDesktop::get()
{
    return get (defaultScreenSize);
}

TestDesktop& TestDesktop::get (juce::Point<int> screenSize)
{
    static TestDesktop desktop (screenSize);
    return desktop;
}

TestDesktop::TestDesktop (juce::Point<int> screenSize)
{
    startServer (screenSize);
    startWindowManager();
    setenv ("DISPLAY", displayName.toRawUTF8(), 1);
    checkFrameworkUsesThisServer();
}

TestDesktop::~TestDesktop()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
    stop (windowManagerProcess);
    stop (serverProcess);
}

void TestDesktop::startServer (juce::Point<int> screenSize)
{
    // The server writes its display number into the pipe once it takes clients.
    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        throw std::runtime_error ("cannot make a pipe");

    // Reached only through its abstract socket, which is this process's network namespace's own:
    // no socket or lock file in /tmp, where it could replace another server's, a user's among them.
    // Its number is this process's: the server compiles its keyboard map into a file named by
    // the number, and servers of tests running side by side must not share one.
    serverProcess = spawn (
        { "Xvfb", ":" + std::to_string (getpid()), "-displayfd", std::to_string (pipeEnds[1]),
          "-nolock", "-nolisten", "tcp", "-nolisten", "unix", "-screen", "0",
          std::to_string (screenSize.x) + "x" + std::to_string (screenSize.y) + "x24" },
        {}, pipeEnds[1]);
    close (pipeEnds[1]);
    const auto number = readLine (pipeEnds[0], startTimeoutMs);
    close (pipeEnds[0]);
    if (! number.containsOnly ("0123456789") || number.isEmpty())
        throw std::runtime_error ("the test's X server did not start");

    displayName = ":" + number;
    display = XOpenDisplay (displayName.toRawUTF8());
    if (display == nullptr)
        throw std::runtime_error ("cannot connect to the test's X server");
}

// The system's own settings for the window manager, in a file of the test's, so a test can change
// them.
juce::String TestDesktop::windowManagerSettingsFile() const
{
    return juce::String (TestEnvironment::home()) + "/openbox-rc.xml";
}

void TestDesktop::writeWindowManagerSettings (bool resizeInOutline) const
{
    const auto settings = juce::File ("/etc/xdg/openbox/rc.xml").loadFileAsString();
    if (! settings.contains ("<drawContents>yes</drawContents>"))
        throw std::runtime_error ("the window manager's settings are not as expected");

    const auto chosen = settings.replace ("<drawContents>yes</drawContents>",
                                          resizeInOutline ? "<drawContents>no</drawContents>"
                                                          : "<drawContents>yes</drawContents>");
    if (! juce::File (windowManagerSettingsFile()).replaceWithText (chosen))
        throw std::runtime_error ("cannot write the window manager's settings");
}

void TestDesktop::startWindowManager()
{
    writeWindowManagerSettings (false);
    windowManagerProcess = spawn (
        { "openbox", "--sm-disable", "--config-file", windowManagerSettingsFile().toStdString() },
        displayName);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) startTimeoutMs;
    while (! isWindowManagerRunning())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            throw std::runtime_error ("the window manager did not start");
        juce::Thread::sleep (20);
    }

    if (! waitUntilWindowManagerTakesWindowsOn())
        throw std::runtime_error ("the window manager takes no window on");
}

// A running window manager names a window of its own on the root window, as the desktop
// standards ask.
bool TestDesktop::isWindowManagerRunning() const
{
    auto* x = asDisplay (display);
    return readItems (x, DefaultRootWindow (x), XInternAtom (x, "_NET_SUPPORTING_WM_CHECK", False),
                      XA_WINDOW, 1)
               .size()
           == 1;
}

// A window made now must show on this server: if the framework had opened its display before,
// it would stay on the other one and the test would look at an empty desktop.
void TestDesktop::checkFrameworkUsesThisServer()
{
    juce::Component probe;
    probe.setName ("Test desktop probe");
    probe.setBounds (0, 0, 10, 10);
    probe.addToDesktop (0);
    probe.setVisible (true);
    // Made at once on the server the framework uses; shown whenever the window manager gets to it.
    const bool made =
        pumpUntil ([this] { return hasWindow ("Test desktop probe", getpid()); }, startTimeoutMs);
    probe.removeFromDesktop();
    if (! made)
        throw std::runtime_error ("the framework's windows are not on the test's desktop: start "
                                  "it before the first window, in a process of the test's own");
}

int TestDesktop::countViewableWindows (const juce::String& title, pid_t pid) const
{
    return (int) windowsOf (asDisplay (display), title, pid, true).size();
}

unsigned long TestDesktop::findViewableWindow (const juce::String& title, pid_t pid) const
{
    const auto found = windowsOf (asDisplay (display), title, pid, true);
    return found.empty() ? 0 : found.front();
}

bool TestDesktop::hasWindow (const juce::String& title, pid_t pid) const
{
    return ! windowsOf (asDisplay (display), title, pid, false).empty();
}

bool TestDesktop::isShownOnScreen (const juce::Component& component) const
{
    auto* peer = component.getPeer();
    XWindowAttributes attributes {};
    return peer != nullptr
           && XGetWindowAttributes (asDisplay (display), (Window) peer->getNativeHandle(),
                                    &attributes)
                  != 0
           && attributes.map_state == IsViewable;
}

juce::Image TestDesktop::grab (juce::Rectangle<int> area) const
{
    auto* x = asDisplay (display);
    juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    auto* pixels = XGetImage (x, DefaultRootWindow (x), area.getX(), area.getY(),
                              (unsigned int) area.getWidth(), (unsigned int) area.getHeight(),
                              AllPlanes, ZPixmap);
    if (pixels == nullptr)
        return picture;

    for (int py = 0; py < area.getHeight(); ++py)
        for (int px = 0; px < area.getWidth(); ++px)
        {
            const auto value = XGetPixel (pixels, px, py);
            picture.setPixelAt (px, py,
                                juce::Colour ((juce::uint8) (value >> 16),
                                              (juce::uint8) (value >> 8), (juce::uint8) value));
        }
    XDestroyImage (pixels);
    return picture;
}

// Stopped in the middle of its work the window manager could hold the server grabbed, and every
// program with it. It is stopped only while it waits for events, after it has handled everything
// asked of it so far.
void TestDesktop::freezeWindowManager()
{
    if (! waitUntilWindowManagerCaughtUp())
        throw std::runtime_error (
            ("the window manager does not keep up (" + describe (windowManagerProcess) + ")")
                .toStdString());

    for (;;)
    {
        kill (windowManagerProcess, SIGSTOP);
        while (! isStopped (windowManagerProcess))
            juce::Thread::sleep (1);
        if (isWaitingForEvents (windowManagerProcess))
            return;
        kill (windowManagerProcess, SIGCONT);
        pumpFor (5);
    }
}

void TestDesktop::thawWindowManager()
{
    kill (windowManagerProcess, SIGCONT);
}

void TestDesktop::setResizingInOutline (bool inOutline)
{
    writeWindowManagerSettings (inOutline);
    // What "openbox --reconfigure" sends.
    sendToWindowManager (DefaultRootWindow (asDisplay (display)), "_OB_CONTROL", { 1 });
    if (! waitUntilWindowManagerCaughtUp())
        throw std::runtime_error ("the window manager did not take its new settings");
}

// Named, the window manager still starts up, and what windows ask of it meanwhile it may drop:
// a window mapped then stays unmapped for good. It has started once it takes a window on; the
// request is made again until it does.
bool TestDesktop::waitUntilWindowManagerTakesWindowsOn()
{
    auto* x = asDisplay (display);
    const auto probe = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, 10, 10, 0, 0, 0);
    const Atom state = XInternAtom (x, "WM_STATE", False);

    bool takenOn = false;
    const auto started = juce::Time::getMillisecondCounter();
    while (! takenOn
           && juce::Time::getMillisecondCounter() - started < (juce::uint32) showTimeoutMs)
    {
        XMapWindow (x, probe);
        XSync (x, False);
        takenOn = pumpUntil ([&] { return hasProperty (x, probe, state); }, 250);
    }

    XDestroyWindow (x, probe);
    XSync (x, False);
    return takenOn;
}

// The window manager handles its requests in order: once it has answered one made now, it has
// handled every one before, the user's hand on the mouse among them.
bool TestDesktop::waitUntilWindowManagerCaughtUp (bool holdingThisProcess)
{
    auto* x = asDisplay (display);
    const auto probe = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, 10, 10, 0, 0, 0);
    const Atom extents = XInternAtom (x, "_NET_FRAME_EXTENTS", False);
    sendToWindowManager (probe, "_NET_REQUEST_FRAME_EXTENTS", {});
    const auto isAnswered = [&] { return hasProperty (x, probe, extents); };
    const bool answered = holdingThisProcess ? waitHoldingMessages (isAnswered, showTimeoutMs)
                                             : waitUntil (isAnswered);
    XDestroyWindow (x, probe);
    XSync (x, False);
    return answered;
}

juce::Rectangle<int> TestDesktop::windowBounds (unsigned long window) const
{
    auto* x = asDisplay (display);
    XWindowAttributes attributes {};
    Window child = 0;
    int screenX = 0, screenY = 0;
    if (XGetWindowAttributes (x, window, &attributes) == 0
        || ! XTranslateCoordinates (x, window, DefaultRootWindow (x), 0, 0, &screenX, &screenY,
                                    &child))
        return {};
    return { screenX, screenY, attributes.width, attributes.height };
}

unsigned long TestDesktop::frameOf (unsigned long window) const
{
    auto* x = asDisplay (display);
    for (Window current = window;;)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (x, current, &root, &parent, &children, &count) == 0)
            return window;
        if (children != nullptr)
            XFree (children);
        if (parent == root || parent == 0)
            return current;
        current = parent;
    }
}

unsigned long TestDesktop::windowOf (const juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? (unsigned long) peer->getNativeHandle() : 0;
}

void TestDesktop::setMaximised (unsigned long window, bool maximised)
{
    auto* x = asDisplay (display);
    sendToWindowManager (window, "_NET_WM_STATE",
                         { maximised ? 1L : 0L,
                           (long) XInternAtom (x, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                           (long) XInternAtom (x, "_NET_WM_STATE_MAXIMIZED_HORZ", False), 1 });
}

void TestDesktop::resizeWindow (unsigned long window, juce::Rectangle<int> size)
{
    auto* x = asDisplay (display);
    XResizeWindow (x, window, (unsigned int) size.getWidth(), (unsigned int) size.getHeight());
    XSync (x, False);
}

void TestDesktop::placeWindow (unsigned long window, juce::Rectangle<int> bounds)
{
    // North-west gravity, every value given, asked for by the user through a tool.
    constexpr long northWest = 1, allGiven = 15L << 8, fromTheUser = 2L << 12;
    sendToWindowManager (window, "_NET_MOVERESIZE_WINDOW",
                         { northWest | allGiven | fromTheUser, bounds.getX(), bounds.getY(),
                           bounds.getWidth(), bounds.getHeight() });
}

void TestDesktop::activateWindow (unsigned long window)
{
    constexpr long fromTheUser = 2;
    sendToWindowManager (window, "_NET_ACTIVE_WINDOW", { fromTheUser, CurrentTime, 0 });
}

void TestDesktop::startKeyboardMove (unsigned long window)
{
    startByKeyboard (window, 10);
}

void TestDesktop::startKeyboardResize (unsigned long window)
{
    startByKeyboard (window, 9);
}

void TestDesktop::startByKeyboard (unsigned long window, long moveOrResize)
{
    constexpr long noButton = 0, fromTheUser = 2;
    sendToWindowManager (window, "_NET_WM_MOVERESIZE",
                         { 0, 0, moveOrResize, noButton, fromTheUser });
    // Keys pressed before the window manager holds the keyboard would go to the window.
    if (! waitUntilWindowManagerCaughtUp())
        throw std::runtime_error ("the window manager does not take the keyboard");
}

juce::Rectangle<int> TestDesktop::workArea() const
{
    auto* x = asDisplay (display);
    const auto area = readItems (x, DefaultRootWindow (x), XInternAtom (x, "_NET_WORKAREA", False),
                                 XA_CARDINAL, 4);
    if (area.size() != 4)
        return { DisplayWidth (x, DefaultScreen (x)), DisplayHeight (x, DefaultScreen (x)) };
    return { (int) area[0], (int) area[1], (int) area[2], (int) area[3] };
}

void TestDesktop::sendToWindowManager (unsigned long window, const char* type,
                                       std::initializer_list<long> values)
{
    auto* x = asDisplay (display);
    sendClientMessage (x, DefaultRootWindow (x), SubstructureRedirectMask | SubstructureNotifyMask,
                       window, type, values);
}

void TestDesktop::closeWindow (unsigned long window)
{
    const auto deleteWindow = XInternAtom (asDisplay (display), "WM_DELETE_WINDOW", False);
    sendMessage (window, "WM_PROTOCOLS", (long) deleteWindow);
}

void TestDesktop::sendMessage (unsigned long window, const char* type, long value)
{
    sendClientMessage (asDisplay (display), window, NoEventMask, window, type,
                       { value, CurrentTime });
}

// The program's error output stays the test's, so what a sanitizer reports in it is seen.
pid_t TestDesktop::startProgram (const std::vector<std::string>& arguments)
{
    return spawn (arguments, displayName, -1, true);
}

bool TestDesktop::waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto started = juce::Time::getMillisecondCounter();
    while (! pumpUntil (condition, 250))
    {
        if (juce::Time::getMillisecondCounter() - started > (juce::uint32) timeoutMs)
            return false;

        auto& screen = juce::Desktop::getInstance();
        for (int i = 0; i < screen.getNumComponents(); ++i)
            if (auto* peer = screen.getComponent (i)->getPeer())
                nudge ((unsigned long) peer->getNativeHandle());
    }
    return true;
}

bool TestDesktop::waitUntilShown (const juce::Component& component)
{
    return waitUntil ([this, &component] { return isShownOnScreen (component); });
}

// A program started here reads its X connection the same way: a close request once waited in it
// under load until the next event came.
juce::String TestDesktop::waitForEnd (pid_t program, unsigned long programWindow, int timeoutMs)
{
    const auto started = juce::Time::getMillisecondCounter();
    int status = 0;
    for (int round = 1; waitpid (program, &status, WNOHANG) == 0; ++round)
    {
        if (juce::Time::getMillisecondCounter() - started > (juce::uint32) timeoutMs)
            return "still running after " + juce::String (timeoutMs) + " ms";
        if (round % 12 == 0)
            nudge (programWindow);
        juce::Thread::sleep (20);
    }
    if (WIFSIGNALED (status))
        return "ended by signal " + juce::String (WTERMSIG (status));
    return "exit " + juce::String (WEXITSTATUS (status));
}

void TestDesktop::nudge (unsigned long window)
{
    sendMessage (window, "VELMORA_TEST_NUDGE", 0);
}

unsigned long TestDesktop::createHostWindow (juce::Rectangle<int> bounds)
{
    auto* x = asDisplay (display);
    const auto window = XCreateSimpleWindow (x, DefaultRootWindow (x), bounds.getX(), bounds.getY(),
                                             (unsigned int) bounds.getWidth(),
                                             (unsigned int) bounds.getHeight(), 0, 0, 0);
    XStoreName (x, window, "Plug-in host");
    XMapWindow (x, window);
    XSync (x, False);
    return window;
}

void TestDesktop::destroyHostWindow (unsigned long window)
{
    auto* x = asDisplay (display);
    XDestroyWindow (x, window);
    XSync (x, False);
}

void TestDesktop::moveMouse (juce::Point<int> position)
{
    auto* x = asDisplay (display);
    XTestFakeMotionEvent (x, -1, position.x, position.y, CurrentTime);
    XSync (x, False);
}

void TestDesktop::pressButton()
{
    auto* x = asDisplay (display);
    XTestFakeButtonEvent (x, 1, True, CurrentTime);
    XSync (x, False);
}

void TestDesktop::releaseButton()
{
    auto* x = asDisplay (display);
    XTestFakeButtonEvent (x, 1, False, CurrentTime);
    XSync (x, False);
}

void TestDesktop::click (juce::Point<int> position)
{
    moveMouse (position);
    pressButton();
    releaseButton();
}

void TestDesktop::type (const juce::String& text)
{
    for (const auto c : text)
    {
        const auto keysym =
            c == '.' ? XK_period : (KeySym) juce::CharacterFunctions::toLowerCase (c);
        tapKey (keysym, juce::CharacterFunctions::isUpperCase (c));
    }
}

void TestDesktop::pressKey (const char* keyName)
{
    tapKey (XStringToKeysym (keyName), false);
}

void TestDesktop::tapKey (unsigned long keysym, bool withShift)
{
    auto* x = asDisplay (display);
    const auto shift = XKeysymToKeycode (x, XK_Shift_L);
    const auto key = XKeysymToKeycode (x, keysym);
    if (key == 0)
        throw std::runtime_error ("no key for this character on the test's keyboard");

    if (withShift)
        XTestFakeKeyEvent (x, shift, True, CurrentTime);
    XTestFakeKeyEvent (x, key, True, CurrentTime);
    XTestFakeKeyEvent (x, key, False, CurrentTime);
    if (withShift)
        XTestFakeKeyEvent (x, shift, False, CurrentTime);
    XSync (x, False);
}

int countDifferingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight();

    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                ++differing;
    return differing;
}
} // namespace VLW::Test
