/*
 * Renders the arrangement by driving the live players in a loop: the sequencer advances one block,
 * the mixer fills it, the output pairs are summed to stereo and the sink receives the frames. The
 * transport's position decides when the end is reached, and a frame limit worked out from the
 * slowest tempo bounds the pass as well. The arrangement switch is changed before the pass and put
 * back after it.
 */
#include "project/OfflineRenderer.h"

#include "engine/LoopPlayerProcessor.h"
#include "engine/SamplePlayerProcessor.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "state/SafeJson.h"

#include <algorithm>
#include <cmath>

OfflineRenderer::OfflineRenderer (Context& c, LoopPlayerProcessor& loops, SamplePlayerProcessor& m)
    : context (c), loopPlayer (loops), mixer (m)
{
}

bool OfflineRenderer::hasContent() const
{
    for (const auto& row : context.timelineRuns)
        for (const auto& cell : row)
            if (cell.active)
                return true;

    return false;
}

RenderRange OfflineRenderer::getRange() const
{
    const auto& settings = context.settings;
    RenderRange range;

    if ((bool) settings.getProperty (id_timelineStartActive, false))
        range.startRow = std::max (0, SafeJson::toInt (settings.getProperty (id_timelineStart, 0)));

    // An end marker is not limited to the grid, so rows past the last one still count towards the
    // length. An end at or before the start gives 0 rows, and render then writes nothing.
    range.endRow = (bool) settings.getProperty (id_timelineEndActive, false)
                       ? SafeJson::toInt (settings.getProperty (id_timelineEnd, 16))
                       : context.timelineRuns.size();
    return range;
}

int OfflineRenderer::findSlowestTempo (RenderRange range, int defaultTempo) const
{
    int slowest = -1;
    const int lastRow = std::min (range.endRow, context.timelineRuns.size());

    for (int row = range.startRow; row < lastRow; ++row)
    {
        for (const auto& cell : context.timelineRuns.getReference (row))
        {
            if (cell.id <= 0)
                continue;

            const auto box = BoxObjects::getBoxById (context.data, boxIdOfSlot (cell.id));
            const int tempo = BoxObjects::getInt (box, id_bpm, defaultTempo);

            if (isUsableTempo (tempo) && (slowest < 0 || tempo < slowest))
                slowest = tempo;
        }
    }

    return slowest < 0 ? defaultTempo : slowest;
}

juce::int64 OfflineRenderer::render (const Sink& sink)
{
    // The arrangement switch is on for the pass, so the parse and the start tempo follow it.
    const bool wasActive = (bool) context.settings.getProperty (id_timelineActive, false);

    if (! wasActive)
        context.settings.setProperty (id_timelineActive, true, nullptr);

    context.updateTimes();
    mixer.stopAllVoices();

    const auto range = getRange();
    loopPlayer.beginOfflinePass (range.startRow);

    auto transport = loopPlayer.getTransport();
    const int blockSize = std::max (1, transport.blockSize);
    const double endBeat = range.endRow * transport.beatsPerBar;

    // The pass never plays slower than this, so it never runs past this many frames.
    const int slowest = std::min (findSlowestTempo (range, transport.bpm), std::max (1, transport.bpm));
    // For example, 4 rows of 4 beats at 48000 Hz and 120 bpm give 4 * 48000 * 60 / 120 * 4 =
    // 384000 frames.
    const auto maxFrames = (juce::int64) std::ceil (range.numRows() * transport.sampleRate * 60.0 / slowest
                                                    * transport.beatsPerBar);

    // An odd output count is rounded up so that the pair loop below finds whole pairs: 5 outputs
    // give 6 channels.
    juce::AudioBuffer<float> outputs (std::max (2, mixer.outputChannels + mixer.outputChannels % 2), blockSize);
    juce::AudioBuffer<float> stereo (2, blockSize);
    juce::int64 written = 0;

    while (written < maxFrames && transport.playPosition < endBeat)
    {
        const double blockStart = transport.playPosition;

        loopPlayer.processOfflineBlock();
        // The buffer is reused for each block, so the last block's audio must go before the mixer
        // adds to it.
        outputs.clear();
        mixer.processBlock (outputs);

        stereo.copyFrom (0, 0, outputs, 0, 0, blockSize);
        stereo.copyFrom (1, 0, outputs, 1, 0, blockSize);

        for (int pair = 1; pair < outputs.getNumChannels() / 2; ++pair)
        {
            stereo.addFrom (0, 0, outputs, 2 * pair, 0, blockSize);
            stereo.addFrom (1, 0, outputs, 2 * pair + 1, 0, blockSize);
        }

        transport = loopPlayer.getTransport();
        // With endBeat 16, a 512-frame block running from beat 15.75 to 16.25 is cut to 0.25 / 0.5
        // * 512 = 256 frames. The tiny subtraction stops a rounding error from adding one more.
        int frames = blockSize;

        // The block that holds the end marker's bar line is cut there.
        if (const double beats = transport.playPosition - blockStart; transport.playPosition > endBeat && beats > 0.0)
            frames = juce::jlimit (0, blockSize, (int) std::ceil ((endBeat - blockStart) / beats * blockSize - 1.0e-6));

        frames = (int) std::min<juce::int64> (frames, maxFrames - written);

        // A sink that returns false ends the loop, not the method: the players are still restored
        // below, and the refused frames are left out of the returned count.
        if (frames > 0 && ! sink (stereo, frames))
            break;

        written += frames;
    }

    loopPlayer.endOfflinePass (wasActive);
    resetGridMarks();

    if (! wasActive)
        context.settings.setProperty (id_timelineActive, false, nullptr);

    return written;
}

void OfflineRenderer::resetGridMarks()
{
    auto& grid = context.launchpadData;

    {
        const juce::ScopedLock sl (grid.getLock());
        grid.flashing.fill (false);
        grid.pulsing.fill (false);
        grid.stopStates.fill (0);
    }

    // Called once the lock is released, so this method does not hold it while the subscribers run.
    grid.callSubscribers();
}
