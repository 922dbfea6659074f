#pragma once

#include "engine/BoxVoiceStates.h"
#include "engine/SampleData.h"
#include "samples/SampleLoader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <utility>
#include <vector>

class Context;
struct SampleBuffer;

/** The sample mixer: plays the Context's voice slots from the buffer pool into their
    stereo output pairs.

    processBlock runs on the audio thread and holds the Context sample lock for the whole
    block; the start and stop operations may be called from any thread and take the same
    lock for their own duration, so they take effect between blocks. Each slot sounds a
    main voice and a tail, the previous main voice fading out over fadeFrames.
*/
class SamplePlayerProcessor
{
public:
    explicit SamplePlayerProcessor (Context& context);
    ~SamplePlayerProcessor();

    //==============================================================================
    // Message thread, with the audio stopped.

    /** Takes the device's rate, block size and total output channel count, recomputes the
        fade and declick lengths and the start-up check period, and stops every voice. */
    void prepareToPlay (double newSampleRate, int newBlockSize, int numOutputChannels);

    //==============================================================================
    // Audio thread.

    /** Mixes one block of every sounding voice into buffer, which holds the processor's
        output channels. Audio thread only; allocates nothing. */
    void processBlock (juce::AudioBuffer<float>& buffer);

    //==============================================================================
    // Any thread: each takes the sample lock for its own duration.

    /** Clears the main voice and the tail of every slot. The mixer publishes what the pad grid
        shows of the box voices (the Context's voiceStates) after every block and here. */
    void stopAllVoices();

    /** Starts the slot's main voice at source frame start, up to end (0 = the buffer's end),
        at output frame blockOffset of the next block. A playing voice becomes the tail.
        Returns false when the slot is unknown, its pair lies beyond the outputs or it has
        no buffer. */
    bool playSample (int slotId, juce::uint8 velocity, juce::uint32 start, juce::uint32 end,
                     juce::uint32 blockOffset, bool repeat);

    /** Starts a loop voice at full velocity at source frame `start`, from output frame
        blockOffset of the next block. A playing voice crossfades into it: it plays on, fading,
        up to blockOffset, where the new voice begins. With blockOffset 0 or restart set it is
        replaced instead. */
    void playLoop (int slotId, juce::uint32 start, juce::uint32 end, juce::uint32 blockOffset, bool restart);

    /** Fades the slot's main voice out over fadeFrames. */
    void stopSample (int slotId);

    /** Silences the slot's main voice and tail at once. */
    void stopNow (int slotId);

    /** What a view shows of one slot, read in one go under the sample lock. */
    struct VoiceInfo
    {
        bool exists = false;     // the voice table has the slot
        bool sounding = false;   // its main voice plays or its tail fades out
        int position = 0;        // next source frame of the main voice
        int length = 0;          // frames of its buffer; 0 when it has none
    };

    VoiceInfo voiceInfo (int slotId);

    /** Sets both gains of the slot (1 = unity); nothing when there is no such slot. */
    void setVoiceGain (int slotId, float gain);

    /** Takes the slot out of the voice table: it stops at once. Its buffer stays in the pool
        until the next clean-up. */
    void removeVoice (int slotId);

    //==============================================================================
    // Message thread.

    /** Empties the voice table and the buffer pool for another project: first stops and
        joins every worker that reads the pool (the automatic loop conversions) and the
        loader's task, then clears both under the sample lock; the audio is freed after it.
        Message thread. */
    void clearPool();

    /** Silences the main voice and the tail of every listed slot at once, in one lock. */
    void stopVoices (const std::vector<int>& slotIds);

    /** After boxes moved: each slot with a listed old id (old, new) takes its new id. All are
        found before any is renamed, so an exchange and chains of moves stay apart. */
    void moveVoices (const std::vector<std::pair<int, int>>& renames);

    /** After an undo or redo: loads every sample and loop box whose slot does not play its
        own audio (it has none, or the audio of another box, as after an exchange undone) with
        the box's own settings, sets the gains and output pair of those that do from the box,
        then drops the slots and buffers nothing uses. Message thread. */
    void syncSamples();

    /** A description of a slot for the box editors' debug view: its box's processing
        properties, conversion key, cache file name and whether the files exist. Changes nothing. */
    juce::String debugSample (int slotId);

    //==============================================================================
    // Any thread holding the sample lock.

    /** The end-fade length for a voice of this buffer ending at `end`: declickFrames when
        the audio just before a cut end is loud, else 0. Callers hold the sample lock. */
    int declickLengthFor (const SampleBuffer& buffer, int end) const noexcept;

    //==============================================================================
    // Any thread: atomics.
    std::atomic<bool> startupPending { false };  // the start-up load has begun
    std::atomic<bool> loadingAllSamples { false };
    std::atomic<bool> voicesActive { false };    // some voice sounded in the last block
    std::atomic<bool> samplesReady { false };    // the start-up load has finished and audio runs

    // Message-write (prepareToPlay, with the audio stopped), audio-read.
    double sampleRate = 44100.0;                 // device rate
    int outputChannels = 2;                      // the processor's total output channels
    int readyCheckPeriod = 4;                    // the start-up check runs every this many blocks
    int fadeFrames = 1000;                       // frames of the end fade and of tails
    int declickFrames = 220;                     // frames of the declick fade

    /** The loader thread; the start-up check reports the samples ready once it is idle. Its
        requests come from the message thread; it changes the voice table and the pool under
        the sample lock. */
    SampleLoader sampleLoader;

private:
    SampleData* findSlot (int slotId) noexcept;
    bool startVoice (SampleData& slot, juce::uint8 velocity, juce::uint32 start, juce::uint32 end,
                     juce::uint32 blockOffset, bool repeat) noexcept;
    void moveMainVoiceToTail (SampleData& slot, int bufferLength) noexcept;
    const SampleBuffer* playableBuffer (const SampleData& slot) const noexcept;
    bool mixSlot (SampleData& slot, juce::AudioBuffer<float>& output, int numFrames, float master) noexcept;
    void runStartupCheck() noexcept;

    /** Writes the Context's voiceStates from the voice table; callers hold the sample lock. */
    void publishVoiceStates() noexcept;

    // Message-write (prepareToPlay), audio-read.
    int blockSize = 64;                          // block length given by the device
    double fadeTime = 0.01;                      // seconds of the end fade and of tails
    double declickTime = 0.005;                  // seconds of the declick fade

    // Audio only.
    juce::int64 blockCounter = 0;                // blocks mixed so far

    // Under the sample lock: the mixer's block and the stops, on any thread.
    std::array<bool, BoxVoiceStates::numBoxes + 1> publishedVoices {}; // boxes with a slot at the last publication

    Context& context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePlayerProcessor)
};
