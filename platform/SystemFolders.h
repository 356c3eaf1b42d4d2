#pragma once

#include <string>

namespace VLW
{
// Where the per-user and shared folders live on this platform. Everything follows HOME and the
// XDG variables, so a process run with another HOME never touches the user's real folders.
class SystemFolders
{
public:
    // $XDG_DATA_HOME, else ~/.local/share (the event log).
    static std::string localAppData();

    // $XDG_CONFIG_HOME, else ~/.config (IP file, device settings).
    static std::string roamingAppData();

    // $XDG_DOCUMENTS_DIR, else ~/Documents: the folder that every instance of the user shares
    // (presets).
    static std::string sharedDocuments();

private:
    static std::string fromEnvironment (const char* variable, const char* fallbackBelowHome);
    static std::string homeFolder();
};
} // namespace VLW
