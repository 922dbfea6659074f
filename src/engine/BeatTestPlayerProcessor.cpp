/*
 * Plays a looping beat preview and single auditioned notes as MIDI on an audio thread that does
 * not wait for the message thread. The message side loads and translates a beat, works out its
 * timing and leaves a copy in a one-slot request, while auditions travel through their own queue.
 * Each audio block takes the request, renders the steps coming due into a list of scheduled notes,
 * sends what falls inside the block and then advances a sample clock. That clock runs whether or
 * not a preview plays, so auditions sound without one.
 */
#include "engine/BeatTestPlayerProcessor.h"

#include "beats/BeatFormat.h"
#include "engine/NoteMessages.h"
#include "state/Ids.h"
#include "state/PosInfoEvents.h"

#include <cmath>

using namespace BeatFormat;

namespace
{
    // How far before its step a note may sound: the renderer's limit of three quarters of a step.
    constexpr double earliestNote = 0.75;
}

//==============================================================================
BufferNotes3::BufferNotes3()
{
    notes.reserve (256);
}

BufferNotes3::Table BufferNotes3::identity() noexcept
{
    Table table {};

    for (int n = 0; n < (int) table.size(); ++n)
        table[(size_t) n] = n;

    return table;
}

// The beat is read into `pattern` first, because steps, velocity and track count are taken from
// its held values and not from the raw data.
void BufferNotes3::loadBeat (const juce::var& beatToLoad)
{
    notes.clear();
    beat = beatToLoad.isObject() ? beatToLoad : juce::var();
    pattern.read (beat);
    steps = pattern.steps;
    velocity = pattern.beatVel;
    name = readText (beat, id_y, "New Beat");
    trackCount = pattern.trackCount;
}

// The two tables chain: with both on, 36 remapped to 38 gives entry 38 of `transTable`. The range
// is tested again for the second lookup because the first may return a number outside 0 to 127.
int BufferNotes3::translate (int note) const noexcept
{
    if (useTransTable2 && juce::isPositiveAndBelow (note, 128))
        note = transTable2[(size_t) note];

    if (useTransTable && transTableValid && juce::isPositiveAndBelow (note, 128))
        note = transTable[(size_t) note];

    return note;
}

// Works on a copy so that `pattern` keeps the beat's own notes; translating in place would apply
// the tables again at every render.
BeatPattern BufferNotes3::translatedPattern() const
{
    auto copy = pattern;

    for (int t = 0; t < copy.trackCount; ++t)
        copy.tracks[(size_t) t].note = translate (copy.tracks[(size_t) t].note);

    return copy;
}

void BufferNotes3::renderBeat (int step)
{
    if (! beat.isObject())
        return;

    // Assigns the BeatPattern part alone, which leaves the renderer's other members untouched;
    // group, generator and note length therefore have to be set separately.
    static_cast<BeatPattern&> (renderer) = translatedPattern();
    renderer.group = group;
    renderer.random = random;
    renderer.noteLength = (float) noteLength;
    renderer.notes.clear();
    // A step length of 1 and no offset keep the note times in steps, the unit of the note list.
    renderer.renderStep (step, 0, 1.0, 0.0);
    notes.insert (notes.end(), renderer.notes.begin(), renderer.notes.end());
}

void BufferNotes3::closeBuffer (double, double)
{
}

// `quantisation` and `sampleRate` must be set beforehand. At 120 BPM, 48000 Hz, 64 samples and
// quantisation 16, a block is 64 x 2 / 48000 = 0.00267 quarter notes and four times that, 0.0107,
// in steps.
void BufferNotes3::updateTiming (int tempo, int blockSize)
{
    const auto beatsPerSecond = (double) tempo / 60.0;
    beatsPerBlock = (double) blockSize * beatsPerSecond / sampleRate.load();
    beatsPerSample = beatsPerSecond / sampleRate.load();
    stepsPerBlock = (double) quantisation * 0.25 * beatsPerBlock;
}

//==============================================================================
BeatTestPlayerProcessor::BeatTestPlayerProcessor (const BeatPlayerProcessor& c) : channels (c)
{
}

void BeatTestPlayerProcessor::prepareToPlay (double sampleRate, int newBlockSize)
{
    blockSize = newBlockSize;
    buffer.sampleRate = sampleRate;
}

void BeatTestPlayerProcessor::prepare (const juce::var& beat, int group)
{
    buffer.group = group;
    buffer.loadBeat (beat);
    buffer.quantisation = hasValue (beat, id_q) ? toInt (beat[id_q]) : 16;
    buffer.updateTiming (tempo, blockSize.load());
}

void BeatTestPlayerProcessor::start (const juce::var& beatToPlay, int newTempo)
{
    buffer.loadBeat (beatToPlay);
    // Set ahead of updateTiming and the hand-over below, which both derive their step rates from
    // it.
    buffer.quantisation = hasValue (beatToPlay, id_q) ? toInt (beatToPlay[id_q]) : 16;
    tempo = newTempo;
    buffer.playPosition = 0.0;
    buffer.notes.clear();
    buffer.updateTiming (tempo, blockSize.load());
    buffer.renderBeat (0);
    buffer.renderTime = 0.0;
    playing = true;

    // Translated before the lock is taken, to hold it only for the copy: while it is held, the
    // audio thread's try fails and the start slips by a block.
    const auto translated = buffer.translatedPattern();
    const juce::SpinLock::ScopedLockType sl (handOffLock);
    pending = translated;
    pendingGroup = buffer.group;
    pendingBeatsPerSample = buffer.beatsPerSample;
    pendingStepsPerSample = (double) buffer.quantisation * 0.25 * buffer.beatsPerSample;
    request = Request::start;
}

void BeatTestPlayerProcessor::stop()
{
    playing = false;
    buffer.closeBuffer ((double) blockSize.load() * buffer.beatsPerSample + position.load(), buffer.beatsPerSample);

    const juce::SpinLock::ScopedLockType sl (handOffLock);
    // There is one request slot, so a stop that arrives before the audio thread has taken a start
    // replaces it, and that preview never sounds.
    request = Request::stop;
}

void BeatTestPlayerProcessor::audition (float time, int velocity, int note, int group)
{
    const auto vel = (juce::uint8) juce::jlimit (0, 127, velocity);
    buffer.notes.push_back ({ time, vel, note, true, group });
    buffer.notes.push_back ({ time + 0.5f, vel, note, false, group });

    // A note outside 0 to 127 stays in the note list but is not sounded.
    if (! juce::isPositiveAndBelow (note, 128))
        return;

    const auto stepsPerFrame = (double) buffer.quantisation * 0.25 * buffer.beatsPerSample;
    // Half a step in samples: at 120 BPM, 48000 Hz and quantisation 16 a step lasts 6000 samples,
    // so the note lasts 3000.
    const auto length = stepsPerFrame > 0.0 ? 0.5 / stepsPerFrame : buffer.sampleRate.load() / 8.0;
    auditions.push ({ (juce::uint8) note, vel, group, (juce::int64) std::ceil (juce::jlimit (1.0, 1.0e9, length)) });
}

//==============================================================================
void BeatTestPlayerProcessor::send (juce::MidiBuffer& midi, const Scheduled& n, bool on, int sample) const
{
    midi.addEvent (makeNoteMessage (on, n.channel + 1, n.note, on ? n.velocity : 0), sample);
}

// Notes not yet turned on are dropped without a message, since nothing of them has sounded.
void BeatTestPlayerProcessor::releaseAll (juce::MidiBuffer& midi)
{
    for (int i = 0; i < numScheduled; ++i)
        if (scheduled[(size_t) i].onSent)
            send (midi, scheduled[(size_t) i], false, 0);

    numScheduled = 0;
}

void BeatTestPlayerProcessor::releaseSounding (juce::MidiBuffer& midi)
{
    // Runs backwards because removal moves the last entry into the gap, and that entry has already
    // been looked at. Unsent notes stay scheduled for when rendering resumes.
    for (int i = numScheduled; --i >= 0;)
    {
        if (scheduled[(size_t) i].onSent)
        {
            send (midi, scheduled[(size_t) i], false, 0);
            scheduled[(size_t) i] = scheduled[(size_t) --numScheduled];
        }
    }
}

int BeatTestPlayerProcessor::getNumSounding() const noexcept
{
    int n = 0;

    for (int i = 0; i < numScheduled; ++i)
        n += scheduled[(size_t) i].onSent ? 1 : 0;

    return n;
}

void BeatTestPlayerProcessor::takeRequests (juce::MidiBuffer& midi)
{
    {
        const juce::SpinLock::ScopedTryLockType sl (handOffLock);

        if (sl.isLocked() && request != Request::none)
        {
            // Happens for a start as well as a stop, so notes of the previous preview neither hang
            // nor come due in the new one.
            releaseAll (midi);
            running = request == Request::start;

            if (running)
            {
                // The pattern consists of fixed-size arrays and plain values, so this copy
                // allocates nothing on the audio thread.
                static_cast<BeatPattern&> (voice) = pending;
                voice.group = pendingGroup;
                stepsPerSample = pendingStepsPerSample;
                beatsPerSample = pendingBeatsPerSample;
                startSample = clock;
                nextStep = 0;
                position = 0.0;
            }

            request = Request::none;
        }
    }

    Audition a;

    // Drained after the request is handled; otherwise releaseAll would discard auditions arriving
    // in the same block as a start or stop. The queue is read even when the lock was busy.
    while (auditions.pop (a))
        schedule (clock, clock + a.lengthSamples, a.note, a.velocity, a.group);
}

void BeatTestPlayerProcessor::schedule (juce::int64 on, juce::int64 off, int note, int velocity, int group)
{
    // When the list is full the note is dropped whole, so no note-on goes out without its
    // note-off.
    if (numScheduled == maxScheduledNotes || ! juce::isPositiveAndBelow (note, 128))
        return;

    auto& n = scheduled[(size_t) numScheduled++];
    n.onSample = on;
    n.offSample = juce::jmax (on, off);
    n.note = (juce::uint8) note;
    n.velocity = (juce::uint8) juce::jlimit (0, 127, velocity);
    // The channel is fixed here, so a note's off goes to the channel of its on even if the group's
    // channel changes in between. It is stored from 0; send adds the 1 back.
    n.channel = (juce::uint8) (channels.getGroupChannel (group) - 1);
    n.onSent = false;
}

void BeatTestPlayerProcessor::renderSteps (juce::int64 blockStart, juce::int64 blockEnd)
{
    // Written as a negated comparison so that NaN is refused too; sampleAt divides by this value.
    if (! (stepsPerSample > 0.0) || ! std::isfinite (stepsPerSample))
        return;

    const auto sampleAt = [this] (double stepTime)
    {
        // The cap keeps the rounded value within the 64-bit range.
        return startSample + (juce::int64) std::llround (juce::jmin (stepTime / stepsPerSample, 1.0e15));
    };

    // A step is rendered once its earliest note may fall before the end of the block.
    for (int n = 0; n < maxStepsPerBlock && sampleAt ((double) nextStep - earliestNote) < blockEnd; ++n)
    {
        voice.notes.clear();
        // `nextStep` keeps counting through the loops and only the pattern index wraps: with 32
        // steps, step 33 renders pattern step 1 but is timed at 33.
        voice.renderStep ((int) (nextStep % juce::jmax (1, voice.steps)), 0, 1.0, 0.0);

        // Relies on renderStep appending each note-on directly followed by its note-off.
        for (size_t i = 0; i + 1 < voice.notes.size(); i += 2)
        {
            const auto& on = voice.notes[i];
            const auto& off = voice.notes[i + 1];
            // A note due before the block is moved to its first sample, as when step 0 has a note
            // pulled ahead of the start.
            const auto onSample = juce::jmax (blockStart, sampleAt ((double) nextStep + on.time));
            schedule (onSample, sampleAt ((double) nextStep + off.time), on.note, on.velocity, voice.group);
        }

        ++nextStep;
    }
}

void BeatTestPlayerProcessor::sendDue (juce::int64 blockStart, int numSamples, juce::MidiBuffer& midi)
{
    const auto blockEnd = blockStart + numSamples;
    // Events whose time has already passed go out at sample 0.
    const auto sampleOf = [&] (juce::int64 at) { return (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples - 1, at - blockStart); };

    // Offs of notes already sounding go first, so a retrigger on the same sample stays on.
    for (int i = numScheduled; --i >= 0;)
    {
        const auto& n = scheduled[(size_t) i];

        if (n.onSent && n.offSample < blockEnd)
        {
            send (midi, n, false, sampleOf (n.offSample));
            scheduled[(size_t) i] = scheduled[(size_t) --numScheduled];
        }
    }

    for (int i = numScheduled; --i >= 0;)
    {
        auto& n = scheduled[(size_t) i];

        if (n.onSent || n.onSample >= blockEnd)
            continue;

        send (midi, n, true, sampleOf (n.onSample));
        n.onSent = true;

        // A note shorter than the rest of the block gets its off now, after its on; the first loop
        // has already run and would send it a block late.
        if (n.offSample < blockEnd)
        {
            send (midi, n, false, sampleOf (n.offSample));
            scheduled[(size_t) i] = scheduled[(size_t) --numScheduled];
        }
    }
}

void BeatTestPlayerProcessor::renderBlock (int numSamples, juce::MidiBuffer& midi)
{
    if (numSamples <= 0)
        return;

    // Must run before the clock moves, since a start takes the current clock as its first sample.
    takeRequests (midi);

    const auto blockStart = clock;
    const auto blockEnd = clock + numSamples;

    if (running)
    {
        renderSteps (blockStart, blockEnd);

        const auto played = (double) (blockStart - startSample);
        position = played * beatsPerSample;
        // Differs from `position` when the quantisation is not 16: with 8 at 120 BPM and 48000 Hz,
        // 24000 samples are one quarter note but two steps, so 0.5 is published.
        PosInfo info { played * stepsPerSample / 4.0 };
        PosInfoEvents2::publish (info);
    }

    sendDue (blockStart, numSamples, midi);
    clock = blockEnd;
}
