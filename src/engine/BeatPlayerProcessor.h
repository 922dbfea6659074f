#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <vector>

class Context;

/** One rendered note of a beat. `time` is in sixteenth steps, relative to the rendered position
    plus the quantisation's lead of three quarters of a step (BufferNotes4::leadSteps): a note of
    the step rendered at position p sounds at p + lead + time, so at p for a note on time, and
    never before p - lead. */
struct BufferNote4
{
    float time = 0.0f;
    juce::uint8 velocity = 0;
    juce::int32 note = 0;
    bool on = false;
    juce::int32 group = 0;
};

/** A beat's values as the step renderer reads them, taken from the beat's "data" when it is
    queued, so the audio thread never reads the project model. */
struct BeatPattern
{
    static constexpr int maxTracks = 32;
    static constexpr int cellsPerTrack = 64;
    static constexpr int maxSteps = cellsPerTrack / 2;
    static constexpr int maxNameBytes = 64;

    struct Track
    {
        bool muted = false;   // "mu"
        bool solo = false;    // "so"
        int swingStep = -1;   // "st", -1 takes the beat's
        int humVel = 0;       // "e"
        int swingVel = 100;   // "sv"
        int vel = 100;        // "v"
        int note = 36;        // "n"
        int humTime = 0;      // "u"
        int swing = -1;       // "w", -1 takes the beat's
        int shift = 0;        // "f"
    };

    juce::int32 steps = 32;          // "s", held to 1..32
    juce::int32 quantisation = 16;   // "q"
    juce::int32 trackCount = 0;      // tracks of "g", at most maxTracks
    int beatVel = 100;               // "v"
    int beatSwing = 0;               // "w"
    int beatSwingStep = 1;           // "st", rounded, at least 1
    int beatSwingVel = 100;          // "sv"
    std::array<char, maxNameBytes> name {}; // "y" as UTF-8, cut to fit
    std::array<Track, maxTracks> tracks {};
    std::array<std::array<juce::int32, cellsPerTrack>, maxTracks> cells {};

    /** Reads a beat's "data"; allocates nothing. Tracks beyond maxTracks are left out, step
        data is cut at 64 cells and "s" is held to 1..32. Returns true when the beat has "g". */
    bool read (const juce::var& data) noexcept;

    /** True for the quantisations the renderer plays: 4, 8, 16 and 32. */
    static bool isPlayableQuantisation (int q) noexcept { return q == 4 || q == 8 || q == 16 || q == 32; }

    juce::String getName() const { return juce::String::fromUTF8 (name.data()); }
};

/** One of a beat group's two note buffers: the beat it plays or has queued, where it starts
    and ends, and the notes its last render produced. */
struct BufferNotes4 : BeatPattern
{
    enum State : juce::int32 { stopping = 8, queued = 6, idle = 7 };

    BufferNotes4();

    float noteLength = 0.25f;          // steps from a note-on to its note-off
    std::vector<BufferNote4> notes;    // rendered notes; capacity reserved at construction
    juce::int32 group = 1;
    juce::int32 pad = -1;              // pad of the beat box that queued it
    juce::int32 ordinal = 0;           // 0 to 15
    juce::int32 page = -1;
    juce::int32 state = idle;
    bool loaded = false;
    double start = 0.0;                // first step, in sixteenths
    double end = -1.0;                 // end, in sixteenths; -1 never
    bool playing = false;              // found sounding at the last render
    juce::int32 lastStep = -1;         // last step rendered with quantisation 4 or 8
    juce::Random* random = nullptr;    // humanising draws; null for this thread's own generator

    /** Renders the steps due at `position` (in sixteenths) into `notes`, when the buffer is
        loaded and position lies in [start, end). Quarters and eighths render a step at the
        positions that round to it, once. The player calls it on step boundaries only. */
    void renderBeat (int position);

    /** Appends the notes of one step of every sounding track to `notes`. */
    void renderStep (int step, int unused, double stepLength, double offset);

    /** Sixteenths between a rendered position and the earliest note it can give: three
        quarters of a step of the quantisation. */
    double leadSteps() const noexcept;

    /** Sixteenths between two rendered positions: a step, or a sixteenth for 32nds. */
    int renderStride() const noexcept;

private:
    float nextDraw() noexcept;
};

/**
    The beat player: for each of the 8 beat groups two note buffers, the one the group plays
    and the one queued for it, started and stopped with the transport.

    A beat box press queues its beat on the group's free buffer to start at the next bar line
    (queueBeat); the playing one then ends there. Stop boxes, top-row presses and loops queued in
    the same group end it at the next bar. Each audio block, renderBlock renders the steps that
    come due, a step ahead, and sends their notes as MIDI on the group's channel ("group1ch" to
    "group8ch", 1 to 16) at their sample offsets.

    Threads: the buffers are guarded by a short lock that both sides take; queueing reads the beat
    into the buffer under it and allocates nothing, so a press from the controller may queue on
    the audio thread. Events go out on PlayerEvents after the lock is released. The transport flag
    and the step position are atomics that any thread may read.
*/
class BeatPlayerProcessor : private juce::ValueTree::Listener
{
public:
    static constexpr int numGroups = 8;
    static constexpr int numBuffers = 2 * numGroups;
    static constexpr int maxScheduledNotes = 4096;

    explicit BeatPlayerProcessor (Context& context);
    ~BeatPlayerProcessor() override;

    /** Stores the device's rate and block size. */
    void prepareToPlay (double newSampleRate, int newBlockSize);

    /** Starts the player (and, through PlayerEvents, the loop sequencer): empties every buffer
        and sets the position to -1. Does nothing while it runs; the argument is not used. */
    void startLocalPlay (int unused = 0);

    /** Stops the player; the buffers stay as they are until the next start. */
    void stopLocalPlay();

    /** Ends the group's playing or queued beats at the next bar line. */
    void stopGroup (int group);

    /** Ends every group's playing and queued beats at once: no note is sent after it, and the
        notes sounding get their note-offs in the next block. Allocates nothing. */
    void stopAllNow();

    //==============================================================================
    /** Queues a beat box's beat ("data") on group 1 to 8 to start at the next bar line, ending
        the playing one there; `loop` false makes it end after one pass. Publishes a replaced
        queued beat (7), the queued beat (6) and a stop of loop group `group` (12). Refuses,
        returning false, a group outside 1 to 8 and a quantisation other than 4, 8, 16 or 32.
        Does not start the player. Allocates nothing. */
    bool queueBeat (int group, const juce::var& data, bool loop, int pad, int page);

    /** The same for a beat already read (`hasGrid`: its data had "g"), for callers that read
        the project model under a lock they must release before queueing. */
    bool queueBeat (int group, const BeatPattern& pattern, bool hasGrid, bool loop, int pad, int page);

    /** A stop box of group 1 to 8: the playing beat ends at the next bar line. */
    void stopPlayingAtBar (int group, int stopPad);

    /** Renders and sends the notes of one audio block. blockStartBeat and beatsPerSample are the
        transport's position (in quarter notes) at the start of the block and its rate. While the
        player is stopped it only sends the note-offs still due. Audio thread; allocates nothing
        when `midi` has room. Call it every block.

        caughtUpBeats are the quarter notes before the block that the transport passed in blocks
        it skipped: the notes due there are sent at the block's first sample, each note number
        of a channel once, keeping their lengths. */
    void renderBlock (double blockStartBeat, double beatsPerSample, int numSamples, juce::MidiBuffer& midi,
                      double caughtUpBeats = 0.0);

    /** For a block in which renderBlock is not called (another panel is shown, the output is
        muted): sends the note-offs of the notes sounding at the block's first sample and
        forgets them, so that none hangs. Audio thread; allocates nothing when `midi` has room. */
    void releaseSounding (juce::MidiBuffer& midi);

    /** A copy of one buffer's playing state, for the LED step and the editors. */
    struct BufferStatus
    {
        bool loaded = false, playing = false;
        double start = 0.0, end = -1.0;
        juce::int32 state = BufferNotes4::idle, pad = -1, page = -1, ordinal = 0, group = 1;
    };

    BufferStatus getBufferStatus (int ordinal) const;

    /** The LED status of a buffer: 7 idle or stopped, 5 playing with no end, 8 playing towards an
        end, 6 loaded and starting after the position. */
    int getLedStatus (int ordinal) const;

    /** The MIDI channel (1 to 16) that group 1 to 8 plays on. */
    int getGroupChannel (int group) const noexcept;

    /** Humanising draws from this generator (tests); null uses one generator per thread. */
    void setRandom (juce::Random* generator);

    //==============================================================================
    std::atomic<double> stepPosition { -1.0 }; // sixteenths; the start of the next block
    std::atomic<bool> running { false };
    std::atomic<juce::int32> bpm { 80 };        // tempo read at the last start
    int playerEventsId = -1;
    double sampleRate = 44100.0;
    int blockSize = 64;

    /** Guarded by `lock`; tests on one thread may use them directly. */
    std::array<BufferNotes4, numBuffers> buffers;
    juce::CriticalSection lock;

private:
    struct ScheduledNote
    {
        double onTime = 0.0, offTime = 0.0; // sixteenths
        double renderedAt = 0.0;            // the rendered position the note belongs to
        juce::int32 ordinal = 0;
        juce::uint8 note = 0, velocity = 0, channel = 0;
        bool onSent = false;
    };

    /** PlayerEvents published once the lock is released. */
    struct EventList
    {
        std::array<std::array<juce::int32, 5>, 6> events {};
        int size = 0;
        void add (juce::int32 type, juce::int32 group, juce::int32 pad, juce::int32 value, juce::int32 page) noexcept;
        void publish() const;
    };

    void handlePlayerEvent (juce::int32 type, juce::int32 group);
    void stopGroupLocked (int group, EventList& events);
    double nextBarFrom (double position) const noexcept;
    void renderDue (BufferNotes4& buffer, double windowStart, double blockEnd);
    void placeLateNotes (double blockStart) noexcept;
    void schedule (const BufferNotes4& buffer, double renderedAt);
    void dropUnsent (int ordinal, double fromPosition) noexcept;
    void releaseAll() noexcept;
    void removeScheduled (int index) noexcept;
    void sendNote (juce::MidiBuffer& midi, const ScheduledNote& n, bool on, int sample) const;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    Context& context;
    juce::ValueTree settings;
    std::array<double, numBuffers> nextRender {};
    std::array<ScheduledNote, maxScheduledNotes> scheduled {};
    int numScheduled = 0;
    std::array<juce::uint32, 16 * 128> lateStamps {};   // per channel and note number: latestLate is valid
    std::array<int, 16 * 128> latestLate {};            // when its stamp is lateGeneration
    juce::uint32 lateGeneration = 0;
    bool releasePending = false;
    std::array<std::atomic<int>, numGroups> groupChannels;
    juce::Random* random = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeatPlayerProcessor)
};
