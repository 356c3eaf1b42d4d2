#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace VLW
{
// Reads a file from a folder that anyone may put anything into. Only a regular file is opened and
// read: a named pipe, a device or a link to one is refused without being opened, and no more than
// one byte past the limit is ever read, whatever size the file reports.
class RegularFileReader
{
public:
    // The whole regular file at path when it holds at most maxBytes bytes; nothing when it
    // cannot be opened, is no regular file, holds more, or a read fails.
    static std::optional<std::string> readWhole (const std::string& path, std::size_t maxBytes);

private:
    static std::optional<std::string> readOpened (int handle, std::size_t maxBytes);
};
} // namespace VLW
