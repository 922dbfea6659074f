#pragma once

#include "state/BoxObjects.h"

#include <juce_core/juce_core.h>

/**
    One cell of the arrangement grid: what covers one bar of one track.

    Nothing, a loop run (a loop box playing from its first bar over the
    following bars), a sample trigger or an error with its text. Every cell of
    a closed loop run holds the same record, so a run is identified by
    (id, startRow, column).
*/
struct TimelineGroupEntry
{
    BoxType trackType = BoxType::empty; // loop for every cell of a loop run, sample for a sample-track cell naming a box
    int boxType = 0;                    // "type" of the referenced box
    bool active = false;                // covered by a run, a sample trigger or an error
    int icon = 0;
    int color = 0;                      // pad colour index; 0 on error cells
    juce::String name;                  // box name; on sample error cells the error text
    juce::String label;                 // the bar label, lines separated by "\n"
    int id = 0;                         // voice slot to play
    bool loop = true;                   // the loop repeats over a run longer than its length
    int vel = 100;                      // sample cell velocity
    float shift = 0.0f;                 // sample cell time shift, a fraction of a bar
    int labelRow = 0;                   // row on which the icon and label are drawn
    int startRow = 0;                   // first row of the run
    int endRow = 0;                     // last row of the run, inclusive once closed
    int groupNo = 0;                    // group or track (1-based) the cell plays in
    int column = 0;                     // grid column 0 to 11
    bool error = false;
    juce::String errorText;
    int loopLength = 0;                 // "length" of the box in bars
    float sampleFrames = 0.0f;          // frames of the sample's decoded buffer
    double sampleBars = 0.0;            // length of the sample in bars at the parse tempo
    bool off = false;                   // the sample box stops on note off

    /** The empty cell of a row and column. */
    static TimelineGroupEntry empty (int row, int column)
    {
        TimelineGroupEntry e;
        e.labelRow = e.startRow = e.endRow = row;
        e.column = column;
        return e;
    }

    /** True when a run starts in this row (the row the cell was read from). */
    bool startsIn (int row) const noexcept { return active && startRow == row; }

    /** True when the cell belongs to a run of a loop or a sample. */
    bool isRun() const noexcept { return trackType != BoxType::empty; }
};

/** The arrangement grid: one row per bar, 12 cells per row (loop groups 1 to 8, then sample tracks 1 to 4). */
using TimelineGrid = juce::Array<juce::Array<TimelineGroupEntry>>;

namespace TimelineTracks
{
    constexpr int numLoopGroups = 8;
    constexpr int numSampleTracks = 4;
    constexpr int numTracks = numLoopGroups + numSampleTracks;
    constexpr int firstSampleColumn = numLoopGroups;
}
