#pragma once

#include "engine/LoopPlayerProcessor.h"
#include "samples/AudioDigest.h"
#include "samples/FileStamp.h"
#include "ui/main/GridServices.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

/**
    The 66 ms timer of the loop and sample box editors and their playback: follows the box's
    voice (play state and position), starts a loop in step with the running transport at the
    next bar (loop editor), watches the box's file and reloads the box when its audio changed,
    and completes reloads, playing the box again where it was. A file that changed on disk is
    first compared with the one the box's audio came from, when that one's digest is known
    (made off the message thread when the box is shown and after each reload of the file): a
    file whose audio stayed as it was (its tags saved, its mode, links or times changed) is
    not reloaded, and what plays goes on. A reload the busy loader refuses
    waits and is tried again on each tick (LoaderRetry), behind the reloads of other boxes
    that wait; its flags change only once the loader took it, and after 30 s of refusals the
    spinner goes and the user is told.

    The editor sets the box's fields after it showed a box and gets the changes through the
    callbacks. Message thread; the engine is reached only through `Engine`.
*/
class BoxEditorPlayback : private juce::Timer
{
public:
    static constexpr int intervalMs = 66;
    static constexpr int fileWatchPeriod = 15;     // ticks between looks at the file
    static constexpr int retryTicks = 455;         // 30 s of ticks for a refused reload

    /** What the editors read of the box's voice slot, in one go. */
    struct Voice
    {
        bool exists = false;
        bool playing = false;
        int position = 0;       // frames
        int length = 0;         // frames of its buffer
        double seconds = 0.0;   // length of its buffer
    };

    /** The engine and processor calls. Unset ones are skipped (a missing transport reads stopped). */
    struct Engine
    {
        std::function<TransportState()> transport;
        std::function<Voice (int slotId)> voice;
        std::function<bool (int slotId, int start, int end, bool loop)> playSample;   // velocity 127, offset 0
        std::function<void (int slotId, int bars, int group, bool loop)> playSync;
        std::function<void (int slotId)> stopSample;
        std::function<void (int slotId)> deleteCacheFile;
        std::function<void (const juce::String& title)> showSpinner;
        std::function<void()> hideSpinner;
        std::function<void (const juce::String& title, const juce::String& text)> alert;

        /** The box's file changed on disk and its audio did not (SampleLoader::keepAudioOfChangedFile).
            Unset: every change of the file reloads the box, and no digest is made. */
        std::function<void (const juce::String& path, juce::int64 keyTimeBefore, const juce::StringPairArray& tags)> keepAudio;
    };

    BoxEditorPlayback (bool loopEditor, GridLoader& loader, Engine engine);
    ~BoxEditorPlayback() override;

    void start() { startTimer (intervalMs); }
    void stop() { stopTimer(); }
    bool isRunning() const noexcept { return isTimerRunning(); }

    /** One timer tick. */
    void tick();

    //==============================================================================
    /** Takes the box shown: its file's stamp is remembered (missing when there is no file),
        and its audio's digest is made. */
    void showBox (int slotId, const juce::var& box, const juce::String& path);

    /** Loop play button: arms the start at the next bar while the transport runs, else starts now. */
    void play();

    /** Play button while armed: the start at the next bar is called off. */
    void disarm();

    /** A click on the waveform at `fraction` of its width: plays from there (a loop only
        while the transport is stopped). */
    void clickedAt (double fraction);

    /** Reloads the box: now when the loader takes it, else on a later tick. `spinnerTitle`
        shows at once (none when empty); `force` reads the file afresh (no pooled or cached
        audio); `thumb` rebuilds the waveform afterwards; `onTaken` runs when the loader took it. */
    void requestReload (const juce::String& spinnerTitle, bool force, bool thumb, std::function<void()> onTaken = {});

    /** The editor wrote the box's file itself: the watch looks at it at the next tick, so that
        the loader's names of its audio follow the file before a change of the box looks at them. */
    void lookAtFileSoon() noexcept { fileWatchTicks = fileWatchPeriod - 1; }

    /** Plays the box again from where it is now once the pending reload is done. */
    void resumeAfterReload();

    /** The end frame of a loop voice: 0 (the buffer's end) unless the file is longer than its
        nominal length, which then ends it. */
    int loopEnd (double frames, double seconds) const;

    //==============================================================================
    // The shown box, set by the editor.
    int boxId = 0;
    juce::var boxObject;
    juce::String fullPath;
    int length = 1;              // bars
    int group = 1;
    bool loop = true;
    double playDuration = 0.0;   // seconds of the loop's nominal length
    bool lengthMatches = false;
    bool initialised = false;
    bool loadingFile = false;    // an import is under way: no file watch
    juce::AudioThumbnail* thumbnail = nullptr;

    // What the timer keeps.
    FileStamp fileStamp;           // of the file the box's audio came from, taken before it was read; missing while it is
    bool fileFound = false;        // the file existed at the last look
    int fileWatchTicks = 0;
    bool reloadPending = false;
    bool thumbReloadPending = false;
    bool playAfterReload = false;
    double resumePosition = 0.0;
    bool isPlaying = false;
    int playPosition = 0;
    bool needsRepaint = false;
    bool thumbLoaded = false;
    bool thumbHasChannels = false;
    bool waitingForBar = false;
    double waitBar = 0.0;
    bool blinkOn = false;
    int blinkTicks = 0;
    double numSamples = 0.0;
    double fileSeconds = 0.0;
    double durationFraction = 0.0;
    double durationSamples = 0.0;

    //==============================================================================
    // What the editor does on the timer's changes.
    std::function<void (bool playing)> onPlayingChanged;   // stop button shown while playing
    std::function<void (float opacity)> onPlayOpacity;
    std::function<void()> onImportTick;                     // while loadingFile
    std::function<void()> onThumbReload;                    // load the waveform from fullPath again
    std::function<void()> onThumbLoaded;
    std::function<void()> onReloaded;                       // a reload completed
    std::function<void()> onRepaint;
    std::function<void (bool exists)> onFileFound;          // the file came back, or went missing

    bool isReloadWaiting() const noexcept { return retry.isWaiting(); }

    /** True while the digest of the file the box's audio came from is known. */
    bool knowsLoadedAudio() const noexcept { return loadedAudio.ok && loadedAudio.file == fileStamp; }

    /** True while a changed file's audio is compared with what was loaded (the watch waits). */
    bool isComparingAudio() const noexcept { return comparing; }

    /** True while `box` is the box shown (the same object). */
    bool shows (const juce::var& box) const;

private:
    void timerCallback() override { tick(); }
    TransportState transport() const;
    Voice voice() const;
    double currentBar (const TransportState&) const;
    void setPlaying (bool playing);
    void setOpacity (float opacity);
    void startNow();
    void followTransport();
    void watchFile();
    void reloadChangedFile (const FileStamp& stamp);
    void digestLoadedFile();
    void followDigests();
    void keepUnchangedAudio (const AudioDigest& changed);
    void followVoice();
    void followThumbnail();
    void completeReload();
    void updateLengths();

    const bool loopEditor;
    GridLoader& loader;
    Engine engine;
    LoaderRetry retry;

    std::unique_ptr<AudioDigestThread> digests;   // while keepAudio is set
    AudioDigest loadedAudio;                      // of the file at fileStamp, once made
    bool comparing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoxEditorPlayback)
};
