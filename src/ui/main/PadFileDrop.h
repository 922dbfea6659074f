#pragma once

#include "ui/main/GridServices.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <memory>

class Context;

/**
    Audio files dropped on an empty pad, from the desktop or from the media explorer: picks
    the importable files, has the sample loader import them as sample boxes from the drop
    box on, runs loop detection on the new boxes and reports every dropped file that was not
    imported: too long, not loadable, of another type, or a folder without audio files. A drop
    on a pad that is taken says why nothing was imported, naming each file.

    Drops made while earlier ones are still imported or analysed are each carried out: an
    import waits for the loader behind the earlier ones, and the detection of a drop waits for
    the one under way, so every drop's boxes are analysed. A drop that waited finds out first
    whether its pad is still empty and its project still open; when not, the report says that
    nothing was imported, naming its files. The spinner goes once the last analysis ends, with
    one report for the drops that have something to report.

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

    /** What a drop brings: the files to import, in the order dropped, and the names of what
        was dropped but is not imported. */
    struct DropList
    {
        juce::Array<juce::File> files;
        juce::StringArray otherTypes;    // file names with another extension
        juce::StringArray foldersWithoutAudio;
        juce::StringArray missing;       // explorer items whose file is gone, with extension
        juce::StringArray dropped;       // names of the dropped files and folders that bring `files`

        bool leftOut() const noexcept;
    };

    /** Hover test of a desktop drag: any path. Every drop is taken so that what cannot be
        imported is named in the report. */
    static bool isInterestedInFiles (const juce::StringArray& paths);

    /** What a desktop drop imports, in the order of the paths (folders searched); a path
        with an importable extension is taken whether or not it exists (the loader reports it). */
    static DropList collectDroppedFiles (const juce::StringArray& paths);

    /** Hover test of a media explorer drag: a description array with at least one element. */
    static bool isInterestedInDescription (const juce::var& description);

    /** What a media explorer drop imports: existing audio files; folders and other files are
        named as of another type, paths that lead nowhere as missing. */
    static DropList collectExplorerFiles (const juce::var& description);

    /** True when box `boxId` of the project is empty ("type" 0; no "type" counts as occupied). */
    bool canDropOn (int boxId) const;

    /** Imports the list's files from box `boxId` on, when that box is empty and there are
        files; what the list leaves out is reported when the import ends, or at once when
        there is nothing to import. While the loader is busy the import waits for it. */
    bool importFiles (int boxId, DropList list);

    /** A drop of `list` on box `boxId` that is not empty: the report says that nothing was
        imported, and why, naming each file. A program box looks like an empty pad. */
    void refuseDropOn (int boxId, const DropList& list);

    /** The report of a drop refused by a box of kind `boxType` ("type", -1 for none): the
        dropped audio named under the pad's reason, the rest under their own. */
    static juce::String refusedReport (int boxType, const DropList& list);

    /** One grid timer tick: retries an import the busy loader refused. */
    void tick();

    /** True while a refused import waits for the loader: the grid keeps ticking. */
    bool isBusy() const noexcept { return retry.isWaiting(); }

    /** The report of a drop that waited and found its pad taken (`boxType`, as refusedReport)
        or, with `projectChanged`, another project open. */
    static juce::String waitedReport (int boxType, bool projectChanged, const DropList& list);

    /** The report of files skipped for length (`names`, without extension), of files that
        could not be loaded (`failed`, with extension) and of what a drop left out; empty for
        none. `loops` names the skipped files loops instead of samples (the loop box editor's
        imports). */
    static juce::String skippedReport (const juce::StringArray& names, const juce::StringArray& failed = {},
                                       bool loops = false, const DropList& leftOut = {});

    static constexpr const char* loadingTitle = "Loading samples";
    static constexpr const char* analyzingTitle = "Analyzing samples...";
    static constexpr const char* skippedTitle = "Samples Skipped";
    static constexpr const char* loopsSkippedTitle = "Loops Skipped";

    std::function<void()> repaintGrid;

private:
    // One drop, from the drop to the end of its boxes' analysis.
    struct Job
    {
        int boxId = 0;
        DropList list;
        int project = 0;   // the Context's model replacements at the drop
        juce::Array<int> boxIds;
        juce::StringArray skipped, failed;
    };

    using JobPtr = std::shared_ptr<Job>;

    bool startImport (const JobPtr& job);
    void imported (const JobPtr& job, juce::Array<int> boxIds);
    void analyseNext();
    void analysed();
    void report (const juce::String& text);

    Context& context;
    GridLoader& loader;
    GridHooks& hooks;
    LoaderRetry retry;
    std::deque<JobPtr> analyses;   // imported drops; the first one's boxes are being analysed
    juce::StringArray reports;     // of the drops analysed while others wait

    JUCE_DECLARE_WEAK_REFERENCEABLE (PadFileDrop)
    JUCE_DECLARE_NON_COPYABLE (PadFileDrop)
};
