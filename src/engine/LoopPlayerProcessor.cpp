/*
 * Keeps the transport position in beats and lets loop groups change only at bar lines. Public
 * calls become commands that run under runsLock: the message thread waits for it, other threads
 * queue the command when it is taken, and whoever holds the lock next drains the queue first.
 * processBlock takes the position from the host or from its own block count, handles starts, stops
 * and jumps, and at a bar line turns pending group actions into current ones and mixer calls.
 * After each change the state is copied into atomic views, which the getters read without the
 * lock.
 */
#include "engine/LoopPlayerProcessor.h"

#include "engine/SamplePlayerProcessor.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "state/MessageThread.h"
#include "state/ModalEvents.h"
#include "state/SafeJson.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
    constexpr double clockLead = 0.01;  // beats the own clock runs ahead, so a bar line at a start falls inside the first block
    constexpr int unknownTempo = 82;    // recorded tempo of a loop box whose "bpm" is -1

    // Callers number groups from 1, while the tables are indexed from 0, so this check comes
    // before each "group - 1".
    bool isGroupNumber (int group) noexcept { return group >= 1 && group <= LoopPlayerProcessor::numGroups; }

    // A frame count or offset for the mixer: negative values become 0, huge ones the largest.
    juce::uint32 frames (double value) noexcept
    {
        // Written as a negated comparison so that NaN also ends up as 0.
        if (! (value > 0.0))
            return 0;

        // The limit is applied before the conversion, since converting a double that does not fit
        // the integer type is undefined.
        return (juce::uint32) std::min (value, (double) INT_MAX);
    }

    // Call with context.sampleLock held, and use the returned pointer only while it stays held.
    SampleData* findVoice (std::vector<SampleData>& slots, int slotId) noexcept
    {
        for (auto& slot : slots)
            if (slot.id == slotId)
                return &slot;

        return nullptr;
    }

    // Puts an action into one 64-bit word so that a single atomic exchange publishes all four
    // fields together. State takes bits 0 to 7, page 8 to 15, pad 16 to 23 and the slot id 32 to
    // 63; page 1 and pad 5 give 0x050100 plus the state.
    uint64_t packView (const GroupAction& action) noexcept
    {
        return (uint64_t) (uint8_t) action.state
             | ((uint64_t) (uint8_t) action.page << 8)
             | ((uint64_t) (uint8_t) action.pad << 16)
             | ((uint64_t) (uint32_t) action.slotId << 32);
    }

    GroupActionView unpackView (uint64_t packed) noexcept
    {
        GroupActionView view;
        view.state = (int) (packed & 0xff);
        view.page = (int) ((packed >> 8) & 0xff);
        view.pad = (int) ((packed >> 16) & 0xff);
        // The step through int32_t brings a negative slot id back: 0xffffffff becomes -1 again.
        view.slotId = (int) (int32_t) (uint32_t) (packed >> 32);
        return view;
    }

    // Page and pad of the box a slot belongs to; 0 and 0 for a slot of no box.
    void setBoxOf (GroupAction& action) noexcept
    {
        // Box ids count from 1 with 64 boxes to a page: box 70 gives 69 >> 6 = page 1 and 69 - 64
        // = pad 5.
        const int box = boxIdOfSlot (action.slotId);
        action.page = box > 0 ? (box - 1) >> 6 : 0;
        action.pad = box > 0 ? (box - 1) - 64 * action.page : 0;
    }
}

LoopPlayerProcessor::LoopPlayerProcessor (Context& c, juce::ValueTree& s, SamplePlayerProcessor& m, ModalEvents& modal)
    : context (c), settings (s), mixer (m), modalEvents (modal)
{
    // The cached values are filled before the listener is attached, because a listener hears only
    // later changes.
    for (const auto* id : { &id_bpm, &id_timelineActive, &id_timelineStart, &id_timelineStartActive,
                            &id_timelineTempStart, &id_timelineTempStartActive })
        readSettings (*id);

    settings.addListener (this);
    publishViews();

    // Events published by this object come back here too, while it is still inside a command. That
    // ends quickly because the state is set before publishing: a returning transportStart finds
    // the transport running, and a returning transportStop finds it stopped.
    playerEventsId = PlayerEvents::subscribe ([this] (PlayerEvent& event)
    {
        run (Command::of (Command::playerEvent, event.group, 0, event.type));
    });

    modalEventsId = modalEvents.subscribe ([this] (ModalTypes type, juce::var)
    {
        // The refresh reads the time signature and latency setting from the context again.
        if (type == ModalTypes::settingsApplied)
            run (Command::of (Command::refresh));
    });
}

LoopPlayerProcessor::~LoopPlayerProcessor()
{

    if (playerEventsId != -1)
        PlayerEvents::unsubscribe (playerEventsId);

    if (modalEventsId != -1)
        modalEvents.unsubscribe (modalEventsId);

    settings.removeListener (this);
}

//==============================================================================
void LoopPlayerProcessor::run (const Command& command)
{
    // The message thread may wait for the lock. Other callers, the audio thread among them, only
    // try it, so a click never holds up a block.
    if (isMessageThread())
    {
        const juce::ScopedLock sl (context.runsLock);
        // Commands queued earlier go first, which keeps them in the order they were given.
        drainCommands();
        apply (command);
        publishViews();
        return;
    }

    const juce::ScopedTryLock sl (context.runsLock);

    if (! sl.isLocked())
    {
        // The queued command is carried out by the next run() that gets the lock or by the next
        // processBlock, whichever comes first.
        enqueue (command);
        return;
    }

    drainCommands();
    apply (command);
    publishViews();
}

void LoopPlayerProcessor::apply (const Command& c)
{
    switch (c.type)
    {
        case Command::loopClick:   doHandleLoopClick (c.box, c.barOffset, c.group, c.slotId); break;
        case Command::tempoClick:
            if (! hostPlaying)
            {
                // The start comes before the tempo change because doInitPlay overwrites nextBpm.
                // The clicked tempo then takes effect at the first bar line, even if the
                // arrangement's first loop has another one.
                if (! running)
                    doStartLocalPlay (c.value);

                doChangeNextBpm (c.value);
            }
            break;
        case Command::tempoChange: doChangeNextBpm (c.value); break;
        case Command::start:       doStartLocalPlay (c.value); break;
        case Command::stop:        doStopLocalPlay(); break;
        case Command::closeVoice:  doCloseSample (c.slotId); break;
        case Command::stopGroup:   doStopLoopGroup (c.group); break;
        case Command::queueStop:   doQueueGroupStop (c.group); break;
        case Command::syncPlay:    doPlaySync (c.slotId, c.value, c.group, c.flag); break;
        case Command::stopNow:     doStopGroupNow (c.group); break;
        case Command::clear:       doClearActions(); break;
        case Command::cleanRuns:   doCleanPrevTBoxes(); break;
        case Command::refresh:     doRefreshTempoFactors(); break;
        case Command::playerEvent: handlePlayerEvent (c.value, c.group); break;
        case Command::hostRestart:
            if (hostPlaying)
            {
                // This clears hostPlaying, so the flag is set again before doInitPlay. The
                // transportStart published there then returns to handlePlayerEvent while the host
                // is playing and is ignored.
                doStopHostPlay();
                hostPlaying = true;
                running = false;
                doInitPlay();
            }
            break;
        case Command::clockReset:
            if (! running && ! hostPlaying)
            {
                clockBlocks = 0.0;
                positionOffset = 0.0;
                playPosition = -clockLead;   // what the next block reads from the clock
            }
            break;
    }
}

void LoopPlayerProcessor::enqueue (const Command& command) noexcept
{
    // A full queue keeps the command in its overflow (counted), for the next block.
    commands.push (command);
}

void LoopPlayerProcessor::drainCommands()
{
    // A command can publish an event that comes back here through run(); draining again
    // there would nest one level per queued command while another thread keeps queueing.
    if (draining)
        return;

    const juce::ScopedValueSetter<bool> svs (draining, true);
    Command command;

    // Commands pushed while this loop runs are taken in the same pass.
    while (commands.pop (command))
        apply (command);
}

void LoopPlayerProcessor::publish (PlayerEvent::Type type, int group)
{
    // Handlers may read the transport: let them see it as it stands.
    publishViews();

    PlayerEvent event;
    event.type = type;
    event.group = group;
    PlayerEvents::publish (event);
}

void LoopPlayerProcessor::publishViews() noexcept
{
    // The views rest while the transport stands: a change to what they show wakes them.
    bool moved = viewRunning.exchange (running) != running;
    // The exchange stands to the left of "|| moved" on purpose: with the operands swapped,
    // short-circuiting would skip the store once something had moved.
    moved = viewHostPlaying.exchange (hostPlaying) != hostPlaying || moved;
    moved = viewBpm.exchange (bpm) != bpm || moved;
    moved = viewNextBpm.exchange (nextBpm) != nextBpm || moved;
    viewBlockSize.store (blockSize);
    // A position that moves while running is polled; one set while stopped is news.
    moved = (viewPlayPosition.exchange (playPosition) != playPosition && ! running) || moved;
    viewCaughtUpBeats.store (caughtUpBeats);
    viewNextBar.store (nextBar);
    viewBeatsPerBar.store (beatsPerBar);
    viewBeatsPerBlock.store (beatsPerBlock);
    viewSamplesPerBeat.store (samplesPerBeat);
    viewSampleRate.store (sampleRate);

    for (size_t g = 0; g < (size_t) numGroups; ++g)
    {
        const auto current = packView (currentActions[g]), pending = packView (pendingActions[g]);
        moved = currentViews[g].exchange (current) != current || moved;
        moved = pendingViews[g].exchange (pending) != pending || moved;
    }

    // Rung once, after the last view is stored, so whoever it wakes reads the new values.
    if (moved)
        context.activity.ring();
}

// Takes no lock and loads the fields one by one, so during a publish some may already be new while
// others are from the block before.
TransportState LoopPlayerProcessor::getTransport() const noexcept
{
    TransportState t;
    t.running = viewRunning.load();
    t.hostPlaying = viewHostPlaying.load();
    t.bpm = viewBpm.load();
    t.nextBpm = viewNextBpm.load();
    t.playPosition = viewPlayPosition.load();
    t.caughtUpBeats = viewCaughtUpBeats.load();
    t.nextBar = viewNextBar.load();
    t.beatsPerBar = viewBeatsPerBar.load();
    t.beatsPerBlock = viewBeatsPerBlock.load();
    t.samplesPerBeat = viewSamplesPerBeat.load();
    t.sampleRate = viewSampleRate.load();
    t.blockSize = viewBlockSize.load();
    return t;
}

GroupActionView LoopPlayerProcessor::getCurrentAction (int group) const noexcept
{
    // A group outside 1 to 8 gives a default view instead of an index out of range.
    return isGroupNumber (group) ? unpackView (currentViews[(size_t) group - 1].load()) : GroupActionView {};
}

GroupActionView LoopPlayerProcessor::getPendingAction (int group) const noexcept
{
    return isGroupNumber (group) ? unpackView (pendingViews[(size_t) group - 1].load()) : GroupActionView {};
}

//==============================================================================
void LoopPlayerProcessor::setSettingsBpm (int newBpm)
{
    // The cached value changes first, because doInitPlay may read the tempo back in the same
    // command, long before the settings tree is written.
    settingsBpm.store (newBpm);

    // The tree is written on the message thread only. Other threads leave the value in
    // pendingSettingsBpm, where -1 means nothing is waiting, and signal only when the waiting
    // value changes.
    if (isMessageThread())
        settings.setProperty (id_bpm, newBpm, nullptr);
    else if (pendingSettingsBpm.exchange (newBpm) != newBpm)
        pendingSettingsWake.signal();
}

// Uses up the one-time start position, with the same hand-over as setSettingsBpm when called off
// the message thread.
void LoopPlayerProcessor::clearTempStart()
{
    settingsTimelineTempStartActive.store (false);

    if (isMessageThread())
        settings.setProperty (id_timelineTempStartActive, false, nullptr);
    else if (! pendingTempStartClear.exchange (true))
        pendingSettingsWake.signal();
}

// Second half of the hand-over from setSettingsBpm and clearTempStart. Each exchange takes the
// waiting value and clears it in one step, so a value set in between is kept for the next call.
void LoopPlayerProcessor::applyPendingSettings()
{
    if (const int newBpm = pendingSettingsBpm.exchange (-1); newBpm != -1)
        settings.setProperty (id_bpm, newBpm, nullptr);

    if (pendingTempStartClear.exchange (false))
        settings.setProperty (id_timelineTempStartActive, false, nullptr);
}

void LoopPlayerProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A listener on a ValueTree also hears changes in its child trees, which may carry properties
    // of the same name.
    if (tree == settings)
        readSettings (property);
}

// Copies one property into its atomic, so that the audio thread never reads the tree itself.
// Properties not named here are ignored.
void LoopPlayerProcessor::readSettings (const juce::Identifier& property)
{
    if (property == id_bpm)
    {
        // A damaged tempo of 0 or less would stop the clock.
        const int tempo = SafeJson::toInt (settings.getProperty (id_bpm, 100));
        settingsBpm.store (tempo > 0 ? tempo : 100);
    }
    else if (property == id_timelineActive)
        settingsTimelineActive.store ((bool) settings.getProperty (id_timelineActive, false));
    else if (property == id_timelineStart)
        settingsTimelineStart.store (SafeJson::toInt (settings.getProperty (id_timelineStart, 0)));
    else if (property == id_timelineStartActive)
        settingsTimelineStartActive.store ((bool) settings.getProperty (id_timelineStartActive, false));
    else if (property == id_timelineTempStart)
        settingsTimelineTempStart.store ((double) settings.getProperty (id_timelineTempStart, 0.0));
    else if (property == id_timelineTempStartActive)
        settingsTimelineTempStartActive.store ((bool) settings.getProperty (id_timelineTempStartActive, false));
}

//==============================================================================
void LoopPlayerProcessor::prepareToPlay (double newSampleRate, int newBlockSize)
{
    const juce::ScopedLock sl (context.runsLock);

    // A rate of 0, a negative one, NaN or infinity keeps the previous rate, since the tempo
    // factors divide by it.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    blockSize = std::max (0, newBlockSize);
    // Frames counted before this call belong to the old rate and block size and are not caught up.
    skippedFrames.store (0);
    doRefreshTempoFactors();
    publishViews();
}

// Order of a block: run queued commands, adopt a new block size, account for skipped frames, read
// the position, follow the host's starts, stops and jumps, then process the bar. The clock moves
// on only at the end, so an early return leaves it standing.
void LoopPlayerProcessor::processBlock (int numFrames, bool hostIsPlaying, double hostPpq)
{
    const juce::ScopedTryLock sl (context.runsLock);

    if (! sl.isLocked())
    {
        // The next block that gets the lock catches up on these frames.
        skippedFrames.store (skippedFrames.load() + std::max (0, numFrames));
        return;
    }

    // Comparing this counter later tells whether a start happened inside this block, which the
    // running flag alone cannot show after a stop and restart.
    const auto startsBefore = transportStarts;
    drainCommands();

    if (numFrames != blockSize && numFrames > 0)
    {
        // The own clock counts blocks: keep its position where the last block left it.
        const double before = clockBlocks * beatsPerBlock;
        blockSize = numFrames;
        doRefreshTempoFactors();
        // With 100 blocks of 0.02 beats the clock stands at 2.0. When the block size halves, the
        // same count gives 1.0, so 1.0 goes into the offset and the position stays.
        positionOffset += before - clockBlocks * beatsPerBlock;
    }

    caughtUpBeats = 0.0;

    // An empty block moves no time, but its commands have been run, so the views are still
    // published.
    if (numFrames <= 0)
    {
        publishViews();
        return;
    }

    // The frames of skipped blocks lie between the last block and this one: the own clock moves
    // over them. A start made in this block's commands begins here instead.
    const auto missed = skippedFrames.exchange (0);
    double skippedBeats = transportStarts == startsBefore ? (double) missed * beatsPerSample : 0.0;

    // Only the own clock needs moving, as the host's position already includes the skipped frames.
    // 1024 missed frames at a block size of 512 add 2 blocks.
    if (running && ! hostPlaying && skippedBeats > 0.0)
        clockBlocks += (double) missed / blockSize;

    const double ppq = hostIsPlaying ? hostPpq : 0.0;

    playPosition = hostPlaying ? ppq + (latencyCompensation ? beatsPerBlock : 0.0)
                               : clockBlocks * beatsPerBlock - clockLead + positionOffset;

    if (! hostIsPlaying)
    {
        // A host that has just stopped takes the transport down with it: doStopHostPlay also
        // clears running, so the check below ends the block.
        if (hostPlaying)
        {
            hostPlaying = false;
            doStopHostPlay();
        }

        if (! running)
        {
            publishViews();
            return;
        }
    }
    else
    {
        // The host is expected to be near the last block's position once the skipped beats are
        // taken off. At 120 bpm, 48000 Hz and 480 frames a block is 0.02 beats, so a difference
        // above 0.04 counts as a jump and restarts the transport. Before the catch-up there is
        // nothing to redo.
        if (caughtUp && std::abs (ppq - skippedBeats - prevHostPosition) > jumpThreshold)
        {
            doStopHostPlay();
            running = false;
            doInitPlay();
        }

        if (! hostPlaying)
        {
            hostPlaying = true;
            running = false;
            doInitPlay();
        }
    }

    // A start made by the host or by a jump in this block has no earlier bar lines to make up for.
    if (transportStarts != startsBefore)
        skippedBeats = 0.0;

    doProcessLoop (ppq, skippedBeats);
    clockBlocks += 1.0;
    prevHostPosition = ppq;
    publishViews();
}

//==============================================================================
void LoopPlayerProcessor::handleLoopClick (const juce::var& box, double barOffset, int group, int slotId)
{
    handleLoopClick (LoopBoxInfo::fromBox (box), barOffset, group, slotId);
}

// A group or slotId of -1 stands for the box's own group or id.
void LoopPlayerProcessor::handleLoopClick (const LoopBoxInfo& box, double barOffset, int group, int slotId)
{
    auto command = Command::of (Command::loopClick, group, slotId);
    command.box = box;
    command.barOffset = barOffset;
    run (command);
}

void LoopPlayerProcessor::handleTempoClick (int newBpm)   { run (Command::of (Command::tempoClick, 0, 0, newBpm)); }
void LoopPlayerProcessor::changeNextBpm (int newBpm)      { run (Command::of (Command::tempoChange, 0, 0, newBpm)); }
void LoopPlayerProcessor::startLocalPlay (int newBpm)     { run (Command::of (Command::start, 0, 0, newBpm)); }
void LoopPlayerProcessor::stopLocalPlay()                 { run (Command::of (Command::stop)); }
void LoopPlayerProcessor::restartHostPlay()               { run (Command::of (Command::hostRestart)); }
void LoopPlayerProcessor::resetClock()                    { run (Command::of (Command::clockReset)); }
void LoopPlayerProcessor::clearActions()                  { run (Command::of (Command::clear)); }
void LoopPlayerProcessor::cleanPrevTBoxes()               { run (Command::of (Command::cleanRuns)); }
void LoopPlayerProcessor::refreshTempoFactors()           { run (Command::of (Command::refresh)); }
void LoopPlayerProcessor::closeSample (int slotId)        { run (Command::of (Command::closeVoice, 0, slotId)); }
void LoopPlayerProcessor::stopLoopGroup (int group)       { run (Command::of (Command::stopGroup, group)); }
void LoopPlayerProcessor::queueGroupStop (int group)      { run (Command::of (Command::queueStop, group)); }
void LoopPlayerProcessor::stopGroupNow (int group)        { run (Command::of (Command::stopNow, group)); }

void LoopPlayerProcessor::playSync (int slotId, int bars, int group, int, bool loop)
{
    run (Command::of (Command::syncPlay, group, slotId, bars, loop));
}

// Off the message thread, a taken lock yields the last published tempo instead of a wait.
int LoopPlayerProcessor::getBpmFromTimeline()
{
    if (isMessageThread())
    {
        const juce::ScopedLock sl (context.runsLock);
        return doGetBpmFromTimeline();
    }

    const juce::ScopedTryLock sl (context.runsLock);
    return sl.isLocked() ? doGetBpmFromTimeline() : viewBpm.load();
}

//==============================================================================
void LoopPlayerProcessor::doRefreshTempoFactors()
{
    // These factors must be refreshed after a change of bpm, sample rate, block size or time
    // signature. At 120 bpm, 48000 Hz and 4 beats to the bar, samplesPerBeat is 24000 and
    // samplesPerBar 96000. A new beatsPerBlock also shifts the own clock's position, so
    // processBlock and applyPendingTempo correct positionOffset around this call.
    const double beatsPerSecond = bpm / 60.0;

    beatsPerSample = beatsPerSecond / sampleRate;
    beatsPerBlock = beatsPerSecond * blockSize / sampleRate;
    jumpThreshold = 2.0 * beatsPerBlock;
    // A bar has at least one beat, so bar arithmetic never divides by zero.
    beatsPerBar = std::max (1, context.timeSigNumerator.load());
    barsPerBlock = beatsPerBlock / beatsPerBar;
    samplesPerBeat = beatsPerSample > 0.0 ? 1.0 / beatsPerSample : 0.0;
    latencyCompensation = context.latencyCom.load();
    samplesPerBar = samplesPerBeat * beatsPerBar;
}

// Makes a queued tempo the current one. It is called at bar lines and just before the catch-up, so
// the tempo does not change in the middle of a bar that is already playing.
void LoopPlayerProcessor::applyPendingTempo (double hostPpq)
{
    if (nextBpm == bpm)
        return;

    bpm = nextBpm;
    doRefreshTempoFactors();

    // Re-anchor the own clock so the next block continues from this one at the new tempo.
    const double reference = hostPlaying ? hostPpq + (latencyCompensation ? beatsPerBlock : 0.0)
                                         : clockBlocks * beatsPerBlock - clockLead + positionOffset;
    // After 200 blocks a step from 0.02 to 0.03 beats per block would move the clock from 4.0 to
    // 6.0, so the offset takes -2.0 and the position carries on from where it was.
    positionOffset += playPosition - reference;
}

void LoopPlayerProcessor::doProcessLoop (double hostPpq, double skippedBeats)
{
    const double blockEnd = playPosition + beatsPerBlock;

    if (timelineActive)
    {
        const double from = playPosition - skippedBeats;

        // Up to the catch-up: the stretch of blocks, one after another, whose sample starts
        // sound on their own frames. The catch-up leaves those starts alone; a block that
        // does not follow on from the last begins a new stretch.
        if (! caughtUp)
        {
            // After a start startsSoundTo is -infinity, so the first block opens a stretch. The
            // small tolerance absorbs rounding between blocks that do adjoin.
            if (! (std::abs (from - startsSoundTo) <= 1.0e-6))
                startsSoundFrom = from;

            startsSoundTo = blockEnd;
        }

        // Sample starts have their own times in beats and are handled in every block, whether or
        // not it holds a bar line.
        playTimelineSamples (from);
    }

    if (skippedBeats > 0.0)
    {
        const auto startsBefore = transportStarts;
        // Skipped bar lines are carried out before this block's own, so group actions keep their
        // order.
        catchUpSkippedBars (hostPpq, playPosition - skippedBeats);

        // The end of the arrangement stopped or restarted the transport there.
        if (! running || transportStarts != startsBefore)
            return;

        caughtUpBeats = skippedBeats;
    }

    nextBar = std::ceil (playPosition / beatsPerBar) * beatsPerBar;

    if (nextBar > blockEnd || playPosition > nextBar)
    {
        // No group action and no tempo change happens in a block without a bar line.
        if (timelineActive && ! caughtUp)
        {
            // A start in the middle of a bar comes here: whatever should already be sounding
            // starts now instead of at the next bar line. The tempo goes first because the
            // catch-up turns beats into frames.
            applyPendingTempo (hostPpq);
            catchUp();
        }

        return;
    }

    applyPendingTempo (hostPpq);
    carryOutBar (hostPpq, false);

    const double m = std::max (beatsPerBar, 1.0);
    nextBar = std::floor (std::max (playPosition, 0.0) / m) * m + m;
}

// Carries out the bar line in nextBar: the arrangement queues its runs, a tempo they bring takes
// effect, then the groups act. barStep has to come before runGroupActions, or a run would start
// one bar late.
void LoopPlayerProcessor::carryOutBar (double hostPpq, bool inSkippedBlocks)
{
    // Taken before barStep, whose loops may change the tempo: the distance to the bar line belongs
    // to the tempo in force before it.
    const double samplesPerBeatAtBar = samplesPerBeat;
    lastBarLine = nextBar;

    if (timelineActive)
    {
        barStep();
        applyPendingTempo (hostPpq);
    }

    // The frame of the block at which the bar line lies; one in skipped blocks is late, so
    // what it starts sounds from the block's first frame.
    const int delay = inSkippedBlocks ? 0
                                      : std::min ((int) std::round ((std::ceil (playPosition) - playPosition) * samplesPerBeatAtBar),
                                                  blockSize);

    runGroupActions (std::max (0, delay));
}

void LoopPlayerProcessor::catchUpSkippedBars (double hostPpq, double from)
{
    // The bar lines after the last block and before this one. The first carries out what was
    // queued for it; loop restarts and arrangement runs only need the last, so a long skip
    // costs two bar steps at most, and none is carried out twice.
    const double first = std::floor (from / beatsPerBar) * beatsPerBar + beatsPerBar;
    // From 7.5 to 21 with 4 beats to the bar, first is 8 and last is 20; 12 and 16 are passed
    // over. A line exactly at the position is left to this block, so a position of 20 gives 16 as
    // last.
    const double last = std::ceil (playPosition / beatsPerBar) * beatsPerBar - beatsPerBar;
    const auto startsBefore = transportStarts;

    for (const double bar : { first, last })
    {
        // If both values are the same line, the second round finds it already in lastBarLine and
        // skips it. A stop or restart during the first round ends the catch-up.
        if (bar > last || bar <= lastBarLine || ! running || transportStarts != startsBefore)
            continue;

        nextBar = bar;
        applyPendingTempo (hostPpq);
        carryOutBar (hostPpq, true);
    }
}

// Moves each group one step at the bar line in nextBar. With nothing pending, the current loop
// plays on, restarts or ends; a pending stop releases it; a pending play replaces it. Every record
// that is acted on is cleared, so it takes effect once.
void LoopPlayerProcessor::runGroupActions (int delay)
{
    for (size_t g = 0; g < (size_t) numGroups; ++g)
    {
        auto& pending = pendingActions[g];
        auto& current = currentActions[g];

        if (pending.state == GroupAction::none)
        {
            if (current.state != GroupAction::play)
                continue;

            // Checked before the end, because endBeat is also ahead of the bar line in this case
            // and the loop would seem to play on.
            if (current.startBeat > nextBar)
            {
                // The position moved back before the loop's start.
                silenceMainVoice (current.slotId);
                current.state = pending.state = GroupAction::none;
            }
            else if (current.endBeat > nextBar)
            {
                // The loop plays on.
            }
            else if (current.loop)
            {
                // The loop starts again from its first frame at the bar line, while the old
                // voice plays on up to there and fades.
                const double length = std::trunc (current.endBeat - current.startBeat);
                mixer.playLoop (current.slotId, 0, frames (std::trunc (samplesPerBeat * length)), (juce::uint32) delay, false);
                // Counted from the bar line being carried out and not from the old endBeat, so a
                // restart made late, after skipped blocks, gets its full length. A loop from 8 to
                // 16 restarts at 16 and then ends at 24.
                current.startBeat = nextBar;
                current.endBeat = nextBar + length;
            }
            else
            {
                // A loop that does not repeat has reached its end.
                releaseAtBar (current.slotId, delay);
                current.state = GroupAction::none;
            }
        }
        else if (pending.state == GroupAction::stop)
        {
            if (current.state == GroupAction::play)
                releaseAtBar (current.slotId, delay);

            current.state = pending.state = GroupAction::none;
        }
        else if (pending.state == GroupAction::play)
        {
            // When the pending slot is the one already playing it is not released, as playLoop
            // below starts that same slot anew.
            if (current.state == GroupAction::play && current.slotId != pending.slotId)
                releaseAtBar (current.slotId, delay);

            mixer.playLoop (pending.slotId, frames (std::round ((nextBar - pending.startBeat) * samplesPerBeat)),
                            frames (std::trunc (std::trunc (pending.endBeat - pending.startBeat) * samplesPerBeat)),
                            (juce::uint32) delay, true);
            // Copied before the pending state is cleared, so the current record keeps the play
            // state.
            current = pending;
            pending.state = GroupAction::none;
        }
    }
}

//==============================================================================
void LoopPlayerProcessor::doInitPlay()
{
    // Common start for own, host and restarted playback. The tempo, the running flag and the
    // emptied tables are set before transportStart is published, because its handlers may read the
    // transport or call back into it.
    bpm = nextBpm = doGetBpmFromTimeline();
    running = true;
    // Arrangement mode is read once per start, so changing the setting during playback waits for
    // the next start or host stop.
    timelineActive = settingsTimelineActive.load();
    context.timelineSampleIndex = 0;
    doClearActions();
    doCleanPrevTBoxes();
    ++transportStarts;
    // Lower than any bar line, so the first one after a start never looks as if it had been
    // carried out.
    lastBarLine = -std::numeric_limits<double>::infinity();
    publish (PlayerEvent::transportStart);

    // The start bar, with the tempo factors in force before this start.
    double start = 0.0;
    clockBlocks = 0.0;

    // The temporary start wins over the stored start marker and is used up by this one start.
    if (timelineActive && settingsTimelineTempStartActive.load())
    {
        start = settingsTimelineTempStart.load();
        clearTempStart();
    }
    else if (timelineActive && settingsTimelineStartActive.load())
    {
        start = settingsTimelineStart.load();
    }

    // The start is in bars and the clock in blocks: bar 5 with 4 beats to the bar and 0.02 beats
    // per block is 1000 blocks. The check avoids dividing by zero while the block size is still 0.
    if (start != 0.0 && beatsPerBlock > 0.0)
        clockBlocks = beatsPerBar * start / beatsPerBlock;

    startBar = (int) std::round (start);
    // Stands at one bar before the start until processBlock next reads the clock or the host.
    playPosition = (start - 1.0) * beatsPerBar;
    nextBar = start * beatsPerBar;
    positionOffset = 0.0;

    doRefreshTempoFactors();
    caughtUp = false;
    // These two values mean that no sample start has sounded yet, so catchUpSamples leaves none
    // out on that account.
    startsSoundFrom = std::numeric_limits<double>::infinity();
    startsSoundTo = -std::numeric_limits<double>::infinity();
}

// Starts the transport on the own clock and does nothing when it already runs. A newBpm of -1 asks
// for no particular tempo.
void LoopPlayerProcessor::doStartLocalPlay (int newBpm)
{
    if (running)
        return;

    context.updateTimes();

    // A tempo outside the usable range keeps the settings tempo.
    if (newBpm != -1 && isUsableTempo (newBpm) && newBpm != settingsBpm.load())
    {
        // Stored before doInitPlay, which reads the tempo back from there. In arrangement mode the
        // first active loop's tempo still takes precedence.
        setSettingsBpm (newBpm);
        bpm = newBpm;
        doRefreshTempoFactors();
    }

    doInitPlay();
    publish (PlayerEvent::transportStarted);
}

void LoopPlayerProcessor::doStopLocalPlay()
{
    // Also ends the loop of events: the transportStop published below comes back through
    // handlePlayerEvent, finds running already false and returns here.
    if (! running)
        return;

    context.timelineSampleIndex = 0;
    doClearActions();
    running = false;
    publish (PlayerEvent::transportStop);
    publish (PlayerEvent::transportStopped);

    {
        const juce::ScopedLock sl (context.sampleLock);

        // The preview voice does not belong to the transport and goes on sounding.
        for (const auto& slot : context.sampleSlots)
            if (slot.playing && slot.id != previewSlotId)
                mixer.stopSample (slot.id);
    }

    doCleanPrevTBoxes();
    context.timelineSampleIndex = 0;
}

// Repeats some of the clearing in doStopLocalPlay on purpose, because that method returns at once
// when the transport is not running.
void LoopPlayerProcessor::doStopHostPlay()
{
    hostPlaying = false;
    playPosition = 0.0;
    context.timelineSampleIndex = 0;
    timelineActive = settingsTimelineActive.load();
    doClearActions();
    doCleanPrevTBoxes();
    doStopLocalPlay();
}

// Searches the rows from the start marker on, and within a row the groups in order, for the first
// active loop. That loop alone decides: if its tempo is not usable the settings tempo is taken,
// and later loops are not asked.
int LoopPlayerProcessor::doGetBpmFromTimeline() const
{
    const int settingsTempo = settingsBpm.load();

    if (! settingsTimelineActive.load())
        return settingsTempo;

    const auto& playback = context.timelinePlayback;
    const int start = settingsTimelineStartActive.load() ? settingsTimelineStart.load() : 0;

    for (int row = std::max (start, 0); row < playback.getNumRows(); ++row)
    {
        for (int group = 0; group < numGroups; ++group)
        {
            const auto& cell = playback.cell (row, group);

            if (cell.kind == BoxType::loop && cell.active)
                return isUsableTempo (cell.box.bpm) ? cell.box.bpm : settingsTempo;
        }
    }

    return settingsTempo;
}

// Follows events of the other players. While the host plays they are ignored, since only the host
// then starts and stops the transport.
void LoopPlayerProcessor::handlePlayerEvent (int type, int group)
{
    if (hostPlaying)
        return;

    if (type == PlayerEvent::transportStart)
    {
        if (const int b = doGetBpmFromTimeline(); b != bpm)
        {
            bpm = b;
            doChangeNextBpm (b);
            doRefreshTempoFactors();
        }

        if (! running)
        {
            context.updateTimes();
            doInitPlay();
            publish (PlayerEvent::transportStarted);
        }
    }
    else if (type == PlayerEvent::transportStop)
    {
        doStopLocalPlay();
    }
    else if (type == PlayerEvent::stopLoopGroup)
    {
        doStopLoopGroup (group);
    }
}

//==============================================================================
void LoopPlayerProcessor::doHandleLoopClick (const LoopBoxInfo& box, double barOffset, int group, int slotId)
{
    // Queues a box's loop for the next bar line, starting the transport if need be. Playing it is
    // left to runGroupActions.
    if (box.error)
        return;

    const int id = slotId == -1 ? box.id : slotId;
    const int g = group == -1 ? box.group : group;
    const int tempo = box.bpm;

    // A group outside 1 to 8 has no table entry.
    if (! isGroupNumber (g))
        return;

    // Done before the new action is stored: doChangeNextBpm queues a stop for groups playing at
    // another tempo, and in this group the new action must replace that stop.
    if (isUsableTempo (tempo) && tempo != nextBpm)
        doChangeNextBpm (tempo);

    // The start has to come before the action is built, because doInitPlay empties both action
    // tables and sets nextBar.
    if (! running && ! hostPlaying)
        doStartLocalPlay (isUsableTempo (tempo) ? tempo : -1);

    GroupAction action;
    action.state = GroupAction::play;
    action.slotId = id;
    // barOffset moves the start back so that the loop enters part of the way through. With nextBar
    // 16, an offset of 1 and 4 beats to the bar, a loop of 4 bars runs from 12 to 28.
    action.startBeat = nextBar - barOffset * beatsPerBar;
    action.endBeat = action.startBeat + box.length * beatsPerBar;
    action.loop = box.loop;
    action.tempo = tempo == -1 ? unknownTempo : tempo;
    setBoxOf (action);

    auto& current = currentActions[(size_t) g - 1];
    pendingActions[(size_t) g - 1] = action;

    // The playing loop ends where the new one begins.
    if (current.state == GroupAction::play)
        doCloseSample (current.slotId);

    publish (PlayerEvent::stopBeatGroup, g);
}

// Queues a tempo for the next bar line. Groups playing a loop of another tempo are stopped there,
// which also replaces a play still pending in them; loops of the new tempo go on.
void LoopPlayerProcessor::doChangeNextBpm (int newBpm)
{
    // A box tempo outside the usable range never becomes the transport tempo.
    if (! isUsableTempo (newBpm))
        return;

    nextBpm = newBpm;

    for (size_t g = 0; g < (size_t) numGroups; ++g)
    {
        if (currentActions[g].state == GroupAction::play && currentActions[g].tempo != newBpm)
        {
            pendingActions[g] = GroupAction::stopRecord();
            // The voice is shortened to its own bar end as well, so it falls silent even if its
            // audio reaches that point before the queued stop is carried out.
            doCloseSample (currentActions[g].slotId);
        }
    }
}

// A playing loop stops at the next bar line, even if another one was queued to follow it. With
// nothing playing, a queued start is simply withdrawn. A stop already pending stays as it is.
void LoopPlayerProcessor::doStopLoopGroup (int group)
{
    if (! isGroupNumber (group))
        return;

    auto& pending = pendingActions[(size_t) group - 1];
    const auto& current = currentActions[(size_t) group - 1];

    if (current.state == GroupAction::play && pending.state != GroupAction::stop)
        pending = GroupAction::stopRecord();
    else if (pending.state == GroupAction::play)
        pending = GroupAction::noneRecord();

    if (current.state == GroupAction::play)
        doCloseSample (current.slotId);
}

// Unlike doStopLoopGroup this queues a stop in any case, even for a group that is silent or has
// only a start waiting.
void LoopPlayerProcessor::doQueueGroupStop (int group)
{
    if (! isGroupNumber (group))
        return;

    pendingActions[(size_t) group - 1] = GroupAction::stopRecord();

    if (const auto& current = currentActions[(size_t) group - 1]; current.state == GroupAction::play)
        doCloseSample (current.slotId);
}

// Starts a slot at once instead of at the next bar line, at the frame it would have reached had it
// begun with the current bar.
void LoopPlayerProcessor::doPlaySync (int slotId, int bars, int group, bool loop)
{
    if (! isGroupNumber (group))
        return;

    auto& current = currentActions[(size_t) group - 1];
    auto& pending = pendingActions[(size_t) group - 1];

    if (current.state == GroupAction::play)
        mixer.stopSample (current.slotId);

    {
        const juce::ScopedLock sl (context.sampleLock);

        if (auto* slot = isSlotId (slotId) ? findVoice (context.sampleSlots, slotId) : nullptr)
        {
            // Position 9.5 with 4 beats to the bar is 1.5 beats into it, or 36000 frames at 24000
            // per beat. The floor keeps this positive before zero too: -0.01 gives 3.99.
            const double intoBar = playPosition - std::floor (playPosition / beatsPerBar) * beatsPerBar;
            const int position = (int) std::trunc (intoBar * samplesPerBeat);
            const bool hasBuffer = SampleBufferPool::contains (context.sampleBuffers, slot->bufferIndex);
            const int bufferFrames = hasBuffer ? context.sampleBuffers[(size_t) slot->bufferIndex].length : 0;

            slot->end = (int) std::trunc (std::min ((double) bufferFrames, samplesPerBar * bars));
            slot->position = position;
            // A sample shorter than the time already passed in this bar does not sound at all.
            slot->playing = slot->end > position;
            slot->velocity = 1.0f;
            slot->fadeLevel = 1.0;
            slot->declickLength = hasBuffer ? mixer.declickLengthFor (context.sampleBuffers[(size_t) slot->bufferIndex],
                                                                      slot->end)
                                            : 0;
        }
    }

    GroupAction action;
    action.slotId = slotId;
    action.startBeat = nextBar - beatsPerBar;
    action.endBeat = action.startBeat + bars * beatsPerBar;
    action.loop = loop;
    action.tempo = bpm == -1 ? unknownTempo : bpm;
    setBoxOf (action);

    pending = action;
    // The voice is already sounding, so the record becomes current here without passing through
    // runGroupActions.
    current = action;
    current.state = GroupAction::play;
}

// Does not wait for the bar line. A start or stop still pending in the group is dropped as well.
void LoopPlayerProcessor::doStopGroupNow (int group)
{
    if (! isGroupNumber (group))
        return;

    auto& current = currentActions[(size_t) group - 1];

    if (current.state == GroupAction::play)
        mixer.stopNow (current.slotId);

    current.state = GroupAction::none;
    pendingActions[(size_t) group - 1].state = GroupAction::none;
}

// Empties only the records and leaves the voices alone; callers that want silence stop those
// themselves.
void LoopPlayerProcessor::doClearActions()
{
    pendingActions.fill (GroupAction::noneRecord());
    currentActions.fill (GroupAction::noneRecord());
}

//==============================================================================
void LoopPlayerProcessor::doCloseSample (int slotId)
{
    // Lets a voice play to the end of its current bar and then stop. Slots outside the box range,
    // such as those of no box, are left alone.
    if (slotId < 1 || slotId > lastBoxSlotId)
        return;

    const juce::ScopedLock sl (context.sampleLock);
    auto* slot = findVoice (context.sampleSlots, slotId);

    if (slot == nullptr || slot->bufferIndex == -1)
        return;

    const bool hasBuffer = SampleBufferPool::contains (context.sampleBuffers, slot->bufferIndex);
    const int bufferFrames = hasBuffer ? context.sampleBuffers[(size_t) slot->bufferIndex].length : 0;

    if (slot->end != 0 && bufferFrames > 0 && samplesPerBar > 0.0)
    {
        // The end moves to the next bar line of the loop.
        const auto barEnd = std::round (std::ceil (slot->position / samplesPerBar) * samplesPerBar);

        // At position 100000 with 96000 frames to the bar the end becomes 192000, or the end of
        // the buffer if that comes first. A voice still at position 0 gives 0 here and is stopped
        // directly below.
        if (barEnd != 0.0)
        {
            slot->end = (int) std::min ((double) bufferFrames, barEnd);
            // Depends on where the voice ends, so it is worked out again whenever the end moves.
            slot->declickLength = mixer.declickLengthFor (context.sampleBuffers[(size_t) slot->bufferIndex], slot->end);
            return;
        }
    }

    slot->playing = false;
}

// Stops a voice at a bar line that lies delay frames into the block. What is left of it moves into
// the slot's tail fields, which frees the main voice to be started again in the same block.
void LoopPlayerProcessor::releaseAtBar (int slotId, int delay)
{
    const juce::ScopedLock sl (context.sampleLock);
    auto* slot = isSlotId (slotId) ? findVoice (context.sampleSlots, slotId) : nullptr;

    if (slot == nullptr)
        return;

    // Read before the flag is cleared, as the tail below depends on it.
    const bool wasPlaying = slot->playing;
    slot->playing = false;

    // The voice fades out from the bar line as a tail; one that had already ended leaves none.
    if (delay > 0 && wasPlaying)
    {
        const bool hasBuffer = SampleBufferPool::contains (context.sampleBuffers, slot->bufferIndex);
        const int bufferFrames = hasBuffer ? context.sampleBuffers[(size_t) slot->bufferIndex].length : 0;

        slot->tailPlaying = true;
        slot->tailVelocity = slot->velocity;
        slot->tailPosition = slot->position;
        // Added in 64 bits so that a position near the largest int cannot overflow; the buffer's
        // length then limits the result.
        slot->tailEnd = (int) std::min<juce::int64> (bufferFrames, (juce::int64) slot->position + mixer.fadeFrames);
        slot->tailOffset = delay;
        slot->tailFadeLevel = slot->fadeLevel; // a voice already fading towards its end goes on from there
        slot->tailFades = true;
    }
}

// Stops without a fade of its own and leaves the tail fields as they are, so a tail already under
// way goes on.
void LoopPlayerProcessor::silenceMainVoice (int slotId)
{
    const juce::ScopedLock sl (context.sampleLock);

    if (auto* slot = isSlotId (slotId) ? findVoice (context.sampleSlots, slotId) : nullptr)
        slot->playing = false;
}

//==============================================================================
void LoopPlayerProcessor::playTimelineSamples (double from)
{
    const auto& starts = context.timelineSamples;
    const double blockEnd = playPosition + beatsPerBlock;
    auto& cursor = context.timelineSampleIndex;

    // The loop stops at the first start beyond the block, so the list must be in order of time.
    // The cursor only moves forward here; starts and stops of the transport set it back to 0.
    while (juce::isPositiveAndBelow (cursor, (int) starts.size()) && starts[(size_t) cursor].time <= blockEnd)
    {
        const auto& start = starts[(size_t) cursor];

        // A start lying before the block is passed over without sound, unless it fell in
        // skipped blocks being caught up: it sounds at the block's first frame.
        if (start.time >= from)
        {
            // A velocity of 0 marks the end of a sample and not a silent start.
            if (start.velocity == 0)
                mixer.stopSample (start.slotId);
            else
                mixer.playSample (start.slotId, start.velocity, 0, 0,
                                  frames (std::round ((start.time - playPosition) * samplesPerBeat)), false);
        }

        // Moves on for passed-over starts as well; after a start in mid-song this is how the
        // cursor gets past everything before it.
        ++cursor;
    }
}

// Runs once per start in arrangement mode. The flag also switches on the jump check in
// processBlock.
void LoopPlayerProcessor::catchUp()
{
    catchUpLoops();
    catchUpSamples();
    caughtUp = true;
}

void LoopPlayerProcessor::catchUpLoops()
{
    const auto& playback = context.timelinePlayback;
    const int bar = (int) std::floor (playPosition / beatsPerBar);

    // Loops that should already sound play from their offset to the end of this bar;
    // the next bar step queues them in their groups.
    for (int group = 0; group < numGroups; ++group)
    {
        if (! playback.plays (group))
            continue;

        const auto& cell = playback.cell (bar, group);
        const auto& previous = prevRuns[(size_t) group];
        const double loopBeats = cell.loopLength * beatsPerBar;

        // A run already noted in prevRuns was queued by barStep and must not be started twice. The
        // length check also keeps the division below away from zero.
        if (cell.id <= 0 || cell.error || loopBeats <= 0.0
            || (cell.id == previous.id && cell.startRow == previous.startRow))
            continue;

        // At position 50 a loop of 8 beats that began in row 3 (beat 12) is 38 beats in, which is
        // 6 beats into its fifth pass. It plays from there to beat 8, the end of the bar. prevRuns
        // stays untouched, so barStep still sees the run as new.
        double offset = playPosition - cell.startRow * beatsPerBar;
        offset -= std::floor (offset / loopBeats) * loopBeats;

        mixer.playSample (cell.id, 127, frames (std::round (samplesPerBeat * offset)),
                          frames (std::round (std::ceil (offset / beatsPerBar) * beatsPerBar * samplesPerBeat)), 0, false);
    }
}

void LoopPlayerProcessor::catchUpSamples()
{
    const auto& playback = context.timelinePlayback;
    const double barsIn = playPosition / beatsPerBar;
    const int bar = (int) std::floor (barsIn);

    // Before the first bar, or without an arrangement, no sample can be under way.
    if (playback.getNumRows() <= 0 || bar < 0)
        return;

    // Sample cells whose span holds the position play from their offset, but not those whose
    // start the arrangement's sample starts have sounded since the transport started.
    for (int row = 0; row <= std::min (bar, playback.getNumRows() - 1); ++row)
    {
        // The search begins at row 0, since a long sample may have started many rows earlier.
        for (int track = TimelineTracks::firstSampleColumn; track < TimelineTracks::numTracks; ++track)
        {
            const auto& cell = playback.cell (row, track);

            if (! playback.plays (track) || cell.id <= 0 || cell.error)
                continue;

            // In bars, reckoned as the sample starts reckon their beats.
            const double start = (double) cell.shift + row;

            // A cell in row 2 with shift 0.5 and 3 bars of audio spans bars 2.5 to 5.5; at bar 4
            // it starts 1.5 bars in.
            if (start <= barsIn && barsIn <= start + cell.sampleBars && start * beatsPerBar < startsSoundFrom)
                mixer.playSample (cell.id, (juce::uint8) juce::jlimit (0, 127, cell.vel),
                                  frames (std::round (std::max (barsIn - start, 0.0) * samplesPerBar)), 0, 0, false);
        }
    }
}

// Compares the arrangement's row at nextBar with the run each group had last, and queues starts
// and stops where they differ. It only fills pendingActions; carryOutBar then has runGroupActions
// carry them out at this same bar line.
void LoopPlayerProcessor::barStep()
{
    const auto& playback = context.timelinePlayback;
    const int barIndex = (int) std::floor (nextBar / beatsPerBar);
    const int endBar = context.timelineEnd.load();
    // The end marker counts only on the own clock, and only when playback began before it. A start
    // at or behind the marker runs on to the last row.
    const bool endMarker = context.timelineEndActive.load() && ! hostPlaying && startBar < endBar;

    if (barIndex >= playback.getNumRows() || (endMarker && running && barIndex >= endBar))
    {
        if (! running)
            return;

        // This empties the action tables, so the runGroupActions call that follows in carryOutBar
        // finds nothing left to do.
        doStopLocalPlay();

        // An offline pass ends at the end; only live playback starts again.
        if (context.timelineLoop.load() && ! offlinePass)
        {
            context.updateTimes();
            doInitPlay();
            publish (PlayerEvent::transportStarted);
        }

        return;
    }

    const bool strict = context.strictMode.load();

    for (int group = 0; group < numGroups; ++group)
    {
        if (! playback.plays (group))
            continue;

        const auto& cell = playback.cell (barIndex, group);
        auto& previous = prevRuns[(size_t) group];

        // Id and start row together identify a run, so the same loop placed again right after
        // itself counts as new and starts from its beginning.
        const bool sameRun = cell.id == previous.id && cell.startRow == previous.startRow;
        const auto queueStop = [this, group]
        {
            pendingActions[(size_t) group] = GroupAction::stopRecord();

            if (const auto& current = currentActions[(size_t) group]; current.state == GroupAction::play)
                doCloseSample (current.slotId);
        };

        if (sameRun)
        {
            // The run goes on.
        }
        else if (cell.id != 0 && cell.error)
        {
            // An error run stops its group and never plays.
            queueStop();
        }
        else if (cell.id == 0 && previous.id != 0)
        {
            if (! cell.error)
                queueStop();
        }
        else if (cell.id > 0)
        {
            // Bars into the loop: bar 9 of a run from row 3 with a loop of 4 bars gives 6 % 4 = 2.
            // A length of 0 is caught before the division.
            const int offset = cell.loopLength > 0 ? (barIndex - cell.startRow) % cell.loopLength : 0;
            // In strict mode -1 makes the box play in its own group; otherwise it plays in the
            // group of the track it lies on.
            doHandleLoopClick (cell.box, offset, strict ? -1 : group + 1, cell.id);
        }

        // Noted for error runs and empty cells too, so each change is acted on once and not again
        // at every bar.
        previous = cell;
    }
}

// With empty records the next bar step treats whatever it finds as a new run.
void LoopPlayerProcessor::doCleanPrevTBoxes()
{
    prevRuns.fill (TimelineCell {});
}

//==============================================================================
void LoopPlayerProcessor::beginOfflinePass (int startRow)
{
    // Sets the transport up by hand instead of through doInitPlay, so no transport event is
    // published and the temporary start is not used up.
    const juce::ScopedLock sl (context.runsLock);
    drainCommands();

    doCleanPrevTBoxes();
    context.timelineSampleIndex = 0;
    positionOffset = 0.0;
    lastBarLine = -std::numeric_limits<double>::infinity();
    running = true;
    timelineActive = true;
    offlinePass = true;
    doClearActions();
    startBar = startRow;

    // A tempo still queued from live playback must not change the song's tempo at its first bar.
    bpm = nextBpm = doGetBpmFromTimeline();

    doRefreshTempoFactors();
    playPosition = startRow * beatsPerBar;

    // The first block holds the start's bar line, whose step starts the loop runs (one that
    // began before it from its offset) and whose sample starts sound from there on; samples
    // that started before it and still sound play from their offset at its first frame.
    startsSoundFrom = startsSoundTo = playPosition;
    catchUpSamples();
    // Keeps doProcessLoop from running the live catch-up, which would start the loops a second
    // time beside the first bar step.
    caughtUp = true;
    publishViews();
}

// Waits for the lock, as an offline pass cannot skip a block. The position advances by addition
// here, because neither the host nor the own clock is read.
void LoopPlayerProcessor::processOfflineBlock()
{
    const juce::ScopedLock sl (context.runsLock);
    drainCommands();

    doProcessLoop (0.0);
    playPosition += beatsPerBlock;
    publishViews();
}

// Ends what beginOfflinePass set up. The caller says whether arrangement mode is to be on
// afterwards, since the pass had forced it on.
void LoopPlayerProcessor::endOfflinePass (bool arrangementMode)
{
    const juce::ScopedLock sl (context.runsLock);

    mixer.stopAllVoices();
    doClearActions();
    doCleanPrevTBoxes();
    doRefreshTempoFactors();
    running = false;
    caughtUp = false;
    offlinePass = false;
    timelineActive = arrangementMode;
    publishViews();
}
