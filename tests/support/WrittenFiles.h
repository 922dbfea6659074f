#pragma once

#include <juce_core/juce_core.h>

namespace velmor::test
{

/** `count` letters a to z in a seeded random order: text that neither a ZIP archive nor an
    encoder shrinks much, so a file of it has a size the test can place. */
inline juce::String randomLetters (int count, int seed)
{
    juce::Random random (seed);
    juce::String text;
    text.preallocateBytes ((size_t) count + 1);

    for (int i = 0; i < count; ++i)
        text << juce::String::charToString ((juce::juce_wchar) ('a' + random.nextInt (26)));

    return text;
}

/** Every byte of a file (empty when it is missing). */
inline juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** The names of everything in a folder (hidden ones too), sorted. */
inline juce::StringArray folderListing (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                    juce::File::FollowSymlinks::no))
        names.add (child.getFileName());

    names.sort (false);
    return names;
}

} // namespace velmor::test
