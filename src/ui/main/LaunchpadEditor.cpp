/*
 * Draws and runs an eight-column pad grid with its page buttons and stop-group row. Mouse presses
 * and controller input both travel as LaunchpadEvents over one bus: off the message thread they
 * wait in a shared inbox, on it applyGridEvent turns them into lists of held buttons and marks. A
 * ticker calls step, which drains the inbox, compares transport, flash, pulse and voice states
 * with what is on show and repaints what differs, then rests once nothing moves. In page editing a
 * press lifts boxes, the drag previews their targets in pressedPads, and the release moves or
 * swaps them.
 */
#include "ui/main/LaunchpadEditor.h"

#include "engine/LoopPlayerProcessor.h"
#include "engine/SamplePlayerProcessor.h"
#include "samples/SampleTools.h"
#include "state/Ids.h"
#include "state/MessageThread.h"
#include "state/SafeJson.h"
#include "ui/resources/Fonts.h"
#include "ui/resources/GridColors.h"
#include "ui/theme/ReadableText.h"
#include "ui/theme/Themes.h"

#include <algorithm>
#include <cmath>

using namespace GridGeometry;

namespace
{
bool holds (const std::vector<int>& list, int value)
{
    return std::find (list.begin(), list.end(), value) != list.end();
}

// Takes out each copy of the value, because a press appends without looking for an earlier entry.
// One release therefore clears a button that was pressed twice.
void removeAll (std::vector<int>& list, int value)
{
    list.erase (std::remove (list.begin(), list.end(), value), list.end());
}

const juce::Colour captionColour { 0xffdddddd };

// Stands in for the sample loader when the grid has none: every request is refused.
class NoGridLoader : public GridLoader
{
public:
    bool loadBox (const juce::var&) override { return false; }
    bool parsesCleanly (const juce::File&, int) override { return false; }
    juce::File resolve (const juce::String& storedPath) override { return juce::File (storedPath); }
    bool updateBpm (juce::Array<int>, int, std::function<void()>) override { return false; }
    bool openSampleFile (int, juce::Array<juce::File>, ImportDone) override { return false; }
    bool openSampleFolder (int, juce::String, ImportDone) override { return false; }
    bool openLoopFile (int, juce::Array<juce::File>, LoopImportDone) override { return false; }
    bool openLoopFolder (int, juce::String, LoopImportDone) override { return false; }
    bool reloadBox (const juce::var&, bool) override { return false; }
    int convertBox (int, BoxType) override { return 3; }
    bool loadBoxes (juce::Array<int>) override { return false; }
    bool clearCache() override { return false; }
    bool isBusy() override { return false; }
    juce::StringArray getSkippedFiles() override { return {}; }
    juce::StringArray getFailedFiles() override { return {}; }
    void updateParams (int, int, int, int) override {}
    void forgetWrittenCacheFiles() override {}
    void deleteStaleCacheFiles (int) override {}

    void detectLoops (juce::Array<int>, std::function<void()> done) override
    {
        // No detection takes place, but the callback still runs at once, so a caller that
        // continues its work from there is not left waiting.
        if (done)
            done();
    }
};

std::unique_ptr<SampleTools> makeSampleTools (const GridEngine& engine)
{
    // An engine without a sample player gets no tools, so whoever receives this pointer has to
    // accept null.
    if (engine.samplePlayer == nullptr)
        return nullptr;

    return std::make_unique<SampleTools> (engine.context, *engine.samplePlayer);
}

std::unique_ptr<GridLoader> makeOwnLoader (const GridEngine& engine, SampleTools* tools)
{
    // Null here means the engine brought its own loader. The constructor tests the same
    // engine.loader pointer before it dereferences ownLoader, so the two conditions must stay in
    // step.
    if (engine.loader != nullptr)
        return nullptr;

    if (engine.samplePlayer != nullptr)
        return std::make_unique<SampleLoaderAccess> (engine.samplePlayer->sampleLoader, tools);

    return std::make_unique<NoGridLoader>();
}
} // namespace

//==============================================================================
bool LaunchpadMediaBox::DisplayState::differsFrom (const DisplayState& o) const noexcept
{
    // The pulse level is compared with a tolerance of 0.01, well below the steps of 0.075 and 0.15
    // that step() takes, so each real step counts as a change and float noise does not. The tempo
    // is compared exactly.
    return hover != o.hover || pressed != o.pressed || selected != o.selected || hidden != o.hidden
        || flashOn != o.flashOn || pulsing != o.pulsing || std::abs (pulseLevel - o.pulseLevel) > 0.01f
        || loopPlayerRunning != o.loopPlayerRunning || loopPlayerTempo != o.loopPlayerTempo;
}

LaunchpadMediaBox::LaunchpadMediaBox (LaunchpadEditor& owner, int padIndex) : index (padIndex), grid (owner)
{
    // An opaque component must cover its whole area, which is why paint fills the background
    // before it looks at anything else. Clicks pass through to the editor, whose mouse handlers
    // depend on being the event's own component.
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

void LaunchpadMediaBox::paint (juce::Graphics& g)
{
    g.fillAll (kv::currentTheme().background (0));

    // A lifted pad leaves bare background in its cell; the editor draws the pad itself at the
    // pointer's offset in paintOverChildren.
    if (state.hidden)
        return;

    g.setFont (kv::Fonts::roboto500);
    grid.paintPad (g, 0.0f, 0.0f, index, state, false, state.selected);
}

//==============================================================================
LaunchpadPageBox::LaunchpadPageBox (LaunchpadInEvents& bus, int pageIndex) : index (pageIndex), events (bus)
{
    setOpaque (true);
}

void LaunchpadPageBox::mouseDown (const juce::MouseEvent&)
{
    // The button publishes its own press, unlike the pads. The editor also listens to this
    // button's mouse events, but its mouseDown ignores those from other components, so one click
    // gives one sidePress.
    events.publish (LaunchpadEvent { LaunchpadEvent::sidePress, index, 127, 0 });
}

void LaunchpadPageBox::mouseUp (const juce::MouseEvent&)
{
    events.publish (LaunchpadEvent { LaunchpadEvent::sideRelease, index, 0, 0 });
}

void LaunchpadPageBox::paint (juce::Graphics& g)
{
    const auto& t = kv::currentTheme();
    const auto w = (float) getWidth(), h = (float) getHeight();

    const auto face = current ? t.pageBoxSelectedTextColour : t.pageBoxTextColour;
    // The square is filled first because the component is opaque and the rounded face leaves the
    // corners uncovered.
    g.fillAll (t.pageBoxColour);
    g.setFont (kv::Fonts::roboto500);
    g.setColour (face);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerRadius);

    // An index past the palette draws no outline.
    if (colourIndex > 0 && kv::GridColors::isColourIndex (colourIndex))
    {
        g.setColour (kv::GridColors::colors[(size_t) colourIndex].argb);
        g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, cornerRadius, 0.5f);
    }

    // Passing a height alone keeps the typeface set above and changes its size.
    g.setFont (22.0f);
    g.setColour (kv::textColourOn (face, captionColour));
    g.drawText (juce::String (index + 1), getLocalBounds(), juce::Justification::centred);
}

//==============================================================================
LaunchpadEditor::LaunchpadEditor (GridEngine e)
    : engine (std::move (e)),
      context (engine.context),
      settings (context.settings),
      grid (context.launchpadData),
      launchpadEvents (context.launchpadInEvents),
      inbox (std::make_shared<GridInbox>()),
      sampleTools (makeSampleTools (engine)),
      ownLoader (makeOwnLoader (engine, sampleTools.get())),
      loader (engine.loader != nullptr ? *engine.loader : *ownLoader),
      commands (context, loader, engine.samplePlayer, engine.loopPlayer,
                GridMarks { pressedPads, dropAllowed, dropClipped, editedBox, extendingSelection }, engine.hooks),
      drop (context, loader, engine.hooks)
{
    // The initialisers above build on each other: ownLoader takes the sampleTools pointer, loader
    // may refer to ownLoader, and commands and drop take loader. Members are initialised in the
    // order the class declares them, so the declarations must keep that order too.
    setOpaque (true);
    setSize (gridWidth, gridHeight);

    // Both halves are needed: updateAllMediaBoxes redraws cells whose display state changed, while
    // repaint covers what the editor paints itself, the group row and the dragged pads.
    const auto refreshGrid = [this]
    {
        updateAllMediaBoxes();
        repaint();
    };

    commands.refreshGrid = refreshGrid;
    commands.converter.refreshGrid = refreshGrid;
    commands.converter.repaintGrid = [this] { repaint(); };
    drop.repaintGrid = [this] { repaint(); };
    // Modal events reach the commands through this replaceable function, so the subscription
    // checks that it is set before calling it.
    onModalEvent = [this] (ModalTypes type, const juce::var& payload) { commands.handleModal (type, payload); };

    for (int i = 0; i < 8; ++i)
    {
        auto button = std::make_unique<LaunchpadPageBox> (launchpadEvents, i);
        button->setBounds (pageLeft, gridTop + pitch * i, 60, 60);
        addAndMakeVisible (*button);
        pageButtons.push_back (std::move (button));
    }

    for (int i = 0; i < numPads; ++i)
    {
        auto cell = std::make_unique<LaunchpadMediaBox> (*this, i);
        const auto origin = cellOrigin (i);
        cell->setBounds (origin.x, origin.y, 60, 60);
        addAndMakeVisible (*cell);
        padCells.push_back (std::move (cell));
    }

    // The buttons handle their own clicks, so the editor would not notice the pointer moving onto
    // one. Listening lets mouseEnter and mouseMove clear the pad hover there.
    for (auto& button : pageButtons)
        button->addMouseListener (this, false);
}

LaunchpadEditor::~LaunchpadEditor()
{
    for (auto& button : pageButtons)
        button->removeMouseListener (this);

    // The subscriptions end here in case deactivate was not called. If it was, each id is already
    // -1 and this does nothing.
    unsubscribeEvents();
    ticker.stop();
}

//==============================================================================
void LaunchpadEditor::activate()
{
    // Set before the subscriptions exist, because applyGridEvent drops whatever arrives while
    // active is false.
    active = true;
    ticker.start (50);
    launchpadType = SafeJson::toInt (settings.getProperty (id_launchpadType, 1));
    subscribeEvents();
}

void LaunchpadEditor::deactivate()
{
    unsubscribeEvents();
    active = false;
    ticker.stop();
}

void LaunchpadEditor::subscribeEvents()
{
    // The callbacks share ownership of the inbox, so one that runs off the message thread never
    // has to touch the editor. The editor is reached through the SafePointer, which gives null
    // once it is deleted, and on the message thread alone.
    const auto box = inbox;
    const juce::Component::SafePointer<LaunchpadEditor> safe (this);
    auto* bell = &context.activity;   // the Context outlives the grid and its handlers

    // An id of -1 means not subscribed. Each block below tests its own id, so calling activate
    // twice does not deliver an event twice.
    if (launchpadSubscription == -1)
    {
        // Controller presses arrive on the audio thread and only enter the inbox; on the
        // message thread the queue is applied first, so events keep their order.
        launchpadSubscription = launchpadEvents.subscribe ([box, safe, bell] (LaunchpadEvent& event)
        {
            if (! isMessageThread())
            {
                box->push (event);
                bell->ring();
                return;
            }

            if (auto* editor = safe.getComponent())
            {
                // The queue holds events that came earlier than this one. Applied after it, a
                // queued release could undo a newer press of the same pad.
                editor->ticker.wake();
                editor->applyQueuedEvents();
                editor->applyGridEvent (event);
            }
        });
    }

    if (pageModelSubscription == -1)
        pageModelSubscription = grid.subscribe ([box, bell]
        {
            // A flag rather than a queue: ten changes between two ticks lead to one full refresh,
            // since step reads and clears it in a single exchange.
            box->refreshRequested = true;
            bell->ring();
        });

    if (playerSubscription == -1)
        playerSubscription = PlayerEvents::subscribe ([box, bell] (PlayerEvent&)
        {
            box->refreshRequested = true;
            bell->ring();
        });

    if (positionSubscription == -1)
    {
        positionSubscription = PosInfoEvents::subscribe ([box, bell] (juce::AudioPlayHead::CurrentPositionInfo& info)
        {
            // Position reports are compared with the last known play state, so a refresh is asked
            // for when the host starts or stops and not for each report in between.
            if (info.isPlaying != box->hostPlaying.load())
            {
                box->hostPlaying = info.isPlaying;
                box->refreshRequested = true;
                bell->ring();
            }
        });
    }

    if (modalSubscription == -1)
    {
        modalSubscription = context.modalEvents.subscribe ([safe] (ModalTypes type, juce::var payload)
        {
            // Modal events from other threads are dropped here, not queued as grid events are.
            if (! isMessageThread())
                return;

            if (auto* editor = safe.getComponent())
            {
                editor->ticker.wake();

                if (editor->onModalEvent)
                    editor->onModalEvent (type, payload);
            }
        });
    }
}

void LaunchpadEditor::unsubscribeEvents()
{
    // The exchange stores -1 while handing the old id to unsubscribe, so a second call finds
    // nothing to remove and a later activate can subscribe again.
    if (launchpadSubscription != -1)
        launchpadEvents.unsubscribe (std::exchange (launchpadSubscription, -1));

    if (pageModelSubscription != -1)
        grid.unsubscribe (std::exchange (pageModelSubscription, -1));

    if (modalSubscription != -1)
        context.modalEvents.unsubscribe (std::exchange (modalSubscription, -1));

    if (playerSubscription != -1)
        PlayerEvents::unsubscribe (std::exchange (playerSubscription, -1));

    if (positionSubscription != -1)
        PosInfoEvents::unsubscribe (std::exchange (positionSubscription, -1));
}

//==============================================================================
int LaunchpadEditor::pageNo() const
{
    // A stored page outside the range is clamped, so 9 is read as page 7 and the result can index
    // the eight page buttons.
    return juce::jlimit (0, 7, SafeJson::toInt (settings.getProperty (id_pageNo, 0)));
}

bool LaunchpadEditor::settingFlag (const juce::Identifier& id) const
{
    return (bool) settings.getProperty (id, false);
}

juce::var LaunchpadEditor::pageBox (int pad) const
{
    // Reads the project data itself, whereas painting takes its records from the grid model
    // through grid.getBox.
    return BoxObjects::getBox (context.data, pageNo(), pad);
}

int LaunchpadEditor::boxTypeAt (int pad, int whenMissing) const
{
    // An empty box has type 0. A box that is absent or has no type yields whenMissing instead, so
    // callers choose how to treat it: those passing 100 do not count it as empty, while
    // trimSelection passes 0 and does.
    const auto box = pageBox (pad);

    if (! box.isObject() || ! box.getDynamicObject()->hasProperty (id_type))
        return whenMissing;

    return SafeJson::toInt (box[id_type]);
}

bool LaunchpadEditor::selectionUsable() const noexcept
{
    // The active flag alone is not enough, since clearSelection also sets the corners to -1 and
    // the loops over the selection use them as cell numbers.
    return context.selectionActive && context.selStartCol >= 0 && context.selStartRow >= 0
        && context.selEndCol >= 0 && context.selEndRow >= 0;
}

bool LaunchpadEditor::isSelected (int pad) const noexcept
{
    // Pads are numbered row by row, eight to a row, so pad 19 is column 3 of row 2. Both corners
    // belong to the selection, and the test relies on the start corner not lying beyond the end
    // corner.
    const int c = pad % 8, r = pad / 8;
    return selectionUsable() && c >= context.selStartCol && c <= context.selEndCol && r >= context.selStartRow
        && r <= context.selEndRow;
}

void LaunchpadEditor::clearSelection()
{
    context.selectionActive = false;
    // The selection is kept in the context and not in this component, so clearing it here clears
    // it for whatever else reads the context.
    context.selStartCol = context.selStartRow = context.selEndCol = context.selEndRow = -1;
}

void LaunchpadEditor::postProjectChanged()
{
    context.modalEvents.next (ModalTypes::projectChanged);
}

void LaunchpadEditor::publish (int type, int index, int velocity)
{
    // A mouse press takes the same route as a controller press: the editor changes its pressed
    // lists when its own subscription hears the event, not here.
    launchpadEvents.publish (LaunchpadEvent { type, index, velocity, 0 });
}

//==============================================================================
void LaunchpadEditor::applyQueuedEvents()
{
    inbox->drain ([this] (const LaunchpadEvent& event) { applyGridEvent (event); });
}

void LaunchpadEditor::applyGridEvent (const LaunchpadEvent& event)
{
    // Events still queued when the grid was deactivated are drained but have no effect.
    if (! active)
        return;

    // Refreshed with each event because the mark below depends on it, and displayStateOf reads the
    // stored copy rather than the setting.
    editingBox = settingFlag (id_boxEdited);
    const int i = event.index;

    switch (event.type)
    {
        case LaunchpadEvent::padPress:
            // The edited mark follows the last pad pressed or released while boxes are being
            // edited. Outside that mode either event removes the mark.
            pressedPads.push_back (i);
            editedBox = editingBox ? i : -1;
            break;

        case LaunchpadEvent::padRelease:
            removeAll (pressedPads, i);
            editedBox = editingBox ? i : -1;
            break;

        case LaunchpadEvent::topPress:
            pressedTop.push_back (i);
            break;

        case LaunchpadEvent::topRelease:
            removeAll (pressedTop, i);
            break;

        case LaunchpadEvent::sidePress:
            // A page change makes old marks meaningless: pad numbers repeat on each page, so a
            // kept selection or pressed pad would point at a different box. The selection, the
            // edited mark and the held pads are therefore dropped together.
            pressedSide.push_back (i);
            clearSelection();
            editedBox = -1;
            pressedPads.clear();
            extendingSelection = false;
            postProjectChanged();
            break;

        case LaunchpadEvent::sideRelease:
            removeAll (pressedSide, i);
            break;

        case LaunchpadEvent::keyboardPart:
            // A repeated report of the same part keeps the held pads; a change forgets them.
            if (i != keyboardPart)
            {
                keyboardPart = i;
                pressedPads.clear();
            }
            break;

        case forgetMarkedPad:
            editedBox = -1;
            break;

        // Types without a case, such as the modelChanged sent after a move or swap, still reach
        // the refresh request below, which is all they need.
        default:
            break;
    }

    refreshAll = true;
}

//==============================================================================
int LaunchpadEditor::getBoxIDatXY (int x, int y)
{
    // Not a pure lookup: the pad found becomes the edited pad, and a point outside the pads sets
    // that mark to -1. The id returned is for the current page.
    const int pad = getBoxNo (x, y);
    editedBox = pad;
    return pad < 0 ? -1 : BoxObjects::boxId (pageNo(), pad);
}

bool LaunchpadEditor::isEmptyBoxAtXY (int x, int y)
{
    // Moves the edited mark as getBoxIDatXY does. A box missing from the project counts as type
    // 100 here and so is not reported as empty.
    const int pad = getBoxNo (x, y);
    editedBox = pad;
    return pad >= 0 && boxTypeAt (pad, 100) == 0;
}

//==============================================================================
int LaunchpadEditor::emptyDropBoxAt (juce::Point<int> point)
{
    // Gives 0 both for a point off the pads and for an occupied box, so callers take 1 or more as
    // a usable target.
    if (! isEmptyBoxAtXY (point.x, point.y))
        return 0;

    return juce::jmax (0, getBoxIDatXY (point.x, point.y));
}

bool LaunchpadEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return PadFileDrop::isInterestedInFiles (files);
}

void LaunchpadEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    ticker.wake();

    // An occupied pad or a point between pads goes to refuseDropOn with the id found there, which
    // is -1 when no pad was hit.
    if (const int boxId = emptyDropBoxAt ({ x, y }); boxId >= 1)
        drop.importFiles (boxId, PadFileDrop::collectDroppedFiles (files));
    else
        drop.refuseDropOn (getBoxIDatXY (x, y), PadFileDrop::collectDroppedFiles (files));
}

bool LaunchpadEditor::isInterestedInDragSource (const SourceDetails& details)
{
    return PadFileDrop::isInterestedInDescription (details.description);
}

void LaunchpadEditor::itemDragEnter (const SourceDetails&)
{
    // Forgetting the last cell makes the first move over a pad count as a change, even if it is
    // the pad the previous drag ended on.
    dragOverCell = -1;
    repaint();
}

void LaunchpadEditor::itemDragMove (const SourceDetails& details)
{
    const int pad = getBoxNo (details.localPosition.x, details.localPosition.y);

    // Moves within one cell change nothing on show, so the repaint is limited to crossings between
    // cells.
    if (pad != dragOverCell)
    {
        dragOverCell = pad;
        repaint();
    }
}

void LaunchpadEditor::itemDragExit (const SourceDetails&)
{
    dragOverCell = -1;
    repaint();
}

void LaunchpadEditor::itemDropped (const SourceDetails& details)
{
    ticker.wake();
    // A drop ends the drag just as leaving does, so the marked cell is cleared before the files
    // are looked at.
    dragOverCell = -1;
    repaint();

    if (const int boxId = emptyDropBoxAt (details.localPosition); boxId >= 1)
        drop.importFiles (boxId, PadFileDrop::collectExplorerFiles (details.description));
    else
        drop.refuseDropOn (getBoxIDatXY (details.localPosition.x, details.localPosition.y),
                           PadFileDrop::collectExplorerFiles (details.description));
}

LaunchpadMediaBox::DisplayState LaunchpadEditor::displayStateOf (int index, bool forced) const
{
    // Collects all that a cell's look depends on besides its record and voice. With forced set,
    // hidden stays false even for a box that is being dragged.
    LaunchpadMediaBox::DisplayState s;
    s.hover = index == hoverPad;
    s.pressed = holds (pressedPads, index);
    s.selected = (editingBox && index == editedBox) || isSelected (index);
    s.hidden = ! forced && dragging && holds (draggedBoxes, index);
    s.pulsing = grid.pulsing[(size_t) index];
    s.flashOn = grid.flashing[(size_t) index] && blinkOn;
    // Held at 0 for pads that do not pulse. The shared level changes on nearly each tick, and
    // differsFrom would otherwise report a change for pads that show none.
    s.pulseLevel = s.pulsing ? pulseLevel : 0.0f;
    s.loopPlayerRunning = loopPlayerRunning;
    s.loopPlayerTempo = loopPlayerTempo;
    return s;
}

void LaunchpadEditor::forceRepaintBox (int index)
{
    // Repaints without comparing, for changes that DisplayState does not carry, such as a new
    // record or a moved play position.
    if (index < 0 || index >= (int) padCells.size())
        return;

    auto& cell = *padCells[(size_t) index];
    cell.state = displayStateOf (index, true);
    cell.repaint();
}

void LaunchpadEditor::repaintBox (int index)
{
    // Hover code passes the previous pad without checking it, so -1 has to be accepted and ignored
    // here.
    if (! isPad (index) || index >= (int) padCells.size())
        return;

    auto& cell = *padCells[(size_t) index];
    const auto next = displayStateOf (index, false);

    // The state is stored along with the repaint, because the cell paints from its own copy and
    // the next comparison is made against it.
    if (next.differsFrom (cell.state))
    {
        cell.state = next;
        cell.repaint();
    }
}

void LaunchpadEditor::updateAllMediaBoxes()
{
    for (int i = 0; i < numPads; ++i)
        repaintBox (i);
}

//==============================================================================
bool LaunchpadEditor::voicePlaying (int boxId)
{
    // Box ids start at 1 and index the table directly, up to and including numBoxes. The range
    // test has to come before the lookup.
    return boxId >= 1 && boxId <= BoxVoiceStates::numBoxes && context.voiceStates.playing[(size_t) boxId];
}

void LaunchpadEditor::readVoiceStates()
{
    // The table the mixer publishes, read without the sample lock; only pads whose voice
    // changed are repainted.
    const auto& states = context.voiceStates;
    // The ids of one page are consecutive, so pad 5 has the id of pad 0 plus 5.
    const int first = BoxObjects::boxId (pageNo(), 0);
    playingCells.clear();

    for (int pad = 0; pad < numPads; ++pad)
    {
        const int boxId = first + pad;
        const auto id = (size_t) boxId;
        // An id outside the table gives a default view. Negative positions become 0 before the
        // cast, since -1 as an unsigned value would turn into 4294967295.
        const auto now = boxId < 1 || boxId > BoxVoiceStates::numBoxes
                             ? VoiceView {}
                             : VoiceView { { states.playing[id], (juce::uint32) std::max (0, (int) states.position[id]),
                                             (juce::uint32) std::max (0, (int) states.end[id]) },
                                           states.outputPair[id] };
        auto& shown = voices[(size_t) pad];

        // Rebuilt on each read; while this list has entries isQuiet keeps the ticker running, so
        // the play positions go on moving.
        if (now.play.playing)
            playingCells.push_back (pad);

        // The output pair is compared along with the playback values because readyFor draws on it,
        // so a changed routing alone redraws the pad.
        if (now.play.playing != shown.play.playing || now.play.position != shown.play.position
            || now.play.end != shown.play.end || now.outputPair != shown.outputPair)
        {
            shown = now;
            forceRepaintBox (pad);
        }
    }
}

bool LaunchpadEditor::readyFor (int index) const
{
    // Pairs count from 0, and two channels make one pair. With 2 channels pair 0 is ready and pair
    // 1 is not; with no channel callback 32 channels are assumed, which covers pairs 0 to 15.
    const int channels = engine.outputChannels ? engine.outputChannels() : 2 * 16;
    return voices[(size_t) index].outputPair < channels / 2;
}

//==============================================================================
void LaunchpadEditor::tick()
{
    // The step must come first, as it fills the lists that isQuiet reads. A step that ended early
    // returns false, so the ticker cannot rest before a complete one has run.
    if (step() && isQuiet())
        ticker.rest();
}

bool LaunchpadEditor::isQuiet() const
{
    const auto idle = [] (int state) { return state == 0; };

    // Names each source of movement that needs further ticks. A new animation or background job
    // must be added here, or it would freeze when the ticker rests. Until focusTaken is set the
    // grid keeps ticking, because step may still have to wait for the component to be showing.
    return inbox->getNumQueued() == 0 && ! inbox->refreshRequested.load() && ! refreshAll
        && ! commands.converter.isBusy() && ! drop.isBusy() && ! loopPlayerRunning && ! hostPlaying
        && std::all_of (groupStates.begin(), groupStates.end(), idle) && flashingCells.empty()
        && pulsingCells.empty() && playingCells.empty() && pressedPads.empty() && pressedTop.empty()
        && pressedSide.empty() && focusTaken;
}

bool LaunchpadEditor::step()
{
    applyQueuedEvents();
    // The audio side writes the value in the inbox; this copy belongs to the message thread and is
    // what isQuiet looks at.
    hostPlaying = inbox->hostPlaying.load();

    // Reading and clearing in one operation means a request made just afterwards stays set and is
    // served by the next tick.
    if (inbox->refreshRequested.exchange (false))
        refreshAll = true;

    // Loader jobs (conversion spinner, refused requests tried again) on every tick: a full
    // refresh below ends the tick early.
    commands.converter.tick();
    drop.tick();

    // 1. Page buttons.
    const int page = pageNo();

    for (int i = 0; i < 8; ++i)
    {
        auto& button = *pageButtons[(size_t) i];
        const bool isCurrent = i == page;
        const int colour = grid.sideColors[(size_t) i];
        const bool held = holds (pressedSide, i);

        // The button's own fields record what was last drawn, so an unchanged button costs a
        // comparison and no repaint.
        if (isCurrent != button.current || colour != button.colourIndex || held != button.pressed)
        {
            button.current = isCurrent;
            button.colourIndex = colour;
            button.pressed = held;
            button.repaint();
        }
    }

    // 2. Loop player state.
    if (engine.loopPlayer != nullptr)
    {
        const auto transport = engine.loopPlayer->getTransport();
        // Either the host's transport or the loop player's own one counts as running.
        const bool running = transport.hostPlaying || transport.running;

        if (running != loopPlayerRunning || transport.bpm != loopPlayerTempo)
        {
            loopPlayerRunning = running;
            loopPlayerTempo = transport.bpm;

            // Running state and tempo are part of each pad's display state, so the whole grid is
            // redrawn at once when either changes.
            for (int i = 0; i < numPads; ++i)
                forceRepaintBox (i);

            repaint (groupRowArea (getWidth(), getHeight()));
        }
    }

    // 3. A pending full refresh ends the tick.
    if (refreshAll)
    {
        for (int i = 0; i < numPads; ++i)
            forceRepaintBox (i);

        // The group buttons are painted by the editor and have no component of their own, so their
        // strip has to be invalidated separately.
        repaint (groupRowArea (getWidth(), getHeight()));
        refreshAll = false;
        // Repainting merely schedules the drawing, so the pads marked above are painted with the
        // voice data read here.
        readVoiceStates();
        // The blink, pulse and focus steps below are skipped this time. Returning false makes tick
        // run again instead of resting, so they get their turn.
        return false;
    }

    // 4. Group states.
    bool groupsChanged = false, blinking = false;

    for (int i = 0; i < 8; ++i)
    {
        // Groups count from 1 and the array from 0. State 2 is the blinking one, and isQuiet waits
        // until all the stored states are 0.
        const int state = grid.getStopState (i + 1);
        groupsChanged = groupsChanged || state != groupStates[(size_t) i];
        groupStates[(size_t) i] = state;
        blinking = blinking || state == 2;
    }

    if (groupsChanged)
        repaint (groupRowArea (getWidth(), getHeight()));

    // 5. Blink phase.
    bool toggled = false;

    // The phase flips on each fifth completed tick, so lit and unlit last five ticks each and a
    // full blink takes ten. Pads and group buttons share this phase.
    if (++tickCount % 5 == 0)
    {
        blinkOn = ! blinkOn;
        toggled = true;

        if (blinking)
            repaint (groupRowArea (getWidth(), getHeight()));
    }

    // 6. Pulse level: 10 ticks up to 0.75, 5 down to 0. The ends are snapped, so float
    // rounding never adds a tick to the cycle.
    constexpr float pulseTop = 0.75f, snap = 1.0e-4f;

    // The level moves on even when no pad pulses. All pulsing pads read this one value and
    // therefore rise and fall together, whenever each of them started.
    if (pulseRising)
    {
        pulseLevel += 0.075f;

        if (pulseLevel >= pulseTop - snap)
        {
            pulseLevel = pulseTop;
            pulseRising = false;
        }
    }
    else
    {
        pulseLevel -= 0.15f;

        if (pulseLevel <= snap)
        {
            pulseLevel = 0.0f;
            pulseRising = true;
        }
    }

    // 7. Flashing pads.
    const auto flashNow = grid.getFlashValues();

    // A pad that has stopped flashing is missing from the new list and would not be visited again,
    // so it is redrawn once before the old list is replaced.
    for (int pad : flashingCells)
        if (! holds (flashNow, pad))
            forceRepaintBox (pad);

    flashingCells = flashNow;

    // Between two flips a flashing pad looks the same, so a repaint is needed when the phase
    // changes.
    if (toggled)
        for (int pad : flashingCells)
            repaintBox (pad);

    // 8. Pulsing pads.
    const auto pulseNow = grid.getPulseValues();

    if (! pulseNow.empty())
    {
        for (int pad : pulsingCells)
            if (! holds (pulseNow, pad))
                forceRepaintBox (pad);

        pulsingCells = pulseNow;

        // The level has just moved, so each pulsing pad is redrawn on each full tick.
        for (int pad : pulsingCells)
            forceRepaintBox (pad);
    }
    else
    {
        // The last pads to stop pulsing are drawn once more without the pulse, then forgotten,
        // which lets isQuiet become true.
        for (int pad : pulsingCells)
            forceRepaintBox (pad);

        pulsingCells.clear();
    }

    // 9. Playing voices.
    readVoiceStates();

    // 10. Keyboard focus.
    if (! focusTaken && isShowing())
    {
        // Focus can be taken only by a component that is on screen, hence the wait for isShowing.
        // It is done once, so the grid does not pull focus back from another control later.
        grabKeyboardFocus();
        focusTaken = true;
    }

    return true;
}

//==============================================================================
LaunchpadBoxBase::BoxDrawContext LaunchpadEditor::drawContext (juce::Graphics& g, float x, float y, int index,
                                                               bool hover, bool selected, bool dimmed,
                                                               bool pressed) const
{
    const auto& t = kv::currentTheme();
    LaunchpadBoxBase::BoxDrawContext c { g };
    c.x = x;
    c.y = y;
    c.index = index;
    c.hover = hover;
    c.selected = selected;
    c.dimmed = dimmed;
    c.pressed = pressed;
    // The context keeps a pointer into the current theme as well as the graphics reference, so it
    // is meant to be filled afresh for each paint and not stored.
    c.padColours = &t.padColours;
    c.padTextColour = t.textColour;
    c.padErrorColour = t.padSecondaryColour;
    return c;
}

void LaunchpadEditor::paintPad (juce::Graphics& g, float x, float y, int index,
                                const LaunchpadMediaBox::DisplayState& look, bool dimmed, bool selected)
{
    // Draws one pad at any position: its cell calls this with 0, 0 in local coordinates, and the
    // drag overlay calls it with editor coordinates and dimmed set.
    const auto record = grid.getBox (index);
    const auto& voice = voices[(size_t) index];
    auto c = drawContext (g, x, y, index, look.hover, selected, dimmed, look.pressed);
    // Readiness is about audio outputs, so boxes that make no sound count as ready without a
    // check.
    c.ready = BoxObjects::isSoundType (record.type) ? readyFor (index) : true;

    switch (static_cast<BoxType> (record.type))
    {
        case BoxType::empty:
            emptyPainter.paint (c, record, SafeJson::toInt (settings.getProperty (id_launchpadType, 1)),
                                grid.padNoteNames[(size_t) index]);
            break;
        case BoxType::note: notePainter.paint (c, record, record.noteNo); break;
        case BoxType::beat: beatPainter.paint (c, record, { look.flashOn, look.pulsing, look.pulseLevel }); break;
        // The group's state is asked for while painting and is not part of DisplayState, so a stop
        // pad shows whatever it is at that moment.
        case BoxType::stop: stopPainter.paint (c, record, { grid.getStopState (record.stopGroup), look.flashOn }); break;
        case BoxType::program: programPainter.paint (c, record, { look.flashOn, look.pulsing, look.pulseLevel }); break;
        case BoxType::sample: samplePainter.paint (c, record, voice.play); break;
        case BoxType::loop:
            loopPainter.paint (c, record, voice.play,
                               { look.flashOn, look.pulsing, look.pulseLevel, look.loopPlayerRunning,
                                 look.loopPlayerTempo });
            break;
        case BoxType::tempo: tempoPainter.paint (c, record); break;

        default:
        {
            // A type number that matches no known box is still drawn, as a grey pad marked ERR, so
            // unexpected project data stays visible.
            g.setColour (juce::Colour (0xff555555));
            g.fillRoundedRectangle (x, y, 60.0f, 60.0f, cornerRadius);
            g.setColour (juce::Colours::lightpink);
            g.setFont (LaunchpadBoxBase::nameFontSize ("ERR"));
            g.drawFittedText ("ERR", { (int) x + 3, (int) y, 54, 60 }, juce::Justification::centred, 0);

            // The pad number appears on the dragged copy, since a cell in the grid paints with
            // dimmed false.
            if (dimmed && look.hover)
            {
                g.setFont (14.0f);
                g.drawText (juce::String (index + 1), juce::Rectangle<int> ((int) x, (int) y, 57, 60),
                            juce::Justification::bottomRight);
            }
            break;
        }
    }
}

void LaunchpadEditor::paint (juce::Graphics& g)
{
    // Paints what lies beneath the child components: the panel, the stop-group row and the
    // captions. The pads and page buttons draw themselves afterwards.
    const auto& t = kv::currentTheme();
    g.fillAll (t.background (0));
    refreshAll = false;

    g.setColour (t.pageBoxColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) gridWidth, (float) gridHeight, panelRadius);

    for (int i = 0; i < 8; ++i)
    {
        const int x = padLeft + pitch * i;
        const int state = grid.getStopState (i + 1);
        // State 1 is lit steadily, state 2 during the lit half of the blink, and any other state
        // stays dark.
        const bool lit = state == 1 || (state == 2 && blinkOn);

        const auto face = lit ? t.groupButtonActiveColour : t.groupButtonColour;
        g.setColour (face);
        g.fillRoundedRectangle ((float) x, (float) groupTop, 60.0f, 60.0f, cornerRadius);

        g.setColour (kv::textColourOn (face, captionColour));
        g.setFont (kv::Fonts::roboto500->withHeight (16.0f));
        g.drawText ("stop", x, 35, 60, 25, juce::Justification::centred);
        g.setFont (20.0f);
        g.drawText (juce::String (i + 1), x, 8, 60, 50, juce::Justification::centred);

        if (holds (pressedTop, i))
        {
            g.setColour (juce::Colours::white);
            g.drawRoundedRectangle ((float) x + 1.5f, 9.5f, 57.0f, 57.0f, cornerRadius, 3.0f);
        }
    }

    g.setFont (kv::Fonts::roboto500->withHeight (16.0f));
    g.setColour (kv::textColourOn (t.pageBoxColour, captionColour));
    g.drawText ("pages", pageLeft, groupTop, 60, 60, juce::Justification::centredBottom);
}

void LaunchpadEditor::paintOverChildren (juce::Graphics& g)
{
    // JUCE calls this after the children have painted, so the lifted pads appear above the cells.
    // Painted in paint() they would be covered by the opaque cells.
    if (! dragging)
        return;

    for (int b : draggedBoxes)
    {
        const auto origin = cellOrigin (b) + dragOffset;
        LaunchpadMediaBox::DisplayState look;
        look.hover = b == hoverPad;
        look.pressed = holds (pressedPads, b);
        look.pulsing = grid.pulsing[(size_t) b];
        look.flashOn = grid.flashing[(size_t) b] && blinkOn;
        look.pulseLevel = pulseLevel;
        look.loopPlayerRunning = loopPlayerRunning;
        look.loopPlayerTempo = loopPlayerTempo;

        g.setFont (kv::Fonts::roboto500);
        paintPad (g, (float) origin.x, (float) origin.y, b, look, true, editingBox);
    }

    // The outline tells what a release would do: red for a refused drop, white for an allowed one,
    // pale yellow for an allowed one with dropClipped set.
    const auto outline = dropAllowed ? (dropClipped ? juce::Colour (0xffffea8a) : juce::Colours::white)
                                     : juce::Colour (0xfff01c00);

    for (int i : pressedPads)
    {
        // Target cells that are also lifted cells get no frame.
        if (! isPad (i) || holds (draggedBoxes, i))
            continue;

        const auto origin = cellOrigin (i);
        g.setColour (outline);
        // With a 63 pixel path starting 1.5 outside the cell, the line covers -3 to 0 on one side
        // and 60 to 63 on the other. It has to stay outside the pad's own 60 pixels.
        g.drawRoundedRectangle ((float) origin.x - 1.5f, (float) origin.y - 1.5f, 63.0f, 63.0f, cornerRadius, 3.0f);
    }
}

//==============================================================================
void LaunchpadEditor::mouseMove (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
    {
        // The hover index must change before the repaint, because displayStateOf compares the pad
        // with hoverPad. Repainted first, the old pad would keep its highlight.
        const int old = hoverPad;
        hoverTop = hoverSide = hoverPad = -1;
        repaintBox (old);
        return;
    }

    hoverAt (e.getPosition());
}

void LaunchpadEditor::hoverAt (juce::Point<int> pos)
{
    lastMousePos = pos;
    refreshAll = false;

    // At most one of the three zones gets an index. The gaps between cells have no column or row,
    // so a pointer there leaves all three at -1.
    const int column = columnAt (pos.x), row = rowAt (pos.y);
    int top = -1, side = -1, pad = -1;

    if (pos.x >= padLeft && pos.x <= padRight && pos.y >= groupTop && pos.y <= groupBottom && column >= 0)
        top = column;
    else if (pos.x >= pageLeft && pos.x <= pageRight && pos.y >= gridTop)
        side = row;
    else if (pos.x >= padLeft && pos.y >= gridTop && pos.x <= padRight && pos.y <= padBottom && column >= 0 && row >= 0)
        pad = row * 8 + column;

    if (top != hoverTop || side != hoverSide || pad != hoverPad)
    {
        const int old = hoverPad;
        hoverTop = top;
        hoverSide = side;
        hoverPad = pad;

        if (pad != old)
        {
            // Both the pad left behind and the new one need a comparison; either may be -1, which
            // repaintBox ignores.
            repaintBox (old);
            repaintBox (pad);
        }
    }

    if (hoverPad != -1)
    {
        const auto rel = pos - cellOrigin (hoverPad);
        // A square of 9 by 9 pixels near the pad's top left corner. The flag keeps its old value
        // when the pointer is not over a pad, so it has meaning only together with a hoverPad
        // other than -1.
        overStopSquare = rel.x >= 3 && rel.x <= 11 && rel.y >= 3 && rel.y <= 11;
    }
}

void LaunchpadEditor::mouseEnter (const juce::MouseEvent& e)
{
    // The pointer has moved from the pads onto a page button, and the pad must lose its highlight
    // although the editor itself was never left.
    if (e.eventComponent != this && hoverPad != -1)
    {
        const int old = hoverPad;
        hoverTop = hoverSide = hoverPad = -1;
        repaintBox (old);
    }
}

void LaunchpadEditor::mouseExit (const juce::MouseEvent&)
{
    if (hoverTop == -1 && hoverSide == -1 && hoverPad == -1)
        return;

    const int old = hoverPad;
    hoverTop = hoverSide = hoverPad = -1;

    if (isPad (old))
        repaintBox (old);
    else
        repaint();
}

void LaunchpadEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (context.onTimelineWheel)
        context.onTimelineWheel (e, wheel);
}

void LaunchpadEditor::mouseDown (const juce::MouseEvent& e)
{
    ticker.wake();

    // Presses on page buttons arrive here too because the editor listens to them. They wake the
    // ticker and are otherwise left to the button.
    if (e.eventComponent != this)
        return;

    if (hoverTop != -1)
    {
        // Type and index are remembered so that mouseUp can publish the matching release for the
        // button that was pressed, wherever the pointer is by then.
        lastPressType = LaunchpadEvent::topPress;
        lastPressIndex = hoverTop;
        publish (LaunchpadEvent::topPress, hoverTop, 127);
        return;
    }

    if (hoverSide != -1)
    {
        lastPressType = LaunchpadEvent::sidePress;
        lastPressIndex = hoverSide;
        publish (LaunchpadEvent::sidePress, hoverSide, 127);
        return;
    }

    if (hoverPad == -1)
        return;

    const bool boxEdited = settingFlag (id_boxEdited);
    const bool pageEdited = settingFlag (id_pageEdited);
    // The modes are fixed at the press. Drag and release follow these copies, so a setting that
    // changes halfway does not switch one gesture into another kind.
    pressPageEdited = pageEdited;
    pressTimelineMode = settingFlag (id_timelineActive) && ! settingFlag (id_mediaExplorerActive);

    // The order of these tests decides which mode wins: box editing over page editing, page
    // editing over the arrangement, and the stop square comes last before an ordinary pad press.
    if (boxEdited)
    {
        lastPressType = LaunchpadEvent::padPress;
        lastPressIndex = hoverPad;
        publish (LaunchpadEvent::padPress, hoverPad, 127);
        return;
    }

    if (pageEdited)
    {
        handleEditMouseDn (e, e.getPosition());
        return;
    }

    if (settingFlag (id_timelineEdited) && pressTimelineMode)
    {
        handleTimelineMouseDn (e.getPosition());
        return;
    }

    if (overStopSquare)
    {
        const auto record = grid.getBox (hoverPad);
        const int boxId = BoxObjects::boxId (pageNo(), hoverPad);

        // The square acts as a stop button while the pad's own voice plays. Otherwise the press
        // falls through and triggers the pad like a press anywhere else on it.
        if (BoxObjects::isSoundType (record.type) && voicePlaying (boxId))
        {
            if (record.type == (int) BoxType::loop)
            {
                // A loop is stopped through its whole loop group, a sample by its own box id.
                if (engine.loopPlayer != nullptr)
                    engine.loopPlayer->stopGroupNow (record.loopGroup);
            }
            else if (engine.samplePlayer != nullptr)
            {
                engine.samplePlayer->stopNow (boxId);
            }

            // Leaves before a press is recorded or published, so the pad is stopped without being
            // triggered again.
            return;
        }
    }

    lastPressType = LaunchpadEvent::padPress;
    lastPressIndex = hoverPad;
    publish (LaunchpadEvent::padPress, hoverPad, 127);
}

void LaunchpadEditor::handleEditMouseDn (const juce::MouseEvent& e, juce::Point<int> pos)
{
    // Must be read before the code below alters the selection. It later tells a click on an
    // existing selection, which clears it, from a click that has just made one.
    pressInSelection = context.selectionActive && isSelected (hoverPad);
    dragSource = hoverPad;
    const int c = hoverPad % 8, r = hoverPad / 8;

    if (e.mods.isShiftDown() || e.mods.isRightButtonDown())
    {
        if (e.mods.isShiftDown() && selectionUsable())
        {
            extendingSelection = true;
            // The earlier corners are kept because mouseDrag recomputes the dragged area from
            // scratch and joins it to them. With columns 2 to 3 selected, a shift press on column
            // 5 gives 2 to 5.
            savedSelection = { context.selStartCol, context.selStartRow, context.selEndCol, context.selEndRow };
            context.selStartCol = std::min (c, context.selStartCol);
            context.selStartRow = std::min (r, context.selStartRow);
            context.selEndCol = std::max (c, context.selEndCol);
            context.selEndRow = std::max (r, context.selEndRow);
        }
        else
        {
            extendingSelection = false;
            context.selStartCol = context.selEndCol = c;
            context.selStartRow = context.selEndRow = r;
        }

        context.selectionActive = true;
        // Here dragging stays false, which makes mouseDrag stretch a selection from this anchor
        // instead of moving boxes.
        dragAnchor = pos;
        updateAllMediaBoxes();
        repaint();
        return;
    }

    // A press inside the selection keeps it, so the group can be dragged as one; a press elsewhere
    // selects that single cell.
    if (! pressInSelection)
    {
        context.selectionActive = true;
        dragAnchor = pos;
        context.selStartCol = context.selEndCol = c;
        context.selStartRow = context.selEndRow = r;
    }

    draggedBoxes.clear();

    for (int col = context.selStartCol; col <= context.selEndCol; ++col)
        for (int row = context.selStartRow; row <= context.selEndRow; ++row)
            if (boxTypeAt (row * 8 + col, 100) != 0)
                draggedBoxes.push_back (row * 8 + col);

    // From here pressedPads lists the targets in the same order as draggedBoxes lists the sources.
    // moveLiftedBoxes pairs them by position, so neither list may be sorted or filtered alone.
    pressedPads = draggedBoxes;
    dragging = true;
    dragTarget = -1;
    dropAllowed = true;
    // No pad release follows a page-editing press.
    lastPressType = 100;
    dragOffset = {};
    updateAllMediaBoxes();
    repaint();
}

void LaunchpadEditor::handleTimelineMouseDn (juce::Point<int>)
{
    if (boxTypeAt (hoverPad, 100) == 0)
        return;

    dragSource = hoverPad;
    draggedBoxes = { hoverPad };
    dragging = true;
    editedBox = -1;
    dragOffset = {};
    // No pad release follows an arrangement press.
    lastPressType = 100;

    // The receiver gets a clone, so its changes do not touch the box in the project.
    if (context.onTimelineDragStart)
        context.onTimelineDragStart (pageBox (hoverPad).clone());

    updateAllMediaBoxes();
    repaint();
}

void LaunchpadEditor::mouseDrag (const juce::MouseEvent& e)
{
    ticker.wake();

    if (e.eventComponent != this)
        return;

    const auto pos = e.getPosition();
    const auto previousOffset = dragOffset;
    // Measured from the press and not from the last event, so rounding errors do not add up over a
    // long drag.
    dragOffset = (e.position - e.mouseDownPosition).roundToInt();

    if (pressPageEdited && ! dragging)
    {
        const auto a = dragAnchor;
        const int dx = dragOffset.x, dy = dragOffset.y;
        // Taking the smaller edge and the absolute length makes the area come out the same way for
        // a drag in any direction.
        const int left = std::min (a.x, a.x + dx), right = left + std::abs (dx);
        const int top = std::min (a.y, a.y + dy), bottom = top + std::abs (dy);
        const int l = std::max (left - padLeft, 0), rr = std::max (std::min (right, padRight) - padLeft, 0);
        const int t = std::max (top - gridTop, 0), b = std::max (std::min (bottom, padBottom) - gridTop, 0);
        // Whole division turns a distance from the grid's edge into a cell: two and a half pitches
        // give index 2. The limit of 7 covers a point at the far edge, and the spacing after a
        // cell counts as part of it.
        const int x1 = std::min (l / pitch, 7), y1 = std::min (t / pitch, 7);
        const int x2 = std::min (rr / pitch, 7), y2 = std::min (b / pitch, 7);

        if (extendingSelection)
        {
            // Joined with the saved corners and not with the current ones, so pulling the pointer
            // back shrinks the extension again, but never below the selection it started from.
            context.selStartCol = std::min (x1, savedSelection[0]);
            context.selStartRow = std::min (y1, savedSelection[1]);
            context.selEndCol = std::max (x2, savedSelection[2]);
            context.selEndRow = std::max (y2, savedSelection[3]);
        }
        else
        {
            context.selStartCol = x1;
            context.selStartRow = y1;
            context.selEndCol = x2;
            context.selEndRow = y2;
        }

        updateAllMediaBoxes();
        repaint();
        return;
    }

    if (pressPageEdited && dragging)
    {
        const bool inside = pos.x >= padLeft && pos.x <= padRight && pos.y >= gridTop && pos.y <= padBottom;

        if (context.selectionActive)
        {
            if (inside)
            {
                const int p = getBoxNo (pos.x, pos.y);

                // The targets are worked out again when the pointer reaches another cell. In a gap
                // they stay as they were, so the preview does not flicker on the way.
                if (p != dragTarget)
                {
                    dragTarget = p;

                    if (p != -1)
                        pressedPads = getDraggedBoxes (p);
                }
            }
        }
        else if (inside)
        {
            const int p = getBoxNo (pos.x, pos.y);

            if (p == -1)
            {
                pressedPads.clear();
                return;
            }

            // Without a selection, which a page press can clear in the middle of a drag, one
            // target cell is tracked and the release swaps two boxes.
            if (p != dragTarget)
            {
                dragTarget = p;
                pressedPads = { p };
            }
        }

        repaint();
        return;
    }

    if (pressTimelineMode && dragging)
    {
        if (context.onTimelineDragMove)
            context.onTimelineDragMove (pos.x, pos.y);

        // Tests the offset from before this move, so the repaint that wipes the pad's last
        // position still happens as it leaves the grid to the right.
        if (padLeft + pitch * (dragSource % 8) + previousOffset.x <= gridWidth)
            repaint();
    }
}

std::vector<int> LaunchpadEditor::getDraggedBoxes (int target)
{
    // Columns and rows shift separately. Grabbed at pad 9 and held over pad 20, the group moves 3
    // columns and 1 row, so a lifted pad 10 lands on 21. Added as one number, a shift could wrap a
    // box into the next row.
    const int shiftX = target % 8 - dragSource % 8, shiftY = target / 8 - dragSource / 8;
    std::vector<int> result;
    bool fits = true;

    for (int b : draggedBoxes)
    {
        const int c = b % 8 + shiftX, r = b / 8 + shiftY;

        if (c < 0 || c > 7 || r < 0 || r > 7)
        {
            fits = false;
            break;
        }

        result.push_back (r * 8 + c);
    }

    // If one box would leave the grid, the whole group stays at its last fitting place, which
    // keeps its shape and its pairing with draggedBoxes.
    if (! fits)
        result = pressedPads;

    // A target is free if it is empty or is one of the cells being vacated, so a group may move
    // onto part of its own old area.
    dropAllowed = std::all_of (result.begin(), result.end(), [this] (int cell)
    {
        return boxTypeAt (cell, 100) == 0 || holds (draggedBoxes, cell);
    });

    return result;
}

//==============================================================================
void LaunchpadEditor::mouseUp (const juce::MouseEvent& e)
{
    ticker.wake();
    // The event may come from a page button with coordinates of its own, so the position is
    // converted to the editor's before any cell lookup.
    const auto pos = e.getEventRelativeTo (this).getPosition();

    if (dragging)
    {
        // Cleared before the drop is handled, because displayStateOf hides lifted cells while it
        // is set and the repaints there have to bring them back.
        dragging = false;

        if (pressTimelineMode && ! pressPageEdited)
        {
            if (context.onTimelineDrop)
                context.onTimelineDrop();
        }
        else
        {
            dropLiftedBoxes (pos);
        }
    }

    // Runs after the drop, which may have cleared the selection, and also when nothing was
    // dragged, such as after stretching a selection.
    if (selectionUsable())
        trimSelection (pos);

    // No move came during the press: the hover mark goes to the cell under the pointer now.
    if (e.eventComponent == this)
        hoverAt (pos);

    // The value 100 means that no press is waiting for its release.
    if (lastPressType == 100)
        return;

    const int releaseType = lastPressType == LaunchpadEvent::topPress    ? LaunchpadEvent::topRelease
                          : lastPressType == LaunchpadEvent::sidePress   ? LaunchpadEvent::sideRelease
                                                                         : LaunchpadEvent::padRelease;
    // Reset before publishing, so one press leads to one release.
    lastPressType = 100;
    publish (releaseType, lastPressIndex, 0);
}

void LaunchpadEditor::dropLiftedBoxes (juce::Point<int> pos)
{
    int t = getBoxNo (pos.x, pos.y);

    // A release in a gap or outside the pads uses the last target seen during the drag.
    if (t == -1)
        t = dragTarget;
    else
        dragTarget = t;

    // Released where it was grabbed, the gesture is a click and moves nothing. On a cell selected
    // beforehand it removes the selection; on a new one the single-cell selection stays.
    if (t == dragSource)
    {
        pressedPads.clear();

        if (pressInSelection)
        {
            clearSelection();
            editedBox = -1;
            extendingSelection = false;
            postProjectChanged();
        }

        updateAllMediaBoxes();
        repaint();
        return;
    }

    // Boxes that a load or a conversion holds stay where they are: such a drop changes
    // nothing, leaves no undo point and says why.
    if (liftedBoxesHeld())
    {
        pressedPads.clear();

        if (engine.hooks.alert)
            engine.hooks.alert (LoaderRetry::busyTitle, LoaderRetry::busyText);

        updateAllMediaBoxes();
        repaint();
        return;
    }

    // The undo point comes first, so a drop refused for an occupied cell leaves one too.
    context.saveState();

    if (context.selectionActive)
    {
        // The sizes must match because moveLiftedBoxes reads pressedPads by the index of each
        // lifted box. They differ, for example, when a controller pressed or released a pad during
        // the drag.
        if (dropAllowed && ! draggedBoxes.empty() && pressedPads.size() == draggedBoxes.size())
            moveLiftedBoxes();
        else
            pressedPads.clear();
    }
    else
    {
        swapLiftedBox();
    }

    updateAllMediaBoxes();
    repaint();
    postProjectChanged();
}

bool LaunchpadEditor::liftedBoxesHeld() const
{
    const int page = pageNo();

    auto held = [this, page] (const std::vector<int>& pads)
    {
        return std::any_of (pads.begin(), pads.end(), [this, page] (int pad)
        {
            return pad >= 0 && context.isBoxHeld (BoxObjects::boxId (page, pad));
        });
    };

    // Targets are checked along with sources, since a swap would also take away the box in the
    // target cell. Entries of -1 are passed over.
    return held (draggedBoxes) || held (pressedPads);
}

void LaunchpadEditor::moveLiftedBoxes()
{
    const int page = pageNo();
    const size_t count = draggedBoxes.size();
    Context::IdPairs moves, voiceRenames;

    // All lifted boxes are stopped before any of them changes its id, so stopBoxSample still sees
    // each one at its old place.
    for (size_t j = 0; j < count; ++j)
        stopBoxSample (pageBox (draggedBoxes[j]));

    for (size_t j = 0; j < count; ++j)
    {
        const auto box = pageBox (draggedBoxes[j]);
        const int newId = BoxObjects::boxId (page, pressedPads[j]);
        moves.emplace_back (BoxObjects::boxId (page, draggedBoxes[j]), newId);

        // The old id is taken from the box itself, and boxes without one are left out. Boxes that
        // make no sound have no voice to rename, so this list may be shorter than the list of
        // moves.
        if (const int oldId = BoxObjects::getInt (box, id_id, 0); oldId != 0 && BoxObjects::isSoundBox (box))
            voiceRenames.emplace_back (oldId, newId);
    }

    // Boxes that a load or a conversion holds stay where they are, voices and all.
    if (context.moveBoxes (moves) && engine.samplePlayer != nullptr)
        engine.samplePlayer->moveVoices (voiceRenames);

    // The marks and lists describe the old places, so they are cleared once the ids have been
    // worked out from them.
    clearSelection();
    editedBox = -1;
    pressedPads.clear();
    extendingSelection = false;
    postProjectChanged();
    publish (LaunchpadEvent::modelChanged, 0, 0);
}

void LaunchpadEditor::swapLiftedBox()
{
    if (draggedBoxes.empty())
        return;

    // A swap concerns the first lifted box alone, even if more were lifted.
    const int s = draggedBoxes.front();

    if (boxTypeAt (s, 100) == 0)
    {
        pressedPads.clear();
        return;
    }

    stopBoxSample (pageBox (s));

    // Dropped on itself or without a target, the box stays where it is; its voice has been stopped
    // all the same.
    if (! pressedPads.empty() && pressedPads.front() != -1 && pressedPads.front() != s)
    {
        const int q = pressedPads.front();
        const int page = pageNo();
        const int sId = BoxObjects::boxId (page, s), qId = BoxObjects::boxId (page, q);
        stopBoxSample (pageBox (q));

        // The voices go with their boxes, choke lists and the arrangement with their ids.
        if (context.swapBoxes (sId, qId) && engine.samplePlayer != nullptr)
            engine.samplePlayer->moveVoices ({ { sId, qId }, { qId, sId } });
    }

    pressedPads.clear();
    publish (LaunchpadEvent::modelChanged, 0, 0);
}

void LaunchpadEditor::trimSelection (juce::Point<int> pos)
{
    const auto before = std::array<int, 4> { context.selStartCol, context.selStartRow, context.selEndCol,
                                             context.selEndRow };
    // A cell with no box in the project counts as empty here.
    bool allEmpty = true;

    for (int c = before[0]; c <= before[2]; ++c)
        for (int r = before[1]; r <= before[3]; ++r)
            allEmpty = allEmpty && boxTypeAt (r * 8 + c, 0) == 0;

    const bool single = before[0] == before[2] && before[1] == before[3];

    if (allEmpty && ! single)
    {
        // An area without boxes shrinks to its top left cell. A single empty cell is exempt from
        // this and stays selected.
        context.selEndCol = context.selStartCol;
        context.selEndRow = context.selStartRow;
        repaint();
        postProjectChanged();
        return;
    }

    // The starting values lie outside 0 to 7, so the first box found sets all four limits. With
    // boxes on pads 10 and 20, a selection of columns 1 to 5 and rows 0 to 3 shrinks to columns 2
    // to 4 and rows 1 to 2.
    int minC = 8, maxC = -1, minR = 8, maxR = -1;

    for (int c = before[0]; c <= before[2]; ++c)
    {
        for (int r = before[1]; r <= before[3]; ++r)
        {
            if (grid.getBox (r * 8 + c).type != 0)
            {
                minC = std::min (minC, c);
                maxC = std::max (maxC, c);
                minR = std::min (minR, r);
                maxR = std::max (maxR, r);
            }
        }
    }

    // Still -1 when no occupied cell was found, in which case the selection keeps its corners.
    if (maxC >= 0)
    {
        context.selStartCol = minC;
        context.selEndCol = maxC;
        context.selStartRow = minR;
        context.selEndRow = maxR;
    }

    hoverPad = getBoxNo (pos.x, pos.y);

    if (before != std::array<int, 4> { context.selStartCol, context.selStartRow, context.selEndCol, context.selEndRow })
        repaint();

    postProjectChanged();
}
