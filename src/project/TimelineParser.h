#pragma once

#include "engine/SampleData.h"
#include "project/TimelineGroupEntry.h"
#include "samples/SampleBuffer.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/**
    Reads, edits and parses the arrangement rows of the project model.

    "timeline" is an array of rows, one per bar. A row's "l" holds 8 loop cells
    (a box id starts a run, 0 continues the run above, -1 ends it) and its "s"
    4 sample cells ({"i": box id, "v": velocity, "s": shift}). The edit
    operations change the rows in place and use the row count of the last
    parse as their bound; callers re-parse after every change.

    The rows belong to the message thread: only it reads or writes them, without a
    lock, and every write of a row or a cell is one of the edit operations below
    (views read cells and hand what they change to these operations). No other thread
    reads the rows: the sequencer plays the cache that Context::updateTimes builds
    from them, and replacing the whole arrangement is Context::setTimeline's. The
    parse reads the voice table and the buffer pool under the sample lock, for the
    few moments it takes to copy what it needs.
*/
class TimelineParser
{
public:
    TimelineParser (juce::var& model, juce::ValueTree& settings, std::vector<SampleData>& voiceSlots,
                    std::vector<SampleBuffer>& bufferPool, juce::CriticalSection& sampleLock);

    //==============================================================================
    // Reading and editing rows. Groups are 0 to 7, sample columns 8 to 11.

    bool timelineRowExists (int row) const;
    bool loopExists (int row, int group) const;
    bool sampleExists (int row, int column) const;

    /** The row's loop list itself (created or padded to 8 cells). A row outside the
        timeline gives a detached default list, so writes into it change nothing. */
    juce::var getLoopArr (int row);

    /** The row's sample list itself (created or padded to 4 cells), as getLoopArr. */
    juce::var getSampleArr (int row);

    /** The sample cell, sharing its object (to read; write it with setSampleValue); void
        when there is none. */
    juce::var getSample (int row, int column);

    /** The loop cell as a whole number; -1 outside the parsed rows or the list. */
    int loopCell (int row, int group);

    /** "timeline" becomes 16 empty rows. */
    void createDefaultTimeline();

    /** Starts a run of box id at the cell and, where the cell `length` rows below is
        empty, ends it there with a stop marker. */
    void dropLoop (int row, int group, int boxId, int length);

    /** Clears the cell and repairs the stop markers around it; false when there is no cell. */
    bool deleteLoop (int row, int group);

    /** Moves the run starting at source to target and gives it `length` bars, when it fits. */
    void updateLoopLength (int source, int target, int group, int length);

    /** True when the run starting at (source, sourceGroup) can be placed at (target,
        targetGroup) with `length` bars (-1 keeps its length). */
    bool willTargetLoopFit (int source, int target, int sourceGroup, int targetGroup, int length);

    /** Writes a sample cell; a velocity of 0 and a shift of 0 are left out (the defaults). */
    void dropSample (int row, int column, int boxId, int velocity, float shift);

    /** Empties the sample cell; false when there is no cell. */
    bool deleteSample (int row, int column);

    /** Puts the cell object `cell` (one taken from another cell) at the sample cell. */
    void putSample (int row, int column, const juce::var& cell);

    /** Sets `key` of the sample cell to `value`; a cell that holds the key loses it instead
        when `value` is `whenAbsent`, its reading default. False when there is no cell. */
    bool setSampleValue (int row, int column, const juce::Identifier& key, const juce::var& value,
                         const juce::var& whenAbsent);

    /** The bounds of the arrangement's length in rows (bars), as the length editor allows.
        A parse never builds more than maxRows rows. */
    static constexpr int minRows = 16, maxRows = 999;

    //==============================================================================
    /** The grid for the current rows at `tempo` (which sizes the sample cells). Keeps
        a copy in `runs`. Never fails: a cell that cannot play becomes an error cell. */
    TimelineGrid parseTimeline (int tempo);

    /** The bar label of a box name: short words joined, long words cut into pieces of
        at most five characters, one piece per line. */
    static juce::String processName (const juce::String& name);
    static juce::StringArray compressNameArr (const juce::StringArray& words);
    static juce::StringArray shortenName (const juce::StringArray& words);

    /** The settings' "timeSigNumerator", 4 when absent or not above 0. */
    static int beatsPerBar (const juce::ValueTree& settings);

    /** Where the arrangement's next Play starts, in bars, as the loop player reads the
        settings: the place a Pause or a click on the ruler left, else the start marker while
        it is on, else the top. */
    static double nextPlayStart (const juce::ValueTree& settings);

    /** Where the arrangement's cursor and read-out stand, in bars: while the transport moves,
        `playedBars` (the start marker at the clock's start, where it starts from); standing,
        whichever stop stopped it, where the next Play starts. */
    static double shownPosition (const juce::ValueTree& settings, bool playing, double playedBars);

    /** The row count of the last parse: the bound of the edit operations. */
    int getParsedRowCount() const noexcept { return runs.size(); }

    /** The grid of the last parse. */
    const TimelineGrid& getRuns() const noexcept { return runs; }

    /** True when the last parse named one of the boxes `boxIds` and what it read of it (the
        box's fields that the arrangement shows or plays, the audio of the voice slot a cell
        plays) differs from what they hold now: only then would a parse give another result.
        A change of anything else in a box (its volume, its pan) leaves the arrangement as it is.
        Takes the sample lock briefly; call it without holding it. */
    bool readsChanged (const std::vector<int>& boxIds) const;

    /** How many parses ran. */
    int getParseCount() const noexcept { return parseCount; }

private:
    // What the parse needs of one voice slot, copied under the sample lock.
    struct SlotAudio
    {
        int id = 0;
        int bufferIndex = -1;   // -1: no audio loaded
        int frames = 0;
        double sampleRate = 0.0;
    };

    // What a parse read of the box that a cell names and of the voice slot that cell plays:
    // the box's keys that the arrangement reads (readKeys, void when absent) and the slot's audio.
    struct BoxReading
    {
        int slotId = 0;
        bool present = false;
        std::vector<juce::var> values;
        SlotAudio audio;
    };

    static SlotAudio audioOf (const SampleData& slot, const std::vector<SampleBuffer>& pool);
    BoxReading readingOf (int slotId, const SlotAudio& audio) const;
    static bool sameReading (const BoxReading& a, const BoxReading& b);
    void recordReadings();

    juce::Array<juce::var>* rows() const;
    juce::var rowObject (int row) const;
    void setLoopCell (int row, int group, int value);
    int nearestLoopCellAbove (int row, int group);
    int nearestLoopCellBelow (int row, int group);

    void copySlotAudio();
    const SlotAudio& slotAudio (int slotId) const;

    static juce::Array<TimelineGroupEntry> createEmptyRow (int row);
    static TimelineGrid createEmptyRows (int count);
    void setEmptyPrevGroups();
    static TimelineGroupEntry cloneGroupEntry (const TimelineGroupEntry& entry);
    static TimelineGroupEntry extendGroup (const TimelineGroupEntry& entry, int row, int group);
    TimelineGroupEntry closeGroup (int row, int group);
    static TimelineGroupEntry getErrorEntry (int row, int column, const juce::String& text, int id);
    TimelineGroupEntry loopRun (int row, int group, int value, bool strict);
    TimelineGroupEntry sampleCell (int row, int column, const juce::var& cell, int beatsPerBar);

    juce::var& model;
    juce::ValueTree& settings;
    std::vector<SampleData>& voiceSlots;
    std::vector<SampleBuffer>& bufferPool;
    juce::CriticalSection& sampleLock;

    TimelineGrid runs;
    juce::Array<TimelineGroupEntry> openRuns;
    double parseTempo = -1.0;
    std::vector<SlotAudio> slotTable;
    SlotAudio noSlot;
    std::vector<int> namedSlots;          // the cell values of the parse under way
    std::vector<BoxReading> readings;     // of the last parse, one per slot its cells name
    int parseCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimelineParser)
};
