/*
 * Scans /proc/self/status for the line that starts with "VmRSS:" and parses the number after it,
 * giving -1 when no such line is found.
 */
#include "ResidentMemory.h"

#include <fstream>
#include <string>

namespace VLW::Test
{
long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return -1;
}
} // namespace VLW::Test
