#include "device_link/EventLog.h"
#include "device_link/FolderNames.h"
#include "SystemFolders.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <locale>
#include <mutex>

namespace
{
// The file name is made once per process, at the first call, from the local date then; a
// process that runs past midnight keeps writing into the file of its first day.
const std::string& logFileName()
{
    static std::once_flag made;
    static std::string name;

    std::call_once (made, [] {
        const std::time_t now = std::time (nullptr);
        std::tm local {};
        localtime_r (&now, &local);
        char buffer[80] {};
        std::strftime (buffer, sizeof (buffer), "%d-%m-%Y", &local);
        name = std::string (buffer) + ".txt";
    });

    return name;
}

std::string fileField (const char* sourcePath)
{
    const std::string path (sourcePath != nullptr ? sourcePath : "");
    const auto backslash = path.find_last_of ('\\');
    return backslash == std::string::npos ? path : path.substr (backslash + 1);
}

void createFolder (const std::filesystem::path& folder)
{
    std::error_code ignored;
    if (! std::filesystem::is_directory (folder, ignored))
        std::filesystem::create_directories (folder, ignored);
}
} // namespace

void writeLog (int code, juce::String message, const char* sourcePath, int line,
               std::string subFolder)
{
    // Without the folder there is no log: never a file in the working directory.
    const auto base = VLW::SystemFolders::localAppData();
    if (base.empty())
        return;

    auto path = std::filesystem::path (base) / "Vorlundwerk";
    createFolder (path);
    const auto folderName = juce::String::fromUTF8 (subFolder.data(), (int) subFolder.size());
    path /= VLW::FolderNames::deviceFolder (folderName).toStdString();
    createFolder (path);
    path /= logFileName();

    std::ofstream file (path, std::ios::app);
    if (! file)
        return;

    // A host may make the user's locale the global one, which would group the digits of codes
    // and line numbers.
    file.imbue (std::locale::classic());
    file << code << ":::" << message.toStdString() << ":::" << fileField (sourcePath)
         << ":::" << line << ":::" << '\n';
}
