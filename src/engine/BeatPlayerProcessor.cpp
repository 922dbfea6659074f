/*
 * Turns beat patterns into MIDI notes that follow a transport. Positions count sixteenths, four to
 * a beat. Each group owns two buffers: queueBeat fills the one not playing to start at the next
 * bar and ends the other there at the latest. renderBlock has the buffers render the steps soon
 * due, holds their notes in the scheduled list and sends the ons and offs that fall in the block.
 * Buffers and list are shared under the lock; queue and stop events are collected there and
 * published after its release. startLocalPlay unloads every buffer, so beats must be queued after
 * it.
 */
#include "engine/BeatPlayerProcessor.h"

#include "beats/BeatFormat.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "state/PlayerEvents.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace BeatFormat;

namespace
{
    const std::array<juce::Identifier, BeatPlayerProcessor::numGroups> channelIds {
        id_group1ch, id_group2ch, id_group3ch, id_group4ch, id_group5ch, id_group6ch, id_group7ch, id_group8ch
    };

    juce::Random& threadRandom() noexcept
    {
        // Each thread gets its own generator, so draws on different threads share no state and
        // need no lock.
        thread_local juce::Random generator;
        return generator;
    }

    // Highest position the renderer takes as an int.
    constexpr double lastRenderablePosition = (double) std::numeric_limits<int>::max() - 64.0;

    // Channel 1 to 16 as a status-byte nibble; below 1 is channel 1, above 16 channel 16.
    juce::uint8 channelNibble (int channel) noexcept
    {
        return (juce::uint8) juce::jlimit (0, 15, channel - 1);
    }
}

//==============================================================================
bool BeatPattern::read (const juce::var& data) noexcept
{
    // Kept from 1 to maxSteps, so that a step index taken modulo steps stays below maxSteps.
    steps = juce::jlimit (1, maxSteps, readInt (data, id_s, 32));
    quantisation = readInt (data, id_q, 16);
    beatVel = readInt (data, id_v, 100);
    beatSwing = readInt (data, id_w, 0);
    beatSwingStep = juce::jlimit (1, maxSteps, readRounded (data, id_st, 1));
    beatSwingVel = readInt (data, id_sv, 100);

    name.fill (0);
    const auto& y = data[id_y];
    juce::String yText; // shares the beat's own text, so nothing is allocated
    const char* text = "New Beat";

    if (y.isString())
    {
        yText = y.toString();
        text = yText.toRawUTF8();
    }

    // One place is left for the closing zero, which the fill above has set.
    auto length = std::min (std::strlen (text), name.size() - 1);

    // A byte of the form 10xxxxxx continues a UTF-8 character. If the limit falls on the second
    // byte of a two-byte character, length steps back by one and the first byte is left out too.
    while (length > 0 && length < std::strlen (text) && (text[length] & 0xc0) == 0x80)
        --length; // never cut inside a character

    std::copy (text, text + length, name.begin());

    const auto& grid = data[id_g];
    const auto* list = grid.getArray();
    trackCount = list != nullptr ? std::min (list->size(), maxTracks) : 0;

    for (int t = 0; t < trackCount; ++t)
    {
        const auto& source = list->getReference (t);
        auto& track = tracks[(size_t) t];
        auto* row = cells[(size_t) t].data();
        // A legacy string sets only the note, so the other fields must be back at their defaults
        // first.
        track = Track();

        if (source.isString())
        {
            track.note = decodeLegacyTrack (source.toString(), row, cellsPerTrack);
            continue;
        }

        track.muted = readBool (source, id_mu, false);
        track.solo = readBool (source, id_so, false);
        // The default of -1, here and for swing below, means that the track has no value of its
        // own and renderStep takes the beat's.
        track.swingStep = readInt (source, id_st, -1);
        track.humVel = readInt (source, id_e, 0);
        track.swingVel = readInt (source, id_sv, 100);
        track.vel = readInt (source, id_v, 100);
        track.note = readInt (source, id_n, 36);
        track.humTime = readInt (source, id_u, 0);
        track.swing = readInt (source, id_w, -1);
        track.shift = readInt (source, id_f, 0);
        decodeStepData (source[id_d], row, cellsPerTrack);
    }

    // An empty array counts as a grid and gives a beat without tracks. Without an array the beat
    // can still be queued, but its buffer is not loaded.
    return grid.isArray();
}

//==============================================================================
BufferNotes4::BufferNotes4()
{
    // One render of 32nds gives two steps of every track, each an on and an off.
    notes.reserve (4 * maxTracks);
    const char unknown[] = "unknown";
    std::copy (std::begin (unknown), std::end (unknown), name.begin());
}

float BufferNotes4::nextDraw() noexcept
{
    return (random != nullptr ? *random : threadRandom()).nextFloat();
}

// Cancels the negative offset that renderBeat gives a step: 3 positions at quantisation 4, 1.5 at
// 8, 0.75 at 16 and 0.375 at 32. It is also the furthest a note can move ahead of its step, which
// is why renderDue renders that much early.
double BufferNotes4::leadSteps() const noexcept
{
    return quantisation > 0 ? 0.75 * 16.0 / quantisation : 0.0;
}

// Positions from one render to the next: 4 at quantisation 4, 2 at 8 and 1 at 16. At 32 it stays
// 1, because renderBeat then gives two steps at a time.
int BufferNotes4::renderStride() const noexcept
{
    return quantisation == 32 ? 1 : 16 / juce::jlimit (1, 16, quantisation);
}

void BufferNotes4::renderBeat (int position)
{
    // The end is exclusive and a negative end means none: a beat with start 16 and end 32 plays
    // positions 16 to 31.
    if (! loaded || start > position || (end >= 0.0 && end <= position))
    {
        playing = false;
        return;
    }

    playing = true;

    const auto k = (double) position - start;
    const auto n = (juce::int64) juce::jmax (1, steps);
    const auto stepOf = [n] (double value) { return (int) ((juce::int64) value % n); };

    switch (quantisation)
    {
        case 4:
        case 8:
        {
            const auto perStep = quantisation == 4 ? 0.25 : 0.5;
            // At quantisation 4, k = 12 gives 12 * 0.25 = 3, the fourth step of the pattern.
            const auto s = stepOf (std::round (k * perStep));

            // Several neighbouring positions round to the same step; lastStep keeps it from being
            // rendered again at each of them.
            if (s == lastStep)
                return;

            lastStep = s;
            renderStep (s, 0, quantisation == 4 ? 4.0 : 2.0, quantisation == 4 ? -3.0 : -1.5);
            break;
        }

        case 16:
            renderStep (stepOf (std::trunc (k)), 0, 1.0, -0.75);
            break;

        case 32:
        {
            // One position holds two 32nds: k = 20 in a pattern of 32 steps gives 40 and 41, so
            // steps 8 and 9. The offset of the second lies half a position after that of the
            // first.
            const auto twice = 2 * (juce::int64) std::trunc (k);
            renderStep ((int) (twice % n), 0, 0.5, -0.375);
            renderStep ((int) ((8 * n + twice + 1) % n), 0, 0.5, 0.125);
            break;
        }

        default:
            break;
    }
}

void BufferNotes4::renderStep (int step, int, double stepLength, double offset)
{
    if (! juce::isPositiveAndBelow (step, maxSteps))
        return;

    const auto velBeat = (float) beatVel / 100.0f;
    const auto swingVelBeat = (float) beatSwingVel / 100.0f;

    // Once one track is solo, only solo tracks sound; a muted track stays silent even if it is
    // solo.
    bool noSolo = true;

    for (int t = 0; t < trackCount; ++t)
        noSolo = noSolo && ! tracks[(size_t) t].solo;

    for (int t = 0; t < trackCount; ++t)
    {
        const auto& row = cells[(size_t) t];
        const auto& track = tracks[(size_t) t];
        // Cells come in pairs: the velocity of step s is at 2 * s, with 0 for no hit, and its time
        // shift at 2 * s + 1.
        const auto cell = row[(size_t) (2 * step)];

        if (cell == 0 || track.muted || (! track.solo && ! noSolo))
            continue;

        // A swing step below 1 would divide by zero; such a track takes the beat's.
        const auto swingStep = juce::jlimit (1, maxSteps, track.swingStep >= 1 ? track.swingStep : beatSwingStep);
        // Phase 0 opens each span of two swing steps and keeps its full velocity; the other phases
        // are swung. With swingStep 1 the odd steps swing; with 2 only steps 0, 4, 8 and so on do
        // not.
        const auto phase = step % (2 * swingStep);

        auto humanise = 1.0f;

        // The factor spreads evenly around 1: humVel 20 gives 0.8 to 1.2. At 0 nothing is drawn,
        // so a set generator's sequence then goes on with the time draw.
        if (track.humVel != 0)
            humanise = 1.0f + ((float) track.humVel / 50.0f) * nextDraw() - (float) track.humVel / 100.0f;

        const auto swingVel = phase != 0 ? ((float) track.swingVel / 100.0f) * swingVelBeat : 1.0f;
        // Cell 100 with track velocity 80 and beat velocity 50 gives 100 * 0.8 * 0.5 = 40 on a
        // step without swing or humanising.
        const auto velocity = std::round (swingVel * (float) cell * ((float) track.vel / 100.0f) * humanise * velBeat);

        // Velocity 0 must not pass, since MIDI reads a note-on with velocity 0 as a note-off. The
        // test comes after rounding, so 0.4 is dropped too.
        if (! (velocity > 0.0f) || ! juce::isPositiveAndBelow (track.note, 128))
            continue;

        const auto vel = (juce::uint8) std::min (velocity, 127.0f);
        const auto jitter = ((double) track.humTime / 50.0) * nextDraw() - (double) track.humTime / 100.0;
        const auto swing = track.swing == -1 ? beatSwing : track.swing;
        // Measured in steps: swing 50 moves phase 0 a quarter step early and the other phases a
        // quarter step late, and a shift of 100 is half a step. The limit of 0.75 keeps a note
        // within the lead that renderDue allows for.
        const auto rel = juce::jlimit (-0.75, 0.75, (double) swing * (phase == 0 ? -0.005 : 0.005)
                                                        + ((double) row[(size_t) (2 * step + 1)] + (double) track.shift) / 200.0
                                                        + jitter);
        const auto time = (float) (rel * stepLength + offset);

        // schedule reads this list in pairs, so each on must be followed directly by its off.
        notes.push_back ({ time, vel, track.note, true, group });
        notes.push_back ({ time + noteLength, vel, track.note, false, group });
    }
}

//==============================================================================
void BeatPlayerProcessor::EventList::add (juce::int32 type, juce::int32 group, juce::int32 pad,
                                          juce::int32 value, juce::int32 page) noexcept
{
    // An event beyond the fixed capacity is dropped, which keeps add free of allocation while the
    // lock is held.
    if (size < (int) events.size())
        events[(size_t) size++] = { type, group, pad, value, page };
}

void BeatPlayerProcessor::EventList::publish() const
{
    for (int i = 0; i < size; ++i)
    {
        const auto& e = events[(size_t) i];
        PlayerEvent event { e[0], e[1], e[2], e[3], e[4] };
        PlayerEvents::publish (event);
    }
}

//==============================================================================
BeatPlayerProcessor::BeatPlayerProcessor (Context& c)
    : context (c), settings (c.settings)
{
    for (int i = 0; i < numBuffers; ++i)
    {
        // Buffers 0 and 1 belong to group 1, 2 and 3 to group 2, and so on: group g has ordinals 2
        // * g - 2 and 2 * g - 1.
        buffers[(size_t) i].group = i / 2 + 1;
        buffers[(size_t) i].ordinal = i;
    }

    // A group without a stored channel gets its index plus 4, so group 1 gets channel 4 and group
    // 8 channel 11.
    for (int g = 0; g < numGroups; ++g)
        groupChannels[(size_t) g] = settings.hasProperty (channelIds[(size_t) g])
                                        ? toInt (settings.getProperty (channelIds[(size_t) g]))
                                        : g + 4;

    settings.addListener (this);
    playerEventsId = PlayerEvents::subscribe ([this] (PlayerEvent& e) { handlePlayerEvent (e.type, e.group); });
}

BeatPlayerProcessor::~BeatPlayerProcessor()
{
    // The subscribed lambda holds this object's address, so it must be gone before the members
    // are.
    PlayerEvents::unsubscribe (playerEventsId);
    settings.removeListener (this);
}

void BeatPlayerProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A ValueTree listener also hears of changes in child trees, which do not concern the group
    // channels.
    if (tree != settings)
        return;

    for (int g = 0; g < numGroups; ++g)
        if (property == channelIds[(size_t) g])
            groupChannels[(size_t) g] = toInt (tree.getProperty (property));
}

void BeatPlayerProcessor::prepareToPlay (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
}

int BeatPlayerProcessor::getGroupChannel (int group) const noexcept
{
    if (! juce::isPositiveAndBelow (group - 1, numGroups))
        return 1;

    // Gives the channel that schedule would send on: a stored 0 reads as 1 and a stored 20 as 16.
    return channelNibble (groupChannels[(size_t) group - 1].load()) + 1;
}

void BeatPlayerProcessor::setRandom (juce::Random* generator)
{
    // renderBlock draws under the same lock, so the generator never changes in the middle of a
    // block. Only the pointer is kept: the generator must live until it is replaced, and null
    // returns to the thread generators.
    const juce::ScopedLock sl (lock);
    random = generator;

    for (auto& b : buffers)
        b.random = generator;
}

void BeatPlayerProcessor::handlePlayerEvent (juce::int32 type, juce::int32 group)
{
    switch (type)
    {
        case PlayerEvent::transportStart: startLocalPlay(); break;
        case PlayerEvent::transportStop:  stopLocalPlay(); break;
        case PlayerEvent::stopBeatGroup:  stopGroup (group); break;
        default: break;
    }
}

//==============================================================================
void BeatPlayerProcessor::startLocalPlay (int)
{
    // The transportStart event published below also goes to this object's own subscription;
    // running is already true by then, so that call ends here.
    if (running.exchange (true))
        return;

    PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStart, 1, 0, 0, 0 });
    bpm = (juce::int32) std::lround (context.bpm.load());

    {
        const juce::ScopedLock sl (lock);
        // Below 0, so that nextBarFrom gives bar 0 until the first block has set a real position.
        stepPosition = -1.0;

        for (auto& b : buffers)
        {
            b.loaded = false;
            b.start = 0.0;
            b.end = -1.0;
            b.playing = false;
            b.notes.clear();
            b.page = -1;
            b.quantisation = 16;
            b.pad = -1;
            b.steps = 32;
        }

        for (auto& b : buffers)
            b.renderBeat (0);

        // Notes of the last run: the next block sends the offs of those sounding.
        releasePending = true;
    }

    PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStarted, 1, 0, 0, 0 });
}

void BeatPlayerProcessor::stopLocalPlay()
{
    // No note is touched here: the next renderBlock finds running false, sends the offs still owed
    // and empties the list. Clearing the flag first also ends the call that the transportStop
    // event below brings back.
    if (! running.exchange (false))
        return;

    PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStop, 1, 0, 0, 0 });
    PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStopped, 1, 0, 0, 0 });
}

double BeatPlayerProcessor::nextBarFrom (double position) const noexcept
{
    // The negated test also sends a position that is not a number to bar 0.
    if (! (position > 0.0))
        return 0.0;

    // With a numerator of 4 a bar is 16 positions: 17 gives 32, while 16, exactly on a bar, gives
    // 16 itself. A numerator of 3 gives bars of 12.
    const auto stepsPerBar = 4.0 * juce::jmax (1, context.timeSigNumerator.load());
    return std::ceil (position / stepsPerBar) * stepsPerBar;
}

// The caller must hold the lock, pass a group from 1 to numGroups, and publish the events once the
// lock is released.
void BeatPlayerProcessor::stopGroupLocked (int group, EventList& events)
{
    // Both buffers of the group: the one playing may be either of the pair, and a queued one
    // must not start after the stop.
    for (int ordinal = 2 * group - 2; ordinal < 2 * group; ++ordinal)
    {
        auto& b = buffers[(size_t) ordinal];

        if (! (b.playing || b.state == BufferNotes4::queued) || b.pad == -1)
            continue;

        b.state = BufferNotes4::stopping;
        // A queued beat that starts at this very bar gets an end equal to its start, so renderBeat
        // never lets it play.
        b.end = nextBarFrom (stepPosition.load());
        // Steps are rendered ahead by the lead, so notes from the bar onwards may already be in
        // the list.
        dropUnsent (ordinal, b.end);
        events.add (PlayerEvent::beatStopping, group, b.pad, b.ordinal, b.page);
    }
}

void BeatPlayerProcessor::stopGroup (int group)
{
    if (! juce::isPositiveAndBelow (group - 1, numGroups))
        return;

    EventList events;

    {
        const juce::ScopedLock sl (lock);
        stopGroupLocked (group, events);
    }

    events.publish();
}

void BeatPlayerProcessor::stopAllNow()
{
    const juce::ScopedLock sl (lock);

    for (auto& b : buffers)
    {
        // Minus infinity matches every unsent note of the buffer. Sounding notes stay in the list,
        // because the next renderBlock needs them to send their offs.
        dropUnsent (b.ordinal, -std::numeric_limits<double>::infinity());
        b.loaded = false;
        b.playing = false;
        b.state = BufferNotes4::idle;
        b.end = -1.0;
        b.pad = -1;
        b.notes.clear();
    }

    releasePending = true;
}

bool BeatPlayerProcessor::queueBeat (int group, const juce::var& data, bool loop, int pad, int page)
{
    if (! juce::isPositiveAndBelow (group - 1, numGroups))
        return false;

    // Read into a local pattern before the lock is taken, so renderBlock does not wait for the
    // parsing.
    BeatPattern pattern;
    const auto hasGrid = pattern.read (data);
    return queueBeat (group, pattern, hasGrid, loop, pad, page);
}

bool BeatPlayerProcessor::queueBeat (int group, const BeatPattern& pattern, bool hasGrid, bool loop, int pad, int page)
{
    if (! juce::isPositiveAndBelow (group - 1, numGroups))
        return false;

    if (! BeatPattern::isPlayableQuantisation (pattern.quantisation))
        return false;

    EventList events;

    {
        const juce::ScopedLock sl (lock);

        auto& first = buffers[(size_t) (2 * group - 2)];
        auto& second = buffers[(size_t) (2 * group - 1)];
        // If neither buffer plays, the first is filled and current is the second, which the check
        // on playing below then passes over.
        auto& current = first.playing ? first : second;
        auto& next = first.playing ? second : first;

        const auto nextBar = running.load() ? nextBarFrom (stepPosition.load()) : 0.0;

        if (next.state == BufferNotes4::queued)
            events.add (PlayerEvent::beatReplaced, group, next.pad, next.ordinal, next.page);

        dropUnsent (next.ordinal, -std::numeric_limits<double>::infinity());
        // Assigns only the pattern part, so the buffer keeps its ordinal, its generator and the
        // reserved storage of its notes.
        static_cast<BeatPattern&> (next) = pattern;
        next.group = group;
        next.state = BufferNotes4::queued;
        next.pad = pad;
        next.page = page;
        next.start = nextBar;
        // 32 steps at quantisation 16 last 32 * 16 / 16 = 32 positions, two bars of 4/4; at 32
        // they last 16. A loop gets -1, no end.
        next.end = loop ? -1.0 : nextBar + (double) ((next.steps * 16) / next.quantisation);
        next.lastStep = -1;
        next.loaded = hasGrid;
        // Otherwise the position would still stand where the buffer's last beat left off, perhaps
        // beyond the new start.
        nextRender[(size_t) next.ordinal] = nextBar;

        // The playing beat ends where the new one begins (never later than it would have).
        if (current.playing && (current.end < 0.0 || current.end > nextBar))
        {
            current.end = nextBar;
            dropUnsent (current.ordinal, nextBar);
        }

        events.add (PlayerEvent::beatQueued, group, pad, next.ordinal, page);
        events.add (PlayerEvent::stopLoopGroup, group, 0, 0, 0);
    }

    events.publish();
    return true;
}

void BeatPlayerProcessor::stopPlayingAtBar (int group, int stopPad)
{
    if (! juce::isPositiveAndBelow (group - 1, numGroups))
        return;

    EventList events;

    {
        const juce::ScopedLock sl (lock);

        auto& first = buffers[(size_t) (2 * group - 2)];
        // Unlike stopGroup, this leaves a queued beat that has not begun to play alone. If the
        // first buffer is not playing the second is taken, and the check below covers the case
        // that neither plays.
        auto& current = first.playing ? first : buffers[(size_t) (2 * group - 1)];

        if (current.playing)
        {
            current.state = BufferNotes4::stopping;
            current.end = nextBarFrom (stepPosition.load());
            dropUnsent (current.ordinal, current.end);
            events.add (PlayerEvent::beatStopping, group, stopPad, current.ordinal, current.page);
        }
    }

    events.publish();
}

//==============================================================================
BeatPlayerProcessor::BufferStatus BeatPlayerProcessor::getBufferStatus (int ordinal) const
{
    BufferStatus status;

    if (! juce::isPositiveAndBelow (ordinal, numBuffers))
        return status;

    const juce::ScopedLock sl (lock);
    const auto& b = buffers[(size_t) ordinal];
    status = { b.loaded, b.playing, b.start, b.end, b.state, b.pad, b.page, b.ordinal, b.group };
    return status;
}

int BeatPlayerProcessor::getLedStatus (int ordinal) const
{
    if (! running.load())
        return BufferNotes4::idle;

    const auto b = getBufferStatus (ordinal);

    // 5 stands for playing with no end set. A beat queued without loop has its end from the start,
    // so it gives stopping for as long as it plays.
    if (b.playing)
        return b.end < 0.0 ? 5 : BufferNotes4::stopping;

    if (b.loaded && b.start > stepPosition.load())
        return BufferNotes4::queued;

    return BufferNotes4::idle;
}

//==============================================================================
void BeatPlayerProcessor::removeScheduled (int index) noexcept
{
    // The last note fills the gap, so removal is quick but does not keep the order. Loops that
    // remove must run downwards: the note moved in then comes from an index already visited.
    scheduled[(size_t) index] = scheduled[(size_t) --numScheduled];
}

void BeatPlayerProcessor::dropUnsent (int ordinal, double fromPosition) noexcept
{
    for (int i = numScheduled; --i >= 0;)
    {
        const auto& n = scheduled[(size_t) i];

        // Compares the position of the step, not the swung time, so a hit on the bar's first step
        // goes even if it would sound just before the bar. Notes already on stay, as their offs
        // are still owed.
        if (n.ordinal == ordinal && ! n.onSent && n.renderedAt >= fromPosition)
            removeScheduled (i);
    }
}

void BeatPlayerProcessor::schedule (const BufferNotes4& buffer, double renderedAt)
{
    const auto lead = buffer.leadSteps();
    // Stored with each note, so its off goes to the channel of its on even if the setting changes
    // in between.
    const auto nibble = channelNibble (groupChannels[(size_t) buffer.group - 1].load());

    for (size_t i = 0; i + 1 < buffer.notes.size(); i += 2)
    {
        // A full list drops the rest of the render. On and off share one entry, so no on is left
        // without its off.
        if (numScheduled == maxScheduledNotes)
            break;

        const auto& on = buffer.notes[i];
        const auto& off = buffer.notes[i + 1];
        auto& n = scheduled[(size_t) numScheduled++];
        // The lead cancels the offset in the note's time: an unshifted sixteenth rendered at
        // position 10 is due at 10 + 0.75 - 0.75 = 10.
        n.onTime = renderedAt + lead + on.time;
        n.offTime = renderedAt + lead + off.time;
        n.renderedAt = renderedAt;
        n.ordinal = buffer.ordinal;
        n.note = (juce::uint8) on.note;
        n.velocity = on.velocity;
        n.channel = nibble;
        n.onSent = false;
    }
}

void BeatPlayerProcessor::placeLateNotes (double blockStart) noexcept
{
    // Of the notes not yet sent that were due before the block, the latest of each note number
    // and channel moves to the block's start with its length; the others are dropped, so a long
    // skip never sends one note as a burst of hits.
    ++lateGeneration;

    for (int i = 0; i < numScheduled; ++i)
    {
        const auto& n = scheduled[(size_t) i];

        if (n.onSent || n.onTime >= blockStart)
            continue;

        // One slot for each channel and note: channel nibble 3 with note 36 gives 3 * 128 + 36 =
        // 420. A slot counts only if it bears this call's stamp, so the table needs no clearing
        // between calls.
        const auto key = (size_t) ((n.channel & 0x0f) << 7 | (n.note & 0x7f));

        if (lateStamps[key] != lateGeneration || scheduled[(size_t) latestLate[key]].onTime < n.onTime)
        {
            lateStamps[key] = lateGeneration;
            latestLate[key] = i;
        }
    }

    // Downwards, so that each note is looked at at its own index before a removal moves it.
    for (int i = numScheduled; --i >= 0;)
    {
        auto& n = scheduled[(size_t) i];

        if (n.onSent || n.onTime >= blockStart)
            continue;

        if (latestLate[(size_t) ((n.channel & 0x0f) << 7 | (n.note & 0x7f))] == i)
        {
            // With the block at 12, a note from 10 to 10.5 becomes one from 12 to 12.5. The off
            // must move first, while onTime still holds the old value.
            n.offTime += blockStart - n.onTime;
            n.onTime = blockStart;
        }
        else
        {
            removeScheduled (i);
        }
    }
}

void BeatPlayerProcessor::renderDue (BufferNotes4& buffer, double windowStart, double blockEnd)
{
    if (! buffer.loaded || ! BeatPattern::isPlayableQuantisation (buffer.quantisation))
        return;

    // A reference into nextRender, so progress lasts from block to block and a step already
    // rendered is not rendered again.
    auto& position = nextRender[(size_t) buffer.ordinal];
    const auto stride = buffer.renderStride();
    const auto lead = buffer.leadSteps();

    position = juce::jmax (position, buffer.start);

    // After a gap (a jump of the transport) continue from the first step not yet past.
    if (position < windowStart)
        position = buffer.start + std::ceil ((windowStart - buffer.start) / stride) * stride;

    // A step is rendered once its earliest possible time lies before the block's end: at
    // quantisation 16, position 10 may sound from 9.25 on, so a block ending at 9.3 already takes
    // it.
    while (position - lead < blockEnd && position < lastRenderablePosition)
    {
        buffer.lastStep = -1; // renders fall on step boundaries, each one due
        buffer.renderBeat ((int) position);

        // renderBeat has marked the buffer as not playing and added no notes. The position stays
        // here, so nothing more is scheduled until a new beat is queued.
        if (buffer.end >= 0.0 && position >= buffer.end)
            break;

        schedule (buffer, position);
        buffer.notes.clear();
        position += stride;
    }
}

void BeatPlayerProcessor::sendNote (juce::MidiBuffer& midi, const ScheduledNote& n, bool on, int sample) const
{
    // 0x90 is a note-on and 0x80 a note-off, with the channel in the low four bits: nibble 9,
    // channel 10, gives 0x99 for an on.
    const juce::uint8 bytes[3] { (juce::uint8) ((on ? 0x90 : 0x80) | n.channel), n.note, on ? n.velocity : (juce::uint8) 0 };
    midi.addEvent (bytes, 3, sample);
}

void BeatPlayerProcessor::releaseSounding (juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (lock);

    for (int i = numScheduled; --i >= 0;)
    {
        if (scheduled[(size_t) i].onSent)
        {
            // The entry is removed with its off, so renderBlock cannot send that off again; notes
            // not yet on stay scheduled.
            sendNote (midi, scheduled[(size_t) i], false, 0);
            removeScheduled (i);
        }
    }
}

void BeatPlayerProcessor::renderBlock (double blockStartBeat, double beatsPerSample, int numSamples, juce::MidiBuffer& midi,
                                       double caughtUpBeats)
{
    const juce::ScopedLock sl (lock);

    // Comes before the checks below, so sounding notes get their offs even in an empty block or
    // the first one after a stop. Notes not yet on are discarded with the list.
    if (releasePending || ! running.load())
    {
        for (int i = 0; i < numScheduled; ++i)
            if (scheduled[(size_t) i].onSent)
                sendNote (midi, scheduled[(size_t) i], false, 0);

        numScheduled = 0;
        releasePending = false;
    }

    if (! running.load() || numSamples <= 0 || ! (beatsPerSample > 0.0) || ! std::isfinite (blockStartBeat))
        return;

    // Beats become sixteenths: at 120 beats a minute and 48000 Hz a sample is 4 * 2 / 48000 =
    // 1/6000 of a position, so 512 samples cover about 0.085.
    const auto perSample = 4.0 * beatsPerSample;
    const auto blockStart = 4.0 * blockStartBeat;
    const auto blockEnd = blockStart + numSamples * perSample;

    const auto sampleOf = [&] (double time)
    {
        // Rounding can give numSamples, and a time can lie before the block; the limits bring both
        // onto a sample of this block.
        return juce::jlimit (0, numSamples - 1, (int) std::lround ((time - blockStart) / perSample));
    };

    // Steps that fell in blocks the transport skipped are rendered too, and sounded late.
    const auto windowStart = caughtUpBeats > 0.0 && std::isfinite (caughtUpBeats) ? blockStart - 4.0 * caughtUpBeats
                                                                                  : blockStart;

    for (auto& b : buffers)
        renderDue (b, windowStart, blockEnd);

    if (windowStart < blockStart)
        placeLateNotes (blockStart);

    // Offs of notes already sounding go first, so a retrigger on the same sample stays on.
    for (int i = numScheduled; --i >= 0;)
    {
        const auto& n = scheduled[(size_t) i];

        if (n.onSent && n.offTime < blockEnd)
        {
            sendNote (midi, n, false, sampleOf (n.offTime));
            removeScheduled (i);
        }
    }

    for (int i = numScheduled; --i >= 0;)
    {
        auto& n = scheduled[(size_t) i];

        if (n.onSent || n.onTime >= blockEnd)
            continue;

        sendNote (midi, n, true, sampleOf (n.onTime));
        n.onSent = true;

        // A note that also ends in this block sends its off right after its on; MidiBuffer keeps
        // events on the same sample in the order they were added.
        if (n.offTime < blockEnd)
        {
            sendNote (midi, n, false, sampleOf (n.offTime));
            removeScheduled (i);
        }
    }

    // The end of the block, not its start, so that the bar nextBarFrom picks is never one this
    // block has already passed.
    stepPosition = blockEnd;
}
