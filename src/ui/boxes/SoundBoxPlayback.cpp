// The loop and sample editors' timer, waveform, filter chart and file import: the panels'
// side of BoxEditorPlayback, WaveformPanel, FiltersChart and BoxFileImport.

#include "app/PluginProcessor.h"
#include "engine/SlotAudio.h"
#include "engine/SlotBufferInfo.h"
#include "samples/SampleTools.h"
#include "state/Ids.h"
#include "ui/boxes/BoxEditorServices.h"
#include "ui/boxes/BoxPanelParts.h"
#include "ui/boxes/LoopBoxEditor.h"
#include "ui/boxes/SampleBoxEditor.h"

#include <tuple>

namespace
{
// The twins call this first in their paint, so that the labels land on top of the section
// background.
void paintBackground (juce::Graphics& g, const juce::Component& panel, int boxId)
{
    const auto& theme = kv::Themes::getInstance().getCurrent();
    BoxPanelParts::paintSection (g, panel, 30.0f, 14.0f);
    g.setColour (theme.textColour);
    g.setFont (theme.fontRegular.withHeight (13.6f));
    g.drawText ("Box ID: " + juce::String (boxId), 10, 584, panel.getWidth(), 30, juce::Justification::centredLeft, true);
}

void paintLabels (juce::Graphics& g, std::initializer_list<std::tuple<int, int, int, const char*>> labels)
{
    const auto& theme = kv::Themes::getInstance().getCurrent();
    g.setColour (theme.textColour);
    g.setFont (theme.fontRegular.withHeight (13.6f));

    // A label's row counts from 0 in steps of 28 pixels below y = 235, the values of formTop and
    // rowStep: row 3 starts at 235 + 3 * 28 = 319.
    for (const auto& [x, row, width, text] : labels)
        g.drawText (text, x, 235 + row * 28, width, 25, juce::Justification::centredLeft, true);
}
}

//==============================================================================
void SoundBoxPanel::wirePlayback()
{
    // The import holds a reference to the tools, so these are created first. The header declares
    // `tools` before `fileImport` for the same reason: members are destroyed in reverse order, the
    // import before what it refers to.
    tools = std::make_unique<SampleTools> (context, processor.samplePlayer);
    playback = std::make_unique<BoxEditorPlayback> (isLoop, loader, BoxEditorServices::playbackEngine (processor));
    fileImport = std::make_unique<BoxFileImport> (isLoop, *tools, BoxEditorServices::importHooks (processor));

    // The thumbnail belongs to the processor; the waveform and the playback are given its address,
    // not a copy.
    auto* thumbnail = &processor.sampleThumbnails.thumbnail;
    waveform.thumbnail = thumbnail;
    waveform.loopGrid = isLoop;
    waveform.onClick = [this] (double fraction)
    {
        if (! initialised)
            return;

        syncPlayback();
        playback->clickedAt (fraction);
    };
    add (waveform);

    playback->thumbnail = thumbnail;
    playback->onPlayingChanged = [this] (bool playing) { showPlaying (playing); };
    playback->onPlayOpacity = [this] (float opacity) { playBtn.setAlpha (opacity); };
    // The import may start or finish during its own tick, so the flag is copied again right after
    // it and does not lag until the next timer callback.
    playback->onImportTick = [this]
    {
        fileImport->tick();
        playback->loadingFile = fileImport->loadingFile;
    };
    // A reload asked for by the playback is a fresh one, which empties the thumbnail cache too;
    // the one after a finished loop import (onFinished) keeps the cache.
    playback->onThumbReload = [this] { reloadThumb (true); };
    playback->onThumbLoaded = [this] { waveform.markDirty(); };
    playback->onReloaded = [this] { reloaded(); };
    playback->onRepaint = [this] { showWaveform (true); };
    playback->onFileFound = [this] (bool exists) { followFile (exists); };

    // The box is replaced: sound settings still pending are dropped.
    fileImport->onLoaded = [this] { if (isLoop && isForThisBox (fileImport->loadedFile)) dspDirty = false; };
    fileImport->onResult = [this] (const SampleFile& file) { importDone (file); };
    fileImport->onFinished = [this] { if (isLoop && initialised) reloadThumb(); };
}

bool SoundBoxPanel::hasWorkPending() const
{
    // Any one of the three keeps the timer running after the panel was left. Both objects are
    // dereferenced unchecked, so wirePlayback must have run before.
    return playback->reloadPending || playback->isReloadWaiting() || fileImport->loadingFile;
}

void SoundBoxPanel::startPlayback()
{
    // showBox comes before `isPlaying` is read, so that the play and stop buttons start from the
    // playback's state for this box.
    playback->showBox (boxId, boxObject, fullPath);
    // onPlayOpacity may have left the button partly transparent for the box shown before.
    playBtn.setAlpha (1.0f);
    showPlaying (playback->isPlaying);
    syncPlayback();
    startTimer (timerMs);
}

// Painted after the children, so that a child component lying at this place cannot cover the
// caption.
void SoundBoxPanel::paintOverChildren (juce::Graphics& g)
{
    const auto& theme = kv::Themes::getInstance().getCurrent();
    g.setColour (theme.hintTextColour);
    g.setFont (theme.fontBold.withHeight (16.0f));
    g.drawText ("D S P", 200, 480, 60, 25, juce::Justification::centred, false);
}

void SoundBoxPanel::timerCallback()
{
    // A panel left goes on only to finish its reload or import.
    if (initialised)
        syncPlayback();

    // Copied before the tick also when no box is shown: an import that outlives its panel still
    // has to be seen by the playback.
    playback->loadingFile = fileImport->loadingFile;

    playback->tick();

    if (! initialised)
    {
        if (! hasWorkPending())
            stopTimer();

        return;
    }

    followBuffer();
    showWaveform (false);
}

void SoundBoxPanel::followBuffer()
{
    // A buffer that came after the box was shown (the project was still loading) or that
    // another reload replaced: the lengths, the spectrum and the waveform follow it.
    const auto buffer = SlotBufferInfo::of (context, boxId);

    // `numSamples` doubles as the mark of the buffer already followed: at 88200 a buffer of 88200
    // samples changes nothing, one of 96000 runs the update once. While a reload is pending this
    // stays out of the way, since reloaded() does the same work at its end.
    if (buffer.length <= 0 || buffer.length == (int) numSamples || playback->reloadPending)
        return;

    // The new length has to be in place before takeBufferLengths, and both before syncPlayback,
    // which copies them to the playback.
    numSamples = buffer.length;
    takeBufferLengths (buffer.seconds);
    syncPlayback();
    updateFrequencyChart();
    waveform.markDirty();
}

void SoundBoxPanel::showPlaying (bool playing)
{
    // The two buttons swap visibility, so exactly one of them is shown.
    isPlaying = playing;
    playBtn.setVisible (! playing);
    stopBtn.setVisible (playing);
}

void SoundBoxPanel::showWaveform (bool repaintNow)
{
    auto& w = waveform;
    // Two snapshots, copied by value before the fields are overwritten. A change of `shape` marks
    // the waveform dirty and repaints it; a change of `shown` alone, such as a play position
    // moving from 1000 to 2000, just repaints. With neither changed, a timer tick costs no
    // painting.
    const auto shape = [&w] { return std::tuple (w.endTime, w.bars, w.beatsPerBar); };
    const auto shown = [&w] { return std::tuple (w.playing, w.playPosition, w.cursorLength, w.lengthSeconds, w.sampleRate); };
    const auto shapeBefore = shape();
    const auto shownBefore = shown();

    w.playing = playback->isPlaying;
    // A stopped box reports position 0, so the waveform is not repainted for a position that no
    // longer matters.
    w.playPosition = playback->isPlaying ? playback->playPosition : 0;
    // Without a positive rate from the player 44100 is used, which keeps later divisions by the
    // rate defined.
    w.sampleRate = processor.samplePlayer.sampleRate > 0.0 ? processor.samplePlayer.sampleRate : 44100.0;
    fillWaveform();

    if (shape() != shapeBefore)
        w.markDirty();

    if (repaintNow || shape() != shapeBefore || shown() != shownBefore)
        w.repaint();
}

void SoundBoxPanel::reloaded()
{
    // A reload may complete after the panel was left; its lengths must not reach the mirrors then.
    if (! initialised)
        return;

    // Here the values flow from the playback to the panel, the reverse of syncPlayback.
    numSamples = playback->numSamples;
    takeBufferLengths (playback->fileSeconds);
    updateFrequencyChart();
    waveform.markDirty();
    showWaveform (true);
}

//==============================================================================
void SoundBoxPanel::writeSoundKeys()
{
    // A setting switched off is written as a void value, which removes its key: with `hpfOn` false
    // and `hpf` 640 the box has no high-pass key, while 640 stays in `dsp` for the knob.
    const auto& s = dsp;
    writeBoth (id_lpf, s.lpfOn ? juce::var (s.lpf) : juce::var());
    writeBoth (id_hpf, s.hpfOn ? juce::var (s.hpf) : juce::var());
    writeBoth (id_tempoRatio, s.tempoOn ? juce::var (s.tempoRatio) : juce::var());
    writeBoth (id_transpose, s.transposeOn ? juce::var ((double) s.transpose) : juce::var());
}

void SoundBoxPanel::applyFilters (bool showSpinner)
{
    // The keys are stored before the reload is requested. The buttons go off at once, but
    // `dspDirty` stays true until the callback below runs.
    writeSoundKeys();
    syncPlayback();
    playback->resumeAfterReload();
    disableDSPButtons();
    waveform.markDirty();

    // The applied copy and the flag change once the loader took the reload, and only while
    // the box is still the one shown: a reload taken after it was left belongs to that box.
    const auto applied = dsp;
    // The box is captured by value because `boxObject` may name another box by the time the
    // callback runs. `showSpinner` decides nothing but the text passed along.
    playback->requestReload (showSpinner ? "Applying Filters" : "", false, false, [this, applied, box = boxObject]
    {
        if (! playback->shows (box))
            return;

        appliedDsp = applied;
        dspDirty = false;
    });
}

void LoopBoxEditor::applyFilters (bool showSpinner)
{
    // With the tempo change off the loop plays at its own tempo, so `bpm` returns to it before the
    // key is written. The key gets the rounded value while the member keeps its fraction: 127.6 is
    // stored as 128.
    if (! dsp.tempoOn)
        bpm = sourceBpm;

    writeBoth (id_bpm, kv::roundHalfAway (bpm));
    SoundBoxPanel::applyFilters (showSpinner);
    checkTimes();
    reparsePage();
}

void SoundBoxPanel::setDspEnabled (bool enabled)
{
    // Disabled knobs keep their switches: they show the box's settings, greyed.
    for (auto* knob : { &volKnob, &panKnob, &hiPassKnob, &loPassKnob, &tempoKnob, &transposeKnob, &transposeFineKnob })
        knob->setEnabled (enabled);

    playBtn.setEnabled (enabled);
    setOwnControlsEnabled (enabled);
}

void LoopBoxEditor::setOwnControlsEnabled (bool enabled)
{
    loopCheckbox.setDisabled (! enabled);
    bpmField.setEnabled (enabled);
    durationCombo.setEnabled (enabled);
}

void SampleBoxEditor::setOwnControlsEnabled (bool enabled)
{
    velocityCheckbox.setDisabled (! enabled);
    offCheckbox.setDisabled (! enabled);
}

// A slot that yields no copy hides the spectrum, so the one of an earlier box does not stay
// visible.
void SoundBoxPanel::updateFrequencyChart()
{
    // A copy taken under the sample lock, analysed here.
    if (const auto copy = SlotAudio::copyOf (context, boxId))
        filtersChart.showSpectrumOf (copy->audio, copy->sampleRate);
    else
        filtersChart.hideSpectrum();
}

void SoundBoxPanel::reloadThumb (bool fresh)
{
    auto& thumbs = processor.sampleThumbnails;

    if (fresh)
    {
        thumbs.thumbnail.clear();
        // Emptying the thumbnail alone is not enough: JUCE can refill it from the cache, which
        // would bring back the old waveform of a file rewritten at the same path.
        thumbs.thumbnailCache.clear();
    }

    if (fileExists())
    {
        thumbs.loadSampleThumb (fullPath);

        // JUCE reads thumbnails in the background. Clearing the flag tells the playback that this
        // one is still to finish; without a file there is nothing to wait for, so the flag is set
        // below.
        if (! thumbs.thumbnail.isFullyLoaded())
            playback->thumbLoaded = false;
    }
    else
    {
        thumbs.thumbnail.clear();
        playback->thumbLoaded = true;
    }

    waveform.markDirty();
    waveform.repaint();
}

//==============================================================================
void SoundBoxPanel::handleOpenBtn (bool folder)
{
    fileImport->open (boxId, folder);
    playback->loadingFile = fileImport->loadingFile;
}

bool SoundBoxPanel::isForThisBox (const SampleFile& file) const
{
    // An import can fill other boxes too: with box 12 shown, a result for id 13 is not taken into
    // the controls.
    return initialised && file.filled && file.id == boxId;
}

void LoopBoxEditor::handleOpenBtn (bool folder)
{
    // Remembered before the import starts, and consumed by reshowBox once the new file is in.
    resumeAfterLoad = isPlaying;
    SoundBoxPanel::handleOpenBtn (folder);
}

void SoundBoxPanel::importDone (const SampleFile& file)
{
    // Only the box shown takes the result of an import into it; the boxes filled are shown
    // on the grid in any case.
    if (isForThisBox (file) && BoxFileImport::succeeded (file))
    {
        // The pending settings were made for the file just replaced, so they are dropped before
        // the box is shown again.
        dspDirty = false;
        reshowBox (file);
        return;
    }

    BoxPanelParts::reparseShownPage (context);
    publishRedraw();
}

void LoopBoxEditor::reshowBox (const SampleFile& file)
{
    // Read and cleared in one step, so that one import restarts the loop at most once.
    const bool resume = std::exchange (resumeAfterLoad, false);

    // A new file starts with its own tempo, no sound settings, full volume, centred.
    for (const auto* key : { &id_hpf, &id_lpf, &id_tempoRatio, &id_transpose })
        writeBoth (*key, {});

    writeBoth (id_vol, 100);
    writeBoth (id_pan, 0);
    writeBoth (id_obpm, (double) file.obpm);
    writeBoth (id_bpm, file.bpm);

    // A loop of another tempo is converted to the project's when "autoConvertTempo" is on.
    const auto change = BoxFileImport::autoTempo (context.settings, file.obpm);

    if (change)
    {
        // These replace the file's own tempo written just above, so the order of the writes
        // matters.
        writeBoth (id_tempoRatio, change->ratio);
        writeBoth (id_bpm, change->bpm);
    }

    // init fills the controls from the box, so all keys must be written by now. It does not write
    // back, hence the separate push of volume and pan to the loader.
    init (boxObject, boxNo);
    pushVoiceParams();

    if (change)
        playback->requestReload ({}, false, false);

    publishRedraw();

    if (resume)
        handlePlayBtn();
}

void SampleBoxEditor::reshowBox (const SampleFile&)
{
    init (boxObject, boxNo);
    // Just the last-used object gets the empty choke list: the next new sample box starts without
    // one, and this box's own key is not touched.
    writeLast (id_choke, juce::Array<juce::var>());
    publishRedraw();
}

//==============================================================================
void SoundBoxPanel::syncPlayback()
{
    // Callers must have updated the panel's mirrors first, since this copies them as they are.
    playback->boxId = boxId;
    playback->boxObject = boxObject;
    playback->fullPath = fullPath;
    playback->initialised = initialised;
    playback->numSamples = numSamples;
    syncOwnPlayback();
}

void LoopBoxEditor::syncOwnPlayback()
{
    playback->fileSeconds = fileSeconds;
    playback->length = length;
    playback->group = group;
    playback->loop = loop;
    playback->playDuration = playDuration;
    playback->lengthMatches = lengthMatches;
    playback->durationFraction = durationFraction;
    playback->durationSamples = durationSamples;
}

void LoopBoxEditor::takeBufferLengths (double seconds)
{
    fileSeconds = seconds;
    checkTimes();
}

void LoopBoxEditor::fillWaveform()
{
    waveform.bars = length;
    waveform.beatsPerBar = timeSigNumerator;
    // Converts the played time back to time in the file: 4 s played at 120 with a source tempo of
    // 100 cover 4 * 120 / 100 = 4.8 s. An unknown source tempo (0) gives 0 instead of a division
    // by zero.
    waveform.endTime = sourceBpm > 0.0 && fullPath.isNotEmpty() ? playDuration * bpm / sourceBpm : 0.0;
    waveform.cursorLength = playback->thumbHasChannels ? durationSamples : 0.0;
    waveform.lengthSeconds = fullPath.isNotEmpty() ? playDuration : 0.0;
}

void LoopBoxEditor::handlePlayBtn()
{
    // Changed sound settings are applied first; the loop starts once the reload is done.
    if (dspDirty)
    {
        // Set before applyFilters, because that call requests the reload which is to end in
        // playing from the start.
        playback->playAfterReload = true;
        playback->resumePosition = 0.0;
        applyFilters (true);
        return;
    }

    syncPlayback();
    playback->play();
}

void LoopBoxEditor::paint (juce::Graphics& g)
{
    paintBackground (g, *this, boxId);
    paintLabels (g, { { 15, 0, 100, "Name:" }, { 15, 1, 100, "Icon:" }, { 15, 2, 100, "Color:" },
                      { 15, 3, 100, "Outputs:" }, { 15, 4, 100, "Instr. type:" }, { 15, 5, 120, "Original Tempo:" },
                      { 272, 3, 110, "Key:" }, { 272, 4, 110, "Group No:" }, { 272, 5, 110, "Duration [bars]:" } });
}

//==============================================================================
void SampleBoxEditor::fillWaveform()
{
    // showWaveform sets the rate before it calls this. 88200 samples at 44100 give a length of 2
    // s.
    const double rate = waveform.sampleRate > 0.0 ? waveform.sampleRate : 44100.0;
    waveform.cursorLength = numSamples;
    waveform.clampCursor = true;
    waveform.lengthSeconds = numSamples > 0.0 ? numSamples / rate : 0.0;
}

void SampleBoxEditor::paint (juce::Graphics& g)
{
    paintBackground (g, *this, boxId);
    // The shared controls keep the loop twin's rows and columns, so both editors line up; row 5 is
    // where they differ.
    paintLabels (g, { { 15, 0, 70, "Name: " }, { 15, 1, 100, "Icon:" }, { 15, 2, 100, "Color:" },
                      { 15, 3, 100, "Outputs:" }, { 15, 4, 100, "Instr. type:" }, { 15, 5, 90, "Choke samples:" },
                      { 272, 3, 110, "Key:" } });
}
