#include "RegularFileReader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VLW
{
namespace
{
// Without O_NONBLOCK, opening a named pipe waits until someone opens it for writing. A terminal
// must not become this process's controlling one either.
constexpr int readingFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

bool isRegularWithin (const struct stat& status, std::size_t maxBytes)
{
    return S_ISREG (status.st_mode) && status.st_size >= 0
           && (std::size_t) status.st_size <= maxBytes;
}

// The file that the path handle names, opened for reading; -1 when it cannot be, or when what
// was opened is not the file that was checked.
int openCheckedFile (int pathHandle, const std::string& path, const struct stat& checked)
{
    // Through the handle the very file checked is opened, whatever its name means by now.
    const auto throughHandle = "/proc/self/fd/" + std::to_string (pathHandle);
    int handle = ::open (throughHandle.c_str(), readingFlags);

    // Without /proc the name is opened again; a swap in between is caught below, though only
    // after the open.
    if (handle < 0 && errno == ENOENT)
        handle = ::open (path.c_str(), readingFlags);
    if (handle < 0)
        return -1;

    struct stat opened = {};
    if (::fstat (handle, &opened) == 0 && opened.st_dev == checked.st_dev
        && opened.st_ino == checked.st_ino)
        return handle;

    ::close (handle);
    return -1;
}
} // namespace

std::optional<std::string> RegularFileReader::readWhole (const std::string& path,
                                                         std::size_t maxBytes)
{
    // A handle that only names the file, so its type is known before anything is opened: opening
    // a device can have effects of its own, and opening a named pipe wakes whoever waits on it.
    const int pathHandle = ::open (path.c_str(), O_PATH | O_CLOEXEC);
    if (pathHandle < 0)
        return std::nullopt;

    struct stat status = {};
    const bool readable = ::fstat (pathHandle, &status) == 0 && isRegularWithin (status, maxBytes);
    const int handle = readable ? openCheckedFile (pathHandle, path, status) : -1;
    ::close (pathHandle);
    if (handle < 0)
        return std::nullopt;

    auto bytes = readOpened (handle, maxBytes);
    ::close (handle);
    return bytes;
}

std::optional<std::string> RegularFileReader::readOpened (int handle, std::size_t maxBytes)
{
    // Checked again on the opened file, which may have grown since.
    struct stat status = {};
    if (::fstat (handle, &status) != 0 || ! isRegularWithin (status, maxBytes))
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
