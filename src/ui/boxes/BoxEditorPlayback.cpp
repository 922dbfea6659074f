#include "ui/boxes/BoxEditorPlayback.h"

#include <cmath>
#include <utility>

BoxEditorPlayback::BoxEditorPlayback (bool isLoop, GridLoader& l, Engine e)
    : loopEditor (isLoop), loader (l), engine (std::move (e))
{
    if (engine.keepAudio)
        digests = std::make_unique<AudioDigestThread>();
}

BoxEditorPlayback::~BoxEditorPlayback()
{
    stopTimer();
}

//==============================================================================
TransportState BoxEditorPlayback::transport() const
{
    return engine.transport ? engine.transport() : TransportState {};
}

BoxEditorPlayback::Voice BoxEditorPlayback::voice() const
{
    return engine.voice ? engine.voice (boxId) : Voice {};
}

double BoxEditorPlayback::currentBar (const TransportState& t) const
{
    return std::floor (t.playPosition / (t.beatsPerBar > 0.0 ? t.beatsPerBar : 4.0));
}

void BoxEditorPlayback::setPlaying (bool playing)
{
    if (onPlayingChanged)
        onPlayingChanged (playing);
}

void BoxEditorPlayback::setOpacity (float opacity)
{
    if (onPlayOpacity)
        onPlayOpacity (opacity);
}

int BoxEditorPlayback::loopEnd (double frames, double seconds) const
{
    if (lengthMatches || seconds <= 0.0 || playDuration >= seconds)
        return 0;

    return juce::roundToInt (playDuration / seconds * frames);
}

//==============================================================================
void BoxEditorPlayback::showBox (int slotId, const juce::var& box, const juce::String& path)
{
    boxId = slotId;
    boxObject = box;
    fullPath = path;
    fileWatchTicks = 0;
    waitingForBar = blinkOn = false;
    blinkTicks = 0;

    fileStamp = FileStamp::of (path);
    fileFound = fileStamp.exists;
    loadedAudio = {};
    comparing = false;
    digestLoadedFile();

    const auto v = voice();
    isPlaying = v.playing;
    playPosition = v.playing ? v.position : 0;
    updateLengths();
}

void BoxEditorPlayback::play()
{
    const auto t = transport();

    if (t.running || t.hostPlaying)
    {
        waitBar = currentBar (t);
        waitingForBar = blinkOn = true;
        blinkTicks = 0;
        setOpacity (1.0f);
        setPlaying (false);
        return;
    }

    startNow();
}

void BoxEditorPlayback::startNow()
{
    const bool started = engine.playSample && engine.playSample (boxId, 0, loopEnd (numSamples, fileSeconds), loop);
    isPlaying = started;

    if (started)
        setPlaying (true);
}

void BoxEditorPlayback::disarm()
{
    waitingForBar = blinkOn = false;
    blinkTicks = 0;
    setOpacity (1.0f);
}

void BoxEditorPlayback::clickedAt (double fraction)
{
    const auto t = transport();
    const double frames = loopEditor ? durationSamples : numSamples;

    if ((loopEditor && (t.running || t.hostPlaying)) || frames <= 0.0)
        return;

    if (engine.stopSample)
        engine.stopSample (boxId);

    if (engine.playSample)
        engine.playSample (boxId, juce::roundToInt (frames * juce::jlimit (0.0, 1.0, fraction)), 0, loopEditor && loop);
}

void BoxEditorPlayback::requestReload (const juce::String& spinnerTitle, bool force, bool thumb, std::function<void()> onTaken)
{
    if (spinnerTitle.isNotEmpty() && engine.showSpinner)
        engine.showSpinner (spinnerTitle);

    // The box asked for, even when the panel shows another by the time the loader takes it.
    auto attempt = [this, box = boxObject, force, thumb, onTaken]
    {
        if (! loader.reloadBox (box, force))
            return false;

        // Taken: from now on the timer waits for the loader to finish it. The waveform shown
        // is rebuilt only for the box shown.
        reloadPending = true;
        thumbReloadPending = thumbReloadPending || (thumb && shows (box));

        if (onTaken)
            onTaken();

        return true;
    };

    auto giveUp = [this]
    {
        playAfterReload = false;

        if (engine.hideSpinner)
            engine.hideSpinner();

        if (engine.alert)
            engine.alert (LoaderRetry::busyTitle, LoaderRetry::busyText);
    };

    // One waiting reload per box: a second request for a box replaces its first, and a
    // request for another box waits behind it.
    retry.start (std::move (attempt), std::move (giveUp), retryTicks, boxObject.getDynamicObject());
}

bool BoxEditorPlayback::shows (const juce::var& box) const
{
    return initialised && box.getDynamicObject() != nullptr && box.getDynamicObject() == boxObject.getDynamicObject();
}

void BoxEditorPlayback::resumeAfterReload()
{
    const auto v = voice();

    if (! v.playing)
        return;

    playAfterReload = true;
    resumePosition = v.length > 0 ? (double) v.position / v.length : 0.0;
}

//==============================================================================
void BoxEditorPlayback::tick()
{
    retry.tick();

    if (loopEditor)
        followTransport();

    followDigests();
    watchFile();

    if (loopEditor)
        thumbHasChannels = thumbnail != nullptr && thumbnail->getNumChannels() > 0;

    followVoice();

    if (loadingFile && onImportTick)
        onImportTick();

    followThumbnail();

    if (reloadPending && ! loader.isBusy())
        completeReload();

    const bool repaintNow = needsRepaint && (loopEditor || initialised);
    needsRepaint = false;

    if (repaintNow && onRepaint)
        onRepaint();
}

void BoxEditorPlayback::followTransport()
{
    if (! waitingForBar)
        return;

    const auto t = transport();

    if (! t.running && ! t.hostPlaying)
    {
        disarm();
        startNow();
        return;
    }

    if (currentBar (t) == waitBar)
    {
        // Blinks: the opacity changes every second tick.
        if (blinkTicks++ > 0)
        {
            blinkTicks = 0;
            setOpacity (blinkOn ? 0.2f : 1.0f);
            blinkOn = ! blinkOn;
        }

        return;
    }

    disarm();

    if (engine.playSync)
        engine.playSync (boxId, length, group, loop);

    isPlaying = true;
    setPlaying (true);
}

void BoxEditorPlayback::watchFile()
{
    if (! initialised || reloadPending || loadingFile || retry.isWaiting() || comparing || fullPath.isEmpty())
        return;

    if (fileWatchTicks++ < fileWatchPeriod - 1)
        return;

    fileWatchTicks = 0;
    const auto stamp = FileStamp::of (fullPath);

    if (stamp.exists != fileFound)
    {
        fileFound = stamp.exists;

        if (onFileFound)
            onFileFound (fileFound);
    }

    // While the file is missing nothing is known of it: whatever comes back at the path is
    // loaded, even a file renamed back with its old times.
    if (! stamp.exists)
    {
        fileStamp = {};
        return;
    }

    // A file written again (in any way stat can tell, even within one second or half-way
    // through a save), or one that was missing and has come back.
    if (stamp == fileStamp)
        return;

    // Stat cannot tell a mode change, a new link or tags saved again from another take: the
    // file's audio is compared with what was loaded, when that is known, off this thread.
    if (digests != nullptr && knowsLoadedAudio() && digests->request (fullPath))
    {
        comparing = true;
        return;
    }

    reloadChangedFile (stamp);
}

void BoxEditorPlayback::reloadChangedFile (const FileStamp& stamp)
{
    // The stale cache file goes first: the loader lets go of the box's audio, and with it the
    // file's name, as soon as it takes the reload.
    if (engine.deleteCacheFile)
        engine.deleteCacheFile (boxId);

    // The stamp is the one taken before the loader reads the file: a save still under way then
    // differs from it at a later look, and the file is loaded again.
    requestReload ("Reloading File", true, true, [this, stamp, box = boxObject]
    {
        if (! shows (box))
            return;

        fileStamp = stamp;
        loadedAudio = {};
        digestLoadedFile();
    });
}

void BoxEditorPlayback::digestLoadedFile()
{
    if (digests != nullptr && fileStamp.exists)
        digests->request (fullPath);
}

void BoxEditorPlayback::followDigests()
{
    auto digest = digests != nullptr ? digests->take() : std::nullopt;

    if (! digest.has_value())
        return;

    if (! std::exchange (comparing, false))
    {
        // The file the audio came from, unless it changed while it was read.
        if (digest->ok && digest->file == fileStamp)
            loadedAudio = std::move (*digest);

        return;
    }

    // The box was left, or a reload or an import began meanwhile: the next look compares again.
    if (! initialised || reloadPending || loadingFile || retry.isWaiting())
        return;

    if (knowsLoadedAudio() && digest->sameAudio (loadedAudio))
    {
        keepUnchangedAudio (*digest);
        return;
    }

    const auto stamp = FileStamp::of (fullPath);

    if (! stamp.exists)
        fileStamp = {};
    else if (stamp != fileStamp)
        reloadChangedFile (stamp);
}

void BoxEditorPlayback::keepUnchangedAudio (const AudioDigest& changed)
{
    // The loader's names of the audio follow the file's new time, and its tags are taken.
    if (engine.keepAudio)
        engine.keepAudio (fullPath, loadedAudio.keyTime, changed.tags);

    fileStamp = changed.file;
    loadedAudio = changed;
}

void BoxEditorPlayback::followVoice()
{
    const auto v = voice();

    if (v.playing != isPlaying)
    {
        isPlaying = v.playing;

        if (! isPlaying)
        {
            playPosition = 0;
            needsRepaint = true;
        }

        setPlaying (isPlaying);
    }

    if (isPlaying)
    {
        playPosition = v.position;
        needsRepaint = true;
    }
}

void BoxEditorPlayback::followThumbnail()
{
    if (thumbLoaded || thumbnail == nullptr || ! thumbnail->isFullyLoaded())
        return;

    thumbLoaded = true;
    needsRepaint = true;

    if (onThumbLoaded)
        onThumbLoaded();
}

void BoxEditorPlayback::completeReload()
{
    if (! initialised)
        stopTimer();

    reloadPending = false;

    if (std::exchange (thumbReloadPending, false))
    {
        thumbLoaded = false;

        if (onThumbReload)
            onThumbReload();

        thumbLoaded = thumbnail != nullptr && thumbnail->isFullyLoaded();
        needsRepaint = true;
    }

    if (engine.hideSpinner)
        engine.hideSpinner();

    updateLengths();

    if (std::exchange (playAfterReload, false))
    {
        setPlaying (true);
        const auto v = voice();
        const int start = juce::roundToInt (resumePosition * v.length);

        if (! loopEditor)
        {
            if (! v.playing && engine.playSample)
                engine.playSample (boxId, start, 0, false);

            isPlaying = true;
        }
        else
        {
            const auto t = transport();

            if (t.running || t.hostPlaying)
            {
                if (engine.playSync)
                    engine.playSync (boxId, length, group, loop);
            }
            else if (! v.playing && engine.playSample)
            {
                engine.playSample (boxId, start, loopEnd (v.length, v.seconds), loop);
            }
        }
    }

    if (onReloaded)
        onReloaded();
}

void BoxEditorPlayback::updateLengths()
{
    const auto v = voice();
    numSamples = v.length;
    fileSeconds = v.seconds;
    durationFraction = fileSeconds > 0.0 ? playDuration / fileSeconds : 0.0;
    durationSamples = durationFraction * numSamples;
}
