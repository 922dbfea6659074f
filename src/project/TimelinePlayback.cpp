/*
 * Turns the grid of a parse into two forms for playback: a flat table of cells with a play mask,
 * and a time-sorted list of sample starts and releases. The table is filled once by build and
 * afterwards only read through bounds-checked lookups, so a reader needs neither the grid nor the
 * model. The two forms treat muted tracks differently: the table keeps their cells and leaves the
 * mask to the reader, while the list leaves them out. A changed grid, box or mask therefore needs
 * a new build.
 */
#include "project/TimelinePlayback.h"

#include "state/Context.h"
#include "state/Ids.h"

#include <algorithm>

namespace
{
    // Has static lifetime because cell() returns a reference, which must stay valid for lookups
    // outside the grid too.
    const TimelineCell emptyCell {};

    // A track beyond the end of a short or empty mask array counts as not playing.
    bool playsTrack (const juce::Array<bool>& trackPlays, int track)
    {
        return juce::isPositiveAndBelow (track, trackPlays.size()) && trackPlays[track];
    }
}

LoopBoxInfo LoopBoxInfo::fromBox (const juce::var& box)
{
    LoopBoxInfo info;
    info.error = BoxObjects::getFlag (box, id_error);
    info.loop = BoxObjects::getFlag (box, id_loop);
    info.id = BoxObjects::getInt (box, id_id, 0);
    info.group = BoxObjects::getInt (box, id_group, -1);
    info.length = BoxObjects::getLength (box, 0);
    // 0 stands for no tempo and fails isUsableTempo, which starts at 40.
    info.bpm = BoxObjects::getInt (box, id_bpm, 0);
    return info;
}

TimelinePlayback TimelinePlayback::build (const TimelineGrid& grid, const juce::var& model,
                                          const juce::Array<bool>& trackPlays)
{
    TimelinePlayback result;
    result.numRows = grid.size();
    // Sized for full rows up front, so a row with fewer entries keeps default, empty cells in the
    // rest.
    result.cells.resize ((size_t) grid.size() * TimelineTracks::numTracks);

    for (int track = 0; track < TimelineTracks::numTracks; ++track)
        result.mask[(size_t) track] = playsTrack (trackPlays, track);

    for (int row = 0; row < grid.size(); ++row)
    {
        const auto& entries = grid.getReference (row);

        for (int track = 0; track < std::min (entries.size(), TimelineTracks::numTracks); ++track)
        {
            const auto& entry = entries.getReference (track);
            auto& cell = result.cells[(size_t) (row * TimelineTracks::numTracks + track)];

            cell.kind = entry.trackType;
            cell.active = entry.active;
            cell.id = entry.id;
            cell.vel = entry.vel;
            cell.shift = entry.shift;
            cell.startRow = entry.startRow;
            cell.error = entry.error;
            cell.loopLength = entry.loopLength;
            cell.sampleBars = entry.sampleBars;

            if (entry.trackType == BoxType::loop)
                cell.box = LoopBoxInfo::fromBox (BoxObjects::getBoxById (model, boxIdOfSlot (entry.id)));
        }
    }

    return result;
}

std::vector<TimelineSample> TimelinePlayback::buildSampleStarts (const TimelineGrid& grid,
                                                                 const juce::Array<bool>& trackPlays,
                                                                 int beatsPerBar)
{
    std::vector<TimelineSample> starts;

    for (int row = 0; row < grid.size(); ++row)
    {
        const auto& entries = grid.getReference (row);

        for (int track = TimelineTracks::firstSampleColumn; track < std::min (entries.size(), TimelineTracks::numTracks);
             ++track)
        {
            const auto& entry = entries.getReference (track);

            if (! playsTrack (trackPlays, track) || ! entry.startsIn (row) || entry.error)
                continue;

            TimelineSample start;
            // The shift is in bars, so it is added before scaling: row 2 with shift 0.5 at 4 beats
            // per bar gives beat 10.
            start.time = ((double) entry.shift + row) * beatsPerBar;
            start.slotId = entry.id;
            start.velocity = (juce::uint8) juce::jlimit (0, 127, entry.vel);
            starts.push_back (start);

            // A box that stops on note off is released four beats after it started.
            if (entry.off)
                starts.push_back ({ start.time + 4.0, entry.id, 0 });
        }
    }

    // Stability matters at equal times: a release at beat 4 from row 0 was added before a start at
    // beat 4 from row 1, so it stays first and does not cut off the new start of the same slot.
    std::stable_sort (starts.begin(), starts.end(),
                      [] (const TimelineSample& a, const TimelineSample& b) { return a.time < b.time; });
    return starts;
}

const TimelineCell& TimelinePlayback::cell (int row, int track) const noexcept
{
    if (! juce::isPositiveAndBelow (row, numRows) || ! juce::isPositiveAndBelow (track, TimelineTracks::numTracks))
        return emptyCell;

    return cells[(size_t) (row * TimelineTracks::numTracks + track)];
}

bool TimelinePlayback::plays (int track) const noexcept
{
    return juce::isPositiveAndBelow (track, TimelineTracks::numTracks) && mask[(size_t) track];
}
