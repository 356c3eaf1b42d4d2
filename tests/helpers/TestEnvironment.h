#pragma once

#include <string>

namespace VLW::Test
{
// Makes a test process safe and self-contained before anything else runs:
// - refuses to run unless the process sits in a private network namespace (loopback and the
//   test's own "vt*" interfaces only), so nothing can reach the machine's real interfaces;
// - moves the process into a fresh namespace of its own with loopback up, so tests running in
//   parallel never share ports or interfaces;
// - points HOME and the XDG folders at a fresh temporary folder;
// - installs an X error handler, since a bare Xvfb without a window manager makes JUCE's
//   window code fail on atoms it does not know.
class TestEnvironment
{
public:
    static void enter();

    // The temporary home of this process.
    static std::string home();

    // Ends the process unless only loopback and test interfaces ("vt...") are visible.
    static void refuseUnlessPrivateNetwork();

private:
    static void enterOwnNetworkNamespace();
    static void useTemporaryHome();
    static void ignoreXErrors();
};
} // namespace VLW::Test
