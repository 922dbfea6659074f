#pragma once

#include "analysis/MediaDatabase.h"
#include "engine/BoxVoiceStates.h"
#include "engine/LaunchpadData.h"
#include "engine/SampleData.h"
#include "project/TimelineParser.h"
#include "project/TimelinePlayback.h"
#include "samples/SampleBuffer.h"
#include "state/ActivityBell.h"
#include "state/BoxObjects.h"
#include "state/Config.h"
#include "state/Encryption.h"
#include "state/WakeSignal.h"
#include "state/EventBuses.h"
#include "state/ProgramData.h"
#include "state/UndoRedo.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace juce
{
class MouseEvent;
struct MouseWheelDetails;
}

/** Voice slot ids. A box's own slot has the box id (1 to 512); its extra voices
    have box id + 512 * k, k from 1 to 8, so up to 4608. The media-explorer
    preview uses previewSlotId, which no box voice can have, and a box conversion
    decodes into conversionSlotId, so it never ends a preview. Both exist only at
    run time and are never stored in a project. */
constexpr int numProjectBoxes = ProgramData::numBoxes;
constexpr int lastBoxSlotId = numProjectBoxes * 9;
constexpr int previewSlotId = lastBoxSlotId + 1;
constexpr int conversionSlotId = previewSlotId + 1;

/** True for the id of a box voice, of the preview slot or of the conversion slot. */
constexpr bool isSlotId (int slotId) noexcept
{
    return (slotId >= 1 && slotId <= lastBoxSlotId) || slotId == previewSlotId || slotId == conversionSlotId;
}

/** The box (1 to 512) that a box voice belongs to: ((id - 1) mod 512) + 1.
    0 for the preview slot and for ids that name no voice. */
constexpr int boxIdOfSlot (int slotId) noexcept
{
    return (slotId >= 1 && slotId <= lastBoxSlotId) ? ((slotId - 1) % numProjectBoxes) + 1 : 0;
}

/** The state that every module of one processor shares: project model,
    settings tree, voice table and buffer pool, buses, grid model, undo and
    redo, settings file and project-file signature. */
class Context
{
public:
    using IdPairs = std::vector<std::pair<int, int>>;

    Context();
    ~Context();

    /* Members by thread contract. "message" is the message thread; "audio-read" means the
       audio thread reads it, under the lock named, or as an atomic. */

    //==============================================================================
    // Any thread.
    /** Loads in progress: the sample loader's task and automatic loop conversions each
        count themselves in for their whole run. While any runs, the clean-ups do nothing,
        so no slot or buffer is removed under a load; one producer finishing never opens
        them under another. */
    std::atomic<int> loadingCount { 0 };
    bool isLoading() const noexcept { return loadingCount.load() > 0; }

    /** Lock order: runsLock before sampleLock, never the other way round. Other threads hold
        either only to swap in what they built before, never to build or free. */
    juce::CriticalSection sampleLock; // guards sampleSlots, sampleBuffers, the model's boxes, replacing the arrangement and `data`
    juce::CriticalSection runsLock;   // guards the arrangement cache, the loop sequencer and replacing `data`

    // Set before the first block, constant after.
    const double lengthLimit = 32.0;   // imported files longer than this many seconds are skipped
    bool standalone = true;
    bool appSandboxed = false;

    //==============================================================================
    // Message-write, audio-read (atomics): settings mirrored by the processor's settings listener.
    std::atomic<float> sampleOverallVol { 1.0f };
    std::atomic<int> panelType { 0 };
    std::atomic<bool> blockControllerInput { false };
    std::atomic<int> timeSigNumerator { 4 };
    std::atomic<int> timeSigDenominator { 4 };
    std::atomic<double> bpm { 120.0 };
    std::atomic<bool> latencyCom { true };
    std::atomic<bool> strictMode { false };
    std::atomic<int> pageNo { 0 };
    std::atomic<bool> timelineEndActive { false };
    std::atomic<int> timelineEnd { 0 };
    std::atomic<bool> timelineLoop { false };

    //==============================================================================
    // Engine- and loader-write, audio-read, under sampleLock: the buffer pool and the voice
    // table. UI code changes them only through SamplePlayerProcessor's operations.
    std::vector<SampleBuffer> sampleBuffers;
    std::vector<SampleData> sampleSlots;
    SampleData dummySlot;   // what getSample answers for an unknown id

    //==============================================================================
    // Message only: the page clipboard and selection.
    std::vector<juce::var> copiedBoxes;
    std::vector<SampleData> copiedSlots;
    int copySpanX = -1, copySpanY = -1;
    bool copiedFromCut = false;   // the next paste moves the boxes: their ids are renamed
    bool selectionActive = false;
    int selStartCol = -1, selStartRow = -1, selEndCol = -1, selEndRow = -1;

    //==============================================================================
    /** Message-write, audio-read under sampleLock: the project model. Only the message thread
        changes it: replaceData() swaps a whole model in while holding runsLock and sampleLock,
        and the edit operations below swap in boxes and arrangements built before the lock.
        Other threads (audio, loader) read it only while holding one of those locks, and keep
        no copy of it or its objects after releasing the lock, so they never see a half-written
        model and never free one. */
    juce::var data;

    // Message only.
    juce::var restoreSnapshot;
    juce::String pendingOpenPath;
    ModalEvents modalEvents;
    juce::ValueTree settings;
    juce::Array<bool> trackPlays;     // play mask: loop groups 1 to 8, then sample tracks 1 to 4
    TimelineParser timelineParser;    // reads and edits the arrangement rows (message thread only)
    LaunchpadData launchpadData;      // the grid model; its own lock guards it
    LaunchpadInEvents launchpadInEvents;
    UndoRedo undoRedo;

    /** Message-write, audio-read under runsLock: the arrangement cache that updateTimes()
        rebuilds. timelineRuns, the full grid with its texts, is read on the message thread
        (painter, renderer). The sequencer reads timelinePlayback and timelineSamples, which
        hold plain values only, while it holds runsLock; updateTimes swaps new ones in under
        that lock and frees the old ones after releasing it, off the audio thread. */
    TimelineGrid timelineRuns;
    TimelinePlayback timelinePlayback;
    std::vector<TimelineSample> timelineSamples;
    int timelineSampleIndex = 0;   // the sequencer's cursor into timelineSamples (under runsLock)
    int timelineSampleCount = 0;

    // Message only.
    Encryption encryption;
    Config config;

    /** Loader-write, then message: the media explorer's analysis database, loaded once at
        start-up by startMediaDatabaseLoader() (mediaDatabaseLoaded says when) and saved by the
        destructor when it changed. */
    MediaDatabase mediaDatabase;
    std::atomic<bool> mediaDatabaseLoaded { false };

    // Any-write, audio-read.
    std::atomic<bool> muteOutput { false };

    // Audio-write, message-read: largest output magnitudes (channels 0 and 1) of the last
    // mixed block, for the master-volume bar.
    std::atomic<float> outputPeakLeft { 0.0f };
    std::atomic<float> outputPeakRight { 0.0f };

    // Audio-write, any-read: the box voices as the pad grid shows them, written by the sample mixer.
    BoxVoiceStates voiceStates;

    // Any-ring, message-listen: wakes the views that rest while nothing moves. The engine rings
    // when a voice, the transport or the output starts moving; changes to `settings` ring too.
    ActivityBell activity;

    // Message only.
    juce::Array<int> boxIcons;
    std::function<void (juce::var)> onTimelineDragStart;
    std::function<void (int, int)> onTimelineDragMove;
    std::function<void()> onTimelineDrop;
    std::function<void (const juce::MouseEvent&, const juce::MouseWheelDetails&)> onTimelineWheel;

    //==============================================================================
    /** The first slot with this id, or dummySlot for an unknown id. Takes no lock:
        a caller sharing the table with other threads holds sampleLock. */
    SampleData& getSample (int slotId);

    /** Drops the slots of boxes 1 to 512 that no sample or loop box uses, then
        the unused buffers. Does nothing while a load runs. */
    void removeUnusedSamples();

    /** Empties, in place, the buffers that no slot uses. Does nothing while a load runs. */
    void removeUnusedBuffers();

    /** Installs a new project model (message thread). Refuses, returning false,
        anything that is not a project model of 8 pages of 64 boxes. The undo history
        belongs to the model it replaces and is emptied; modelReplacements counts up.
        Takes runsLock, then sampleLock: call it (and undo, redo) without holding sampleLock. */
    bool replaceData (juce::var newModel);

    /** How often replaceData installed a new project model (message thread); undo and redo,
        which restore snapshots of the same project, do not count. */
    int modelReplacements = 0;

    /** Empties the clipboard that the page editor and the arrangement share. */
    void clearClipboard();

    /** Rebuilds the arrangement cache: parses the rows at the arrangement's tempo, creates
        the voice slots that runs in other groups' columns need (and drops those no run
        needs any more) and sorts the sample starts. Runs on the message thread. Called on
        any other thread (the loader, the audio thread) it only asks for a rebuild, which
        the message thread makes within about 30 ms; it never blocks and never allocates
        there. Call it without holding sampleLock (lock order). */
    void updateTimes();

    /** Makes a rebuild that another thread asked for, if any (message thread). */
    void updateTimesIfRequested();

    /** Points every extra voice slot (box id + 512 * k) at its box's own buffer and end, as
        the box's slot was last loaded; the preview slot, and voices whose box has no slot,
        are left alone. Call it once a box has been loaded again. Takes sampleLock. */
    void repointExtraVoices();

    //==============================================================================
    /* Edits of the project model (message thread). Other threads read the box objects under
       sampleLock; every edit below builds its new objects first, swaps them in under that lock
       for the swap only and frees the old ones after it. Nothing else writes a box object of
       the live model (the loader's threads post theirs through its BoxEdits, which makes them
       with changeBox). The arrangement's rows are the message thread's alone: no other thread
       reads them, and TimelineParser's edit operations are the one place that changes them in
       place; setTimeline and the id rewrites below replace them whole. */

    /** Called on the message thread after an edit below changed boxes, with their ids: boxes
        put at an id, changed in place, or brought back by undo and redo. Not after
        replaceData, whose project is loaded whole. Set by the sample loader. */
    std::function<void (const std::vector<int>& ids)> onBoxesChanged;

    /** The same ids for views (message thread), published after onBoxesChanged: a panel that
        draws boxes draws those again, whatever changed them (an edit, a load's error mark). */
    EventBus<const std::vector<int>&> boxChanges;

    /** A box id (1 to 512) and the object to put there. */
    using BoxPlacements = std::vector<std::pair<int, juce::var>>;

    /** Puts the object `box` itself at box `id`: the model holds it from now on. False for
        an id outside 1 to 512 or a box that is not an object. */
    bool setBox (int id, const juce::var& box);

    /** Puts several boxes in one swap; pairs with a bad id or no object are skipped. */
    void setBoxes (const BoxPlacements& boxes);

    /** Applies `edit` to a shallow copy of box `id` (its keys; the objects they hold are
        shared), then swaps the copy's properties into the box, which stays the same object. False when there is no such box object. */
    bool editBox (int id, const std::function<void (juce::DynamicObject&)>& edit);

    /** The same for a box object the caller holds (an editor's box), wherever it is. */
    bool changeBox (const juce::var& box, const std::function<void (juce::DynamicObject&)>& edit);

    /** A paste: the boxes are put as they are, and the ids renamed by the paste (old, new)
        are rewritten in the choke lists and the arrangement, all in one swap. */
    void putBoxes (const BoxPlacements& boxes, const IdPairs& renames);

    /** Empties the boxes: each becomes a new object of "type" 0. */
    void clearBoxes (const std::vector<int>& ids);

    /** Moves boxes (from, to): every source is emptied, then every target takes its source
        box, which keeps its object; a box with an "id" other than 0 takes its new one, and
        the choke lists and the arrangement follow, all in one swap. Refused, returning false
        and changing nothing, when a source or a target is held (isBoxHeld). */
    bool moveBoxes (const IdPairs& moves);

    /** Exchanges two boxes, as moveBoxes does with the moves (a, b) and (b, a); here both
        boxes take the ids of their new places, an empty one too. Refused like moveBoxes. */
    bool swapBoxes (int a, int b);

    /** Boxes that a running load or conversion holds: its result lands in the box's voice
        slot and in the box object it took, so neither may move until the result is in. A
        task holds its boxes when it is requested and lets go once its box changes have been
        made (message thread). Holds count up, so two tasks may hold one box. */
    void holdBoxes (const juce::Array<int>& ids);
    void releaseBoxes (const juce::Array<int>& ids);
    bool isBoxHeld (int id) const;

    /** Installs `rows` (an array) as the arrangement, in one swap; false for anything else. */
    bool setTimeline (const juce::var& rows);

    /** Rewrites the "choke" lists of the other sample and loop boxes after boxes moved. */
    void updateChokeIDs (const IdPairs& pairs);

    /** Rewrites the box ids in the arrangement's loop and sample cells after boxes moved. */
    void updateTimelineBoxIDs (const IdPairs& pairs);

    /** Copies the selected boxes of the current page, column by column, and their voice slots. */
    void copySelection();

    /** True when the selection holds a box of this kind without a load error. */
    bool isBoxTypeSelected (BoxType type);

    /** Stores sample and loop paths relative to "docFolder"; false when it is not set. */
    bool convertToRelPaths();

    /** Stores sample and loop paths absolute again; false when "docFolder" is not set. */
    bool convertToAbsPaths();

    /** The rewrite of both conversions, in place, on a model no other thread reads (a copy):
        every sample and loop "filePath" made relative to `folder` or absolute from it. Paths
        of another system are left alone. */
    static void rewriteStoredPaths (const juce::var& model, const juce::File& folder, bool toRelative);

    /** True for a path that is absolute on another system only (a drive letter or a network
        share on a system without them): it names no file here and is never resolved. */
    static bool isForeignAbsolutePath (const juce::String& path);

    //==============================================================================
    /** Pushes an undo snapshot of the model and announces projectChanged. A model that is
        not a well-formed project is not snapshotted: returns false, publishes nothing. */
    bool saveState();

    /** Restores the newest undo snapshot; does nothing when there is none. An entry that is
        not a well-formed project is refused: stacks and model stay, nothing is published. */
    bool undo();

    /** Restores the newest redo entry, with the same rules as undo. */
    bool redo();

    //==============================================================================
    /** Loads the media database from the application-data folder on a background
        thread (once; the processor's constructor calls it after the settings file
        is written). Without that folder there is nothing to load and
        mediaDatabaseLoaded is set at once; if no thread can be started the flag
        stays false. The destructor joins the thread before saving. */
    void startMediaDatabaseLoader();

private:
    void rebuildTimelineCache();
    int tempoForParse() const;
    void updateExtraVoiceSlots();
    bool installFromHistory (std::vector<juce::var>& from, bool isUndo);
    bool swapModel (juce::var newModel);
    juce::var currentPage() const;
    bool selectionInsidePage() const;
    std::vector<juce::var> selectedBoxes() const; // column by column; a pad the page lacks is void
    juce::File docFolder() const;
    bool rewriteBoxPaths (bool toRelative);

    /** What one edit swaps in: per box id, an object to put there and properties to give
        it; the arrangement to install when it is an array. */
    struct Staged
    {
        struct Box { juce::var object, properties; };
        std::map<int, Box> boxes;
        juce::var timeline;
    };

    void relocate (const IdPairs& moves, bool everyBoxTakesItsId);
    void boxesChanged (const std::vector<int>& ids);
    int idOfBoxObject (const juce::DynamicObject* object) const; // 0 when the model holds no such box
    juce::var stagedBox (const Staged&, int id) const;
    void stageChokes (Staged&, const IdPairs& pairs) const;
    void stageTimeline (Staged&, const IdPairs& pairs) const;
    void install (Staged&);

    std::array<int, numProjectBoxes + 1> boxHolds {}; // message thread, by box id
    std::thread mediaDatabaseLoader;
    std::atomic<bool> timesRequested { false };
    WakeSignal timesRequestWake { [this] { updateTimesIfRequested(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Context)
};
