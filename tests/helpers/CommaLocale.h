#pragma once

#include <locale>
#include <optional>
#include <string>

namespace VLW::Test
{
/*  The process in a locale that writes a decimal comma and groups thousands with a point
    (de_DE.UTF-8, which the build compiles into a folder of its own), as a host that takes the
    user's locale would leave it: for the C library through setlocale, and as the global locale
    of the C++ streams. Both, and LOCPATH, are as before once it goes. A process that cannot have
    the locale fails the test. Make it before the objects under test, so their threads start in
    the locale.
*/
class CommaLocale
{
public:
    static constexpr const char* name = "de_DE.UTF-8";

    CommaLocale();
    ~CommaLocale();

    CommaLocale (const CommaLocale&) = delete;
    CommaLocale& operator= (const CommaLocale&) = delete;

private:
    const std::string previousCLocale;
    const std::locale previousGlobal;
    const std::optional<std::string> previousLocPath;
};
} // namespace VLW::Test
