#pragma once

#include "analysis/MediaExplorerParser.h"
#include "analysis/SampleNameTools.h"
#include "samples/LoaderThreads.h"
#include "samples/SampleBuffer.h"
#include "samples/SampleFile.h"
#include "samples/SampleHelpers.h"
#include "samples/SampleLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class Context;
class SamplePlayerProcessor;

/** The user interface's helper for sample actions: the import dialogs, which hand the
    chosen files or folder to the sample loader and call back when the import is done; the
    conversion of a box between sample and loop; and the automatic conversion of dropped
    samples that are loops, which runs on a worker thread of its own. Each component that
    imports samples owns one. Message thread, except where said. */
class SampleTools : private juce::Timer
{
public:
    SampleTools (Context& context, SamplePlayerProcessor& player);
    ~SampleTools() override;

    //==============================================================================
    // Import dialogs. `box` is the first box to fill; the callback gets the record of the
    // file that filled it (a default record when none did). A busy loader refuses the
    // import and the callback is never called.
    void openSampleFile (int box, std::function<void (SampleFile)> callback);
    void openSampleDirectory (int box, std::function<void (SampleFile, juce::Array<int>)> callback);
    void openLoopFile (int box, std::function<void (SampleFile)> callback);
    void openLoopDirectory (int box, std::function<void (SampleFile)> callback);

    /** The folder the dialogs open in ("lastLoopFolder"), or the documents folder. */
    juce::File getLastLoopFolder();
    void setLastLoopFolder (const juce::Array<juce::File>& files);
    void setLastLoopFolder (const juce::File& file);

    /** Completion of a file dialog (public so that a test can stand in for the user). False
        when the busy loader refused the import (onImportRefused then has it). */
    bool filesChosen (bool loop, int box, const juce::Array<juce::File>& results,
                      std::function<void (SampleFile)> callback);

    /** Completion of a folder dialog; callback takes the record and, for samples, the box ids. */
    bool folderChosen (bool loop, int box, const juce::File& result,
                       std::function<void (SampleFile, juce::Array<int>)> callback);

    /** Gets an import that the busy loader refused: calling `request` asks the loader again
        and returns true once it took the import (see LoaderRetry). Unset, a refused import
        is dropped. */
    std::function<void (std::function<bool()> request)> onImportRefused;

    //==============================================================================
    // Box conversion

    /** Turns sample box `boxId` into a loop box or back (newType 5 or 6). Returns 1 when done
        and the loaded audio stays valid, 2 when done and the box must be loaded again, 3 when
        not done; a box that cannot be converted is left exactly as it was. */
    int convertSBox (int boxId, BoxType newType);

    //==============================================================================
    // Automatic loop conversion

    /** Examines the sample boxes `boxIds` on the worker and turns those that are loops into
        loop boxes; with "autoConvertTempo" on, loops are then loaded at the project tempo.
        The worker reads copies of the boxes and of the settings made by this call. When the
        project tempo has changed by the end of the run, the loops it made get the loader's
        tempo conversion to the new tempo (it starts once the loader is free).
        onDone runs on the message thread after the run, or soon when a run is already
        under way (these ids are then not examined). */
    void autoConvertToLoopsAsync (juce::Array<int> boxIds, std::function<void()> onDone);

    /** The run itself, on the message thread (the asynchronous form runs it on the worker). */
    void autoConvertToLoops (const juce::Array<int>& boxIds);

    /** Stops a run under way and joins the worker: the load of its box gives up at its next
        check, and the run ends before its next box; the run's completion still comes but
        changes nothing more. The loader calls it before the pool is emptied. */
    void stopConversion();

    std::atomic<bool> running { false };
    std::atomic<bool> cancelRequested { false };

    //==============================================================================
    // Loop detection measures

    using AudioEnvelope = MediaExplorerParser::AudioEnvelope;
    using EnvelopeShape = MediaExplorerParser::EnvelopeShape;

    /** The 128-window envelope of the mono mix of a buffer; invalid when it has no audio. */
    static AudioEnvelope buildEnvelope (const SampleBuffer& buffer);

    static EnvelopeShape shapeOf (const AudioEnvelope& envelope) { return MediaExplorerParser::shapeOf (envelope); }

    static float seamCorrEnv (const AudioEnvelope& envelope, int count)
    {
        return MediaExplorerParser::seamCorrEnv (envelope, count);
    }

    static float periodicityCorrEnv (const AudioEnvelope& envelope, double bpm, double seconds)
    {
        return MediaExplorerParser::periodicityCorrEnv (envelope, bpm, seconds);
    }

    //==============================================================================
    SampleNameTools nameTools;
    Context& context;
    SamplePlayerProcessor& player;
    SampleLoader& loader;
    SampleHelpers sampleHelpers;
    std::unique_ptr<juce::FileChooser> fileChooser;

private:
    enum class Verdict { sample, loop, undecided };

    /** A box of a conversion run, a load job of the loader: the box object and the copy the
        worker reads. The worker changes the copy at once and the box through the loader's box
        edits. */
    struct RunBox : SampleLoader::BoxJob
    {
        int id = 0;
    };

    std::vector<RunBox> copyBoxes (const juce::Array<int>& boxIds);
    void runConversion (std::vector<RunBox>& boxes, const SampleSettings& settings);
    void editBox (RunBox& entry, std::function<void (juce::DynamicObject&)> change);
    Verdict quickVerdict (int box, const juce::String& fullPath, const SampleSettings& settings);
    void convertToLoop (RunBox& entry, const juce::String& fullPath, const SampleSettings& settings);
    void reloadIfProcessed (RunBox& entry, const SampleSettings& settings);
    void runTempoStep (std::vector<RunBox>& boxes, const SampleSettings& settings);
    juce::var boxAt (int box);

    static juce::Array<int> madeLoops (const std::vector<RunBox>& boxes, const juce::Array<int>& samples);
    void followTempoChange (const juce::Array<int>& loops, const SampleSettings& settings);
    void startNewTempo();
    void timerCallback() override;

    juce::Array<int> newTempoBoxes; // loops of ended runs that wait for the loader's tempo conversion

    std::thread worker;
    LoaderThreads::Group workerThreads;
    int runNumber = 0;   // message thread: a completion of an earlier number belongs to a stopped run
    int poolReaderId = 0;

    bool requestImport (std::function<bool()> request);
    void showSpinner (const juce::String& title, const juce::String& message);
    void launch (const juce::String& spinnerTitle, const juce::String& dialogTitle, const juce::String& pattern,
                 bool folders, std::function<void (const juce::FileChooser&)> done);

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleTools)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleTools)
};
