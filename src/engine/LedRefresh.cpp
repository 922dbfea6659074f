/*
 * Turns a snapshot of the players into controller lights. Holding the locks of both the LED output
 * and the grid model, it rebuilds the model's flash and pulse sets from nothing, then compares
 * them with the flags the output remembers and requests only the differences. Last, each group's
 * stop state is worked out from its two beat buffers and the types of its loop actions. The order
 * matters: the light requests read the finished sets.
 */
#include "engine/LedRefresh.h"

#include "engine/ControllerPanelProcessor.h"
#include "engine/LaunchpadData.h"

namespace
{
using Flags = AtomicArray<bool, LaunchpadData::numPads>;

void setPad (Flags& flags, int pad) noexcept
{
    // Ids arrive unchecked: the default pad of an unused buffer is -1, which is ignored here
    // rather than used as an index.
    if (pad >= 0 && pad < (int) flags.size())
        flags[(size_t) pad] = true;
}

enum class BeatClass { idle, playing, ending, queued };

BeatClass classOf (const LedPlayState& state, const LedPlayState::BeatBuffer& b) noexcept
{
    if (! state.beatsRunning)
        return BeatClass::idle;

    // An end of 0 or more is a set end: -1 gives playing, 32.0 gives ending.
    if (b.playing)
        return b.end < 0.0 ? BeatClass::playing : BeatClass::ending;

    // A queued buffer whose start has been passed without playing counts as idle.
    if (b.queued && b.start > state.beatPosition)
        return BeatClass::queued;

    return BeatClass::idle;
}

// The group's status by the first rule that holds; -1 keeps the stored one.
int groupStatus (BeatClass a, BeatClass c, int current, int pending) noexcept
{
    const auto either = [a, c] (BeatClass k) { return a == k || c == k; };

    // Tested first, so a loop that is only pending (current 1, pending 2) still gives 0 while both
    // buffers are idle.
    if (a == BeatClass::idle && c == BeatClass::idle && current == 1)
        return 0;

    // One buffer ending while the other is queued is a hand-over, so the group still counts as
    // playing. A loop with current 2 and pending 3 falls through to the next rule.
    if (either (BeatClass::playing)
        || (a == BeatClass::ending && c == BeatClass::queued) || (c == BeatClass::ending && a == BeatClass::queued)
        || (current == 2 && pending != 3))
        return 1;

    if (either (BeatClass::ending) || pending == 3)
        return 2;

    // Reached, for example, with one buffer queued, the other idle and both action types 1.
    return -1;
}
} // namespace

bool refreshControllerLeds (const LedPlayState& state, LaunchpadData& grid, ControllerPanelProcessor& panel,
                            bool* shownChanged)
{
    // The grid model's lock is held by a refill on the message thread: the stop-pad step below
    // reads the records under it, so the whole step waits for a block in which it is free.
    auto& leds = panel.ledOut;
    // Held to the end so that the remembered flags cannot change between a comparison and its
    // request. The lock is re-entrant, so the output may take it again inside those requests.
    const juce::ScopedTryLock ledLock (leds.getLock());
    const juce::ScopedTryLock gridLock (grid.getLock());

    if (! ledLock.isLocked() || ! gridLock.isLocked())
        return false;

    const int page = panel.currentPage.load();

    std::array<bool, LaunchpadData::numPads> flashedBefore {}, pulsedBefore {};

    for (size_t p = 0; p < flashedBefore.size(); ++p)
    {
        flashedBefore[p] = grid.flashing[p];
        pulsedBefore[p] = grid.pulsing[p];
    }

    // 1 to 4: the sets, from nothing.
    grid.flashing.fill (false);
    grid.pulsing.fill (false);

    if (state.beatsRunning)
    {
        for (const auto& b : state.beatBuffers)
        {
            if (b.page != page)
                continue;

            if (b.playing)
                setPad (grid.pulsing, b.pad);
            else if (b.queued && b.start > state.beatPosition)
                setPad (grid.flashing, b.pad);
        }
    }

    for (const auto& a : state.currentActions)
        if (a.page == page && a.type != 1 && a.type != 3)
            setPad (grid.pulsing, a.pad);

    for (const auto& a : state.pendingActions)
        if (a.page == page && a.type != 1 && a.type != 3)
            setPad (grid.flashing, a.pad);

    if (page >= 0 && page < ControllerPanelProcessor::numPages)
    {
        const auto& stopping = panel.pendingStopPads[(size_t) page];

        for (int pad = 0; pad < ControllerPanelProcessor::numPads; ++pad)
            if (stopping[(size_t) pad])
                setPad (grid.flashing, pad);
    }

    // 5 to 8: only the pads whose animation changes.
    for (int pad = 0; pad < LaunchpadData::numPads; ++pad)
    {
        const auto p = (size_t) pad;

        // A pad newly in both sets is asked to flash here and to pulse two passes later, so the
        // pulse request comes last.
        if (grid.flashing[p] && ! leds.flashing[p])
            leds.boxFlash (pad);
    }

    for (int pad = 0; pad < LaunchpadData::numPads; ++pad)
    {
        const auto p = (size_t) pad;

        // A pad leaving one animation falls back to the other if that set still holds it,
        // otherwise to steady light in its remembered colour.
        if (leds.flashing[p] && ! grid.flashing[p])
        {
            if (grid.pulsing[p])
                leds.boxPulse (pad);
            else
                leds.boxOn (pad, -1);
        }
    }

    for (int pad = 0; pad < LaunchpadData::numPads; ++pad)
    {
        const auto p = (size_t) pad;

        if (grid.pulsing[p] && ! leds.pulsing[p])
            leds.boxPulse (pad);
    }

    for (int pad = 0; pad < LaunchpadData::numPads; ++pad)
    {
        const auto p = (size_t) pad;

        if (leds.pulsing[p] && ! grid.pulsing[p])
        {
            if (grid.flashing[p])
                leds.boxFlash (pad);
            else
                leds.boxOn (pad, -1);
        }
    }

    // 9: group stop states.
    bool changed = false;

    for (int g = 0; g < LaunchpadData::numGroups; ++g)
    {
        // Group index 3 reads buffers 6 and 7, and is group 4 to the grid model, which counts from
        // 1.
        const auto a = classOf (state, state.beatBuffers[(size_t) (2 * g)]);
        const auto c = classOf (state, state.beatBuffers[(size_t) (2 * g + 1)]);
        const int status = groupStatus (a, c, state.currentActions[(size_t) g].type, state.pendingActions[(size_t) g].type);

        if (status >= 0 && status != grid.getStopState (g + 1))
        {
            grid.setStopState (g + 1, status);
            changed = true;
        }
    }

    if (changed)
        panel.updateStopStatuses();

    if (shownChanged != nullptr)
    {
        *shownChanged = changed;

        for (size_t p = 0; p < flashedBefore.size(); ++p)
            *shownChanged = *shownChanged || flashedBefore[p] != grid.flashing[p] || pulsedBefore[p] != grid.pulsing[p];
    }

    return true;
}
