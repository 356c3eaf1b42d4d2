#include "processor/XmlNestingGuard.h"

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
// The reader can loop for ever on a processing instruction among an element's children. The
// system writes none but the leading declaration, and escapes every '<' in values, so any "<?"
// after the declaration, quoted or not, marks a text that is not ours.
bool hasInstructionAfterDeclaration (std::string_view text)
{
    auto start = text.find_first_not_of (" \t\r\n");
    if (start != std::string_view::npos && text.substr (start, 2) == "<?")
    {
        const auto end = text.find ("?>", start + 2);
        start = end == std::string_view::npos ? text.size() : end + 2;
    }
    return start < text.size() && text.find ("<?", start) != std::string_view::npos;
}
} // namespace

bool XmlNestingGuard::isWithinLimit (const char* text, size_t numBytes, int depthLimit)
{
    if (text == nullptr)
        return numBytes == 0;

    // The reader stops at a zero character.
    const std::string_view whole (text, strnlen (text, numBytes));
    if (hasInstructionAfterDeclaration (whole))
        return false;

    Scanner scanner (whole.data(), whole.size());
    int depth = 0;

    while (! scanner.atEnd())
    {
        if (scanner.next() != '<')
        {
            scanner.skip (1);
            continue;
        }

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
