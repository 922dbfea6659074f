#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

class Context;
class LoopPlayerProcessor;
class SamplePlayerProcessor;

/** Rows of the arrangement that a render covers: startRow up to endRow, exclusive. */
struct RenderRange
{
    int startRow = 0;
    int endRow = 0;

    int numRows() const noexcept { return endRow > startRow ? endRow - startRow : 0; }
};

/**
    The offline pass: plays the arrangement between its start and end markers through the
    loop sequencer and the sample mixer block by block, as fast as they go, and hands each
    block to a sink.

    Every output pair is mixed and the pairs are summed into the stereo result, so voices
    routed to any of the 16 outputs are heard. The last block is cut at the end marker's
    bar line. Nothing of the song is held in memory beyond one block.

    Message thread, while the audio callback is muted (OutputMute): the players are driven
    from here and the callback must stay out of them.
*/
class OfflineRenderer
{
public:
    /** Receives the first numFrames frames of a stereo block; returns false to stop the pass. */
    using Sink = std::function<bool (const juce::AudioBuffer<float>& block, int numFrames)>;

    OfflineRenderer (Context& context, LoopPlayerProcessor& loopPlayer, SamplePlayerProcessor& mixer);

    /** True when any cell of the arrangement grid, loop group or sample track, is covered. */
    bool hasContent() const;

    /** The rows to render: from "timelineStart" when "timelineStartActive" is set, else 0;
        to "timelineEnd" when "timelineEndActive" is set, else the grid's last row. */
    RenderRange getRange() const;

    /** The slowest tempo of the boxes that the range's cells name ("bpm", defaultTempo when
        absent), or defaultTempo when there is none. Tempos outside 40 to 200, which never
        become the transport tempo, are passed over. */
    int findSlowestTempo (RenderRange range, int defaultTempo) const;

    /** Renders the range and restores the players afterwards: every voice stopped, the
        pending actions and previous runs cleared, the transport stopped, "timelineActive"
        as it was, the grid model's play marks cleared. Returns the frames handed to sink. */
    juce::int64 render (const Sink& sink);

private:
    void resetGridMarks();

    Context& context;
    LoopPlayerProcessor& loopPlayer;
    SamplePlayerProcessor& mixer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineRenderer)
};
