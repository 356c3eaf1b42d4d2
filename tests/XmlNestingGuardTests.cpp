/*
 * Tests XmlNestingGuard::isWithinLimit against the depth that juce::parseXML actually builds.
 * nested makes texts of a known depth, and depthOf measures the parsed tree. The tests expect the
 * guard to accept depth equal to the limit and reject depth one above it, never to count fewer
 * levels than the parser builds, and to refuse DOCTYPE and unfinished constructs.
 */
#include "processor/XmlNestingGuard.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
using VLW::XmlNestingGuard;

bool withinLimit (const std::string& text, int limit)
{
    return XmlNestingGuard::isWithinLimit (text.data(), text.size(), limit);
}

// Counts element levels and skips text nodes, so a single element gives 1 and each nested element
// adds one.
int depthOf (const juce::XmlElement& element)
{
    int deepest = 0;
    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, depthOf (*child));
    return deepest + 1;
}

// Writes depth copies of open followed by depth copies of close. With "<a/>" and an empty close,
// it gives siblings at one level instead of nesting.
std::string nested (int depth, const std::string& open, const std::string& close)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

TEST (XmlNestingGuard, CountsLevelsAtTheLimit)
{
    EXPECT_TRUE (withinLimit (nested (64, "<a>", "</a>"), 64));
    EXPECT_FALSE (withinLimit (nested (65, "<a>", "</a>"), 64));
    // A very deep text is still refused and must not exhaust the stack.
    EXPECT_FALSE (withinLimit (nested (200000, "<a>", "</a>"), 64));
    EXPECT_TRUE (withinLimit (nested (1000, "<a/>", ""), 2)) << "siblings are not levels";
    EXPECT_TRUE (withinLimit ("", 64));
}

// Each text must be accepted at limit 6 and refused at limit 5. Levels hidden in attributes,
// comments or CDATA must not reduce the count below what the parser builds.
TEST (XmlNestingGuard, NeverCountsFewerLevelsThanTheReaderBuilds)
{
    // Each text is nested 6 deep as the reader sees it, with constructs that could hide levels
    // from a careless count.
    // clang-format off
    const std::string texts[] = {
        nested (6, "<a>", "</a>"),
        nested (6, "<a x=\"/>\">", "</a>"),
        nested (6, "<a x='</a>'>", "</a>"),
        nested (6, "<a><!-- </a> -->", "</a>"),
        nested (6, "<a><![CDATA[</a>]]>", "</a>"),
        nested (6, "<a <!-- \" --> x=\"1\">", "</a>"),
        nested (6, "< a>", "</a>"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + nested (6, "<VMZ p=\"&lt;a&gt;\">", "</VMZ>"),
    };
    // clang-format on

    for (const auto& text : texts)
    {
        const auto xml = juce::parseXML (juce::String (text));
        ASSERT_NE (xml, nullptr) << text;
        ASSERT_EQ (depthOf (*xml), 6) << text;
        EXPECT_TRUE (withinLimit (text, 6)) << text;
        EXPECT_FALSE (withinLimit (text, 5)) << text;
    }
}

// These texts are refused even under a generous limit, because entity expansion or a construct
// left open could hide levels.
TEST (XmlNestingGuard, RefusesDocumentTypesAndUnfinishedConstructs)
{
    for (const std::string text :
         { "<!DOCTYPE a [<!ENTITY e \"<b><b></b></b>\">]><a>&e;</a>", "<a><!-- never closed",
           "<a x=\"never closed", "<a><![CDATA[", "<a <b>", "<a><?pi </a> ?></a>",
           "<VMZ><?pi?>text</VMZ>", "<VMZ><A <?x=\"1\"?>/>t</VMZ>" })
        EXPECT_FALSE (withinLimit (text, 64)) << text;
}
} // namespace
