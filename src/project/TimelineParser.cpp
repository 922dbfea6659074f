/*
 * Edits the rows of the project's timeline and parses them into a grid of 12 cells per bar. In a
 * loop cell a positive number starts a run, 0 continues what is above and -1 stops it; a sample
 * cell is an object. parseTimeline copies the slots' audio data under the sample lock, walks the
 * rows from the top with one open run per group, and finally records what the named slots and
 * boxes read, which readsChanged later compares with the present values. The edits change the
 * model and not the grid, so their result shows in the grid after the next parse.
 */
#include "project/TimelineParser.h"

#include "state/Context.h"
#include "state/Ids.h"
#include "state/SafeJson.h"

#include <algorithm>
#include <array>

namespace
{
    constexpr int numLoopCells = TimelineTracks::numLoopGroups;
    constexpr int numSampleCells = TimelineTracks::numSampleTracks;
    constexpr int defaultRowCount = 16;
    constexpr int maxLabelWordLength = 5;

    bool isGroup (int group) noexcept       { return group >= 0 && group < numLoopCells; }
    bool isSampleColumn (int column) noexcept
    {
        return column >= TimelineTracks::firstSampleColumn && column < TimelineTracks::numTracks;
    }

    // The box a cell value names: the value itself up to 512, the slot's box above.
    int boxOfCellValue (int value) noexcept
    {
        return value <= numProjectBoxes ? value : boxIdOfSlot (value);
    }

    juce::var emptyObject()
    {
        return juce::var (new juce::DynamicObject());
    }

    juce::var listOfEmptyObjects (int count)
    {
        juce::Array<juce::var> list;

        for (int i = 0; i < count; ++i)
            list.add (emptyObject());

        return list;
    }

    juce::var defaultLoopList()
    {
        juce::Array<juce::var> list;
        list.insertMultiple (0, 0, numLoopCells);
        return list;
    }

    juce::String stringOf (const juce::var& box, const juce::Identifier& key)
    {
        return box[key].toString();
    }

    // The box keys that the parse, the playback cache built from its grid, the arrangement's
    // tempo and its messages read, and the file that the box's voice plays.
    const std::array<juce::Identifier, 12>& readKeys()
    {
        // BoxReading::values follows this order, so two readings compare key by key. A box key
        // that the parse starts to use must be added here, or readsChanged will not notice when it
        // changes.
        static const std::array<juce::Identifier, 12> keys { id_type, id_length, id_loop, id_icon, id_name, id_group,
                                                             id_color, id_off, id_error, id_id, id_bpm, id_filePath };
        return keys;
    }

    // The row's list under key, created when missing (or not a list) and padded with empty objects.
    juce::var ensureList (const juce::var& row, const juce::Identifier& key, int length, const juce::var& fallback)
    {
        auto* object = row.getDynamicObject();

        // Without a row object the caller gets the fallback, which belongs to no model: whatever
        // is written into it is lost.
        if (object == nullptr)
            return fallback;

        if (! object->getProperty (key).isArray())
            object->setProperty (key, fallback);

        // A juce::var array is shared by reference, so changes made through the returned list land
        // in the model. Padding uses empty objects even in a loop list; loopExists does not count
        // those as cells.
        auto list = object->getProperty (key);

        while (list.getArray()->size() < length)
            list.getArray()->add (emptyObject());

        return list;
    }
}

TimelineParser::TimelineParser (juce::var& m, juce::ValueTree& s, std::vector<SampleData>& slots,
                                std::vector<SampleBuffer>& pool, juce::CriticalSection& lock)
    : model (m), settings (s), voiceSlots (slots), bufferPool (pool), sampleLock (lock)
{
    // Gives openRuns its eight entries, which parseTimeline indexes by group.
    setEmptyPrevGroups();
}

//==============================================================================
juce::Array<juce::var>* TimelineParser::rows() const
{
    return model[id_timeline].getArray();
}

juce::var TimelineParser::rowObject (int row) const
{
    const auto* list = rows();

    if (list == nullptr || ! juce::isPositiveAndBelow (row, list->size()))
        return {};

    return list->getReference (row);
}

bool TimelineParser::timelineRowExists (int row) const
{
    const auto* list = rows();
    return list != nullptr && juce::isPositiveAndBelow (row, list->size());
}

bool TimelineParser::loopExists (int row, int group) const
{
    if (! timelineRowExists (row) || group < 0)
        return false;

    const auto* list = rowObject (row)[id_l].getArray();

    if (list == nullptr || group >= list->size())
        return false;

    const auto& cell = list->getReference (group);
    // Any integer counts, 0 and -1 included, so true means that the cell can be read, not that a
    // run starts there.
    return cell.isInt() || cell.isInt64();
}

bool TimelineParser::sampleExists (int row, int column) const
{
    if (! timelineRowExists (row) || ! isSampleColumn (column))
        return false;

    const auto* list = rowObject (row)[id_s].getArray();
    const int index = column - TimelineTracks::firstSampleColumn;

    return list != nullptr && index < list->size() && list->getReference (index).isObject();
}

juce::var TimelineParser::getLoopArr (int row)
{
    // Reading can change the model: a missing timeline is created, and ensureList may add or pad
    // the row's list. loopCell comes through here, so the searches and the fit test do too.
    if (! model.hasProperty (id_timeline))
        createDefaultTimeline();

    return ensureList (rowObject (row), id_l, numLoopCells, defaultLoopList());
}

juce::var TimelineParser::getSampleArr (int row)
{
    if (! model.hasProperty (id_timeline))
        createDefaultTimeline();

    return ensureList (rowObject (row), id_s, numSampleCells, listOfEmptyObjects (numSampleCells));
}

juce::var TimelineParser::getSample (int row, int column)
{
    if (! model.hasProperty (id_timeline))
        createDefaultTimeline();

    if (! sampleExists (row, column))
        return {};

    return rowObject (row)[id_s].getArray()->getReference (column - TimelineTracks::firstSampleColumn);
}

void TimelineParser::createDefaultTimeline()
{
    auto* object = model.getDynamicObject();

    if (object == nullptr)
        return;

    // The audio thread looks keys of the model up under the sample lock: the model takes a
    // copy of its keys with the new one, built before the lock, and the old ones go after it.
    auto properties = object->getProperties();
    properties.set (id_timeline, listOfEmptyObjects (defaultRowCount));

    // properties is declared before the lock and so is destroyed after it: following the swap it
    // holds the old keys, which are then freed outside the lock.
    const juce::ScopedLock sl (sampleLock);
    std::swap (object->getProperties(), properties);
}

//==============================================================================
int TimelineParser::loopCell (int row, int group)
{
    // Anything outside the parsed rows or the eight groups reads as -1, a stop marker. The
    // searches and willTargetLoopFit rely on this at the edges of the grid.
    if (! juce::isPositiveAndBelow (row, getParsedRowCount()) || ! isGroup (group))
        return -1;

    const auto list = getLoopArr (row);
    const auto* cells = list.getArray();

    if (cells == nullptr || group >= cells->size())
        return -1;

    return SafeJson::toInt (cells->getReference (group));
}

void TimelineParser::setLoopCell (int row, int group, int value)
{
    if (! isGroup (group))
        return;

    // For a row the model does not have, this is ensureList's detached fallback and the write has
    // no effect.
    const auto list = getLoopArr (row);

    if (auto* cells = list.getArray())
        cells->set (group, value);
}

// The nearest cell from `row` up to row 0 that is not 0; 0 when none.
int TimelineParser::nearestLoopCellAbove (int row, int group)
{
    // A start row past the parsed ones gives -1 at the first step; a negative one skips the loop
    // and gives 0.
    for (int r = row; r >= 0; --r)
        if (const int value = loopCell (r, group); value != 0)
            return value;

    return 0;
}

// The nearest cell from `row` down to the last parsed row that is not 0; 0 when none.
int TimelineParser::nearestLoopCellBelow (int row, int group)
{
    for (int r = std::max (row, 0); r < getParsedRowCount(); ++r)
        if (const int value = loopCell (r, group); value != 0)
            return value;

    return 0;
}

void TimelineParser::dropLoop (int row, int group, int boxId, int length)
{
    if (! isGroup (group))
        return;

    // Writes at most two cells. Length 4 dropped on row 4 puts the box in row 4 and -1 in row 8,
    // provided row 8 holds 0; another start or marker there already ends the run. Rows 5 to 7 are
    // left as they are, so the caller has to know that they are free.
    setLoopCell (row, group, boxId);

    // A length from a project or the clipboard may be any int: the end is counted in 64 bits.
    const auto end = (juce::int64) row + length;

    // A run that reaches the last row needs no marker, because parseTimeline closes whatever is
    // still open after it.
    if (juce::isPositiveAndBelow (end, (juce::int64) getParsedRowCount()) && loopCell ((int) end, group) == 0)
        setLoopCell ((int) end, group, -1);
}

bool TimelineParser::deleteLoop (int row, int group)
{
    if (! loopExists (row, group) || ! isGroup (group))
        return false;

    // A run above now ends here; a stop marker above (or nothing) leaves the cell empty.
    // Rows outside the parsed ones read as stop markers.
    setLoopCell (row, group, nearestLoopCellAbove (row - 1, group) > 0 ? -1 : 0);

    if (row != getParsedRowCount() - 1)
    {
        // Looks for the first cell below that is not 0. A marker there ended the deleted run and
        // is cleared; the start of another run is left alone. Either way the search stops, as
        // cells further down belong to other runs.
        for (int r = row + 1; r < getParsedRowCount(); ++r)
        {
            const int value = loopCell (r, group);

            if (value == 0)
                continue;

            // The marker closed the deleted run; a run above now stops at `row`.
            if (value < 0)
                setLoopCell (r, group, 0);

            break;
        }
    }

    return true;
}

void TimelineParser::updateLoopLength (int source, int target, int group, int length)
{
    // A target outside the rows or an empty length would delete the run without placing it.
    if (! juce::isPositiveAndBelow (target, getParsedRowCount()) || length < 1)
        return;

    // The fit is tested while the run is still in place, since the test skips the run's own start
    // and end marker. After deleteLoop it could not tell them from others.
    if (! loopExists (source, group) || ! willTargetLoopFit (source, target, group, group, length))
        return;

    // Has to be read before deleteLoop, which overwrites this cell with 0 or -1.
    const int id = loopCell (source, group);

    if (! deleteLoop (source, group))
        return;

    const auto end = (juce::int64) target + length;
    // Looked up after the deletion, which may have cleared the old marker. Shortening a run at row
    // 2 from 4 bars to 2 clears the -1 in row 6, finds 0 in row 4 and puts the new marker there.
    const bool markEnd = juce::isPositiveAndBelow (end, (juce::int64) getParsedRowCount()) && loopCell ((int) end, group) == 0;

    setLoopCell (target, group, id);

    if (markEnd)
        setLoopCell ((int) end, group, -1);
}

// Decides in two stages whether a run can be placed at the target. The first walks the rows it
// would cover and rejects other runs and markers in the way; the second, only for a move that
// keeps its length, checks that the target does not lie inside a closed run. A length of -1 stands
// for the run's present length.
bool TimelineParser::willTargetLoopFit (int source, int target, int sourceGroup, int targetGroup, int length)
{
    if (! isGroup (sourceGroup) || ! isGroup (targetGroup))
        return false;

    const int rowCount = getParsedRowCount();
    const bool sameGroup = sourceGroup == targetGroup;

    // The run's present length: its start plus the zeros below. A start in row 2 with -1 in row 6
    // gives 4, and sourceEnd is then 6.
    int currentLength = 1;

    for (auto r = (juce::int64) source + 1; r < rowCount && loopCell ((int) r, sourceGroup) == 0; ++r)
        ++currentLength;

    const int len = length == -1 ? currentLength : length;
    const auto sourceEnd = (juce::int64) source + currentLength;
    int emptySeen = 0;

    // Rows before the first and beyond the one after the last read as stop markers: a length
    // of any size, from any row, is seen at once.
    for (auto r = std::max ((juce::int64) target, (juce::int64) 0); r < (juce::int64) target + len; ++r)
    {
        if (r > rowCount)
        {
            if (emptySeen > 0)
                return false;

            break;
        }

        // The run's own start does not block it, and neither does its own end marker below.
        // Lengthening a run at row 2 with its marker in row 6 to 6 bars passes over both and needs
        // rows 3, 4, 5 and 7 free.
        if (sameGroup && r == source)
            continue;

        const int value = loopCell ((int) r, targetGroup);

        if (sameGroup && r == sourceEnd && value == -1)
            continue;

        if (value < 0)
        {
            // A run may start on the marker that closed an earlier run.
            if (emptySeen == 0)
                continue;

            // An empty row came before this marker, so the new run would extend across it, and the
            // parse would stop the run there.
            return false;
        }

        if (value > 0)
            return false;

        // Counts free rows of the target, which separates a marker at the very beginning from one
        // in the middle.
        ++emptySeen;
    }

    if (length != -1 || target <= 0)
        return true;

    // A move that keeps its length: does the target begin inside another run?
    int above = 0;

    // Finds what governs the target row by going up to the first cell that is not 0, leaving out
    // the run being moved. A marker or nothing at all means that the target is free.
    for (int r = target; r >= 0; --r)
    {
        if (sameGroup && r == source)
            continue;

        if (r >= rowCount)
            return true;

        if ((above = loopCell (r, targetGroup)) != 0)
            break;
    }

    if (above <= 0)
        return true;

    if (target + len >= rowCount)
        return true;

    // A run is open above the target, so what follows the moved run decides. With a run at row 0
    // and -1 in row 8, moving 2 bars to row 4 finds the marker from row 6 on and is refused, as it
    // would split that run. If another start or nothing follows, the run above is merely cut
    // short, which is allowed.
    return nearestLoopCellBelow (target + len, targetGroup) >= 0;
}

void TimelineParser::dropSample (int row, int column, int boxId, int velocity, float shift)
{
    if (! isSampleColumn (column))
        return;

    auto* cell = new juce::DynamicObject();
    // The var takes a counted reference at once, so the object is released on every path out of
    // here.
    juce::var cellVar (cell);
    cell->setProperty (id_i, boxId);

    // Zero is stored by leaving the key out, and sampleCell reads a missing velocity as 100 and a
    // missing shift as 0.
    if (velocity != 0)
        cell->setProperty (id_v, velocity);

    if (shift != 0.0f)
        cell->setProperty (id_s, (double) shift);

    const auto list = getSampleArr (row);

    if (auto* cells = list.getArray())
        cells->set (column - TimelineTracks::firstSampleColumn, cellVar);
}

bool TimelineParser::deleteSample (int row, int column)
{
    if (! sampleExists (row, column))
        return false;

    // An empty object takes the place instead of the entry being removed, since the position in
    // the list is the track: removing it would move the later tracks one column to the left.
    rowObject (row)[id_s].getArray()->set (column - TimelineTracks::firstSampleColumn, emptyObject());
    return true;
}

void TimelineParser::putSample (int row, int column, const juce::var& cell)
{
    if (! isSampleColumn (column) || ! cell.isObject())
        return;

    const auto list = getSampleArr (row);

    if (auto* cells = list.getArray())
        cells->set (column - TimelineTracks::firstSampleColumn, cell);
}

bool TimelineParser::setSampleValue (int row, int column, const juce::Identifier& key, const juce::var& value,
                                     const juce::var& whenAbsent)
{
    if (! sampleExists (row, column))
        return false;

    auto* cell = getSample (row, column).getDynamicObject();

    if (cell == nullptr)
        return false;

    if (value == whenAbsent && cell->hasProperty (key))
        cell->removeProperty (key);
    else
        cell->setProperty (key, value);

    return true;
}

//==============================================================================
TimelineParser::SlotAudio TimelineParser::audioOf (const SampleData& slot, const std::vector<SampleBuffer>& pool)
{
    // Reads the slots and the pool, so callers hold sampleLock.
    SlotAudio info;
    info.id = slot.id;

    // A slot whose index is not in the pool keeps the default audio fields, and the parse then
    // reports it as having no sample.
    if (SampleBufferPool::contains (pool, slot.bufferIndex))
    {
        const auto& buffer = pool[(size_t) slot.bufferIndex];
        info.bufferIndex = slot.bufferIndex;
        info.frames = buffer.length;
        info.sampleRate = buffer.sampleRate;
    }

    return info;
}

void TimelineParser::copySlotAudio()
{
    // Only a few numbers per slot are copied under the lock; the parse then works from slotTable
    // and does not hold the lock while it goes through the rows.
    const juce::ScopedLock sl (sampleLock);

    slotTable.clear();
    slotTable.reserve (voiceSlots.size());

    for (const auto& slot : voiceSlots)
        slotTable.push_back (audioOf (slot, bufferPool));
}

TimelineParser::BoxReading TimelineParser::readingOf (int slotId, const SlotAudio& audio) const
{
    BoxReading reading;
    reading.slotId = slotId;
    reading.audio = audio;

    const auto box = BoxObjects::getBoxById (model, boxOfCellValue (slotId));
    // Kept apart from the values, because a missing box and a box without any of the keys both
    // give a list of void values.
    reading.present = box.isObject();
    reading.values.reserve (readKeys().size());

    for (const auto& key : readKeys())
        reading.values.push_back (box[key]);

    return reading;
}

bool TimelineParser::sameReading (const BoxReading& a, const BoxReading& b)
{
    // Values are compared with their types: a key written anew in another form counts as changed.
    const auto sameValues = std::equal (a.values.begin(), a.values.end(), b.values.begin(), b.values.end(),
                                        [] (const juce::var& x, const juce::var& y) { return x.equalsWithSameType (y); });

    return sameValues && a.present == b.present && a.audio.bufferIndex == b.audio.bufferIndex
        && a.audio.frames == b.audio.frames && a.audio.sampleRate == b.audio.sampleRate;
}

void TimelineParser::recordReadings()
{
    // A slot is named once per cell that uses it; sorting brings the repeats together, so that
    // std::unique can drop them and each slot gets one reading.
    std::sort (namedSlots.begin(), namedSlots.end());
    namedSlots.erase (std::unique (namedSlots.begin(), namedSlots.end()), namedSlots.end());

    readings.clear();
    readings.reserve (namedSlots.size());

    for (const int slotId : namedSlots)
        readings.push_back (readingOf (slotId, slotAudio (slotId)));

    namedSlots.clear();
}

bool TimelineParser::readsChanged (const std::vector<int>& boxIds) const
{
    std::vector<const BoxReading*> named;

    // Several readings can belong to one box, as its own number and its slots for other groups all
    // lead back to it through boxOfCellValue.
    for (const auto& reading : readings)
        if (std::find (boxIds.begin(), boxIds.end(), boxOfCellValue (reading.slotId)) != boxIds.end())
            named.push_back (&reading);

    // Boxes that the parsed timeline does not use cannot alter the grid, so neither the lock nor a
    // comparison is needed.
    if (named.empty())
        return false;

    // The slots' audio as it is now, copied under the lock; the boxes are the message thread's.
    std::vector<SlotAudio> audio (named.size());
    {
        const juce::ScopedLock sl (sampleLock);

        for (size_t i = 0; i < named.size(); ++i)
            for (const auto& slot : voiceSlots)
                if (slot.id == named[i]->slotId)
                {
                    audio[i] = audioOf (slot, bufferPool);
                    break;
                }
    }

    for (size_t i = 0; i < named.size(); ++i)
        if (! sameReading (*named[i], readingOf (named[i]->slotId, audio[i])))
            return true;

    return false;
}

const TimelineParser::SlotAudio& TimelineParser::slotAudio (int slotId) const
{
    for (const auto& info : slotTable)
        if (info.id == slotId)
            return info;

    return noSlot;
}

juce::Array<TimelineGroupEntry> TimelineParser::createEmptyRow (int row)
{
    juce::Array<TimelineGroupEntry> cells;
    cells.ensureStorageAllocated (TimelineTracks::numTracks);

    for (int column = 0; column < TimelineTracks::numTracks; ++column)
        cells.add (TimelineGroupEntry::empty (row, column));

    return cells;
}

TimelineGrid TimelineParser::createEmptyRows (int count)
{
    TimelineGrid grid;

    for (int row = 0; row < count; ++row)
        grid.add (createEmptyRow (row));

    return grid;
}

void TimelineParser::setEmptyPrevGroups()
{
    // Runs left from an earlier parse must not carry on into the first rows of the next one.
    openRuns.clearQuick();

    for (int group = 0; group < numLoopCells; ++group)
        openRuns.add (TimelineGroupEntry::empty (0, group));
}

TimelineGroupEntry TimelineParser::cloneGroupEntry (const TimelineGroupEntry& entry)
{
    auto copy = entry;
    copy.sampleFrames = 0.0f;
    copy.sampleBars = 0.0;
    copy.off = false;
    return copy;
}

TimelineGroupEntry TimelineParser::extendGroup (const TimelineGroupEntry& entry, int row, int group)
{
    if (! entry.active)
        return TimelineGroupEntry::empty (row, group);

    auto cell = cloneGroupEntry (entry);
    // Only the new cell's endRow moves on. The record in openRuns stays as it was on the opening
    // row, and closeGroup later hands the last cell's endRow to the whole run.
    cell.endRow = row;

    // The run is extended from the record stored when it opened, so this flags the
    // non-repeating loops that have no length.
    if (! entry.loop && ! entry.error && entry.endRow - entry.startRow >= entry.loopLength)
    {
        cell.error = true;
        cell.errorText = "Incorrect loop length";
        cell.color = 0;
    }

    return cell;
}

TimelineGroupEntry TimelineParser::closeGroup (int row, int group)
{
    // `row` is the first row after the run. For a run opened in row 2 and closed at row 6, rows 2
    // to 5 all receive the record of row 5, with endRow 5. An error found while extending thus
    // shows from the first row of the run.
    auto closed = juce::isPositiveAndBelow (group, openRuns.size()) ? openRuns[group]
                                                                    : TimelineGroupEntry::empty (row, group);

    if (! closed.active)
        return TimelineGroupEntry::empty (row, group);

    // Once inactive, the run is no longer extended by the zeros that follow, and closing the group
    // a second time changes nothing.
    closed.active = false;
    openRuns.set (group, closed);

    // Every cell of the run takes the record of its last row.
    if (juce::isPositiveAndBelow (row - 1, runs.size()))
    {
        const auto last = runs.getReference (row - 1)[group];

        for (int k = std::max (closed.startRow, 0); k <= row - 1; ++k)
            runs.getReference (k).set (group, last);
    }

    closed.id = 0;
    closed.name = {};
    closed.trackType = BoxType::empty;
    return closed;
}

TimelineGroupEntry TimelineParser::getErrorEntry (int row, int column, const juce::String& text, int id)
{
    auto cell = TimelineGroupEntry::empty (row, column);
    cell.trackType = BoxType::sample;
    cell.active = true;
    cell.error = true;
    cell.name = text;
    cell.errorText = text;
    cell.label = processName (text);
    cell.id = id;
    cell.groupNo = column + 1;
    return cell;
}

TimelineGroupEntry TimelineParser::loopRun (int row, int group, int value, bool strict)
{
    auto cell = TimelineGroupEntry::empty (row, group);
    cell.active = true;
    cell.trackType = BoxType::loop;
    cell.id = value;
    // Noted before any check, so cells that end in an error are recorded too: when the box later
    // gets its sample, readsChanged sees it.
    namedSlots.push_back (value);

    // A value that names no box reads as an empty box.
    const int boxId = boxOfCellValue (value);
    const auto box = BoxObjects::getBoxById (model, boxId);

    cell.loopLength = BoxObjects::getLength (box, 1);
    cell.boxType = BoxObjects::getInt (box, id_type, 0);
    cell.loop = BoxObjects::getFlag (box, id_loop);
    cell.icon = BoxObjects::getInt (box, id_icon, 0);
    cell.name = stringOf (box, id_name);

    // Marks the cell as an error but leaves it active and its label alone, so each branch sets the
    // label itself.
    const auto fail = [&cell] (const juce::String& text, int groupNo)
    {
        cell.error = true;
        cell.errorText = text;
        cell.color = 0;
        cell.groupNo = groupNo;
    };

    if (cell.boxType == (int) BoxType::loop)
    {
        const int boxGroup = BoxObjects::getInt (box, id_group, -1);

        // In strict mode the group is checked before the sample, so a box that fails both reports
        // "Wrong group". A box without a group reads as -1 and fails here in any column.
        if (strict && boxGroup != group + 1)
        {
            cell.label = processName (cell.name);
            fail ("Wrong group", boxGroup);
        }
        else if (slotAudio (value).bufferIndex == -1)
        {
            cell.label = "No\nsample";
            fail ("No sample assigned", boxGroup);
        }
        else
        {
            cell.color = BoxObjects::getInt (box, id_color, 0);
            cell.label = processName (cell.name);
            cell.groupNo = group + 1;

            // Played in another group's column: the box's voice slot for that group.
            if (! strict && boxGroup != group + 1)
                cell.id = (group + 1) * numProjectBoxes + boxId;
        }
    }
    else if (cell.boxType == (int) BoxType::empty)
    {
        cell.label = "Box\nempty";
        fail ("Box empty", 0);
    }
    else
    {
        cell.label = processName (cell.name);
        fail ("Not a loop", 0);
    }

    return cell;
}

TimelineGroupEntry TimelineParser::sampleCell (int row, int column, const juce::var& object, int beatsPerBar)
{
    const int id = BoxObjects::getInt (object, id_i, 0);
    const double shift = BoxObjects::hasKey (object, id_s) ? (double) object[id_s] : 0.0;
    const auto& slot = slotAudio (id);
    namedSlots.push_back (id);

    if (slot.bufferIndex == -1)
    {
        // Label and error text are replaced, while the name remains "Not found".
        auto cell = getErrorEntry (row, column, "Not found", id);
        cell.label = "No\nsample";
        cell.errorText = "No sample assigned";
        return cell;
    }

    const auto box = BoxObjects::getBoxById (model, boxOfCellValue (id));
    const int type = BoxObjects::getInt (box, id_type, 100);

    if (type == (int) BoxType::empty)
        return getErrorEntry (row, column, "Box empty", id);

    auto cell = TimelineGroupEntry::empty (row, column);
    cell.active = true;
    cell.trackType = BoxType::sample;
    cell.boxType = type;
    cell.id = id;
    cell.vel = BoxObjects::getInt (object, id_v, 100);
    cell.shift = (float) shift;
    cell.off = BoxObjects::getFlag (box, id_off);
    cell.color = BoxObjects::getInt (box, id_color, 0);
    cell.icon = BoxObjects::getInt (box, id_icon, 0);
    cell.loop = BoxObjects::getFlag (box, id_loop);
    cell.name = stringOf (box, id_name);
    cell.label = processName (cell.name);
    cell.sampleFrames = (float) slot.frames;

    if (slot.sampleRate > 0.0)
        cell.sampleBars = slot.frames * (parseTempo / 60.0) / slot.sampleRate / beatsPerBar;

    if (type == (int) BoxType::loop)
    {
        // The cell keeps its name, icon and slot and stays active; only the colour is taken back,
        // as on other error cells.
        cell.error = true;
        cell.errorText = "Not a sample";
        cell.color = 0;
    }

    return cell;
}

TimelineGrid TimelineParser::parseTimeline (int tempo)
{
    ++parseCount;
    parseTempo = tempo;
    // Runs, rows and named slots start afresh on each parse, and the audio is copied before the
    // first cell looks up a slot.
    setEmptyPrevGroups();
    runs.clearQuick();
    namedSlots.clear();
    copySlotAudio();

    const auto* rowList = rows();

    if (rowList == nullptr)
    {
        runs = createEmptyRows (juce::jlimit (minRows, maxRows, SafeJson::toInt (settings.getProperty (id_minTimelineLen, defaultRowCount))));
        // Nothing was named, so this leaves an empty record, and readsChanged answers false until
        // the next parse.
        recordReadings();
        return runs;
    }

    const bool strict = (bool) settings.getProperty (id_strictMode, false);
    const int bars = beatsPerBar (settings);

    // Rows beyond maxRows stay in the model but do not enter the grid.
    const int rowCount = std::min (rowList->size(), maxRows);
    runs.ensureStorageAllocated (rowCount);

    for (int i = 0; i < rowCount; ++i)
    {
        const auto& row = rowList->getReference (i);
        juce::Array<TimelineGroupEntry> cells;
        cells.ensureStorageAllocated (TimelineTracks::numTracks);

        // A row without a loop list, a broken one, or one too short continues the
        // open runs in the groups it does not name, as zero cells do.
        const auto* loops = row[id_l].getArray();

        for (int group = 0; group < numLoopCells; ++group)
        {
            const bool named = loops != nullptr && group < loops->size();
            const int value = named ? SafeJson::toInt (loops->getReference (group)) : 0;

            if (value == -1)
            {
                closeGroup (i, group);
                cells.add (TimelineGroupEntry::empty (i, group));
            }
            else if (value == 0)
            {
                cells.add (extendGroup (openRuns[group], i, group));
            }
            else
            {
                // The old run has to be closed before openRuns takes the new one. closeGroup finds
                // the run's first row there, and without it the earlier rows would keep differing
                // endRow values.
                if (openRuns[group].active)
                    closeGroup (i, group);

                const auto cell = loopRun (i, group, value, strict);
                openRuns.set (group, cloneGroupEntry (cell));
                cells.add (cell);
            }
        }

        const auto* samples = row[id_s].getArray();

        for (int track = 0; track < numSampleCells; ++track)
        {
            const int column = TimelineTracks::firstSampleColumn + track;
            const auto object = samples != nullptr && track < samples->size() ? samples->getReference (track)
                                                                              : juce::var();

            // An object without a box number, such as the one deleteSample leaves behind, is an
            // empty cell and not an error.
            if (! object.isObject() || BoxObjects::getInt (object, id_i, 0) == 0)
                cells.add (TimelineGroupEntry::empty (i, column));
            else
                cells.add (sampleCell (i, column, object, bars));
        }

        // Added only after all its cells are made: while row i is being read, the last row in runs
        // is i - 1, the one closeGroup copies from.
        runs.add (cells);
    }

    // Runs that reach the end have no marker. Closing them at rowCount, one past the last row,
    // gives their cells the final record as well.
    for (int group = 0; group < numLoopCells; ++group)
        closeGroup (rowCount, group);

    recordReadings();
    return runs;
}

int TimelineParser::beatsPerBar (const juce::ValueTree& settings)
{
    const int numerator = SafeJson::toInt (settings.getProperty (id_timeSigNumerator, 4));
    // Zero or a negative count falls back to 4, which also keeps sampleCell from dividing by 0.
    return numerator > 0 ? numerator : 4;
}

double TimelineParser::nextPlayStart (const juce::ValueTree& settings)
{
    // The temporary start comes before the set start bar and may lie within a bar, whereas the set
    // start is read as a whole number.
    if ((bool) settings.getProperty (id_timelineTempStartActive, false))
        return (double) settings.getProperty (id_timelineTempStart, 0.0);

    if ((bool) settings.getProperty (id_timelineStartActive, false))
        return (double) SafeJson::toInt (settings.getProperty (id_timelineStart, 0));

    return 0.0;
}

double TimelineParser::shownPosition (const juce::ValueTree& settings, bool playing, double playedBars)
{
    if (! playing)
        return nextPlayStart (settings);

    // Playback is on but has not yet moved past 0: the set start bar is shown in place of 0.
    if (playedBars <= 0.0 && (bool) settings.getProperty (id_timelineStartActive, false))
        return (double) SafeJson::toInt (settings.getProperty (id_timelineStart, 0));

    return playedBars;
}

//==============================================================================
juce::String TimelineParser::processName (const juce::String& name)
{
    // Blanks split, quoted blanks do not; every blank splits, so empty words are kept.
    juce::StringArray words;
    words.addTokens (name, " ", "\"");

    // "A B Kick Heavybassline" first becomes "A B", "Kick", "Heavybassline"; the two shortening
    // passes then cut the long word into "Heavy", "bassl", "ine". A last pass joins short pieces
    // that the cutting left side by side.
    words = compressNameArr (compressNameArr (words));
    words = shortenName (shortenName (words));
    words = compressNameArr (words);

    return words.joinIntoString ("\n");
}

juce::StringArray TimelineParser::compressNameArr (const juce::StringArray& words)
{
    juce::StringArray result;

    for (int i = 0; i < words.size(); ++i)
    {
        const bool last = i == words.size() - 1;

        // Under 5 letters together leaves room for the blank within a line of 5. A pass joins
        // pairs only, so "a b c" becomes "a b", "c" at first and "a b c" in the second pass.
        if (! last && words[i].length() + words[i + 1].length() < maxLabelWordLength)
        {
            result.add (words[i] + " " + words[i + 1]);
            ++i;
        }
        else
        {
            result.add (words[i]);
        }
    }

    return result;
}

juce::StringArray TimelineParser::shortenName (const juce::StringArray& words)
{
    juce::StringArray result;

    for (const auto& word : words)
    {
        if (word.length() <= maxLabelWordLength)
        {
            result.add (word);
        }
        else
        {
            result.add (word.substring (0, maxLabelWordLength));
            // The rest can be of any length and is cut again only by another pass. After the two
            // in processName, a word of 16 letters ends in pieces of 5, 5 and 6.
            result.add (word.substring (maxLabelWordLength));
        }
    }

    return result;
}
