/*
 * Turns pad, top-row and side-button events into calls on the players, queued MIDI notes and LED
 * updates. Pad and top-row presses run on the thread that delivers them, while page changes,
 * start-up and redraws run on the message thread, reached through atomic flags and a wake signal.
 * Settings a press needs are mirrored in atomics by the settings listener, so a press does not
 * touch the settings tree. Box data is copied out under the sample lock before a player is called.
 * Notes wait in a bounded queue that the audio callback drains.
 */
#include "engine/ControllerPanelProcessor.h"

#include "beats/MidiMappings.h"
#include "engine/BeatPlayerProcessor.h"
#include "engine/LoopPlayerProcessor.h"
#include "engine/NoteMessages.h"
#include "engine/SamplePlayerProcessor.h"
#include "state/BoxObjects.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "state/MessageThread.h"
#include "state/MidiEvents.h"
#include "state/SafeJson.h"
#include "ui/resources/GridColors.h"

#include <algorithm>
#include <utility>

namespace
{
// Maps a group number to the settings property that holds its MIDI channel. Numbers outside 1 to 8
// are clamped, so 0 gives the property of group 1 and 9 that of group 8.
const juce::Identifier& groupChannelId (int group) noexcept
{
    // The table is in group order, as the lookup below relies on position: group 3 reads entry 2.
    static const juce::Identifier ids[] { id_group1ch, id_group2ch, id_group3ch, id_group4ch,
                                          id_group5ch, id_group6ch, id_group7ch, id_group8ch };
    return ids[juce::jlimit (1, 8, group) - 1];
}

// The same channel that readSetting() gives group 1 when its property is missing (1 + 3 = 4).
constexpr int previewChannel = 4;

/** What a pad press needs of its box, read while the project model is held and used after. */
struct PressedBox
{
    static constexpr int maxChokes = ProgramData::numBoxes; // a box chokes at most every box

    // Holds a BoxType value; the switch in handleGridEvent() decides by it which of the other
    // fields matter.
    int type = 0;
    // 0 has a meaning for each kind: a note box then plays on the preview channel, a beat box is
    // ignored, and a stop box stops all groups.
    int group = 0;
    int noteNo = 0;
    bool loop = true;
    bool error = false;      // a sample or loop box marked with a failed load
    // When set, releasing the pad stops the sample; otherwise a release leaves it playing.
    bool off = false;
    int id = 0;
    bool hasFile = false;
    int tempo = 0;
    // A fixed array and not a vector, so that a press on the audio thread needs no heap memory to
    // carry the list out of the lock.
    std::array<int, maxChokes> chokes {};
    int numChokes = 0;
    LoopBoxInfo loopBox;
};

/** Reads what the press needs from a box object; allocates nothing. */
PressedBox readPressedBox (const juce::var& box)
{
    // Fields that the box's kind does not use keep their defaults, so the result is valid for an
    // empty or unknown box too.
    PressedBox b;
    b.type = BoxObjects::getType (box);

    switch (static_cast<BoxType> (b.type))
    {
        case BoxType::note:
            b.group = BoxObjects::getInt (box, id_group, 0);
            b.noteNo = BoxObjects::getInt (box, id_no, 0);
            break;

        case BoxType::beat:
        case BoxType::stop:
            b.group = BoxObjects::getInt (box, id_group, 0);
            b.loop = BoxObjects::getFlag (box, id_loop);
            break;

        case BoxType::sample:
            b.error = BoxObjects::getFlag (box, id_error);
            b.off = BoxObjects::getFlag (box, id_off);
            b.id = BoxObjects::getInt (box, id_id, 0);
            // Both an id and a path are required: without the id there is no sample to address,
            // and without a path nothing to play.
            b.hasFile = BoxObjects::hasKey (box, id_id) && box[id_filePath].toString().isNotEmpty();

            // A missing or malformed choke list yields a null pointer here and counts as no
            // chokes. Entries past maxChokes are dropped instead of overrunning the array.
            if (const auto* chokes = box[id_choke].getArray())
                for (const auto& slot : *chokes)
                    if (b.numChokes < PressedBox::maxChokes)
                        b.chokes[(size_t) b.numChokes++] = SafeJson::toInt (slot);
            break;

        case BoxType::loop:
            b.loopBox = LoopBoxInfo::fromBox (box);
            // Copied up from the loop details so that handleGridEvent() can test one flag for both
            // sample and loop boxes.
            b.error = b.loopBox.error;
            break;

        case BoxType::tempo:
            b.tempo = BoxObjects::getInt (box, id_bpm, 0);
            break;

        case BoxType::empty:
        case BoxType::program:
        default:
            break;
    }

    return b;
}
} // namespace

// The initialisers use the parameter c and not the member context, because decoder and ledOut are
// declared before context and so are constructed first.
ControllerPanelProcessor::ControllerPanelProcessor (Context& c, Players p)
    : decoder (c.settings),
      ledOut (c.launchpadData, c.modalEvents, c.settings),
      context (c),
      settings (c.settings),
      players (p)
{
    // This is the queue's only allocation. queueNote() refuses a message once the size reaches the
    // capacity, so push_back() there never has to reallocate.
    noteQueue.reserve (noteQueueCapacity);

    // The listener reports only later changes, so the current values are read once by hand, before
    // any event can arrive through the subscriptions below.
    for (int g = 1; g <= 8; ++g)
        readSetting (groupChannelId (g));

    readSetting (id_boxEdited);
    readSetting (id_notePreview);
    readSetting (id_pageNo);
    settings.addListener (this);

    launchpadInId = context.launchpadInEvents.subscribe ([this] (LaunchpadEvent& event) { handleLaunchpadEvent (event); });
    boxChangesId = context.boxChanges.subscribe ([this] (const std::vector<int>& ids) { boxesChanged (ids); });
    midiEventsId = MidiEvents::subscribe ([this] (int, bool on, int note, int velocity, int group)
    {
        handleEditorNote (on, note, velocity, group);
    });
}

// With every player null, pads for samples, beats and loops do nothing, but note boxes still queue
// their notes.
ControllerPanelProcessor::ControllerPanelProcessor (Context& c)
    : ControllerPanelProcessor (c, Players())
{
}

ControllerPanelProcessor::~ControllerPanelProcessor()
{
    // No handler runs past these: unsubscribing waits for one still running on another thread.
    context.launchpadInEvents.unsubscribe (launchpadInId);
    context.boxChanges.unsubscribe (boxChangesId);
    MidiEvents::unsubscribe (midiEventsId);
    launchpadInId = midiEventsId = boxChangesId = -1;

    settings.removeListener (this);
}

//==============================================================================
void ControllerPanelProcessor::readSetting (const juce::Identifier& property)
{
    // Called for every changed property of the settings tree; one that matches no name here
    // changes nothing.
    if (property == id_boxEdited)
        boxEdited = (bool) settings[property];
    else if (property == id_notePreview)
        notePreview = (bool) settings[property];
    else if (property == id_pageNo)
        pageShown = juce::jlimit (0, numPages - 1, SafeJson::toInt (settings[property]));

    // An unset group defaults to its number plus 3, so groups 1 to 8 get channels 4 to 11. A
    // stored value is kept as it is and limited to 1 to 16 only when noteChannelFor() uses it.
    for (int g = 1; g <= 8; ++g)
        if (property == groupChannelId (g))
            groupChannels[(size_t) g - 1] = settings.hasProperty (property) ? SafeJson::toInt (settings[property]) : g + 3;
}

void ControllerPanelProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A ValueTree listener also hears changes in child trees, where a property of the same name
    // could mean something else; only the settings node itself counts.
    if (tree == settings)
        readSetting (property);
}

int ControllerPanelProcessor::noteChannelFor (int group) const noexcept
{
    // The group test also guards the array index below, which is valid only for groups 1 to 8.
    if (notePreview.load() || ! LaunchpadData::isGroup (group))
        return previewChannel;

    return juce::jlimit (1, 16, groupChannels[(size_t) group - 1].load());
}

//==============================================================================
void ControllerPanelProcessor::handleLaunchpadEvent (const LaunchpadEvent& event)
{
    switch (event.type)
    {
        case LaunchpadEvent::padPress:
        case LaunchpadEvent::padRelease:
            // While a box is edited, presses select boxes for the editor instead.
            if (! boxEdited.load())
                handleGridEvent (event);
            break;

        case LaunchpadEvent::topPress:
            stopGroupFromTopRow (event.index);
            break;

        case LaunchpadEvent::sidePress:
        case LaunchpadEvent::startup:
        case LaunchpadEvent::modelChanged:
            // A mouse click already runs on the message thread, so it is carried out at once and
            // does not wait for a wake.
            if (isMessageThread())
            {
                handleOnMessageThread (event);
                break;
            }

            if (event.type == LaunchpadEvent::sidePress)
            {
                // An invalid index is dropped here so that it can't replace a valid page still
                // waiting. Of several presses before the wake the last one wins: 2 then 5 leads
                // straight to page 5.
                if (juce::isPositiveAndBelow (event.index, numPages))
                    pageWanted = event.index;
            }
            else if (event.type == LaunchpadEvent::startup)
                startupWanted = true;
            else
                redrawWanted = true;

            // Signalled after the flag is set, so the woken handler finds the work.
            deferredWake.signal();
            break;

        default:
            break;
    }
}

void ControllerPanelProcessor::handleDeferredWork()
{
    // The start-up first, as it redraws from the page set; then the latest page asked for; then
    // a redraw that neither of them made.
    const bool startup = startupWanted.exchange (false);
    // exchange() takes the request and clears it in one step, so a press that arrives while this
    // runs is kept for the next wake.
    const int page = pageWanted.exchange (noPage);
    const bool redraw = redrawWanted.exchange (false);

    if (startup)
        reinitialiseController();

    if (page != noPage)
        changePage (page);

    // Both the start-up and a page change redraw by themselves, so a separate redraw is needed
    // only when neither was asked for.
    if (redraw && ! startup && page == noPage)
        redrawLaunchpad();

    // The summary flag saves a scan of all box flags on most wakes. It is cleared before the scan,
    // so a box marked during the scan sets it again and is found on the next wake.
    if (! anyLookWanted.exchange (false))
        return;

    std::vector<int> ids;

    // Index i stands for box id i + 1, the reverse of the mapping in lookAtMarkedBox().
    for (size_t i = 0; i < lookWanted.size(); ++i)
        if (lookWanted[i].exchange (false))
            ids.push_back ((int) i + 1);

    lookAtMarkedBoxes (ids);
}

void ControllerPanelProcessor::handleOnMessageThread (const LaunchpadEvent& event)
{
    switch (event.type)
    {
        case LaunchpadEvent::sidePress:    changePage (event.index); break;
        case LaunchpadEvent::startup:      reinitialiseController(); break;
        case LaunchpadEvent::modelChanged: redrawLaunchpad(); break;
        default: break;
    }
}

void ControllerPanelProcessor::lookAtMarkedBox (int boxId)
{
    // The file of a box whose load failed may have come good since. Whether it differs from
    // what failed is asked of the file system, so the loader looks on the message thread and
    // loads the box when it does, showing a failure as a project's load shows it. Presses on a
    // box before that come to one look.
    if (! BoxObjects::isBoxId (boxId))
        return;

    if (isMessageThread())
    {
        lookAtMarkedBoxes ({ boxId });
        return;
    }

    // The box's own flag goes first and the summary flag second. In the other order the handler
    // could clear the summary and finish its scan before the box was marked, leaving the mark
    // unseen until another press.
    lookWanted[(size_t) boxId - 1] = true;
    anyLookWanted = true;
    deferredWake.signal();
}

void ControllerPanelProcessor::lookAtMarkedBoxes (const std::vector<int>& ids)
{
    if (! ids.empty() && players.samplePlayer != nullptr)
        players.samplePlayer->sampleLoader.slotSync.boxesPressed (ids);
}

void ControllerPanelProcessor::boxesChanged (const std::vector<int>& ids)
{
    // A box of the page shown that changed by any path (an error mark set or cleared by a
    // load among them) is drawn again as the model now holds it.
    const int page = pageShown.load();

    // However many of the changed boxes lie on the page, they cause a single redraw.
    if (std::any_of (ids.begin(), ids.end(), [page] (int id) { return BoxObjects::isBoxId (id) && BoxObjects::pageOfBox (id) == page; }))
        redrawLaunchpad();
}

void ControllerPanelProcessor::changePage (int page)
{
    if (! juce::isPositiveAndBelow (page, numPages))
        return;

    // The order matters. Setting the property makes the listener update pageShown, and
    // redrawLaunchpad() reads the page from the settings. updateStopStatuses() comes last because
    // it uses currentPage and the grid model that the redraw has just filled. The null undo
    // manager keeps page changes out of the undo history.
    currentPage = page;
    settings.setProperty (id_pageNo, page, nullptr);
    redrawLaunchpad();
    updateStopStatuses();
}

void ControllerPanelProcessor::stopGroupFromTopRow (int column)
{
    if (! juce::isPositiveAndBelow (column, LaunchpadData::numGroups))
        return;

    // Columns count from 0 and groups from 1, so column 2 stops group 3 in both players.
    if (players.loopPlayer != nullptr)
        players.loopPlayer->stopLoopGroup (column + 1);

    if (players.beatPlayer != nullptr)
        players.beatPlayer->stopGroup (column + 1);
}

//==============================================================================
void ControllerPanelProcessor::handleGridEvent (const LaunchpadEvent& event)
{
    if (! juce::isPositiveAndBelow (event.index, numPads))
        return;

    const bool press = event.type == LaunchpadEvent::padPress;
    // Presses use the atomic copy of the page, as the settings tree belongs to the message thread.
    const int page = pageShown.load();
    const int velocity = juce::jlimit (0, 127, (int) event.velocity);

    // The model is read under the sample lock (its replacement holds it) and only plain values
    // leave it; the players are called after it is released, so no lock order is crossed.
    PressedBox box;
    BeatPattern pattern;
    bool beatHasGrid = false;

    {
        const juce::ScopedLock sl (context.sampleLock);
        const auto object = BoxObjects::getBox (context.data, page, event.index);
        box = readPressedBox (object);

        // The pattern is read only for the press of a beat box; a release or another kind of box
        // skips that work while the lock is held.
        if (box.type == (int) BoxType::beat && press)
            beatHasGrid = pattern.read (object[id_data]);
    }

    // A sample or loop box marked with a failed load: its file may have come good since.
    if (press && box.error)
        lookAtMarkedBox (BoxObjects::boxId (page, event.index));

    switch (static_cast<BoxType> (box.type))
    {
        case BoxType::note:
            // The only kind that acts equally on press and release: the press sends the note on
            // and the release its note off.
            queueNote (makeNoteMessage (press, noteChannelFor (box.group), box.noteNo, velocity));
            break;

        case BoxType::beat:
            if (press && players.beatPlayer != nullptr && LaunchpadData::isGroup (box.group))
            {
                if (! players.beatPlayer->running.load())
                    players.beatPlayer->startLocalPlay();

                players.beatPlayer->queueBeat (box.group, pattern, beatHasGrid, box.loop, event.index, page);
            }
            break;

        case BoxType::stop:
            // Group 0 ("All") stops every group.
            if (press && (box.group == 0 || LaunchpadData::isGroup (box.group)))
            {
                // Group 0 becomes the range 1 to numGroups, while group 3 becomes 3 to 3, so one
                // loop serves both cases.
                const int first = box.group == 0 ? 1 : box.group;
                const int last = box.group == 0 ? LaunchpadData::numGroups : box.group;

                for (int group = first; group <= last; ++group)
                {
                    if (players.beatPlayer != nullptr)
                        players.beatPlayer->stopPlayingAtBar (group, event.index);

                    if (players.loopPlayer != nullptr)
                        players.loopPlayer->queueGroupStop (group);
                }
            }
            break;

        case BoxType::sample:
            // A sample marked as failed neither starts nor stops here; the press has only asked
            // for another look at its file.
            if (box.error || players.samplePlayer == nullptr)
                break;

            if (! press)
            {
                if (box.off)
                    players.samplePlayer->stopSample (box.id);
            }
            else if (box.hasFile)
            {
                // Choked samples are stopped before the new one starts, so a box that lists its
                // own id does not stop the voice this press is about to start.
                for (int c = 0; c < box.numChokes; ++c)
                    players.samplePlayer->stopSample (box.chokes[(size_t) c]);

                // From the controller the voice starts at the press's own frame of the next block,
                // so presses keep their spacing; mouse presses carry frame 0.
                players.samplePlayer->playSample (box.id, (juce::uint8) velocity, 0, 0,
                                                  (juce::uint32) juce::jmax (0, (int) event.samplePos), false);
            }
            break;

        case BoxType::loop:
            if (press && players.loopPlayer != nullptr)
                players.loopPlayer->handleLoopClick (box.loopBox);
            break;

        case BoxType::tempo:
            if (press && players.loopPlayer != nullptr)
                players.loopPlayer->handleTempoClick (box.tempo);
            break;

        case BoxType::empty:
        case BoxType::program:
        default:
            break;
    }
}

void ControllerPanelProcessor::handleEditorNote (bool noteOn, int note, int velocity, int group)
{
    // Editor notes are dropped, note offs included, unless panelType is 1.
    if (context.panelType.load() != 1)
        return;

    queueNote (makeNoteMessage (noteOn, noteChannelFor (group), note, juce::jlimit (0, 127, velocity)));
}

//==============================================================================
void ControllerPanelProcessor::redrawLaunchpad()
{
    auto& grid = context.launchpadData;
    // The page comes from the settings and is clamped, so a missing or damaged value still selects
    // an existing page.
    const int page = juce::jlimit (0, numPages - 1, SafeJson::toInt (settings[id_pageNo]));
    const int colour = SafeJson::toInt (settings[id_ctrlColor]);

    for (size_t i = 0; i < (size_t) numPages; ++i)
        grid.sideColors[i] = (int) i == page ? colour : 0;

    grid.callSubscribers();
    ledOut.updateCtrl2();

    const auto* pages = context.data[id_pages].getArray();
    // A project with no page list, or with fewer pages than the one shown, gives a null pointer,
    // which is passed on in place of a page's boxes.
    const juce::var* boxes = pages != nullptr && page < pages->size() ? &pages->getReference (page) : nullptr;
    // The model is filled before updateGrid() sends the LEDs, so they show the new page and not
    // the previous one.
    grid.parsePageAndUpdateGrid (boxes);
    ledOut.updateGrid();
}

void ControllerPanelProcessor::reinitialiseController()
{
    currentPage = juce::jlimit (0, numPages - 1, SafeJson::toInt (settings[id_pageNo]));
    // The reset comes before the redraw, which fills the fresh model again from the project and
    // the settings.
    context.launchpadData.reset();
    redrawLaunchpad();
    // Reloaded before the tests for type 3 below, so they go by the type in force now.
    ledOut.reloadLaunchpadType();

    if (ledOut.launchpadType.load() == 3)
    {
        const juce::MidiMessage programmerMode (LaunchpadOut::enterProgrammerMode, (int) sizeof (LaunchpadOut::enterProgrammerMode));

        for (int i = 0; i < 3; ++i)
            ledOut.addMessageToQueue (programmerMode);
    }

    // The redraw above sent its colours before this clear, so the grid, the top row and the side
    // buttons are sent once more after it.
    ledOut.resetLedStates();
    ledOut.clearLaunchpad();
    ledOut.updateGrid();

    if (ledOut.launchpadType.load() == 3)
        lightTopRow();

    ledOut.updateCtrl2();

    if (players.midiMappings != nullptr)
        players.midiMappings->parseData();

    context.updateTimes();
}

// Sends only differences: topStates holds the colour index last sent to each button, with 0 for
// dark, and a button already in the wanted state gets no message.
void ControllerPanelProcessor::lightTopRow()
{
    // Under the writer lock the eight buttons enter the queue together.
    const juce::ScopedLock sl (ledOut.getLock());
    const auto& grid = context.launchpadData;

    for (int g = 0; g < LaunchpadData::numGroups; ++g)
    {
        const auto b = (size_t) g;
        // The top-row buttons answer to consecutive notes from 91, so group 1 is note 91 and group
        // 3 is note 93.
        const int note = 91 + g;
        const int colour = grid.topColors[b];

        // Both 0 and -1 mean no colour here, and the button goes dark.
        if (colour == 0 || colour == -1)
        {
            if (ledOut.topStates[b] != 0)
            {
                ledOut.topStates[b] = 0;
                ledOut.addMessageToQueue (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0));
            }
        }
        else
        {
            // The index travels as a note velocity, which MIDI limits to 127.
            const int index = juce::jmin (127, kv::GridColors::launchpadIndexOf (colour));

            if (ledOut.topStates[b] != index)
            {
                ledOut.topStates[b] = index;
                ledOut.addMessageToQueue (juce::MidiMessage::noteOn (1, note, (juce::uint8) index));
            }
        }
    }
}

bool ControllerPanelProcessor::queueNote (const juce::MidiMessage& message)
{
    const juce::ScopedLock sl (queueLock);

    // A full queue drops the new message and keeps the older ones, so the notes already waiting
    // stay in order.
    if (noteQueue.size() >= noteQueue.capacity())
        return false;

    noteQueue.push_back (message);
    return true;
}

void ControllerPanelProcessor::drainNoteQueue (juce::MidiBuffer& midiOut)
{
    // The audio callback must not wait for a thread that is adding a note, so it only tries the
    // lock.
    const juce::ScopedTryLock tryLock (queueLock);

    if (! tryLock.isLocked())
        return;

    for (const auto& message : noteQueue)
        midiOut.addEvent (message, 0);

    noteQueue.clear(); // keeps the capacity
}

void ControllerPanelProcessor::updateStopStatuses()
{
    auto& grid = context.launchpadData;
    const int page = juce::jlimit (0, numPages - 1, currentPage.load());
    auto& stopping = pendingStopPads[(size_t) page];

    // The group of every stop pad, read under the grid model's lock without copying records.
    std::array<int, numPads> stopGroup;
    {
        const juce::ScopedLock gridLock (grid.getLock());

        for (size_t pad = 0; pad < stopGroup.size(); ++pad)
            stopGroup[pad] = grid.boxes[pad].type == 3 ? grid.boxes[pad].stopGroup : 0;
    }

    // Held to the end of the method, so the pad and top-row states change together with the
    // messages queued for them. The grid lock taken above has already been released.
    const juce::ScopedLock ledLock (ledOut.getLock());

    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto p = (size_t) pad;

        if (stopGroup[p] == 0)
            continue;

        const int state = grid.getStopState (stopGroup[p]);

        // A pending stop sends no colour from here; the pad only joins the page's list. Any other
        // state takes it off the list again below.
        if (state == 2)
        {
            stopping[p] = true; // the LED step makes it flash
            continue;
        }

        stopping[p] = false;

        const int colour = state == 0 ? kv::GridColors::red1.launchpadIndex : kv::GridColors::red3.launchpadIndex;
        // A pad that flashes or pulses gets its new colour on the matching channel; flashing wins
        // if both are set.
        const int channel = ledOut.flashing[p] ? LaunchpadOut::flashChannel
                          : ledOut.pulsing[p]  ? LaunchpadOut::pulseChannel
                                               : LaunchpadOut::steadyChannel;

        // Only a changed colour is sent, so repeated calls with the same stop states add no
        // traffic.
        if (ledOut.ledColors[p] != colour)
        {
            ledOut.ledColors[p] = colour;
            ledOut.sendToDevice (channel, pad, colour);
        }
    }

    // The top-row buttons are driven only on type 3; for other types the work ends with the pads.
    if (ledOut.launchpadType.load() != 3)
        return;

    for (int g = 0; g < LaunchpadData::numGroups; ++g)
    {
        const auto b = (size_t) g;
        const int note = 91 + g;

        switch (grid.getStopState (g + 1))
        {
            case 0:
                // exchange() clears the flag and returns its old value, so the note off that ends
                // the flash on channel 2 is sent once and not on every call.
                if (std::exchange (ledOut.topFlashing[b], false))
                    ledOut.addMessageToQueue (juce::MidiMessage::noteOff (2, note, (juce::uint8) 0));

                if (ledOut.topStates[b] != 0)
                {
                    ledOut.topStates[b] = 0;
                    ledOut.addMessageToQueue (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0));
                }
                break;

            case 1:
                if (ledOut.topStates[b] != 7)
                {
                    ledOut.topStates[b] = 7;
                    ledOut.addMessageToQueue (juce::MidiMessage::noteOn (1, note, (juce::uint8) 7));
                }
                break;

            case 2:
                // The steady light on channel 1 is put out before the flash starts on channel 2.
                if (ledOut.topStates[b] != 0)
                {
                    ledOut.topStates[b] = 0;
                    ledOut.addMessageToQueue (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0));
                }

                // The flag is set with the first message, so later calls during the same pending
                // stop do not send the flash again.
                if (! std::exchange (ledOut.topFlashing[b], true))
                    ledOut.addMessageToQueue (juce::MidiMessage::noteOn (2, note, (juce::uint8) 7));
                break;

            default:
                break;
        }
    }
}
