#pragma once

#include "engine/BeatPlayerProcessor.h"
#include "engine/HandOffQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

using BufferNote3 = BufferNote4;

/**
    The preview note buffer: the beat that the beat editor or the load-beat dialog previews, its
    note translation tables and timing, and the note list that a preview start and the editor's
    auditions fill. Message thread only, except sampleRate, which the audio device's preparation
    sets.

    Times of the note list are in the preview's steps (of the beat's quantisation).
*/
struct BufferNotes3
{
    using Table = std::array<int, 128>;

    BufferNotes3();

    /** Reads a beat by the beat player's rules (steps held to 1 to 32, at most 32 tracks of 64
        cells). Empties the note list; a beat that is not an object loads as no tracks. */
    void loadBeat (const juce::var& beatToLoad);

    /** Appends the notes of one step: every sounding track's note-on and note-off, the notes
        remapped (transTable2) and then translated (transTable), each only when switched on. */
    void renderBeat (int step);

    /** Called when a preview stops; the list stays as it is. */
    void closeBuffer (double time, double step);

    /** Recomputes beatsPerBlock, beatsPerSample and stepsPerBlock for a tempo in BPM and the
        audio block size. */
    void updateTiming (int tempo, int blockSize);

    /** The loaded beat as the preview plays it: remapped and translated as renderBeat does. */
    BeatPattern translatedPattern() const;

    /** Entry n of the tables that apply, n itself for a note outside 0 to 127. */
    int translate (int note) const noexcept;

    static Table identity() noexcept;

    double noteLength = 0.25;
    std::vector<BufferNote3> notes;
    int steps = 32;
    juce::var beat;                     // the loaded beat object (void when none)
    int velocity = 100;
    juce::String name { "unknown" };
    int trackCount = 0;
    int group = 1;
    BeatPattern pattern;                // the loaded tracks: notes, settings and 64 cells each
    bool transTableValid = false;
    bool useTransTable = false;
    bool useTransTable2 = false;
    Table transTable = identity();      // key-map translation, source to destination note
    Table transTable2 = identity();     // note remap of the load-beat dialog
    double renderTime = -1.0;
    double beatsPerBlock = 0.0;
    double stepsPerBlock = 0.0;
    double beatsPerSample = 0.0;
    double playPosition = 0.0;
    std::atomic<double> sampleRate { 44100.0 };
    int quantisation = 16;
    juce::Random* random = nullptr;     // humanising draws (tests); null for this thread's own

private:
    BufferNotes4 renderer;              // renders the steps with the beat player's rules
};

/**
    The beat preview player: plays the beat in its note buffer as MIDI on the buffer group's
    channel, looping, from the start of the block after a start until a stop, with the beat
    player's step rules at the preview's own tempo. The beat editor's auditions sound through it
    as well.

    The message thread prepares a preview in `buffer` and calls start, stop and audition; the
    audio thread takes each request at its next block without waiting (it only tries the
    hand-over lock and looks again a block later when it is busy). Each block the player
    publishes its position on PosInfoEvents2 (a quarter of the step position, so that a cursor
    drawn at 4 x position stands on the step that sounds) and stores `position`, the quarter
    notes played. A stop and a new start send the note-offs of every sounding note first.
*/
class BeatTestPlayerProcessor
{
public:
    static constexpr int maxScheduledNotes = 512;
    static constexpr int maxStepsPerBlock = 64;

    /** `channels` gives each group's MIDI channel. */
    explicit BeatTestPlayerProcessor (const BeatPlayerProcessor& channels);

    /** Stores the block size and the rate (for the timing of the next preview). */
    void prepareToPlay (double sampleRate, int blockSize);

    //==============================================================================
    // Message thread.

    /** Loads a beat for the group with its quantisation ("q", 16 when absent) and recomputes the
        timing at the current tempo, without starting a preview. */
    void prepare (const juce::var& beat, int group);

    /** Starts previewing `beatToPlay` at `newTempo` BPM: loads it, takes its quantisation, clears
        the note list and the play position, recomputes the timing, renders step 0 and hands the
        beat over to the audio thread. The buffer's group and tables apply as they are. */
    void start (const juce::var& beatToPlay, int newTempo);

    /** Ends the preview: the notes still sounding are turned off at the next block. */
    void stop();

    /** Appends a note-on at `time` and a note-off half a step later to the note list and plays
        the note now, for half a step of the preview's timing (an eighth of a second without one). */
    void audition (float time, int velocity, int note, int group);

    bool playing = false;
    std::atomic<double> position { 0.0 };  // quarter notes since the preview started (audio thread)
    std::atomic<int> blockSize { 64 };
    int tempo = 80;
    BufferNotes3 buffer;

    //==============================================================================
    /** Audio thread: sends the notes of one block into `midi` and publishes the position while a
        preview plays. Allocates nothing when `midi` has room. */
    void renderBlock (int numSamples, juce::MidiBuffer& midi);

    /** Audio thread: turns off the notes still sounding, for a block that does not render the
        preview (another panel shown, the output muted). The preview keeps its place. */
    void releaseSounding (juce::MidiBuffer& midi);

    /** Notes turned on and not yet off (audio thread; for tests). */
    int getNumSounding() const noexcept;

private:
    enum class Request { none, start, stop };

    struct Scheduled
    {
        juce::int64 onSample = 0, offSample = 0;
        juce::uint8 note = 0, velocity = 0, channel = 0;
        bool onSent = false;
    };

    struct Audition
    {
        juce::uint8 note = 0, velocity = 0;
        juce::int32 group = 1;
        juce::int64 lengthSamples = 0;
    };

    void takeRequests (juce::MidiBuffer& midi);
    void releaseAll (juce::MidiBuffer& midi);
    void renderSteps (juce::int64 blockStart, juce::int64 blockEnd);
    void schedule (juce::int64 on, juce::int64 off, int note, int velocity, int group);
    void sendDue (juce::int64 blockStart, int numSamples, juce::MidiBuffer& midi);
    void send (juce::MidiBuffer& midi, const Scheduled& n, bool on, int sample) const;

    const BeatPlayerProcessor& channels;

    // The hand-over: written by the message thread and read by the audio thread, both under the lock.
    juce::SpinLock handOffLock;
    Request request = Request::none;
    BeatPattern pending;
    juce::int32 pendingGroup = 1;
    double pendingStepsPerSample = 0.0, pendingBeatsPerSample = 0.0;
    HandOffQueue<Audition, 64> auditions;

    // Audio thread only.
    BufferNotes4 voice;
    bool running = false;
    double stepsPerSample = 0.0, beatsPerSample = 0.0;
    juce::int64 clock = 0, startSample = 0;
    juce::int64 nextStep = 0;
    std::array<Scheduled, maxScheduledNotes> scheduled {};
    int numScheduled = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeatTestPlayerProcessor)
};
