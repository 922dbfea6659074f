/*
 * Keeps the project model, voice table and arrangement cache consistent while the message thread
 * edits them and other threads read them. Box edits are mostly collected in a Staged value outside
 * the locks; install() then swaps the result in under sampleLock and reports the changed ids once
 * the lock is free. Whole models go through swapModel(), which holds runsLock and then sampleLock,
 * for a new project as for undo and redo. updateTimes() parses the arrangement into fresh
 * containers, swaps them in under runsLock and then matches the extra voice slots to the new runs.
 */
#include "state/Context.h"

#include "state/Ids.h"
#include "state/MessageThread.h"
#include "state/ProgramData.h"
#include "state/SafeJson.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace
{
bool runsInAppSandbox()
{
   #if JUCE_MAC
    // The variable's presence decides; its value is not looked at.
    return std::getenv ("APP_SANDBOX_CONTAINER_ID") != nullptr;
   #else
    return false;
   #endif
}

// The order is the list's content: 0 comes first, 40 to 125 take indices 1 to 86, 264 sits at
// index 87, and 126 to 263 follow, 226 entries in all. Sorting it would move 264 to the end.
juce::Array<int> defaultBoxIcons()
{
    juce::Array<int> icons;
    icons.add (0);

    for (int i = 40; i <= 125; ++i)
        icons.add (i);

    icons.add (264);

    for (int i = 126; i <= 263; ++i)
        icons.add (i);

    return icons;
}

// Points into `pairs`, or is nullptr when the id is not renamed. With a duplicate old id the first
// pair wins.
const std::pair<int, int>* findPair (const Context::IdPairs& pairs, int oldId)
{
    auto it = std::find_if (pairs.begin(), pairs.end(), [oldId] (const auto& p) { return p.first == oldId; });
    return it != pairs.end() ? &*it : nullptr;
}

// Takes no lock, and the pointer dies as soon as the vector grows or an element is erased, so use
// it at once and under the lock that guards the table.
SampleData* findSlot (std::vector<SampleData>& slots, int id)
{
    auto it = std::find_if (slots.begin(), slots.end(), [id] (const SampleData& s) { return s.id == id; });
    return it != slots.end() ? &*it : nullptr;
}

// Calls fn (box, boxId) for every sample and loop box of the model.
template <typename Fn>
void forEachSampleOrLoopBox (const juce::var& model, Fn&& fn)
{
    for (int id = 1; id <= numProjectBoxes; ++id)
    {
        // The id handed to fn is the box's place in the model, which can differ from the "id"
        // property the box itself stores.
        auto box = BoxObjects::getBoxById (model, id);

        if (BoxObjects::isSoundBox (box))
            fn (box, id);
    }
}

// How the relative-path rule reads a stored path: one starting with '/' is
// absolute, one starting with '.' relative, and any other is absolute when it
// holds a ':' (a drive letter) and relative otherwise.
bool isAbsoluteStoredPath (const juce::String& path)
{
    // An empty path gives a null character here and so counts as relative. "C:/a.wav" is absolute
    // by its colon, while "./a:b.wav" is relative because the leading dot decides first.
    const auto first = path[0];
    return first == '/' || (first != '.' && path.containsChar (':'));
}

// What an extra voice slot copies from its box's own slot: the buffer and the playback
// settings, with the idle state of a newly loaded slot.
SampleData extraVoiceOf (const SampleData& base, int id, const std::vector<SampleBuffer>& pool)
{
    SampleData slot;
    slot.id = id;
    slot.bufferIndex = base.bufferIndex;
    slot.outputPair = base.outputPair;
    slot.gainLeft = base.gainLeft;
    slot.gainRight = base.gainRight;
    slot.useVelocity = base.useVelocity;
    // Plays to the end of the shared buffer; an index outside the pool gives length 0 instead of a
    // read past the vector.
    slot.end = SampleBufferPool::contains (pool, base.bufferIndex) ? pool[(size_t) base.bufferIndex].length : 0;
    return slot;
}

bool isExtraVoiceId (int id) noexcept
{
    // With 512 boxes this is 513 to 4608, so the preview slot (4609) and the conversion slot
    // (4610) fall outside and survive the clean-up in updateExtraVoiceSlots().
    return id > numProjectBoxes && id <= lastBoxSlotId;
}

// The element of its page's array that holds box `id`, or nullptr.
juce::var* boxSlot (const juce::var& model, int id)
{
    // The result points into the model's own array, so that install() can swap a new value
    // straight into place. It holds only as long as that array is neither resized nor replaced.
    if (! BoxObjects::isBoxId (id))
        return nullptr;

    auto* pages = model[id_pages].getArray();
    const int page = BoxObjects::pageOfBox (id), pad = BoxObjects::padOfBox (id);

    if (pages == nullptr || ! juce::isPositiveAndBelow (page, pages->size()))
        return nullptr;

    auto* pads = pages->getReference (page).getArray();
    return pads != nullptr && juce::isPositiveAndBelow (pad, pads->size()) ? &pads->getReference (pad) : nullptr;
}

// True when both hold the same keys with values of the same type and value (objects: the same).
bool sameProperties (const juce::NamedValueSet& a, const juce::NamedValueSet& b)
{
    if (a.size() != b.size())
        return false;

    // Names are unique within a set, so with equal sizes it is enough to look up each key of `a`
    // in `b`; a key found only in `b` would leave one of `a` unmatched.
    for (const auto& entry : a)
        if (const auto* other = b.getVarPointer (entry.name); other == nullptr || ! other->equalsWithSameType (entry.value))
            return false;

    return true;
}

// A new object with the box's keys; the objects they hold (a beat's data, its tracks) are
// shared, so editors that hold them keep editing what the model holds.
juce::var shallowCopy (const juce::var& box)
{
    auto* copy = new juce::DynamicObject();

    // Anything that is not an object yields a new object without keys, so callers can use
    // getDynamicObject() on the result without a null test.
    if (auto* object = box.getDynamicObject())
        copy->getProperties() = object->getProperties();

    return juce::var (copy);
}

juce::var emptyBox()
{
    auto* box = new juce::DynamicObject();
    box->setProperty (id_type, (int) BoxType::empty);
    return juce::var (box);
}

// The path a box's "filePath" takes in the rewrite, or an empty string when it stays.
juce::String rewrittenPath (const juce::var& box, const juce::File& folder, bool toRelative)
{
    const auto& stored = box[id_filePath];

    // An empty result means "leave the box alone" throughout, so callers test only for a non-empty
    // path.
    if (! stored.isString())
        return {};

    const auto path = stored.toString();

    // The path is already in the wanted form when the two flags differ: going relative, "kick.wav"
    // stays; going absolute, "/s/kick.wav" stays.
    if (path.isEmpty() || isAbsoluteStoredPath (path) != toRelative)
        return {};

    // A path of another system (a drive letter, a network share) is no path here: it
    // is kept as it stands and never taken from the working folder or this folder.
    if (Context::isForeignAbsolutePath (path) || (toRelative && ! juce::File::isAbsolutePath (path)))
        return {};

    // On macOS or Linux with the folder /music/proj, "/music/kicks/a.wav" becomes
    // "../kicks/a.wav", and the way back resolves the ".." to the same full path.
    return toRelative ? juce::File (path).getRelativePathFrom (folder) : folder.getChildFile (path).getFullPathName();
}
} // namespace

Context::Context()
    : appSandboxed (runsInAppSandbox()),
      data (ProgramData::createDefault()),
      restoreSnapshot (ProgramData::createDefault()),
      settings (id_settings),
      timelineParser (data, settings, sampleSlots, sampleBuffers, sampleLock),
      launchpadData (settings),
      launchpadInEvents (settings),
      boxIcons (defaultBoxIcons())
{
    // Every track starts switched on, so the first rebuild already has a full play mask to work
    // with.
    trackPlays.insertMultiple (0, true, TimelineTracks::numTracks);
    activity.watch (settings);
}

Context::~Context()
{
    // The thread writes mediaDatabase through `this`, so it must have ended before the database is
    // read here or destroyed. Destroying a std::thread that is still joinable would also end the
    // program.
    if (mediaDatabaseLoader.joinable())
        mediaDatabaseLoader.join();

    if (mediaDatabase.isDirty())
        mediaDatabase.save();
}

void Context::startMediaDatabaseLoader()
{
    // The thread stays joinable until the destructor joins it, even after its work is done, so
    // later calls return here. If starting the thread failed, neither condition holds and a later
    // call tries again.
    if (mediaDatabaseLoader.joinable() || mediaDatabaseLoaded.load())
        return;

    // A copy goes into the thread, which therefore never reads `config`, a member of the message
    // thread.
    const auto folder = config.appDataFolder;

    if (! folder.isDirectory())
    {
        mediaDatabaseLoaded.store (true);
        return;
    }

    try
    {
        mediaDatabaseLoader = std::thread ([this, folder]
        {
            // The flag follows the load: a thread that reads it as true also sees the loaded
            // contents.
            mediaDatabase.load (folder);
            mediaDatabaseLoaded.store (true);
        });
    }
    catch (const std::system_error&)
    {
        // No thread: nothing is loaded and the flag stays false.
    }
}

//==============================================================================
SampleData& Context::getSample (int slotId)
{
    // Unknown ids share one dummySlot, so callers need no null test, but whatever is written
    // through the reference shows up at the next unknown id.
    auto* slot = isSlotId (slotId) ? findSlot (sampleSlots, slotId) : nullptr;
    return slot != nullptr ? *slot : dummySlot;
}

void Context::removeUnusedSamples()
{
    if (isLoading())
        return;

    const juce::ScopedLock sl (sampleLock);

    std::vector<int> used;

    // Collects the "id" each sound box stores, not its place; a box without one reads as -1 and
    // keeps no slot alive.
    forEachSampleOrLoopBox (data, [&used] (const juce::var& box, int)
    {
        if (const auto slotId = BoxObjects::getInt (box, id_id, -1); slotId != -1)
            used.push_back (slotId);
    });

    // Ids above 512 are spared here: the extra voices follow the arrangement and are dropped by
    // updateExtraVoiceSlots(), and the preview and conversion slots belong to no box.
    std::erase_if (sampleSlots, [&used] (const SampleData& s)
    {
        return s.id <= numProjectBoxes && std::find (used.begin(), used.end(), s.id) == used.end();
    });

    // Must come after the slots are gone, since a buffer counts as used while a slot names its
    // index. The second locking of sampleLock inside works because juce::CriticalSection is
    // re-entrant.
    removeUnusedBuffers();
}

void Context::removeUnusedBuffers()
{
    if (isLoading())
        return;

    // The audio is let go after the lock: freeing long buffers takes time the audio thread
    // would wait through.
    std::vector<juce::AudioBuffer<float>> freedAudio;
    // Locals are destroyed in reverse order, so this guard has to stay below freedAudio; the other
    // way round the audio would be freed before the guard lets go.
    const juce::ScopedLock sl (sampleLock);

    for (size_t i = 0; i < sampleBuffers.size(); ++i)
    {
        auto& entry = sampleBuffers[i];

        if (entry.path.isEmpty())
            continue;

        const auto index = (int) i;
        const bool inUse = std::any_of (sampleSlots.begin(), sampleSlots.end(),
                                        [index] (const SampleData& s) { return s.bufferIndex == index; });

        // The entry keeps its place in the vector. Slots name their buffer by index, so erasing an
        // entry would make later slots play the wrong audio.
        if (! inUse)
            freedAudio.push_back (SampleBufferPool::release (entry));
    }
}

bool Context::replaceData (juce::var newModel)
{
    // A refused model returns before the counter and the history are touched, so the old project
    // keeps its undo steps.
    if (! swapModel (std::move (newModel)))
        return false;

    ++modelReplacements;
    undoRedo.undoStack.clear();
    undoRedo.redoStack.clear();
    return true;
}

void Context::clearClipboard()
{
    copiedBoxes.clear();
    copiedSlots.clear();
    copySpanX = copySpanY = -1;
    copiedFromCut = false;
}

bool Context::swapModel (juce::var newModel)
{
    if (! ProgramData::isProjectModel (newModel))
        return false;

    {
        // A reader may hold just one of these locks, so both are needed to keep all readers out.
        // The swap itself exchanges two references and does not depend on the size of the project.
        const juce::ScopedLock runs (runsLock);
        const juce::ScopedLock samples (sampleLock);
        std::swap (data, newModel);
    }

    // The old model, now in newModel, is released here, outside the locks.
    return true;
}

//==============================================================================
void Context::updateTimes()
{
    // Several requests made before the message thread gets to them share one signal: only the call
    // that turns the flag from false to true rings.
    if (! isMessageThread())
    {
        // The message thread makes the rebuild once woken.
        if (! timesRequested.exchange (true))
            timesRequestWake.signal();

        return;
    }

    // Cleared before the rebuild, not after it: a request that arrives while the rebuild runs sets
    // the flag again and gets its own rebuild instead of being lost.
    timesRequested.store (false);
    rebuildTimelineCache();
}

void Context::updateTimesIfRequested()
{
    if (timesRequested.exchange (false))
        rebuildTimelineCache();
}

// Reads the cache that rebuildTimelineCache() is about to replace, so before the first parse the
// answer is the tempo from the settings. Example: settings at 120, start marker at row 4, loops
// starting at rows 2 and 6, the latter with a box tempo of 140: row 2 is passed over and the
// result is 140.
int Context::tempoForParse() const
{
    const int tempo = SafeJson::toInt (settings.getProperty (id_bpm, 100));

    if (! (bool) settings.getProperty (id_timelineActive, false))
        return tempo;

    // The first loop run that starts at or after the start marker, in the last parse.
    const int startRow = (bool) settings.getProperty (id_timelineStartActive, false)
                             ? SafeJson::toInt (settings.getProperty (id_timelineStart, 0)) : 0;

    for (int row = std::max (startRow, 0); row < timelineRuns.size(); ++row)
    {
        const auto& entries = timelineRuns.getReference (row);

        for (int group = 0; group < std::min (entries.size(), TimelineTracks::numLoopGroups); ++group)
        {
            const auto& entry = entries.getReference (group);

            // A run can cover several rows; only the row it starts in counts, so a loop already
            // running at the start marker does not set the tempo. Within a row the lowest group
            // wins.
            if (entry.trackType != BoxType::loop || ! entry.startsIn (row))
                continue;

            // A box tempo outside the usable range never sets the tempo.
            const int boxBpm = BoxObjects::getInt (BoxObjects::getBoxById (data, boxIdOfSlot (entry.id)), id_bpm, tempo);
            // The search ends at this first loop either way: an unusable box tempo falls back to
            // the settings tempo and does not move on to the next loop.
            return isUsableTempo (boxBpm) ? boxBpm : tempo;
        }
    }

    return tempo;
}

// Playback data and sample starts are both derived from the same new `runs`, so the three always
// describe one parse. Call it on the message thread, without sampleLock held.
void Context::rebuildTimelineCache()
{
    // Everything is prepared outside runsLock; the sequencer, which only tries that lock,
    // is kept out for no longer than the swap.
    auto runs = timelineParser.parseTimeline (tempoForParse());
    auto playback = TimelinePlayback::build (runs, data, trackPlays);
    auto samples = TimelinePlayback::buildSampleStarts (runs, trackPlays, TimelineParser::beatsPerBar (settings));

    {
        const juce::ScopedLock rl (runsLock);
        timelineRuns.swapWith (runs);
        std::swap (timelinePlayback, playback);
        std::swap (timelineSamples, samples);
        timelineSampleCount = (int) timelineSamples.size();
        // Has to follow the swap, because it reads timelineRuns. Staying inside runsLock keeps the
        // sequencer from meeting a run before its voice slots have been brought up to date, and
        // taking sampleLock inside keeps the lock order.
        updateExtraVoiceSlots();
    }

    // The previous cache is freed here, outside the lock.
}

void Context::updateExtraVoiceSlots()
{
    std::vector<int> needed;

    for (const auto& entries : timelineRuns)
        for (const auto& entry : entries)
            if (isExtraVoiceId (entry.id) && std::find (needed.begin(), needed.end(), entry.id) == needed.end())
                needed.push_back (entry.id);

    // New slots are gathered here first: adding them to sampleSlots right away could move its
    // storage and leave `base` dangling. The room is reserved before the lock, so the pushes below
    // do not allocate.
    std::vector<SampleData> added;
    added.reserve (needed.size());

    const juce::ScopedLock sl (sampleLock);

    // A voice that already has a slot keeps it untouched, including its playback state. A box
    // without a slot of its own has nothing to copy, so its extra voices are not created in this
    // pass.
    for (const int id : needed)
        if (findSlot (sampleSlots, id) == nullptr)
            if (const auto* base = findSlot (sampleSlots, boxIdOfSlot (id)))
                added.push_back (extraVoiceOf (*base, id, sampleBuffers));

    // Every extra voice no run refers to goes, up to box 512's last one; the preview stays.
    std::erase_if (sampleSlots, [&needed] (const SampleData& s)
    {
        return isExtraVoiceId (s.id) && std::find (needed.begin(), needed.end(), s.id) == needed.end();
    });

    sampleSlots.insert (sampleSlots.end(), added.begin(), added.end());
}

// Buffer and end are taken over and the other settings stay as they were. For box 5 the slots 517
// and 1029 follow slot 5, since (1029 - 1) mod 512 + 1 = 5.
void Context::repointExtraVoices()
{
    const juce::ScopedLock sl (sampleLock);

    for (auto& slot : sampleSlots)
    {
        if (! isExtraVoiceId (slot.id))
            continue;

        if (const auto* own = findSlot (sampleSlots, boxIdOfSlot (slot.id)))
        {
            slot.bufferIndex = own->bufferIndex;
            slot.end = own->end;
        }
    }
}

//==============================================================================
juce::var Context::stagedBox (const Staged& staged, int id) const
{
    // Shows a box as it will be after install(): staged properties come before a staged object,
    // and the live model answers when neither exists. That lets a later stage build on an earlier
    // one instead of overwriting it.
    if (const auto it = staged.boxes.find (id); it != staged.boxes.end())
        return it->second.properties.isObject() ? it->second.properties : it->second.object;

    return BoxObjects::getBoxById (data, id);
}

void Context::install (Staged& staged)
{
    // Everything was built before the lock; what the swaps take out stays in `staged`
    // and is freed by the caller after it.
    {
        const juce::ScopedLock sl (sampleLock);

        for (auto& [id, box] : staged.boxes)
        {
            // An id without a place in the page arrays is passed over, as there is nothing to swap
            // with.
            auto* slot = boxSlot (data, id);

            if (slot == nullptr)
                continue;

            // The object goes in first and the properties second, so the properties land in the
            // object that has just arrived. A moved box thus keeps its object and gets its new
            // "id" within the same lock.
            if (box.object.isObject())
                slot->swapWith (box.object);

            // Swapping the properties leaves the object itself in place for editors that hold it.
            // A place that holds no object takes the staged one whole.
            if (auto* fresh = box.properties.getDynamicObject())
            {
                if (auto* live = slot->getDynamicObject())
                    std::swap (live->getProperties(), fresh->getProperties());
                else
                    slot->swapWith (box.properties);
            }
        }

        // Fills an existing timeline property only; setTimeline() deals with a model that has
        // none.
        if (staged.timeline.isArray())
            if (auto* root = data.getDynamicObject())
                if (auto* timeline = root->getProperties().getVarPointer (id_timeline))
                    timeline->swapWith (staged.timeline);
    }

    // Heard after the lock: a listener may parse the arrangement, which takes the runs lock
    // before the sample lock.
    std::vector<int> ids;

    for (const auto& entry : staged.boxes)
        ids.push_back (entry.first);

    boxesChanged (ids);
}

void Context::boxesChanged (const std::vector<int>& ids)
{
    // An edit that touched just the arrangement has no box ids and notifies nobody here.
    if (ids.empty())
        return;

    if (onBoxesChanged != nullptr)
        onBoxesChanged (ids);

    boxChanges.publish (ids);
}

// Compares identity, not content, over all 512 places. A null object ends the loop at once and
// gives 0.
int Context::idOfBoxObject (const juce::DynamicObject* object) const
{
    for (int id = 1; object != nullptr && id <= numProjectBoxes; ++id)
        if (const auto* slot = boxSlot (data, id); slot != nullptr && slot->getDynamicObject() == object)
            return id;

    return 0;
}

bool Context::setBox (int id, const juce::var& box)
{
    if (! BoxObjects::isBoxId (id) || ! box.isObject())
        return false;

    setBoxes ({ { id, box } });
    return true;
}

void Context::setBoxes (const BoxPlacements& boxes)
{
    Staged staged;

    // When an id appears twice, the later pair replaces the earlier one before anything reaches
    // the model.
    for (const auto& [id, box] : boxes)
        if (BoxObjects::isBoxId (id) && box.isObject())
            staged.boxes[id].object = box;

    install (staged);
}

bool Context::editBox (int id, const std::function<void (juce::DynamicObject&)>& edit)
{
    return changeBox (BoxObjects::getBoxById (data, id), edit);
}

bool Context::changeBox (const juce::var& box, const std::function<void (juce::DynamicObject&)>& edit)
{
    // The box need not be part of the model. One that is not gets its properties swapped all the
    // same, but no change is announced for it.
    auto* live = box.getDynamicObject();

    if (live == nullptr)
        return false;

    auto copy = shallowCopy (box);
    // Runs on the copy with no lock taken here, so `edit` may take its time and allocate. It must
    // not keep the reference: the copy ends with this call.
    edit (*copy.getDynamicObject());

    // An edit without effect takes no lock and wakes no listener. Nested objects are shared with
    // the copy, so a change made only inside one of them also counts as equal.
    if (sameProperties (copy.getDynamicObject()->getProperties(), live->getProperties()))
        return true;

    {
        const juce::ScopedLock sl (sampleLock);
        std::swap (live->getProperties(), copy.getDynamicObject()->getProperties());
    }

    if (const int id = idOfBoxObject (live); id != 0)
        boxesChanged ({ id });

    // The old properties, now in `copy`, are freed here.
    return true;
}

void Context::putBoxes (const BoxPlacements& boxes, const IdPairs& renames)
{
    Staged staged;

    for (const auto& [id, box] : boxes)
        if (BoxObjects::isBoxId (id) && box.isObject())
            staged.boxes[id].object = box;

    // The boxes are staged before the lists, so stageChokes() rewrites the choke lists of the
    // pasted boxes and not of those they replace.
    if (! renames.empty())
    {
        stageChokes (staged, renames);
        stageTimeline (staged, renames);
    }

    install (staged);
}

void Context::clearBoxes (const std::vector<int>& ids)
{
    Staged staged;

    for (const int id : ids)
        if (BoxObjects::isBoxId (id))
            staged.boxes[id].object = emptyBox();

    install (staged);
}

bool Context::moveBoxes (const IdPairs& moves)
{
    // All pairs are checked before the first change, so a held box late in the list cannot leave
    // half a move behind.
    for (const auto& [from, to] : moves)
        if (isBoxHeld (from) || isBoxHeld (to))
            return false;

    // With false, a box whose "id" is 0 or absent keeps it that way at its new place.
    relocate (moves, false);
    return true;
}

void Context::holdBoxes (const juce::Array<int>& ids)
{
    // An id listed twice counts twice and needs two releases. boxHolds has 513 entries so that ids
    // 1 to 512 index it directly.
    for (const int id : ids)
        if (BoxObjects::isBoxId (id))
            ++boxHolds[(size_t) id];
}

void Context::releaseBoxes (const juce::Array<int>& ids)
{
    // The count never drops below zero, so a surplus release cannot cancel a hold that another
    // task takes later.
    for (const int id : ids)
        if (BoxObjects::isBoxId (id) && boxHolds[(size_t) id] > 0)
            --boxHolds[(size_t) id];
}

bool Context::isBoxHeld (int id) const
{
    return BoxObjects::isBoxId (id) && boxHolds[(size_t) id] > 0;
}

void Context::relocate (const IdPairs& moves, bool everyBoxTakesItsId)
{
    std::vector<juce::var> lifted;
    IdPairs renames;

    // All boxes are lifted before any is placed, so chains such as 1 to 2 with 2 to 3 read the
    // original boxes. Renames start from the "id" a box stores, since that is what the lists refer
    // to, not from its place.
    for (const auto& [from, to] : moves)
    {
        if (! BoxObjects::isBoxId (from) || ! BoxObjects::isBoxId (to))
            continue;

        const auto box = BoxObjects::getBoxById (data, from);
        // A place without an object moves as an empty box, so its target is emptied too.
        lifted.push_back (box.isObject() ? box : emptyBox());

        if (const int oldId = BoxObjects::getInt (box, id_id, 0); oldId != 0)
            renames.emplace_back (oldId, to);
    }

    // The lists are rewritten as they stand before the move; the moved boxes keep theirs.
    Staged staged;
    stageChokes (staged, renames);
    stageTimeline (staged, renames);

    size_t j = 0;

    // A pass of its own: when a place is both source and target, as in a swap of 3 and 7, both are
    // staged as empty first and then receive their boxes. In a single pass, emptying 7 would wipe
    // the box just put there.
    for (const auto& [from, to] : moves)
        if (BoxObjects::isBoxId (from) && BoxObjects::isBoxId (to))
            staged.boxes[from] = { emptyBox(), {} };

    for (const auto& [from, to] : moves)
    {
        if (! BoxObjects::isBoxId (from) || ! BoxObjects::isBoxId (to))
            continue;

        // `j` counts only valid pairs. The skip above must match the one in the lifting loop, or
        // boxes would land at the wrong targets.
        auto box = lifted[j++];
        Staged::Box placed { box, {} };

        // The new id goes into a copy of the properties because the object is still live and may
        // be read under sampleLock; install() swaps the copy in.
        if (everyBoxTakesItsId || BoxObjects::getInt (box, id_id, 0) != 0)
        {
            placed.properties = shallowCopy (box);
            placed.properties.getDynamicObject()->setProperty (id_id, to);
        }

        // Replaces whatever was staged for this id, including a choke rewrite of the box that is
        // being overwritten.
        staged.boxes[to] = placed;
    }

    install (staged);
}

bool Context::swapBoxes (int a, int b)
{
    if (isBoxHeld (a) || isBoxHeld (b))
        return false;

    // Exchanging a box with itself counts as done. The `true` gives empty boxes an id as well,
    // which moveBoxes() does not.
    if (a != b)
        relocate ({ { a, b }, { b, a } }, true);

    return true;
}

bool Context::setTimeline (const juce::var& rows)
{
    auto* root = data.getDynamicObject();

    if (! rows.isArray() || root == nullptr)
        return false;

    // A model without an arrangement takes a copy of its properties with one added.
    if (! root->hasProperty (id_timeline))
    {
        // Adding a key to the live set could move its storage under a reader that holds
        // sampleLock, so the key goes into a copy and the two sets are swapped.
        auto properties = root->getProperties();
        properties.set (id_timeline, rows);

        const juce::ScopedLock sl (sampleLock);
        std::swap (root->getProperties(), properties);
        return true;
    }

    Staged staged;
    staged.timeline = rows;
    install (staged);
    return true;
}

void Context::updateChokeIDs (const IdPairs& pairs)
{
    Staged staged;
    stageChokes (staged, pairs);
    install (staged);
}

void Context::updateTimelineBoxIDs (const IdPairs& pairs)
{
    Staged staged;
    stageTimeline (staged, pairs);
    install (staged);
}

// Fills in properties for the boxes whose list really changes, so install() neither touches nor
// reports the others.
void Context::stageChokes (Staged& staged, const IdPairs& pairs) const
{
    for (int id = 1; id <= numProjectBoxes; ++id)
    {
        // A moved box keeps its own list.
        if (findPair (pairs, id) != nullptr)
            continue;

        const auto box = stagedBox (staged, id);

        if (! BoxObjects::isSoundBox (box))
            continue;

        const auto* choke = box[id_choke].getArray();

        if (choke == nullptr)
            continue;

        juce::Array<juce::var> remapped;
        bool replaced = false;

        // Each number is looked up once in the original pairs, so exchanges do not chain: with 3
        // to 7 and 7 to 3, the list 3, 7, 9 becomes 7, 3, 9.
        for (const auto& element : *choke)
        {
            const auto number = SafeJson::toInt (element);
            const auto* pair = findPair (pairs, number);
            replaced = replaced || pair != nullptr;
            remapped.add (pair != nullptr ? pair->second : number);
        }

        if (! replaced)
            continue;

        // The rewritten list is a new array; the one in the live box is shared with readers and
        // stays as it is.
        auto copy = shallowCopy (box);
        copy.getDynamicObject()->setProperty (id_choke, remapped);
        staged.boxes[id].properties = copy;
    }
}

void Context::stageTimeline (Staged& staged, const IdPairs& pairs) const
{
    // A deep copy, so the cells can be changed without a lock. A model without an arrangement
    // gives no array, and the method ends without staging anything.
    auto timeline = (staged.timeline.isArray() ? staged.timeline : data[id_timeline]).clone();
    const auto* rows = timeline.getArray();

    if (rows == nullptr)
        return;

    bool changed = false;

    // The copy is rewritten in place: no other thread knows it yet.
    for (const auto& row : *rows)
    {
        if (auto* loops = row[id_l].getArray())
        {
            for (auto& cell : *loops)
            {
                if (const auto* pair = findPair (pairs, SafeJson::toInt (cell)))
                {
                    cell = pair->second;
                    changed = true;
                }
            }
        }

        // Sample cells are objects that carry the box id in a property, while loop cells are the
        // bare id. Cells of another shape are left alone.
        if (const auto* samples = row[id_s].getArray())
        {
            for (const auto& cell : *samples)
            {
                auto* object = cell.getDynamicObject();

                if (object == nullptr || ! object->hasProperty (id_i))
                    continue;

                if (const auto* pair = findPair (pairs, SafeJson::toInt (object->getProperty (id_i))))
                {
                    object->setProperty (id_i, pair->second);
                    changed = true;
                }
            }
        }
    }

    // An unchanged copy is dropped, so install() leaves the live arrangement alone.
    if (changed)
        staged.timeline = timeline;
}

juce::var Context::currentPage() const
{
    const auto page = SafeJson::toInt (settings.getProperty (id_pageNo, 0));
    const auto* pages = data[id_pages].getArray();

    // A page number outside the model, possible through the settings tree, gives a void value,
    // which selectedBoxes() turns into an empty list.
    if (pages == nullptr || ! juce::isPositiveAndBelow (page, pages->size()))
        return {};

    return pages->getReference (page);
}

bool Context::selectionInsidePage() const
{
    auto inside = [] (int v) { return juce::isPositiveAndBelow (v, 8); };

    // Both corners must lie within 0 to 7 and in order, so the loops in selectedBoxes() need no
    // further checks.
    return selectionActive
        && inside (selStartCol) && inside (selEndCol) && inside (selStartRow) && inside (selEndRow)
        && selStartCol <= selEndCol && selStartRow <= selEndRow;
}

std::vector<juce::var> Context::selectedBoxes() const
{
    std::vector<juce::var> boxes;

    if (! selectionInsidePage())
        return boxes;

    const auto page = currentPage();
    const auto* pads = page.getArray();

    if (pads == nullptr)
        return boxes;

    // Rows run fastest: for columns 2 to 3 and rows 0 to 2 the result has six entries, with column
    // 3, row 0 at index 3. Missing pads still add an entry, so position and pad stay in step.
    for (int c = selStartCol; c <= selEndCol; ++c)
    {
        for (int r = selStartRow; r <= selEndRow; ++r)
        {
            const auto pad = BoxObjects::padIndex (c, r);
            boxes.push_back (juce::isPositiveAndBelow (pad, pads->size()) ? pads->getReference (pad) : juce::var());
        }
    }

    return boxes;
}

void Context::copySelection()
{
    copiedBoxes.clear();
    copiedSlots.clear();
    // Spans are end minus start: a single pad gives 0, and -1 stands for an emptied clipboard.
    copySpanX = selEndCol - selStartCol;
    copySpanY = selEndRow - selStartRow;

    const auto boxes = selectedBoxes();

    // Deep copies, so later edits of the originals do not reach the clipboard.
    for (const auto& box : boxes)
        copiedBoxes.push_back (box.clone());

    // The slots are copied under the lock into room made before it.
    copiedSlots.reserve (boxes.size());
    const juce::ScopedLock sl (sampleLock);

    // Adds a slot only for boxes that have one, so copiedSlots can be shorter than copiedBoxes and
    // must be matched by id, not by index. The capacity test keeps push_back from allocating under
    // the lock.
    for (const auto& box : boxes)
        if (const auto id = BoxObjects::getInt (box, id_id, 0); id > 0)
            if (const auto* slot = findSlot (sampleSlots, id); slot != nullptr && copiedSlots.size() < copiedSlots.capacity())
                copiedSlots.push_back (*slot);
}

bool Context::isBoxTypeSelected (BoxType type)
{
    const auto boxes = selectedBoxes();

    // A pad missing from a short page is void and matches no kind.
    return std::any_of (boxes.begin(), boxes.end(), [type] (const juce::var& box)
    {
        return ! box.isVoid() && BoxObjects::isType (box, type) && ! BoxObjects::getFlag (box, id_error);
    });
}

juce::File Context::docFolder() const
{
    const auto text = settings.getProperty (id_docFolder).toString();

    // A folder that is not a full path cannot anchor relative paths.
    if (text.isEmpty() || ! juce::File::isAbsolutePath (text))
        return {};

    return juce::File (text);
}

bool Context::convertToRelPaths()
{
    return rewriteBoxPaths (true);
}

bool Context::convertToAbsPaths()
{
    return rewriteBoxPaths (false);
}

bool Context::rewriteBoxPaths (bool toRelative)
{
    const auto folder = docFolder();

    // docFolder() answers an unset or relative folder with a default File, whose path is empty.
    // True is returned later even when no path needed a change.
    if (folder.getFullPathName().isEmpty())
        return false;

    Staged staged;

    forEachSampleOrLoopBox (data, [&] (const juce::var& box, int id)
    {
        // Only boxes whose path changes are staged. The result goes in as properties, so each box
        // stays the same object.
        if (const auto path = rewrittenPath (box, folder, toRelative); path.isNotEmpty())
        {
            auto copy = box.clone();
            copy.getDynamicObject()->setProperty (id_filePath, path);
            staged.boxes[id].properties = copy;
        }
    });

    install (staged);
    return true;
}

void Context::rewriteStoredPaths (const juce::var& model, const juce::File& folder, bool toRelative)
{
    // Uses the same path rule as rewriteBoxPaths(), but writes straight into the boxes, without a
    // lock or a notification.
    forEachSampleOrLoopBox (model, [&folder, toRelative] (const juce::var& box, int)
    {
        if (const auto path = rewrittenPath (box, folder, toRelative); path.isNotEmpty())
            box.getDynamicObject()->setProperty (id_filePath, path);
    });
}

bool Context::isForeignAbsolutePath (const juce::String& path)
{
    // On macOS "C:\kit\a.wav" has the letter, the colon and the separator and is not absolute
    // there, so it is foreign; on Windows the last test makes the same path an ordinary one.
    // "C:a.wav" lacks the separator and does not match.
    const bool driveLetter = path.length() >= 3 && juce::CharacterFunctions::isLetter (path[0])
                          && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
    const bool network = path.startsWith ("\\\\");

    return (driveLetter || network) && ! juce::File::isAbsolutePath (path);
}

//==============================================================================
bool Context::saveState()
{
    if (! ProgramData::isProjectModel (data))
        return false;

    // The model is recorded as it stands at the call, so the snapshot has to be taken before the
    // edit it should be able to reverse.
    undoRedo.saveState (data);
    modalEvents.next (ModalTypes::projectChanged, {});
    return true;
}

bool Context::undo()
{
    return installFromHistory (undoRedo.undoStack, true);
}

bool Context::redo()
{
    return installFromHistory (undoRedo.redoStack, false);
}

bool Context::installFromHistory (std::vector<juce::var>& from, bool isUndo)
{
    if (from.empty())
        return false;

    // Install a copy first: when it is refused, neither stack nor the model has changed.
    auto previous = data;

    // A clone goes in, so the live model shares no objects with the stack entry and later edits
    // cannot alter the history.
    if (! swapModel (from.back().clone()))
        return false;

    // The replaced model moves onto the other stack; `previous` is its only other holder.
    if (isUndo)
        undoRedo.takeUndo (previous);
    else
        undoRedo.takeRedo (previous);

    // Gives up this reference before the listeners below run.
    previous = juce::var();

    // The snapshot may differ in any box, so all 512 ids are reported instead of comparing the two
    // models.
    std::vector<int> ids;

    for (int id = 1; id <= numProjectBoxes; ++id)
        ids.push_back (id);

    boxesChanged (ids);

    LaunchpadEvent event;
    event.type = LaunchpadEvent::modelChanged;
    launchpadInEvents.publish (event);

    modalEvents.next (ModalTypes::projectChanged, {});
    return true;
}
