#pragma once

#include "ui/main/GridServices.h"

#include <juce_core/juce_core.h>

#include <functional>

class Context;

/**
    Audio files dropped on an empty pad, from the desktop or from the media explorer: picks
    the importable files, has the sample loader import them as sample boxes from the drop
    box on, runs loop detection on the new boxes and reports the files that were too long or
    could not be loaded.

    Message thread only. Loader and detection results are checked against a weak reference.
    Folder searches follow no symbolic links and stop after a fixed number of entries, so a
    link loop or a huge tree cannot hang the drag; while hovering they stop at the first
    audio file.
*/
class PadFileDrop
{
public:
    static constexpr const char* audioWildcards = "*.wav;*.aif;*.aiff;*.mp3;*.ogg;*.caf";
    static constexpr const char* audioExtensions = "wav;aif;aiff;mp3;ogg;caf";
    static constexpr int maxFilesFound = 4096;
    static constexpr int maxEntriesVisited = 100000;

    PadFileDrop (Context& context, GridLoader& loader, GridHooks& hooks);
    ~PadFileDrop();

    /** True for a path with an importable extension, in any case. */
    static bool isAudioPath (const juce::String& path);

    /** Importable files under `folder`, in path order: at most `limit`, links not followed. */
    static juce::Array<juce::File> findAudioFiles (const juce::File& folder, int limit = maxFilesFound);

    /** Hover test of a desktop drag: true as soon as one path is an audio file or a folder
        holding one. */
    static bool isInterestedInFiles (const juce::StringArray& paths);

    /** The files a desktop drop imports, in the order of the paths (folders searched). */
    static juce::Array<juce::File> collectDroppedFiles (const juce::StringArray& paths);

    /** Hover test of a media explorer drag: a description array with at least one element. */
    static bool isInterestedInDescription (const juce::var& description);

    /** The files a media explorer drop imports: existing audio files, folders left out. */
    static juce::Array<juce::File> collectExplorerFiles (const juce::var& description);

    /** True when box `boxId` of the project is empty ("type" 0; no "type" counts as occupied). */
    bool canDropOn (int boxId) const;

    /** Imports `files` from box `boxId` on, when that box is empty and there are files. */
    bool importFiles (int boxId, juce::Array<juce::File> files);

    /** The import ended (message thread): the loader's skipped names, then loop detection. */
    void onFilesDroppedLoaded (juce::Array<int> boxIds);

    /** Loop detection ended (message thread): redraw, hide the spinner, report skipped and
        failed files. */
    void onDetectionDone();

    /** One grid timer tick: retries an import the busy loader refused. */
    void tick();

    /** True while a refused import waits for the loader: the grid keeps ticking. */
    bool isBusy() const noexcept { return retry.isWaiting(); }

    /** The report of files skipped for length (`names`, without extension) and of files that
        could not be loaded (`failed`, with extension); empty for none. `loops` names the
        skipped files loops instead of samples (the loop box editor's imports). */
    static juce::String skippedReport (const juce::StringArray& names, const juce::StringArray& failed = {},
                                       bool loops = false);

    static constexpr const char* loadingTitle = "Loading samples";
    static constexpr const char* analyzingTitle = "Analyzing samples...";
    static constexpr const char* skippedTitle = "Samples Skipped";
    static constexpr const char* loopsSkippedTitle = "Loops Skipped";

    juce::StringArray skippedFiles, failedFiles;
    std::function<void()> repaintGrid;

private:
    Context& context;
    GridLoader& loader;
    GridHooks& hooks;
    LoaderRetry retry;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PadFileDrop)
    JUCE_DECLARE_NON_COPYABLE (PadFileDrop)
};
