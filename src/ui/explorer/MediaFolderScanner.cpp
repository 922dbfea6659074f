/*
 * Walks the root folders on a background thread and joins their files into one sorted list, handed
 * over under a lock. Each start first waits for the previous run to end, so roots and flags are
 * reset with no scan running. `finished` is raised only after the list is stored.
 */
#include "ui/explorer/MediaFolderScanner.h"

#include "ui/explorer/MediaFiles.h"

MediaFolderScanner::MediaFolderScanner() : juce::Thread ("FolderScanner") {}

MediaFolderScanner::~MediaFolderScanner()
{
    stopScan();
}

void MediaFolderScanner::stopScan()
{
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void MediaFolderScanner::startScan (const juce::String& folder)
{
    startScan (std::vector<juce::String> { folder });
}

void MediaFolderScanner::startScan (const std::vector<juce::String>& folders)
{
    stopScan();
    roots = folders;

    {
        const juce::ScopedLock sl (resultsLock);
        results.clear();
    }

    // Reset before the thread starts; done afterwards, it could wipe out the `finished` of a very
    // quick scan.
    filesFound = 0;
    finished = false;
    scanning = true;

    if (! startThread (juce::Thread::Priority::normal))
        scanning = false;
}

void MediaFolderScanner::run()
{
    std::vector<juce::File> found;
    const auto shouldStop = [this] { return threadShouldExit(); };

    for (const auto& root : roots)
    {
        if (threadShouldExit())
            break;

        const auto before = (int) found.size();
        // With 40 files from earlier roots, the third hit in this one publishes 43.
        auto files = MediaFiles::findAudioFiles (juce::File (root), shouldStop,
                                                 [this, before] (int n) { filesFound = before + n; });
        found.insert (found.end(), std::make_move_iterator (files.begin()), std::make_move_iterator (files.end()));
        filesFound = (int) found.size();
    }

    if (threadShouldExit())
    {
        scanning = false;
        return;
    }

    MediaFiles::sortByName (found);

    {
        const juce::ScopedLock sl (resultsLock);
        results = std::move (found);
    }

    scanning = false;
    finished = true;
}
