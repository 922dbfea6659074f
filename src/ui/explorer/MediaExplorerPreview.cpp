/*
 * A preview is either playing, told by currentPreviewPath, or pending under pendingPath while it
 * waits for a bar or a conversion. handlePreviewToggle ends whatever was there and enters one of
 * these states; startPending turns a pending preview into a playing one. The timer moves things
 * on: it watches for the bar change, blinks the waiting look, copies the voice's position to the
 * strip and clears up once the voice falls silent. Each conversion carries a value of
 * stretchGeneration, so results of cancelled ones are ignored.
 */
#include "ui/explorer/MediaExplorer.h"

#include "app/PluginProcessor.h"
#include "state/Ids.h"

#include <cmath>

/*
    The panel's preview and its activity poller. A preview plays one file through the preview
    voice: one-shots and files not analysed at once and once; an analysed loop loops, and while
    the transport runs it starts at the next bar, converted first on the preview loader's thread
    when its tempo differs from the project's. The preview is followed by its file's path; the
    list's marks are placed from it after every change, also after a filter change.
*/

bool MediaExplorer::previewActive() const noexcept
{
    // True only for a preview still waiting; one that already plays does not count.
    return waitingForBar || stretchPending;
}

void MediaExplorer::markPreviewRows()
{
    // Rows are looked up by path each time, because a position stops being valid as soon as the
    // list is filtered or refilled.
    fileList.setPreviewPlayingIndex (fileList.positionOf (currentPreviewPath));
    fileList.setPreviewWaitingIndex (previewActive() ? fileList.positionOf (pendingPath) : -1);
}

void MediaExplorer::resetStrip()
{
    player.resetPlayback();
}

void MediaExplorer::startWaitingLook()
{
    blinkOn = true;
    blinkTicks = 0;
    markPreviewRows();
    fileList.setWaitingBlinkPhase (true);
    player.setPreviewFile (juce::File (pendingPath), pendingRecord);
    // Has to follow setPreviewFile, which shows the stop button and hides the play button; a
    // waiting preview shows the play button, slightly dimmed.
    player.playButton.setAlpha (0.85f);
    player.playButton.setVisible (true);
    player.stopButton.setVisible (false);
    player.repaint();
    refreshTimerState();
    repaint();
}

bool MediaExplorer::handlePreviewToggle (int position, const juce::File& file, bool asLoop)
{
    const auto record = fileList.getFileData (position);

    // Tested before anything is stopped, so choosing a file with an error leaves the present
    // preview running.
    if (record.error)
        return false;

    const auto path = file.getFullPathName();
    const auto voice = engine->voice();
    // Taken before stopPreviewPlayback, which removes the voice.
    const bool slotBusy = voice.exists && voice.sounding;

    // A second toggle on the waiting file withdraws it.
    if (previewActive() && pendingPath == path)
    {
        cancelWaiting();
        resetStrip();
        refreshTimerState();
        repaint();
        return true;
    }

    const auto previous = currentPreviewPath;
    stopPreviewPlayback();

    // Toggling the file that was sounding only stops it. If its voice had already ended, the same
    // toggle starts it again.
    if (slotBusy && previous == path)
        return true;

    const bool transportRunning = engine->transportRunning();
    const int projectTempo = engine->projectTempo();

    // Both tempos must be above 0, as the ratio divides by the project's. A loop at 120 in a
    // project at 100 gives 1.2.
    if (transportRunning && record.parsed && record.isLoop && record.bpm > 0 && projectTempo > 0 && record.bpm != projectTempo)
    {
        auto* props = new juce::DynamicObject();
        props->setProperty (id_tempoRatio, (double) record.bpm / (double) projectTempo);

        // Raised before the request so that its result carries the current number; the pending
        // fields are also set first, since stretchFinished ignores a result while stretchPending
        // is false.
        ++stretchGeneration;
        pendingPath = path;
        pendingRecord = record;
        pendingLoop = record.parsed && asLoop;
        stretchPending = true;
        startWaitingLook();

        // The panel may be deleted while the conversion runs; the callback then finds a null
        // pointer and does nothing.
        juce::Component::SafePointer<MediaExplorer> safe (this);
        engine->loadConverted (path, juce::var (props), stretchGeneration, [safe] (bool ok, int generation)
        {
            if (safe != nullptr)
                safe->stretchFinished (ok, generation);
        });
        return true;
    }

    if (! engine->load (path))
        return false;

    const bool loop = record.parsed && asLoop;

    if (transportRunning && loop)
    {
        // The file is already loaded, so only the start is held back, until the current bar
        // differs from this one.
        pendingBar = engine->currentBar();
        pendingPath = path;
        pendingRecord = record;
        pendingLoop = true;
        waitingForBar = true;
        startWaitingLook();
        return true;
    }

    if (! engine->play (0, loop))
        return false;

    currentPreviewPath = path;
    currentRecord = record;
    markPreviewRows();
    player.setPreviewFile (file, record);
    refreshTimerState();
    repaint();
    return true;
}

// Drops a waiting preview and removes the engine's voice, but leaves the strip and
// currentPreviewPath to the caller.
void MediaExplorer::cancelWaiting()
{
    // Makes the result of a conversion still under way outdated, so stretchFinished throws it
    // away.
    ++stretchGeneration;
    const bool wasConverting = stretchPending;
    waitingForBar = false;
    stretchPending = false;

    if (wasConverting)
        engine->stopConverting();

    engine->remove();
    pendingPath = {};
    markPreviewRows();
    fileList.repaint();
    blinkOn = false;
    blinkTicks = 0;
}

void MediaExplorer::stopPreviewPlayback()
{
    cancelWaiting();
    currentPreviewPath = {};
    // Needed again after cancelWaiting, whose own marking still saw the old currentPreviewPath.
    markPreviewRows();
    resetStrip();
    refreshTimerState();
}

void MediaExplorer::stretchFinished (bool ok, int generation)
{
    // Turns away results from a cancelled or replaced request, which would otherwise start a file
    // nobody is waiting for.
    if (generation != stretchGeneration || ! stretchPending)
        return;

    stretchPending = false;

    if (! ok)
    {
        resetStrip();
        blinkOn = false;
        blinkTicks = 0;
        pendingPath = {};
        markPreviewRows();
        refreshTimerState();
        return;
    }

    // Asked anew, because the transport may have stopped during the conversion. A looping preview
    // goes on to wait for the next bar only if it still runs.
    const bool running = engine->transportRunning();

    if (running && pendingLoop)
    {
        pendingBar = engine->currentBar();
        waitingForBar = true;
        refreshTimerState();
        return;
    }

    // Either the transport stands still or the preview is not to loop, so there is no bar to wait
    // for.
    startPending (running ? false : pendingLoop);
}

// Callers clear their waiting flag first, so that the closing marks and timer state no longer
// treat the preview as waiting.
void MediaExplorer::startPending (bool loop)
{
    blinkOn = false;
    blinkTicks = 0;

    if (engine->voice().exists && engine->play (0, loop))
    {
        currentPreviewPath = pendingPath;
        currentRecord = pendingRecord;
        player.setPreviewFile (juce::File (pendingPath), pendingRecord);
    }
    else
    {
        // Dropped: the strip comes back to its plain look.
        resetStrip();
    }

    // Cleared only now, as the successful branch above still copies from it.
    pendingPath = {};
    markPreviewRows();
    refreshTimerState();
    repaint();
}

// Serves both strip buttons: it stops a playing preview, else cancels a waiting one, else starts
// the strip's remembered file again.
void MediaExplorer::togglePreviewFromStrip()
{
    if (currentPreviewPath.isNotEmpty())
    {
        stopPreviewPlayback();
        return;
    }

    if (previewActive())
    {
        cancelWaiting();
        resetStrip();
        refreshTimerState();
        repaint();
        return;
    }

    if (! player.hasFile)
        return;

    // Held as copies, because starting the preview writes the strip's fields again through
    // setPreviewFile.
    const auto path = player.filePath;
    const auto record = player.fileRecord;
    const bool loop = record.isLoop && record.parsed;
    stopPreviewPlayback();

    // A listed file takes the usual route, including the wait for a bar and the tempo conversion.
    if (const int position = fileList.positionOf (path); position >= 0)
    {
        handlePreviewToggle (position, juce::File (path), loop);
        return;
    }

    // A file no longer shown in the list: played as it is and followed by its path.
    if (engine->load (path) && engine->play (0, loop))
    {
        currentPreviewPath = path;
        currentRecord = record;
        player.setPreviewFile (juce::File (path), record);
        refreshTimerState();
        repaint();
    }
}

void MediaExplorer::seekPreview (float fraction)
{
    if (currentPreviewPath.isEmpty())
        return;

    const auto voice = engine->voice();

    if (! voice.exists || voice.length == 0)
        return;

    engine->silence();
    // A fraction of 0.25 in a voice of 88200 samples starts at 22050.
    const auto start = (juce::uint32) std::llround ((double) fraction * (double) voice.length);
    engine->play (start, currentRecord.isLoop && currentRecord.parsed);
}

void MediaExplorer::hoverPreview (int position, const juce::File& file, bool start)
{
    if (start)
    {
        hoverPreviewPath = file.getFullPathName();
        handlePreviewToggle (position, file, false);
        return;
    }

    const auto hovered = std::exchange (hoverPreviewPath, juce::String());

    // Leaving a row stops only the preview that the hover began; if another file has been started
    // since, the paths differ and it plays on.
    if (hovered.isNotEmpty() && hovered == currentPreviewPath)
        stopPreviewPlayback();
}

void MediaExplorer::setHoverPreview (bool enabled)
{
    hoverPreviewButton.setOn (enabled);
    hoverPreviewButton.repaint();
    fileList.setHoverPreviewEnabled (enabled);

    // Switching off under the pointer has to end the hover as leaving the row would, or its
    // preview would go on. The position is reset before the callback, and ending a hover needs no
    // file.
    if (! enabled && fileList.hoverPreviewPosition >= 0)
    {
        const int previous = std::exchange (fileList.hoverPreviewPosition, -1);

        if (fileList.onHoverPreview)
            fileList.onHoverPreview (previous, {}, false);
    }
}

juce::String MediaExplorer::fileInfoText (const juce::File& file, const MediaExplorerFileData& record)
{
    const auto path = file.getFullPathName();
    // Whole kilobytes, rounded down: 1535 bytes read as 1 KB. A file that no longer exists shows
    // 0.
    const auto size = path.isNotEmpty() && file.existsAsFile() ? file.getSize() / 1024 : (juce::int64) 0;

    juce::String text;
    text << "Path: " << path << "\n";
    text << "Size: " << size << " KB\n";

    if (record.parsed)
    {
        if (record.error)
        {
            text << "\nWarning: " << record.errorText << "\n";
        }
        else
        {
            text << "Type: " << (record.isLoop ? "Loop" : "One-shot") << "\n";

            if (record.isLoop && record.bpm > 0)
                text << "BPM: " << record.bpm << "\n";

            if (record.key.isNotEmpty())
                text << "Key: " << record.key << "\n";

            if (record.seconds > 0.0)
                text << "Duration: " << juce::String (record.seconds, 2) << " s\n";
        }
    }

    return text;
}

void MediaExplorer::showFileInfo (const juce::File& file, const MediaExplorerFileData& record)
{
    processor.showAlert ("File Info", fileInfoText (file, record));
}

//==============================================================================
void MediaExplorer::blinkStep()
{
    // The counter is compared before it is raised, so two calls pass and the third flips the
    // phase: each phase lasts three ticks.
    if (blinkTicks++ >= 2)
    {
        blinkTicks = 0;
        blinkOn = ! blinkOn;
        fileList.setWaitingBlinkPhase (blinkOn);
    }
}

void MediaExplorer::startPendingAtBar()
{
    // Any other bar number starts the preview, also after a jump backwards, and so does a stopped
    // transport, since no further bar would come.
    if (engine->transportRunning() && engine->currentBar() == pendingBar)
    {
        blinkStep();
        return;
    }

    waitingForBar = false;
    startPending (pendingLoop);
}

void MediaExplorer::followPlayingPreview()
{
    const auto voice = engine->voice();

    // A preview that reached its end is noticed here: the voice is removed and the strip returns
    // to its play button.
    if (! voice.exists || ! voice.sounding)
    {
        if (voice.exists)
            engine->remove();

        currentPreviewPath = {};
        markPreviewRows();
        resetStrip();
        refreshTimerState();
        return;
    }

    if (! player.hasFile || player.slotId < 0)
        return;

    // Runs on the first tick after the start only; later ticks just move the position.
    if (! player.isPlaying)
    {
        player.isPlaying = true;
        player.playButton.setAlpha (1.0f);
        player.playButton.setVisible (false);
        player.stopButton.setVisible (true);
    }

    player.playPosition = voice.position;
    player.repaint();
}

void MediaExplorer::updateStripWaitingLook()
{
    player.playButton.setVisible (true);
    player.stopButton.setVisible (false);
    player.playButton.setAlpha (blinkOn ? 0.85f : 0.2f);
    player.repaint();
}

void MediaExplorer::timerCallback()
{
    // Read once at the top, so a scan that ends during this tick still gets its repaint.
    const bool wasScanning = scanner.scanning.load();
    bool changed = wasScanning;

    if (wasScanning)
        ++activityTicks;

    // Scan results and counts wait for the media database's start-up load, which would drop
    // marks and records made before it.
    if (databaseReady())
    {
        if (countsPending)
            populateCountsFromDatabase();

        if (scanner.finished.load())
        {
            takeOverScan();
            changed = true;
        }
        else if (parsePending)
        {
            // Comes only in a tick without a finished scan, so the scan's results are taken over
            // first.
            handleParse();
        }
    }

    if (parser.running.load())
    {
        // Results are copied on the tenth tick rather than on each one, which spares the list
        // constant updates during analysis.
        if (activityTicks++ >= 9)
        {
            activityTicks = 0;
            fileList.updateParsedData (parser.copyResults());
            changed = true;
        }
    }

    if (waitingForBar)
    {
        startPendingAtBar();
        changed = true;
    }

    if (stretchPending)
    {
        blinkStep();
        changed = true;
    }

    // Placed after the bar check, so a preview started in this very tick is followed at once.
    if (currentPreviewPath.isNotEmpty())
        followPlayingPreview();

    if (previewActive())
        updateStripWaitingLook();

    if (changed)
        repaint();

    // Comes last, once the steps above have settled what is still waiting, playing or running.
    refreshTimerState();
}
