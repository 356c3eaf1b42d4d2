/*
 * Reads every .txt file directly in the Vorlundwerk sub-folder under the local application data
 * folder, without recursing, and joins their lines. Empty lines are dropped.
 */
#include "EventLogFile.h"
#include "SystemFolders.h"

namespace VLW::Test
{
juce::StringArray readEventLog (const juce::String& subFolder)
{
    const auto folder = juce::File (juce::String (SystemFolders::localAppData()))
                            .getChildFile ("Vorlundwerk")
                            .getChildFile (subFolder);

    juce::StringArray lines;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.txt"))
        lines.addLines (file.loadFileAsString());

    lines.removeEmptyStrings();
    return lines;
}
} // namespace VLW::Test
