#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/**
    The media explorer's folder scanning thread ("FolderScanner"): lists the audio files below
    one folder or several root folders and publishes them sorted by name.

    The message thread starts a scan and reads `scanning`, `filesFound` and `finished`; once
    `finished` is set, `results` (under `resultsLock`) holds the complete list. A scan asked to
    stop publishes nothing. The thread checks for a stop before every directory entry, so stops
    are always cooperative and short.
*/
class MediaFolderScanner : public juce::Thread
{
public:
    MediaFolderScanner();
    ~MediaFolderScanner() override;

    /** Stops a running scan (waiting for it), then scans `folders` in order. */
    void startScan (const std::vector<juce::String>& folders);
    void startScan (const juce::String& folder);

    /** Asks a running scan to stop and waits for it to end. */
    void stopScan();

    void run() override;

    std::vector<juce::String> roots;       // written only while the thread is stopped
    std::vector<juce::File> results;       // the last complete scan, sorted; under resultsLock
    std::atomic<int> filesFound { 0 };     // files collected so far by the running scan
    std::atomic<bool> scanning { false };  // a scan runs
    std::atomic<bool> finished { false };  // a scan completed; cleared by startScan and the take-over
    juce::CriticalSection resultsLock;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaFolderScanner)
};
