/*
 * Builds the damaged preset files for the tests. Each entry's content is made here, and writeInto
 * turns it into a file in a folder. A regular file receives its bytes. The other two kinds become
 * a named pipe or a link to /dev/zero.
 */
#include "DamagedPresetFiles.h"

#include <sys/stat.h>

namespace VLW::Test
{
namespace
{
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock randomBytes (size_t size)
{
    juce::MemoryBlock bytes (size);
    // A fixed seed gives the same 4096 bytes on every run.
    juce::Random (20240611).fillBitsRandomly (bytes.getData(), bytes.getSize());
    return bytes;
}

juce::String deeplyNested (int depth)
{
    // For a depth of 200000, this gives one VMZ element holding 200000 nested PARAM elements,
    // closed in order, so the text stays well-formed.
    return "<VMZ>" + juce::String::repeatedString ("<PARAM>", depth)
           + juce::String::repeatedString ("</PARAM>", depth) + "</VMZ>";
}

juce::String twentyMegabytesOfText()
{
    const juce::String line ("A reverb preset is no novel. ");
    // The line is 29 characters, so 20971520 / 29 = 723155 copies are made, 20971495 characters in
    // all.
    return juce::String::repeatedString (line, 20 * 1024 * 1024 / line.length());
}
} // namespace

juce::File DamagedPresetFile::writeInto (const juce::File& folder) const
{
    const auto file = folder.getChildFile (name + ".fxb");
    // Deleting first means mkfifo does not fail on an existing name, and appendData does not add
    // to old content.
    file.deleteFile();

    switch (kind)
    {
    case Kind::namedPipe:
        ::mkfifo (file.getFullPathName().toRawUTF8(), 0600);
        break;
    case Kind::linkToEndlessDevice:
        juce::File ("/dev/zero").createSymbolicLink (file, true);
        break;
    case Kind::regularFile:
        // Not replaceWithData: given no bytes, it deletes the file instead of leaving it empty.
        file.create();
        file.appendData (content.getData(), content.getSize());
        break;
    }
    return file;
}

std::vector<DamagedPresetFile> damagedPresetFiles (const juce::File& savedPreset)
{
    const auto saved = savedPreset.loadFileAsString();

    std::vector<DamagedPresetFile> files;
    // An empty content gives a regular file with no bytes at all.
    files.push_back ({ "zero", {} });
    files.push_back ({ "truncated", bytesOf (saved.substring (0, saved.length() / 2)) });
    files.push_back ({ "random", randomBytes (4096) });
    files.push_back (
        { "foreign", bytesOf (saved.replace ("<VMZ", "<BANK").replace ("</VMZ>", "</BANK>")) });
    files.push_back ({ "deep", bytesOf (deeplyNested (200000)) });
    files.push_back ({ "huge", bytesOf (twentyMegabytesOfText()) });
    // Well-formed, but past any size a preset has.
    files.push_back (
        { "padded",
          bytesOf (saved.replace ("</VMZ>", "<!--" + juce::String::repeatedString (" ", 1024 * 1024)
                                                + "--></VMZ>")) });
    files.push_back ({ "pipe", {}, DamagedPresetFile::Kind::namedPipe });
    files.push_back ({ "device", {}, DamagedPresetFile::Kind::linkToEndlessDevice });
    return files;
}
} // namespace VLW::Test
