#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/**
    The media explorer's rules for audio files and folders, shared by the folder scanner, the
    folder tree, the cache and the drags. A folder is named by its full path text; "*ALL*" stands
    for every root folder together.
*/
namespace MediaFiles
{
    /** The folder key of the "All Folders" entry. */
    inline const juce::String allFoldersKey { "*ALL*" };

    /** True for a name ending in .wav, .ogg, .aif, .aiff or .caf, in any letter case. */
    bool isListedAudioFile (const juce::String& fileName);

    /** The folder's path followed by one "/". */
    juce::String folderPrefix (const juce::String& folder);

    /** True when `path` is `folder` itself or lies below it (letter case counts). */
    bool isAtOrInside (const juce::String& path, const juce::String& folder);

    /** True when `path` lies below `folder` (letter case counts). */
    bool liesInside (const juce::String& path, const juce::String& folder);

    /** Sorts by file name alone, compared in upper case code point by code point; files of one
        name keep their full paths in order. */
    void sortByName (std::vector<juce::File>& files);

    /** Sorts by name and drops repeated full paths. */
    void sortByNameUnique (std::vector<juce::File>& files);

    /** The listed audio files in `folder` and all folders below it, hidden ones included, in no
        particular order. Symbolic links are followed unless they lead back into a folder already
        walked. `shouldStop` is asked before each entry (an empty result when it says yes);
        `onFound` hears the running count. */
    std::vector<juce::File> findAudioFiles (const juce::File& folder, const std::function<bool()>& shouldStop = {},
                                            const std::function<void (int)>& onFound = {});

    /** The files of `files` that lie inside `folder`, in their order. */
    std::vector<juce::File> filesInside (const std::vector<juce::File>& files, const juce::String& folder);

    /** The full path of an existing folder named by an absolute path text; empty otherwise. */
    juce::String parseFolder (const juce::String& text);

    /** The direct sub-folders of `folder`, hidden ones included, sorted by full path without
        regard to letter case. */
    std::vector<juce::File> subFolders (const juce::File& folder);
}
