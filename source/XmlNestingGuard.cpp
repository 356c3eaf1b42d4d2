#include "XmlNestingGuard.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace VLW
{
namespace
{
class Scanner
{
public:
    Scanner (const char* text, size_t numBytes) : rest (text, numBytes) {}

    bool startsWith (std::string_view prefix) const
    {
        return rest.substr (0, prefix.size()) == prefix;
    }

    bool atEnd() const { return rest.empty(); }
    char next() const { return rest.front(); }
    void skip (size_t count) { rest.remove_prefix (std::min (count, rest.size())); }

    // Moves past the terminator; false when there is none (the reader stops there too).
    bool skipPast (std::string_view terminator)
    {
        const auto position = rest.find (terminator);
        if (position == std::string_view::npos)
            return false;
        skip (position + terminator.size());
        return true;
    }

    // Comments and processing instructions may stand between tags and between attributes.
    // Returns false at a "<!" or "<?" construct that is not complete.
    bool skipCommentOrInstruction (bool& skipped)
    {
        skipped = false;
        if (startsWith ("<!--"))
        {
            skip (4);
            skipped = true;
            return skipPast ("-->");
        }
        if (startsWith ("<?"))
        {
            skip (2);
            skipped = true;
            return skipPast ("?>");
        }
        return true;
    }

private:
    std::string_view rest;
};

// Inside a start tag, after its '<': reads to the tag's end. Returns +1 for an element that
// opens a level, 0 for one that closes itself, -1 for text that cannot be accepted.
int readStartTag (Scanner& scanner)
{
    while (! scanner.atEnd())
    {
        if (scanner.startsWith ("<?"))
            return -1;

        bool skipped = false;
        if (! scanner.skipCommentOrInstruction (skipped))
            return -1;
        if (skipped)
            continue;

        const char c = scanner.next();

        if (c == '/' && scanner.startsWith ("/>"))
        {
            scanner.skip (2);
            return 0;
        }
        if (c == '>')
        {
            scanner.skip (1);
            return 1;
        }
        if (c == '<')
            return -1;
        if (c == '"' || c == '\'')
        {
            scanner.skip (1);
            if (! scanner.skipPast (std::string_view (&c, 1)))
                return -1;
            continue;
        }
        scanner.skip (1);
    }
    return -1;
}
} // namespace

bool XmlNestingGuard::isWithinLimit (const char* text, size_t numBytes, int depthLimit)
{
    if (text == nullptr)
        return numBytes == 0;

    // The reader stops at a zero character.
    Scanner scanner (text, strnlen (text, numBytes));
    int depth = 0;
    bool rootStarted = false;

    while (! scanner.atEnd())
    {
        if (scanner.next() != '<')
        {
            scanner.skip (1);
            continue;
        }

        // The reader can loop for ever on a processing instruction after the root's start; the
        // system writes none but the declaration before it.
        if (rootStarted && scanner.startsWith ("<?"))
            return false;

        bool skipped = false;
        if (! scanner.skipCommentOrInstruction (skipped))
            return false;
        if (skipped)
            continue;

        if (scanner.startsWith ("<![CDATA["))
        {
            if (! scanner.skipPast ("]]>"))
                return false;
            continue;
        }

        if (scanner.startsWith ("<!"))
            return false;

        if (scanner.startsWith ("</"))
        {
            if (! scanner.skipPast (">"))
                return false;
            depth = depth > 0 ? depth - 1 : 0;
            continue;
        }

        scanner.skip (1);
        rootStarted = true;
        const int opened = readStartTag (scanner);
        if (opened < 0)
            return false;

        depth += opened;
        if (depth > depthLimit)
            return false;
    }

    return true;
}
} // namespace VLW
