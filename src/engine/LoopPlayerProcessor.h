#pragma once

#include "engine/HandOffQueue.h"
#include "project/TimelinePlayback.h"
#include "state/PlayerEvents.h"
#include "state/WakeSignal.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

class Context;
class ModalEvents;
class SamplePlayerProcessor;

/** A loop group's current or queued action. */
struct GroupAction
{
    enum State : int32_t
    {
        none = 1,   // nothing
        play = 2,   // current: the group plays this loop; pending: start it at the next bar
        stop = 3    // pending only: stop the group at the next bar
    };

    int32_t state = none;
    int32_t slotId = 1;       // voice slot: a box id, or box id + 512 * k
    double startBeat = 1.0;   // position in beats of the loop's first bar
    double endBeat = 1.0;     // where the run ends: startBeat + length * beatsPerBar
    bool loop = true;         // at endBeat the loop starts again instead of ending
    int32_t page = 0;         // page and pad of the box
    int32_t pad = 0;
    int32_t tempo = 82;       // tempo of the loop box; 82 when its "bpm" is -1

    static constexpr GroupAction noneRecord() noexcept { return {}; }
    static constexpr GroupAction stopRecord() noexcept { GroupAction a; a.state = stop; return a; }
};

/** What other threads may read of a group action at any time. */
struct GroupActionView
{
    int state = GroupAction::none;
    int slotId = 1;
    int page = 0;
    int pad = 0;
};

/** The transport as other modules see it: a consistent copy, refreshed after every block
    and every command, readable from any thread. */
struct TransportState
{
    bool running = false;          // playback runs, on the own clock or with the host
    bool hostPlaying = false;      // the host's transport drives the position
    int bpm = 120;                 // tempo in force
    int nextBpm = 80;              // tempo asked for, in force from the next bar line
    double playPosition = -1.0;    // beats at the start of the current block
    double caughtUpBeats = 0.0;    // beats before playPosition, of blocks skipped while the runs lock
                                   // was busy, that the current block handled at its offset 0
    double nextBar = 0.0;          // beats of the next bar line
    double beatsPerBar = 4.0;
    double beatsPerBlock = 0.0;
    double samplesPerBeat = 0.0;
    double sampleRate = 44100.0;
    int blockSize = 64;
};

/**
    The loop sequencer and transport: keeps the project's musical time, launches and ends
    loops on bar lines and plays the arrangement.

    Per loop group it holds the loop that plays now and the action queued for the next
    bar. Once per audio block processBlock() advances the position; at a bar line inside
    the block it carries out the queued actions at the bar's frame offset (sounding from
    the next block), restarts or ends loops whose run is over, applies a queued tempo and,
    in arrangement mode, compares every group's run with the previous bar's.

    Threads. All state is guarded by the Context's runsLock. The audio thread only tries
    it: processBlock() skips a block when it is busy and counts its frames; the next block
    that gets the lock moves the clock over them and carries out, at its offset 0, what
    fell in them (the first and the last bar line there, arrangement sample starts), so
    the transport never falls behind the audio. A command called on the audio
    thread while it is busy waits in a small queue that the next block (or the next
    command) carries out first; when the queue is full it waits in the queue's overflow. The message thread takes the lock. Nothing here
    allocates on the audio thread. Settings that a command changes there ("bpm",
    "timelineTempStartActive") are written to the settings tree on the message thread, woken,
    and arrangement rebuilds it asks for are made by the Context on the message thread.

    PlayerEvents are published on the thread of the command while the lock is held:
    handlers must not wait for a lock that another thread may hold while it calls here.
*/
class LoopPlayerProcessor : private juce::ValueTree::Listener
{
public:
    static constexpr int numGroups = TimelineTracks::numLoopGroups;

    LoopPlayerProcessor (Context& context, juce::ValueTree& settings, SamplePlayerProcessor& mixer,
                         ModalEvents& modalEvents);
    ~LoopPlayerProcessor() override;

    //==============================================================================
    // The audio callback

    /** Device rate and block size (message thread, audio stopped). */
    void prepareToPlay (double sampleRate, int blockSize);

    /** The per-block drive, after the mixer has rendered the block and only while the
        controller panel is shown. Follows the host while hostIsPlaying (hostPpq is its
        position in quarter notes), otherwise runs the own clock while playback runs. */
    void processBlock (int numFrames, bool hostIsPlaying = false, double hostPpq = 0.0);

    //==============================================================================
    // Commands (any thread)

    /** Queues a loop box for the next bar. The pad-press dispatcher passes the box only;
        the arrangement passes the bar offset into the loop, the group (-1: the box's
        own) and the voice slot (-1: the box's own). */
    void handleLoopClick (const juce::var& box, double barOffset = 0.0, int group = -1, int slotId = -1);
    void handleLoopClick (const LoopBoxInfo& box, double barOffset = 0.0, int group = -1, int slotId = -1);

    /** A tempo box press: ignored while the host drives the transport; otherwise starts
        the own clock at that tempo when stopped, and asks for the tempo. */
    void handleTempoClick (int bpm);

    /** Asks for a tempo from the next bar line and queues the end of the loops of another
        tempo. A tempo outside 40 to 200 is ignored. */
    void changeNextBpm (int bpm);

    /** Starts the own clock at `bpm` (-1 keeps the settings tempo); nothing while running. */
    void startLocalPlay (int bpm);

    /** Stops playback and fades out every voice except the preview. */
    void stopLocalPlay();

    /** The arrangement's Stop, once the transport stands: the own clock goes back to 0, so
        the position reads where the next start begins. Nothing while playback runs. */
    void resetClock();

    /** While the host drives the transport: stops the arrangement's playback and starts it
        again at the host's position (the play flags or the start changed). */
    void restartHostPlay();

    /** Makes a playing loop voice end on its next bar line. */
    void closeSample (int slotId);

    /** A top-row press: a queued start of the group is cancelled, a playing loop ends at
        the next bar. */
    void stopLoopGroup (int group);

    /** A stop box press: the group stops at the next bar. */
    void queueGroupStop (int group);

    /** Makes the slot the group's playing loop at once, aligned to the current bar
        (loop box editor). The fourth argument is not used. */
    void playSync (int slotId, int bars, int group, int unused, bool loop);

    /** Silences a group's loop at once (on-screen grid). */
    void stopGroupNow (int group);

    /** Writes the none record into both tables of every group. */
    void clearActions();

    /** Forgets the runs of the previous bar, so the next bar step queues every run. */
    void cleanPrevTBoxes();

    /** The tempo to start with: the first loop run at or after the start marker in
        arrangement mode, else the settings tempo. */
    int getBpmFromTimeline();

    /** Recomputes the tempo-derived values from the tempo, rate, block size and metre. */
    void refreshTempoFactors();

    //==============================================================================
    // Offline rendering (message thread, while the audio callback is muted)

    /** Prepares a pass of the arrangement from startRow: previous runs and actions
        cleared, the start tempo, arrangement mode on, the own clock at the row, and the
        samples that started before the row and sound on over it started from their offset. */
    void beginOfflinePass (int startRow);

    /** One block: the arrangement's actions for the block, then the position advances by
        one block. The caller mixes the block with the sample mixer afterwards. */
    void processOfflineBlock();

    /** Stops the pass: voices silenced, actions cleared, transport stopped, arrangement
        mode as given. */
    void endOfflinePass (bool arrangementMode);

    //==============================================================================
    // Readers (any thread, no lock)

    TransportState getTransport() const noexcept;
    GroupActionView getCurrentAction (int group) const noexcept;   // group 1 to 8
    GroupActionView getPendingAction (int group) const noexcept;

    /** Commands from the audio thread that found the lock busy and the queue full, and waited
        in its overflow for a later block, since construction. */
    int getCommandOverflowCount() const noexcept { return commands.getOverflowCount(); }

private:
    struct Command
    {
        enum Type : uint8_t
        {
            loopClick, tempoClick, tempoChange, start, stop, closeVoice, stopGroup, queueStop,
            syncPlay, stopNow, clear, cleanRuns, refresh, playerEvent, hostRestart, clockReset
        };

        Type type = clear;
        LoopBoxInfo box;
        double barOffset = 0.0;
        int group = 0;
        int slotId = 0;
        int value = 0;
        bool flag = false;

        static Command of (Type type, int group = 0, int slotId = 0, int value = 0, bool flag = false) noexcept
        {
            Command c;
            c.type = type;
            c.group = group;
            c.slotId = slotId;
            c.value = value;
            c.flag = flag;
            return c;
        }
    };

    static constexpr int commandQueueSize = 64;

    // Locking and hand-offs
    void run (const Command& command);
    void apply (const Command& command);
    void enqueue (const Command& command) noexcept;
    void drainCommands();
    void publish (PlayerEvent::Type type, int group = 1);
    void publishViews() noexcept;
    void setSettingsBpm (int newBpm);
    void clearTempStart();
    void applyPendingSettings();
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void readSettings (const juce::Identifier& property);

    // Transport
    void doProcessLoop (double hostPpq, double skippedBeats = 0.0);
    void carryOutBar (double hostPpq, bool inSkippedBlocks);
    void catchUpSkippedBars (double hostPpq, double from);
    void doInitPlay();
    void doStartLocalPlay (int newBpm);
    void doStopLocalPlay();
    void doStopHostPlay();
    void doRefreshTempoFactors();
    void applyPendingTempo (double hostPpq);
    int doGetBpmFromTimeline() const;
    void handlePlayerEvent (int type, int group);

    // Groups
    void doHandleLoopClick (const LoopBoxInfo& box, double barOffset, int group, int slotId);
    void doChangeNextBpm (int newBpm);
    void doStopLoopGroup (int group);
    void doQueueGroupStop (int group);
    void doPlaySync (int slotId, int bars, int group, bool loop);
    void doStopGroupNow (int group);
    void doClearActions();
    void runGroupActions (int delay);

    // Voices
    void doCloseSample (int slotId);
    void releaseAtBar (int slotId, int delay);
    void silenceMainVoice (int slotId);

    // Arrangement
    void playTimelineSamples (double from);
    void catchUp();
    void catchUpLoops();
    void catchUpSamples();
    void barStep();
    void doCleanPrevTBoxes();

    Context& context;
    juce::ValueTree& settings;
    SamplePlayerProcessor& mixer;
    ModalEvents& modalEvents;

    //==============================================================================
    // Guarded by runsLock
    int bpm = 120;
    int nextBpm = 80;
    bool hostPlaying = false;
    bool running = false;
    double playPosition = -1.0;
    double positionOffset = 0.0;
    double clockBlocks = 0.0;
    double caughtUpBeats = 0.0;
    double nextBar = 0.0;
    double lastBarLine = -std::numeric_limits<double>::infinity();   // the last bar line carried out since the start
    juce::uint32 transportStarts = 0;
    double prevHostPosition = -9999.0;
    bool latencyCompensation = true;
    int blockSize = 64;
    double sampleRate = 44100.0;
    double beatsPerBar = 4.0;
    double beatsPerSample = 0.0;
    double beatsPerBlock = 0.0;
    double jumpThreshold = 0.0;
    double barsPerBlock = 0.0;
    double samplesPerBeat = 0.0;
    double samplesPerBar = 0.0;
    std::array<GroupAction, numGroups> pendingActions {};
    std::array<GroupAction, numGroups> currentActions {};

    bool timelineActive = false;
    std::array<TimelineCell, numGroups> prevRuns {};
    bool caughtUp = false;
    // Up to the catch-up: the beats over which the arrangement's sample starts sounded
    // since the transport started, block after block
    double startsSoundFrom = std::numeric_limits<double>::infinity();
    double startsSoundTo = -std::numeric_limits<double>::infinity();
    int startBar = 0;
    bool offlinePass = false;

    int playerEventsId = -1;
    int modalEventsId = -1;

    //==============================================================================
    // Commands from the audio thread that found the lock busy
    HandOffQueue<Command, commandQueueSize> commands;
    bool draining = false; // under runsLock: a run nested in a drain leaves the queue to it

    // Frames of the blocks skipped since the last block that got the lock (audio thread)
    std::atomic<juce::int64> skippedFrames { 0 };

    // Settings the audio thread reads, kept by the settings listener
    std::atomic<int> settingsBpm { 100 };
    std::atomic<bool> settingsTimelineActive { false };
    std::atomic<int> settingsTimelineStart { 0 };
    std::atomic<bool> settingsTimelineStartActive { false };
    std::atomic<double> settingsTimelineTempStart { 0.0 };
    std::atomic<bool> settingsTimelineTempStartActive { false };

    // Settings changes made off the message thread, written there once it is woken
    std::atomic<int> pendingSettingsBpm { -1 };
    std::atomic<bool> pendingTempStartClear { false };
    WakeSignal pendingSettingsWake { [this] { applyPendingSettings(); } };

    // What readers see
    std::atomic<bool> viewRunning { false }, viewHostPlaying { false };
    std::atomic<int> viewBpm { 120 }, viewNextBpm { 80 }, viewBlockSize { 64 };
    std::atomic<double> viewPlayPosition { -1.0 }, viewCaughtUpBeats { 0.0 }, viewNextBar { 0.0 }, viewBeatsPerBar { 4.0 },
                        viewBeatsPerBlock { 0.0 }, viewSamplesPerBeat { 0.0 }, viewSampleRate { 44100.0 };
    std::array<std::atomic<uint64_t>, numGroups> currentViews {}, pendingViews {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopPlayerProcessor)
};
