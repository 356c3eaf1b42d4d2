#pragma once

#include <juce_core/juce_core.h>
#include <string>

#ifndef VLW_SOURCE_PATH
#define VLW_SOURCE_PATH __FILE__
#endif

// Appends one line "code:::message:::file:::line:::" to the date-named log file in the local
// application-data folder under "Vorlundwerk/<subFolder>". Never reports a failure; callable
// from any thread.
void writeLog (int code, juce::String message, const char* sourcePath, int line,
               std::string subFolder);
