#include "RegularFileReader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VLW
{
std::optional<std::string> RegularFileReader::readWhole (const std::string& path,
                                                         std::size_t maxBytes)
{
    // Without O_NONBLOCK, opening a named pipe waits until someone opens it for writing. A
    // terminal must not become this process's controlling one either.
    const int handle = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (handle < 0)
        return std::nullopt;

    auto bytes = readOpened (handle, maxBytes);
    ::close (handle);
    return bytes;
}

std::optional<std::string> RegularFileReader::readOpened (int handle, std::size_t maxBytes)
{
    // The opened file is the one checked: a name can be swapped for another in between.
    struct stat status = {};
    if (::fstat (handle, &status) != 0 || ! S_ISREG (status.st_mode) || status.st_size < 0
        || (std::size_t) status.st_size > maxBytes)
        return std::nullopt;

    // The file may have grown since, and some report no size at all: one byte past the limit
    // tells.
    std::string bytes;
    bytes.reserve ((std::size_t) status.st_size + 1);
    char chunk[16384];
    while (bytes.size() <= maxBytes)
    {
        const auto wanted = std::min (sizeof (chunk), maxBytes + 1 - bytes.size());
        const auto got = ::read (handle, chunk, wanted);
        if (got == 0)
            return bytes;
        if (got < 0 && errno != EINTR)
            return std::nullopt;
        if (got > 0)
            bytes.append (chunk, (std::size_t) got);
    }
    return std::nullopt;
}
} // namespace VLW
