/*
 * Carries a file or folder import from the request to the applied result in two stages. A request
 * sets the flags and gives SampleTools a callback; the answer is stored by received, and a later
 * tick applies it. Between the stages the state lives in loadingFile and loadedFileReady. The
 * callbacks hold weak references, so an answer that comes after this object is gone is dropped.
 * Without regular ticks neither a retry nor a result gets through.
 */
#include "ui/boxes/BoxFileImport.h"

#include "samples/SampleLoader.h"
#include "samples/SampleTools.h"
#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/main/PadFileDrop.h"

#include <cmath>

BoxFileImport::BoxFileImport (bool isLoop, SampleTools& t, Hooks h)
    : loopEditor (isLoop), tools (t), hooks (std::move (h))
{
    // A refused import waits here and the timer's ticks try it again.
    tools.onImportRefused = [safe = juce::WeakReference<BoxFileImport> (this)] (std::function<bool()> request)
    {
        if (safe == nullptr)
            return;

        safe->retry.start (std::move (request), [safe]
        {
            if (safe == nullptr)
                return;

            // The loader runs another's task: only the spinner goes.
            safe->loadingFile = false;

            if (safe->hooks.hideSpinner)
                safe->hooks.hideSpinner();

            if (safe->hooks.alert)
                safe->hooks.alert (LoaderRetry::busyTitle, LoaderRetry::busyText);
        }, retryTicks);
    };
}

BoxFileImport::~BoxFileImport()
{
    // The handler sits in an object this class only refers to, so tools must still exist here.
    tools.onImportRefused = nullptr;
}

bool BoxFileImport::open (int firstBox, bool folder)
{
    if (hooks.silenceAllVoices)
        hooks.silenceAllVoices();

    // The flags are still untouched at this point, so a refused click gives tick nothing to
    // follow.
    if (hooks.hostPlaying && hooks.hostPlaying())
        return false;

    // Both flags are set before the tools are called; set afterwards, they would wipe an answer
    // that arrived within the call.
    loadingFile = true;
    loadedFileReady = false;

    const juce::WeakReference<BoxFileImport> safe (this);
    auto done = [safe] (SampleFile file) { if (safe != nullptr) safe->received (file); };

    if (loopEditor)
    {
        if (folder)
            tools.openLoopDirectory (firstBox, done);
        else
            tools.openLoopFile (firstBox, done);
    }
    else
    {
        // The folder callback brings an extra array, which is dropped so that both ways end in
        // received.
        if (folder)
            tools.openSampleDirectory (firstBox, [done] (SampleFile file, juce::Array<int>) { done (file); });
        else
            tools.openSampleFile (firstBox, done);
    }

    return true;
}

void BoxFileImport::filesChosen (int firstBox, const juce::Array<juce::File>& files)
{
    loadingFile = true;
    loadedFileReady = false;
    const juce::WeakReference<BoxFileImport> safe (this);
    tools.filesChosen (loopEditor, firstBox, files, [safe] (SampleFile file) { if (safe != nullptr) safe->received (file); });
}

void BoxFileImport::folderChosen (int firstBox, const juce::File& folder)
{
    loadingFile = true;
    loadedFileReady = false;
    const juce::WeakReference<BoxFileImport> safe (this);
    tools.folderChosen (loopEditor, firstBox, folder,
                        [safe] (SampleFile file, juce::Array<int>) { if (safe != nullptr) safe->received (file); });
}

void BoxFileImport::received (const SampleFile& file)
{
    // Copied before tick ends the loader's job, because finish reports the list only after that.
    skippedFiles = tools.loader.getSkippedFiles();
    loadedFile = file;
    loadedFileReady = true;

    if (onLoaded)
        onLoaded();
}

void BoxFileImport::tick()
{
    if (! loadingFile)
        return;

    retry.tick();

    if (! loadedFileReady)
    {
        if (hooks.updateSpinner)
            hooks.updateSpinner();

        return;
    }

    // Cleared before the callbacks run, so that an import started from one of them keeps its own
    // flags.
    loadingFile = false;
    loadedFileReady = false;

    // The loader's job is over: it is asked to end and waited for, never killed.
    if (hooks.finishLoading)
        hooks.finishLoading();

    if (onResult)
        onResult (loadedFile);

    finish();
}

void BoxFileImport::finish()
{
    // Runs before the check for skipped files, since the import's end is announced even when there
    // is nothing to report.
    if (onFinished)
        onFinished();

    if (skippedFiles.isEmpty())
        return;

    const auto text = PadFileDrop::skippedReport (skippedFiles, {}, loopEditor);
    skippedFiles.clear();

    if (hooks.alert)
        hooks.alert (loopEditor ? PadFileDrop::loopsSkippedTitle : PadFileDrop::skippedTitle, text);
}

std::optional<BoxFileImport::TempoChange> BoxFileImport::autoTempo (const juce::ValueTree& settings, double sourceBpm)
{
    const bool convert = settings.getProperty (id_autoConvertTempo, true);
    const int project = SafeJson::toInt (settings.getProperty (id_bpm, 100));
    // Rounded only for the checks: 100.3 against a project at 100 counts as equal, and 0.4 becomes
    // 0 and gives no change.
    const int source = juce::roundToInt (sourceBpm);

    if (! convert || source <= 0 || project <= 0 || source == project)
        return std::nullopt;

    // The ratio uses the unrounded source: 120.4 against 100 gives 1.204.
    return TempoChange { project, sourceBpm / project };
}
