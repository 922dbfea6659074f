#pragma once

#include "project/TimelineGroupEntry.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** One start of a sample-track cell, in beats from the start of the arrangement. */
struct TimelineSample
{
    double time = 0.0;
    int slotId = 0;
    juce::uint8 velocity = 0;   // 0: release the voice
};

/** What the sequencer reads of a loop box. Taken from the box object by the thread that
    owns the model, so the audio thread never reads the model itself. */
struct LoopBoxInfo
{
    bool error = false;   // "error": the box failed to load
    bool loop = true;     // "loop": start again at the end of the loop
    int id = 0;           // "id": the box's voice slot
    int group = -1;       // "group", 1 to 8
    int length = 0;       // "length" in bars, held to its range (0 to 32)
    int bpm = 0;          // "bpm"; 0 when the box has none

    static LoopBoxInfo fromBox (const juce::var& box);
};

/** A box tempo that may become the transport tempo. */
constexpr bool isUsableTempo (int bpm) noexcept { return bpm >= 40 && bpm <= 200; }

/** The part of an arrangement cell that the sequencer plays from: plain values only. */
struct TimelineCell
{
    BoxType kind = BoxType::empty;  // loop for a loop run, sample for a sample-track cell
    bool active = false;
    int id = 0;                     // voice slot
    int vel = 100;
    float shift = 0.0f;             // sample cells: bars after the row's start
    int startRow = 0;               // first row of the run
    bool error = false;
    int loopLength = 0;             // loop runs: the box's length in bars
    double sampleBars = 0.0;        // sample cells: extent in bars
    LoopBoxInfo box;                // loop runs: the box behind the run
};

/**
    The arrangement as the audio thread plays it: the parsed cells without texts,
    the play mask of the 12 tracks and the box values of every loop run.

    Built off the audio thread from a parse and never changed afterwards; the
    Context swaps a new one in under its runs lock.
*/
class TimelinePlayback
{
public:
    TimelinePlayback() = default;

    /** The cells of the grid, the loop boxes of the model and the play mask. */
    static TimelinePlayback build (const TimelineGrid& grid, const juce::var& model, const juce::Array<bool>& trackPlays);

    /** The starts of the sample cells of the playing tracks, sorted by time: a start per
        cell that begins in its row without an error, and a release 4 beats later for
        boxes that stop on note off. */
    static std::vector<TimelineSample> buildSampleStarts (const TimelineGrid& grid, const juce::Array<bool>& trackPlays,
                                                          int beatsPerBar);

    int getNumRows() const noexcept { return numRows; }

    /** The cell of a row and track; the empty cell outside the grid. */
    const TimelineCell& cell (int row, int track) const noexcept;

    /** The play mask: loop groups 1 to 8 (tracks 0 to 7), then sample tracks 1 to 4. */
    bool plays (int track) const noexcept;

private:
    int numRows = 0;
    std::vector<TimelineCell> cells;   // numRows * 12, row by row
    std::array<bool, TimelineTracks::numTracks> mask {};
};
