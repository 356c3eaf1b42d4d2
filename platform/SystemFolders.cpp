/*
 * Finds per-user folders from absolute XDG variables, else fixed paths below the home folder,
 * taken from HOME or the password database.
 */
#include "SystemFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace VLW
{
std::string SystemFolders::localAppData()
{
    return fromEnvironment ("XDG_DATA_HOME", ".local/share");
}

std::string SystemFolders::roamingAppData()
{
    return fromEnvironment ("XDG_CONFIG_HOME", ".config");
}

std::string SystemFolders::sharedDocuments()
{
    return fromEnvironment ("XDG_DOCUMENTS_DIR", "Documents");
}

std::string SystemFolders::fromEnvironment (const char* variable, const char* fallbackBelowHome)
{
    // The XDG rules ignore relative paths.
    if (const char* value = std::getenv (variable); value != nullptr && value[0] == '/')
        return value;

    // With no home at all the result is empty, which ipFileFolder treats as nowhere to write.
    const auto home = homeFolder();
    return home.empty() ? std::string() : home + "/" + fallbackBelowHome;
}

std::string SystemFolders::homeFolder()
{
    // An empty HOME is passed over for the password entry.
    if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] != '\0')
        return home;

    if (const passwd* entry = getpwuid (getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;

    return {};
}
} // namespace VLW
