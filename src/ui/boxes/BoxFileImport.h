#pragma once

#include "samples/SampleFile.h"
#include "ui/main/GridServices.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <optional>

class SampleTools;

/**
    A file or folder import into a loop or sample box, as the box editors run it: the open
    buttons silence every voice, show the spinner and open the chooser through the editor's
    SampleTools; the loader's answer is kept until the editor's timer applies it (tick), which
    then hides the spinner, ends the loader's job and reports the files skipped for their
    length. An import the busy loader refuses waits and is tried again on each tick; after
    30 s of refusals the spinner goes and the user is told. Message thread.
*/
class BoxFileImport
{
public:
    static constexpr int retryTicks = 455;   // 30 s of 66 ms ticks

    /** What the import asks of the processor. Unset ones are skipped. */
    struct Hooks
    {
        std::function<void()> silenceAllVoices;
        std::function<bool()> hostPlaying;                 // the host drives the transport
        std::function<void()> updateSpinner;               // shows the loader's progress again
        std::function<void()> finishLoading;               // hides the spinner and ends the loader's job
        std::function<void()> hideSpinner;
        std::function<void (const juce::String& title, const juce::String& text)> alert;
    };

    BoxFileImport (bool loopEditor, SampleTools& tools, Hooks hooks);
    ~BoxFileImport();

    /** The open-file (folder false) or open-folder button: false when the host plays, which
        only silences the voices. */
    bool open (int firstBox, bool folder);

    /** The chooser's answer (a test stands in for the user here). */
    void filesChosen (int firstBox, const juce::Array<juce::File>& files);
    void folderChosen (int firstBox, const juce::File& folder);

    /** One timer tick while `loadingFile`: retries a refused import, shows progress, and once
        the result is there ends the loader's job, applies the result (onResult), ends the
        import (onFinished) and reports skipped files. The job ends first: what applying the
        result asks of the loader (a tempo conversion's reload) is not cancelled with it. */
    void tick();

    /** True for a result that describes a loaded file. */
    static bool succeeded (const SampleFile& file) noexcept { return file.filled && ! file.error; }

    /** The tempo an imported loop of `sourceBpm` takes with "autoConvertTempo" on, when it
        differs from the project tempo ("bpm", 100 when missing): the project tempo and the
        ratio source / project. None when conversion is off or the tempos agree. */
    struct TempoChange
    {
        int bpm = 0;
        double ratio = 1.0;
    };

    static std::optional<TempoChange> autoTempo (const juce::ValueTree& settings, double sourceBpm);

    //==============================================================================
    bool loadingFile = false;
    bool loadedFileReady = false;
    SampleFile loadedFile;
    juce::StringArray skippedFiles;

    /** The result reached this panel: the editor applies it to the box and its controls. */
    std::function<void (const SampleFile&)> onResult;

    /** The loader's answer arrived (before the next tick applies it). */
    std::function<void()> onLoaded;

    /** The import ended, applied or not (the loop editor reloads its waveform here). */
    std::function<void()> onFinished;

private:
    void received (const SampleFile& file);
    void finish();

    const bool loopEditor;
    SampleTools& tools;
    Hooks hooks;
    LoaderRetry retry;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BoxFileImport)
    JUCE_DECLARE_NON_COPYABLE (BoxFileImport)
};
