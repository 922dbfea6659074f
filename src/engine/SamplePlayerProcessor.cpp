/*
 * Mixes the Context's voice slots into each audio block and starts, stops, renames and removes the
 * voices behind slot ids. Commands change a slot's fields under sampleLock, and processBlock turns
 * those fields into sound under the same lock, so a command lands between two blocks. A slot has a
 * main voice and one tail: a fading stop or an overlapping restart hands the main voice to the
 * tail, which leaves the main voice free to begin again. After mixing, box states and output peaks
 * are published for the views. Fade lengths and playable output pairs come from prepareToPlay, so
 * it runs before voices start.
 */
#include "engine/SamplePlayerProcessor.h"

#include "engine/Accelerate.h"
#include "samples/SampleBuffer.h"
#include "state/Context.h"
#include "state/Ids.h"

// Box ids index the voice-state arrays directly, while syncSamples walks ids up to
// numProjectBoxes. If the two counts differed, boxes and states would no longer match one to one.
static_assert (BoxVoiceStates::numBoxes == numProjectBoxes, "one voice state per box");

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

namespace
{
    constexpr int declickWindow = 32;        // frames before a cut end that are checked for level
    // Compared with a linear peak where full scale is 1, so 0.005 is about -46 dB.
    constexpr float declickThreshold = 0.005f;
    constexpr float maxMasterPercent = 200.0f; // the top of the master-volume knob

    // The master-volume mirror holds percent. A value from a damaged saved state must not
    // become a huge or phase-inverted gain: it is kept within 0 to 200 %.
    float masterGainOf (float percent) noexcept
    {
        // NaN and infinity would spread through the multiplications into the output, so they count
        // as silence. 150 gives a gain of 1.5; 300 is held at 200 and gives 2.
        if (! std::isfinite (percent) || percent <= 0.0f)
            return 0.0f;

        return std::min (percent, maxMasterPercent) / 100.0f;
    }

    // Frame counts from callers are unsigned; anything past INT_MAX is as good as "beyond the end".
    int toFrame (juce::uint32 frame) noexcept
    {
        return (int) std::min<juce::uint32> (frame, (juce::uint32) INT_MAX);
    }

    // Adds source * gain into dest, the gain running linearly from startGain in steps of step.
    void addRamp (float* dest, const float* source, int count, float startGain, float step) noexcept
    {
        // The last frame stays one step short of the target, so the next stretch can begin exactly
        // on it: from 1 to 0.5 over 4 frames the step is -0.125 and the gains are 1, 0.875, 0.75
        // and 0.625.
        for (int i = 0; i < count; ++i)
            dest[i] += source[i] * (startGain + step * (float) i);
    }

    // Left and right gains of a voice.
    std::array<float, 2> gainsOf (const SampleData& slot, float master, float velocity) noexcept
    {
        // Velocity is a parameter because the main voice and the tail each keep their own, while
        // they share the slot's left and right gains.
        const float v = slot.useVelocity ? velocity : 1.0f;
        return { slot.gainLeft * master * v, slot.gainRight * master * v };
    }
}

SamplePlayerProcessor::SamplePlayerProcessor (Context& c)
    : sampleLoader (c),
      context (c)
{
    sampleLoader.stopVoice = [this] (int slotId) { stopSample (slotId); };
}

SamplePlayerProcessor::~SamplePlayerProcessor()
{
    // Done while every member is still alive, because the loader's stopVoice callback holds a
    // pointer to this object.
    sampleLoader.stopTask();
}

void SamplePlayerProcessor::clearPool()
{
    sampleLoader.stopPoolReaders();
    sampleLoader.stopTask();
    jassert (! context.isLoading());

    // Declared before the lock and therefore destroyed after it is released: the sample memory is
    // freed without making the audio callback wait.
    std::vector<juce::AudioBuffer<float>> freedAudio;
    const juce::ScopedLock sl (context.sampleLock);
    // Slots go before the buffers, as their bufferIndex values point at entries that are about to
    // be emptied.
    context.sampleSlots.clear();

    for (auto& buffer : context.sampleBuffers)
        freedAudio.push_back (SampleBufferPool::release (buffer));

    publishVoiceStates();
}

void SamplePlayerProcessor::prepareToPlay (double newSampleRate, int newBlockSize, int numOutputChannels)
{
    const juce::ScopedLock sl (context.sampleLock);

    // Voices are cut without a tail here, since the fade lengths they rely on are recomputed
    // below.
    for (auto& slot : context.sampleSlots)
        slot.playing = slot.tailPlaying = false;

    // An unusable rate keeps the previous one, so the fade lengths are still computed from a
    // finite, positive value.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    // At least 1, because the check period below divides by it.
    blockSize = std::max (1, newBlockSize);
    outputChannels = std::max (0, numOutputChannels);

    // std::round rounds halves away from zero: 441 and 221 at 44.1 kHz.
    fadeFrames = std::max (1, (int) std::round (fadeTime * sampleRate));
    declickFrames = std::max (0, (int) std::round (declickTime * sampleRate));
    // About ten checks a second, counted in blocks: at 44.1 kHz and 512 frames, 4410 / 512 gives 8
    // blocks, or 93 ms. The minimum of 1 covers blocks longer than a tenth of a second.
    readyCheckPeriod = std::max (1, (int) (sampleRate / 10.0 / blockSize));
}

// Cuts main voices and tails at once, with no fade. Positions stay where they were; only the flags
// change.
void SamplePlayerProcessor::stopAllVoices()
{
    const juce::ScopedLock sl (context.sampleLock);

    for (auto& slot : context.sampleSlots)
        slot.playing = slot.tailPlaying = false;

    publishVoiceStates();
}

// Copies the slots that belong to boxes into the shared state table and rings when something other
// than a position changed. The caller holds sampleLock. stopSample and stopNow do not call it:
// their change is published at the end of the next block.
void SamplePlayerProcessor::publishVoiceStates() noexcept
{
    auto& states = context.voiceStates;
    std::array<bool, BoxVoiceStates::numBoxes + 1> seen {};
    bool started = false;

    for (const auto& slot : context.sampleSlots)
    {
        const auto id = (size_t) slot.id;

        // The range test has to come before seen[id], which it keeps inside the array. Extra
        // voices and the preview lie above the box ids and are passed over; if two slots share an
        // id, the first one counts.
        if (slot.id < 1 || slot.id > BoxVoiceStates::numBoxes || seen[id])
            continue;

        seen[id] = true;
        const int end = std::max (0, slot.end);
        // Positions move every block while a voice plays, and the views poll while one does.
        started = started || states.playing[id] != slot.playing || states.end[id] != end
               || states.outputPair[id] != slot.outputPair;
        states.playing[id] = slot.playing;
        states.position[id] = std::max (0, slot.position);
        states.end[id] = end;
        states.outputPair[id] = slot.outputPair;
    }

    // Boxes whose slot went since the last time read as having none.
    for (size_t id = 1; id < seen.size(); ++id)
    {
        // Only boxes published last time and absent now are reset, so a box that stays without a
        // slot does not ring again on every call.
        if (seen[id] || ! publishedVoices[id])
            continue;

        started = true;
        states.playing[id] = false;
        states.position[id] = 0;
        states.end[id] = 0;
        states.outputPair[id] = 0;
    }

    publishedVoices = seen;

    if (started)
        context.activity.ring();
}

//==============================================================================
SampleData* SamplePlayerProcessor::findSlot (int slotId) noexcept
{
    // The pointer returned below points into sampleSlots, so it is valid only while the caller
    // holds sampleLock and no slot is added or erased.
    if (! isSlotId (slotId))
        return nullptr;

    for (auto& slot : context.sampleSlots)
        if (slot.id == slotId)
            return &slot;

    return nullptr;
}

// Returns null unless the output pair exists on the device and the buffer is in the pool. An odd
// last channel makes no pair: 5 outputs allow pairs 0 and 1. The result may be used only under
// sampleLock.
const SampleBuffer* SamplePlayerProcessor::playableBuffer (const SampleData& slot) const noexcept
{
    const bool pairFits = slot.outputPair >= 0 && slot.outputPair < outputChannels / 2;

    if (! pairFits || ! SampleBufferPool::contains (context.sampleBuffers, slot.bufferIndex))
        return nullptr;

    return &context.sampleBuffers[(size_t) slot.bufferIndex];
}

int SamplePlayerProcessor::declickLengthFor (const SampleBuffer& buffer, int end) const noexcept
{
    // Only a voice cut before the buffer's natural end can stop on a loud frame.
    if (end <= 0 || end >= buffer.length || buffer.audio.getNumChannels() == 0)
        return 0;

    // Measures the last 32 frames before the cut, or fewer when the voice ends sooner: an end of
    // 10 checks frames 0 to 9. The end is also held to the samples the buffer really has.
    const int last = std::min (end, buffer.audio.getNumSamples());
    const int count = std::min (last, declickWindow);

    if (count <= 0)
        return 0;

    return buffer.audio.getMagnitude (last - count, count) < declickThreshold ? 0 : declickFrames;
}

// Copies the main voice's place, velocity and fade level into the tail but leaves the main voice's
// own fields alone; callers then stop or restart it. There is one tail per slot, so a tail still
// sounding is replaced.
void SamplePlayerProcessor::moveMainVoiceToTail (SampleData& slot, int bufferLength) noexcept
{
    slot.tailPlaying = true;
    slot.tailPosition = slot.position;
    slot.tailVelocity = slot.velocity;
    // The tail lasts one fade or until the audio runs out: from position 1000 with 441 fade frames
    // it ends at 1441, or at 1200 if the buffer is that long. The sum is made in 64 bits because a
    // position may be as large as INT_MAX.
    slot.tailEnd = (int) std::min<juce::int64> ((juce::int64) slot.position + fadeFrames, std::max (0, bufferLength));
    slot.tailFades = true;
    // Carry on from the level the voice had reached, so a voice caught inside its end fade
    // does not jump back to full level.
    slot.tailFadeLevel = slot.fadeLevel;
}

// Starts the main voice and returns whether it could. Takes no lock: playSample holds it for
// commands, and mixSlot calls here for a repeat with the lock already held by processBlock.
bool SamplePlayerProcessor::startVoice (SampleData& slot, juce::uint8 velocity, juce::uint32 start,
                                        juce::uint32 end, juce::uint32 blockOffset, bool repeat) noexcept
{
    // Set before the checks, so the repeat flag changes even when the voice cannot start.
    slot.repeat = repeat;

    const auto* buffer = playableBuffer (slot);

    if (buffer == nullptr)
        return false;

    const int length = std::max (0, buffer->length);

    // Has to happen before position, velocity and fadeLevel are overwritten, as the tail copies
    // them. On a repeat, mixSlot has already cleared playing, so no tail is made.
    if (slot.playing)
        moveMainVoiceToTail (slot, length);

    slot.playing = true;
    slot.position = toFrame (start);
    slot.velocity = (float) std::min<int> (velocity, 127) / 127.0f;
    slot.fadeLevel = 1.0;
    // An end of 0 means the whole buffer; any other end is held to the buffer's length.
    slot.end = end == 0 ? length : std::min (toFrame (end), length);
    slot.startOffset = toFrame (blockOffset);
    slot.declickLength = declickLengthFor (*buffer, slot.end);
    return true;
}

bool SamplePlayerProcessor::playSample (int slotId, juce::uint8 velocity, juce::uint32 start, juce::uint32 end,
                                        juce::uint32 blockOffset, bool repeat)
{
    const juce::ScopedLock sl (context.sampleLock);

    if (auto* slot = findSlot (slotId))
        return startVoice (*slot, velocity, start, end, blockOffset, repeat);

    return false;
}

// Starts a loop at full velocity, at a frame offset in the next block. Unlike startVoice it leaves
// the repeat flag as it was, and it makes a tail only for an offset start without restart;
// otherwise the new position simply replaces the old.
void SamplePlayerProcessor::playLoop (int slotId, juce::uint32 start, juce::uint32 end,
                                      juce::uint32 blockOffset, bool restart)
{
    const juce::ScopedLock sl (context.sampleLock);

    auto* slot = findSlot (slotId);
    const auto* buffer = slot != nullptr ? playableBuffer (*slot) : nullptr;

    if (buffer == nullptr)
        return;

    const int length = std::max (0, buffer->length);
    const int startFrame = toFrame (start);

    if (slot->playing && blockOffset != 0 && ! restart)
    {
        // The playing voice runs on until the new one begins, fading from where it is.
        moveMainVoiceToTail (*slot, length);
        // Shortens the tail to stop where the new voice begins: at position 10000 with an offset
        // of 300 it ends at 10300, filling output frames 0 to 299 before the loop enters at frame
        // 300.
        slot->tailEnd = (int) std::min<juce::int64> ((juce::int64) slot->position + toFrame (blockOffset), length);
    }

    slot->playing = true;
    slot->position = startFrame;
    slot->velocity = 1.0f;
    slot->fadeLevel = 1.0;
    slot->startOffset = toFrame (blockOffset);
    slot->tailFades = true;
    slot->end = end == 0 ? length : std::min (toFrame (end), length);
    slot->declickLength = declickLengthFor (*buffer, slot->end);
}

void SamplePlayerProcessor::stopSample (int slotId)
{
    const juce::ScopedLock sl (context.sampleLock);

    auto* slot = findSlot (slotId);

    if (slot == nullptr || ! slot->playing)
        return;

    // The main voice stops here; what is still heard is the tail made below. If the buffer has
    // left the pool there is nothing to fade and the slot falls silent.
    slot->playing = false;

    if (SampleBufferPool::contains (context.sampleBuffers, slot->bufferIndex))
    {
        moveMainVoiceToTail (*slot, context.sampleBuffers[(size_t) slot->bufferIndex].length);
        slot->tailOffset = 0;
    }
}

// Silences main voice and tail without a fade, for callers that cannot wait for stopSample's tail
// to run out.
void SamplePlayerProcessor::stopNow (int slotId)
{
    const juce::ScopedLock sl (context.sampleLock);

    if (auto* slot = findSlot (slotId))
        slot->playing = slot->tailPlaying = false;
}

SamplePlayerProcessor::VoiceInfo SamplePlayerProcessor::voiceInfo (int slotId)
{
    const juce::ScopedLock sl (context.sampleLock);
    VoiceInfo info;

    if (const auto* slot = findSlot (slotId))
    {
        info.exists = true;
        info.sounding = slot->playing || slot->tailPlaying;
        info.position = slot->position;

        if (SampleBufferPool::contains (context.sampleBuffers, slot->bufferIndex))
            info.length = context.sampleBuffers[(size_t) slot->bufferIndex].length;
    }

    return info;
}

void SamplePlayerProcessor::setVoiceGain (int slotId, float gain)
{
    const juce::ScopedLock sl (context.sampleLock);

    if (auto* slot = findSlot (slotId))
        slot->gainLeft = slot->gainRight = gain;
}

// Erases the slot itself, so its sound ends at once and SampleData pointers found earlier are no
// longer valid.
void SamplePlayerProcessor::removeVoice (int slotId)
{
    const juce::ScopedLock sl (context.sampleLock);
    auto& slots = context.sampleSlots;
    slots.erase (std::remove_if (slots.begin(), slots.end(), [slotId] (const SampleData& s) { return s.id == slotId; }),
                 slots.end());
    publishVoiceStates();
}

// Stops the whole list under one hold of the lock, so no block can sound with only some of the
// voices stopped.
void SamplePlayerProcessor::stopVoices (const std::vector<int>& slotIds)
{
    const juce::ScopedLock sl (context.sampleLock);

    for (const int id : slotIds)
        if (auto* slot = findSlot (id))
            slot->playing = slot->tailPlaying = false;

    publishVoiceStates();
}

void SamplePlayerProcessor::moveVoices (const std::vector<std::pair<int, int>>& renames)
{
    // The slots are found first: a pointer list the size of the renames, built before the lock.
    std::vector<SampleData*> slots (renames.size(), nullptr);
    const juce::ScopedLock sl (context.sampleLock);

    // All slots are found before an id changes, or an exchange would undo itself: with the renames
    // 1 to 2 and 2 to 1 done one by one, the second search could find the slot just renamed to 2
    // and turn it back into 1.
    for (size_t k = 0; k < renames.size(); ++k)
        slots[k] = findSlot (renames[k].first);

    for (size_t k = 0; k < renames.size(); ++k)
        if (slots[k] != nullptr && isSlotId (renames[k].second))
            slots[k]->id = renames[k].second;

    publishVoiceStates();
}

//==============================================================================
void SamplePlayerProcessor::processBlock (juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedNoDenormals noDenormals;
    const juce::ScopedLock sl (context.sampleLock);

    const int numFrames = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const float master = masterGainOf (context.sampleOverallVol.load (std::memory_order_relaxed));
    bool anySounded = false;

    // mixSlot stands before the || so that it runs for every slot; the other way round, the first
    // sounding slot would keep the rest from being mixed.
    for (auto& slot : context.sampleSlots)
        anySounded = mixSlot (slot, buffer, numFrames, master) || anySounded;

    // Extra voices and the preview publish no box state: their sound starting rings here.
    if (voicesActive.exchange (anySounded, std::memory_order_relaxed) != anySounded && anySounded)
        context.activity.ring();

    publishVoiceStates();

    float peakLeft = 0.0f, peakRight = 0.0f;

    // A buffer still marked as cleared holds only zeros, so the peaks stay 0 without a scan. A
    // mono output reports its one peak for both sides.
    if (! buffer.hasBeenCleared() && numChannels > 0 && numFrames > 0)
    {
        peakLeft = buffer.getMagnitude (0, 0, numFrames);
        peakRight = numChannels > 1 ? buffer.getMagnitude (1, 0, numFrames) : peakLeft;
    }

    const float lastLeft = context.outputPeakLeft.exchange (peakLeft, std::memory_order_relaxed);
    const float lastRight = context.outputPeakRight.exchange (peakRight, std::memory_order_relaxed);

    // Rings only on the step from silence to sound, not on each block that sounds.
    if (! (lastLeft > 0.0f || lastRight > 0.0f) && (peakLeft > 0.0f || peakRight > 0.0f))
        context.activity.ring();

    runStartupCheck();
}

// Called once per block. Every readyCheckPeriod blocks it looks whether the loader is idle and
// then, once per pending startup, marks the samples ready.
void SamplePlayerProcessor::runStartupCheck() noexcept
{
    const auto block = blockCounter++;

    if (block % std::max (1, readyCheckPeriod) != 0 || ! startupPending.load())
        return;

    if (! sampleLoader.busy.load())
    {
        startupPending = false;
        samplesReady = true;
    }
}

// Adds one slot's main voice and tail into the output and advances both. Returns whether the slot
// had a voice to mix, which is also true for the block in which it ends.
bool SamplePlayerProcessor::mixSlot (SampleData& slot, juce::AudioBuffer<float>& output,
                                     int numFrames, float master) noexcept
{
    if (! slot.playing && ! slot.tailPlaying)
        return false;

    if (! SampleBufferPool::contains (context.sampleBuffers, slot.bufferIndex))
        return false;

    const auto& source = context.sampleBuffers[(size_t) slot.bufferIndex].audio;
    const int left = 2 * slot.outputPair;
    const int right = left + 1;
    // Applies to this block only and is reset below. An offset at or past the block's end leaves
    // no frames, so the main voice begins at the start of the following block.
    const int offset = juce::jlimit (0, numFrames, slot.startOffset);
    const int frames = numFrames - offset;
    slot.startOffset = 0;

    // The block may have fewer channels than prepareToPlay was told, so the pair is checked again
    // before anything is written.
    if (left < 0 || right >= output.getNumChannels())
    {
        slot.playing = slot.tailPlaying = false;
        return false;
    }

    // Reads never go past the audio the entry holds, even when end and length disagree with it.
    const int sourceFrames = source.getNumSamples();
    const int sourceChannels = source.getNumChannels();
    // A source without channels has to be caught here, since the channel choice below takes a
    // remainder by sourceChannels. Silent voices still advance and end on time.
    const bool sourceSilent = sourceChannels == 0 || source.hasBeenCleared();
    const int outChannel[2] = { left, right };

    // Adds count frames from sourceFrame into the pair at outputFrame, the level running
    // linearly from fromLevel towards toLevel.
    const auto addFaded = [&] (int outputFrame, int sourceFrame, int count, const std::array<float, 2>& gain,
                               double fromLevel, double toLevel) noexcept
    {
        if (sourceSilent)
            return;

        // The remainder maps output to source channels: a mono source feeds both sides, and a
        // stereo source on channels 2 and 3 gives its channels 0 and 1. Callers pass a count above
        // 0, as the step divides by it.
        for (int side = 0; side < 2; ++side)
        {
            const float from = (float) (gain[(size_t) side] * fromLevel);
            const float to = (float) (gain[(size_t) side] * toLevel);
            addRamp (output.getWritePointer (outChannel[side], outputFrame),
                     source.getReadPointer (outChannel[side] % sourceChannels, sourceFrame),
                     count, from, (to - from) / (float) count);
        }
    };

    if (slot.playing)
    {
        const auto gain = gainsOf (slot, master, slot.velocity);
        const int end = std::min (slot.end, sourceFrames);
        const int position = std::max (0, slot.position);
        const int remaining = std::max (0, end - position);
        const int n = juce::jlimit (0, frames, remaining);
        const int fadeLength = std::max (slot.declickLength, fadeFrames);
        int plain = 0, faded = 0;

        // Splits the block's n frames into a plain part and a part inside the end fade. With a
        // fade of 441 and 512 frames to fill, 2000 remaining frames are all plain; 700 remaining
        // give 700 - 441 = 259 plain and 253 faded, leaving 188 for the next block, all faded.
        if (remaining - n >= fadeLength)
        {
            plain = n;
        }
        else if (remaining < fadeLength)
        {
            faded = n;
        }
        else
        {
            slot.fadeLevel = 1.0;
            plain = remaining - fadeLength;
            faded = n - plain;
        }

        if (plain > 0 && ! sourceSilent)
        {
            for (int side = 0; side < 2; ++side)
            {
                const float* src = source.getReadPointer (outChannel[side] % sourceChannels, position);

                // On an untouched block the voice can overwrite the zeros instead of adding to
                // them. Taking the write pointer drops the cleared mark, so the right side then
                // goes through the adding branch, with the same result.
                if (output.hasBeenCleared())
                {
                    vDSP_vsmul (src, 1, &gain[(size_t) side], output.getWritePointer (outChannel[side], offset), 1,
                                (vDSP_Length) plain);
                }
                else
                {
                    float* dest = output.getWritePointer (outChannel[side], offset);
                    vDSP_vsma (src, 1, &gain[(size_t) side], dest, 1, dest, 1, (vDSP_Length) plain);
                }
            }
        }

        if (faded > 0)
        {
            // The level carries over between blocks: 253 of 441 frames bring it from 1 to about
            // 0.43, and the last 188 bring it to 0.
            const double newLevel = std::max (slot.fadeLevel - (double) faded / fadeLength, 0.0);
            addFaded (offset + plain, position + plain, faded, gain, slot.fadeLevel, newLevel);
            slot.fadeLevel = newLevel;
        }

        slot.position = position + n;

        if (slot.position >= end)
        {
            slot.playing = false;

            // Sounds from the next block, from frame 0 and at full velocity.
            if (slot.repeat)
                startVoice (slot, 127, 0, (juce::uint32) std::max (0, slot.end), 0, true);
        }
    }

    if (slot.tailPlaying)
    {
        const auto gain = gainsOf (slot, master, slot.tailVelocity);
        const int tailEnd = std::min (slot.tailEnd, sourceFrames);
        const int position = std::max (0, slot.tailPosition);
        // The tail ignores the start offset and sounds from the block's first frame, so it can
        // lead into a main voice that begins later in the block.
        const int n = std::min (tailEnd - position, numFrames);

        if (n <= 0)
        {
            slot.tailPlaying = false;
        }
        else
        {
            // The ramp is measured against a full fade, not the tail's own length, so a tail that
            // took over a lower level reaches 0 early and stays there.
            const double newLevel = slot.tailFades ? std::max (slot.tailFadeLevel - (double) n / fadeFrames, 0.0)
                                                   : slot.tailFadeLevel;

            addFaded (0, position, n, gain, slot.tailFadeLevel, newLevel);
            slot.tailFadeLevel = newLevel;
            slot.tailPosition = position + n;

            if (slot.tailPosition >= tailEnd)
                slot.tailPlaying = false;
        }
    }

    return true;
}

//==============================================================================
void SamplePlayerProcessor::syncSamples()
{
    // Counted as a load until every box is done: a buffer that a slot let go stays in the pool
    // for the box that takes it back further on (the two boxes of an exchange undone).
    ++context.loadingCount;

    for (int id = 1; id <= numProjectBoxes; ++id)
    {
        const auto box = BoxObjects::getBoxById (context.data, id);

        if (! BoxObjects::isSoundBox (box))
            continue;

        // A slot that still plays the box's own audio keeps it; its voices take the volume,
        // pan and output of the model restored.
        if (sampleLoader.playsAudioOf (id, box))
        {
            sampleLoader.updateParams (id, BoxObjects::getVolume (box), BoxObjects::getInt (box, id_pan),
                                       BoxObjects::getInt (box, id_out));
            continue;
        }

        // Any other audio in its slot belonged to another box (its voices were renamed with
        // a move that is undone now, or the box was pasted over): the box comes back as it
        // was, converted, transposed and filtered, at its own volume, pan and output.
        removeVoice (id);
        sampleLoader.loadBox (box);
    }

    // Lowered before the two clean-up calls, so this pass no longer counts as a load while they
    // run.
    --context.loadingCount;
    context.removeUnusedSamples();
    context.removeUnusedBuffers();
}

juce::String SamplePlayerProcessor::debugSample (int slotId)
{
    juce::var properties;
    juce::String path;
    {
        // The lock covers only the model reads. The box is cloned so that the hashing and file
        // checks below work on a private copy while audio goes on. An extra slot is reported
        // through its box, such as 515 = 3 + 512 through box 3.
        const juce::ScopedLock sl (context.sampleLock);
        const auto box = BoxObjects::getBoxById (context.data, boxIdOfSlot (slotId));
        properties = box.clone();
        path = sampleLoader.sampleHelpers.getFileFullPath (box[id_filePath].toString()).replaceCharacter ('\\', '/');
    }

    juce::String text;
    text << "slot: " << slotId << "\n";

    for (const auto* key : { &id_tempoRatio, &id_transpose, &id_stretch, &id_lpf, &id_hpf })
        if (BoxObjects::hasKey (properties, *key))
            text << key->toString() << ": " << properties[*key].toString() << "\n";

    // juce::File expects an absolute path, so any other path gives an empty File and is reported
    // as missing.
    const bool absolute = juce::File::isAbsolutePath (path);
    const auto source = absolute ? juce::File (path) : juce::File();
    const auto cache = sampleLoader.getTargetCacheFile (source, properties);
    const int beatsPerBar = context.timeSigNumerator.load();

    text << "file: " << path << (absolute && source.existsAsFile() ? " (exists)" : " (missing)") << "\n"
         << "key: " << SampleLoader::formatSampleDSPHash (path, properties, beatsPerBar) << "\n"
         << "hash: " << SampleLoader::getSampleDSPHash (path, properties, beatsPerBar) << "\n"
         << "cache: " << cache.getFileName() << (cache.existsAsFile() ? " (exists)" : " (missing)") << "\n";
    return text;
}
