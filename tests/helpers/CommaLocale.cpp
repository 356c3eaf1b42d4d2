/*
 * Saves the C locale's name, the global C++ locale and LOCPATH, then switches both locales to the
 * comma locale from the test folder. The destructor puts all three back. The members are
 * initialised before the constructor's body, so each holds the state from before the switch.
 */
#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace VLW::Test
{
namespace
{
std::optional<std::string> environmentVariable (const char* variable)
{
    const char* value = std::getenv (variable);
    // An unset variable gives nullopt rather than an empty string, so the destructor can unset it
    // again.
    return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
}

bool writesADecimalComma()
{
    return std::strcmp (std::localeconv()->decimal_point, ",") == 0;
}
} // namespace

CommaLocale::CommaLocale()
    : previousCLocale (std::setlocale (LC_ALL, nullptr)),
      previousLocPath (environmentVariable ("LOCPATH"))
{
    // glibc reads LOCPATH at each setlocale call.
    setenv ("LOCPATH", VELMORA_TEST_LOCALE_DIR, 1);

    // If the C locale fails, the C++ locale is not tried.
    if (std::setlocale (LC_ALL, name) == nullptr || ! writesADecimalComma())
    {
        ADD_FAILURE() << "the locale " << name << " cannot be had from " VELMORA_TEST_LOCALE_DIR;
        return;
    }

    try
    {
        std::locale::global (std::locale (name));
    }
    catch (const std::runtime_error& error)
    {
        ADD_FAILURE() << "the C++ streams cannot have the locale " << name << ": " << error.what();
    }
}

CommaLocale::~CommaLocale()
{
    std::locale::global (previousGlobal);
    // The C library locale is restored by the name it had, as setlocale reported it.
    std::setlocale (LC_ALL, previousCLocale.c_str());

    if (previousLocPath.has_value())
        setenv ("LOCPATH", previousLocPath->c_str(), 1);
    else
        unsetenv ("LOCPATH");
}
} // namespace VLW::Test
