#pragma once

#include "state/ActivityBell.h"
#include "state/Context.h"
#include "ui/main/GridGeometry.h"
#include "ui/main/GridInbox.h"
#include "ui/main/LaunchpadBoxPainters.h"
#include "ui/main/PadFileDrop.h"
#include "ui/main/PageEditCommands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class LoopPlayerProcessor;
class LaunchpadEditor;
class SamplePlayerProcessor;
class SampleTools;

/** What the pad grid reaches of the engine besides the Context. Missing players are skipped. */
struct GridEngine
{
    Context& context;
    LoopPlayerProcessor* loopPlayer = nullptr;
    std::function<int()> outputChannels;   // the processor's total output channels
    GridHooks hooks;                       // spinner, alerts and questions of the processor

    /** Its sample loader imports drops and converts loops; without one (and without `loader`)
        every loader request is refused. */
    SamplePlayerProcessor* samplePlayer = nullptr;

    /** Used instead of the sample player's loader when set; it must outlive the grid. */
    GridLoader* loader = nullptr;
};

/** One pad cell: keeps the state it was last painted with and paints through the grid. */
class LaunchpadMediaBox : public juce::Component
{
public:
    struct DisplayState
    {
        bool hover = false, pressed = false, selected = false, hidden = false;
        bool flashOn = false, pulsing = false;
        float pulseLevel = 0.0f;
        bool loopPlayerRunning = false;
        int loopPlayerTempo = 120;

        /** Any flag differs, or the pulse level by more than 0.01. */
        bool differsFrom (const DisplayState& other) const noexcept;
    };

    LaunchpadMediaBox (LaunchpadEditor& grid, int index);

    void paint (juce::Graphics&) override;

    const int index;
    DisplayState state;

private:
    LaunchpadEditor& grid;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaunchpadMediaBox)
};

/** One page button of the right-hand column: sends the side-button press and release. */
class LaunchpadPageBox : public juce::Component
{
public:
    LaunchpadPageBox (LaunchpadInEvents& events, int index);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    const int index;
    bool current = false;
    int colourIndex = 0;
    bool pressed = false;

private:
    LaunchpadInEvents& events;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaunchpadPageBox)
};

/**
    The on-screen pad grid: the 8 x 8 pads of the shown page, the group row above them and the
    page column beside them, laid out like the controller.

    Mouse presses become the controller's events; in page editing the mouse selects rectangles
    and moves or swaps boxes; in arrangement editing it hands a lifted box to the arrangement.
    It carries out the page edit commands that arrive on ModalEvents, and takes audio files
    dropped from the desktop or the media explorer onto an empty pad. A 50 ms timer applies
    what other threads delivered, animates blinking, pulsing and playing pads, and keeps the
    loader jobs it started (conversions, imports) going until they end.

    Threads. Everything here runs on the message thread. Controller presses are published on
    the audio thread: the grid's handler then only queues them in the GridInbox, which the
    timer drains; the position, player and page-model handlers only set flags there. Painting
    reads grid records through LaunchpadData::getBox copies and voice state from a snapshot
    that each tick takes. The grid changes the project model and the voice table only through
    the Context's and the sample player's operations; it takes no audio lock itself.
*/
class LaunchpadEditor : public juce::Component,
                        public juce::FileDragAndDropTarget,
                        public juce::DragAndDropTarget
{
public:
    static constexpr int numPads = 64;
    static constexpr int forgetMarkedPad = 101;   // event type: forget the highlighted pad

    explicit LaunchpadEditor (GridEngine engine);
    ~LaunchpadEditor() override;

    //==============================================================================
    /** Shown as the controller panel: subscribes and starts the 50 ms timer. */
    void activate();

    /** Hidden: unsubscribes and stops the timer. */
    void deactivate();

    void subscribeEvents();
    void unsubscribeEvents();

    /** One timer step; tests call it directly. A step that finds nothing moving (no voice,
        transport, blink, pulse, held button, queued event or loader job) rests the timer until
        the Context's activity bell rings or the grid's own input wakes it. */
    void tick();

    /** True when the last step found nothing that moves. */
    bool isQuiet() const;

    /** Applies one grid event on the message thread (what the bus handler does there). */
    void applyGridEvent (const LaunchpadEvent& event);

    //==============================================================================
    int getBoxNo (int x, int y) const noexcept { return GridGeometry::padAt (x, y); }
    int getBoxIDatXY (int x, int y);
    bool isEmptyBoxAtXY (int x, int y);

    void forceRepaintBox (int index);
    void repaintBox (int index);
    void updateAllMediaBoxes();

    /** Silences the voice of a sample or loop box object and ends its loop group's run. */
    void stopBoxSample (const juce::var& box) { commands.stopBoxSample (box); }

    /** The target cells of the lifted boxes for a pointer over pad `target`; sets dropAllowed. */
    std::vector<int> getDraggedBoxes (int target);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override {}
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** Draws pad `index` of the shown page at (x, y) from its record (cells and lifted boxes). */
    void paintPad (juce::Graphics&, float x, float y, int index, const LaunchpadMediaBox::DisplayState& look,
                   bool dimmed, bool selected);

    //==============================================================================
    // Audio files from the desktop and items from the media explorer, dropped on an empty pad.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    /** Called with every ModalEvents command on the message thread: the page edit commands. */
    std::function<void (ModalTypes, const juce::var&)> onModalEvent;

    /* Members by thread contract. All are message only: the audio thread's handlers reach
       the grid only through `inbox`, and the voice state shown comes from the engine. */

    //==============================================================================
    // Message only: what the grid works on.
    GridEngine engine;
    Context& context;
    juce::ValueTree& settings;
    LaunchpadData& grid;
    LaunchpadInEvents& launchpadEvents;

    // Any-write, message-read: what the bus handlers deliver, drained by the timer.
    const std::shared_ptr<GridInbox> inbox;

    //==============================================================================
    // Message only: pointer, selection and timer state.
    bool active = false;
    bool focusTaken = false;
    std::vector<int> pressedPads, pressedTop, pressedSide;
    int hoverPad = -1;
    int editedBox = -1;
    int lastPressType = 100;
    bool refreshAll = false;
    bool hostPlaying = false;

    // Animation.
    int tickCount = 0;
    bool blinkOn = false;
    bool pulseRising = true;
    float pulseLevel = 0.0f;
    std::array<int, 8> groupStates {};
    std::vector<int> flashingCells, pulsingCells, playingCells;

    bool dragging = false;
    std::vector<int> draggedBoxes;
    bool dropAllowed = true, dropClipped = false;

    int launchpadSubscription = -1, pageModelSubscription = -1, playerSubscription = -1,
        modalSubscription = -1, positionSubscription = -1;

    // Loader jobs: page edit commands with the loop tempo conversions, and file drops.
    std::unique_ptr<SampleTools> sampleTools;   // loop detection of dropped files
    std::unique_ptr<GridLoader> ownLoader;
    GridLoader& loader;
    PageEditCommands commands;
    PadFileDrop drop;
    int dragOverCell = -1;   // pad under a media explorer drag, -1 for none

    std::vector<std::unique_ptr<LaunchpadPageBox>> pageButtons;
    std::vector<std::unique_ptr<LaunchpadMediaBox>> padCells;

    /** Message only: voice state of the shown page's pads, taken at each tick. */
    struct VoiceView
    {
        VoicePlayState play;
        int outputPair = 0;
    };
    std::array<VoiceView, numPads> voices {};

    /** Started by activate, stopped by deactivate. */
    RestingTimer ticker { context.activity, [this] { tick(); } };

private:
    /** The drop cell under a point: the box id of an empty pad of the shown page, else 0. */
    int emptyDropBoxAt (juce::Point<int> point);

    /** The tick's work; false when a full refresh ended it early. */
    bool step();

    int pageNo() const;
    bool settingFlag (const juce::Identifier& id) const;
    juce::var pageBox (int pad) const;
    int boxTypeAt (int pad, int whenMissing) const;
    bool isSelected (int pad) const noexcept;
    bool selectionUsable() const noexcept;
    void clearSelection();
    void postProjectChanged();
    void publish (int type, int index, int velocity);
    LaunchpadMediaBox::DisplayState displayStateOf (int index, bool forced) const;
    void readVoiceStates();
    bool voicePlaying (int boxId);
    bool readyFor (int index) const;

    void applyQueuedEvents();
    /** Marks the group button, page strip or pad under `pos` as hovered and repaints the pads
        whose mark changed. */
    void hoverAt (juce::Point<int> pos);
    void handleEditMouseDn (const juce::MouseEvent&, juce::Point<int> pos);
    void handleTimelineMouseDn (juce::Point<int> pos);
    void dropLiftedBoxes (juce::Point<int> pos);
    bool liftedBoxesHeld() const;   // a lifted box or a target cell is held by a load
    void moveLiftedBoxes();
    void swapLiftedBox();
    void trimSelection (juce::Point<int> pos);

    LaunchpadBoxBase::BoxDrawContext drawContext (juce::Graphics&, float x, float y, int index, bool hover,
                                                  bool selected, bool dimmed, bool pressed) const;

    // Message only, used by the grid alone.
    int launchpadType = 1;
    int hoverTop = -1, hoverSide = -1;
    bool overStopSquare = false;
    bool editingBox = false;
    int keyboardPart = 0;
    int lastPressIndex = 0;
    bool loopPlayerRunning = false;
    int loopPlayerTempo = 120;
    juce::Point<int> lastMousePos;
    bool pressPageEdited = false, pressTimelineMode = false;
    int dragSource = -1, dragTarget = -1;
    bool pressInSelection = false;
    juce::Point<int> dragAnchor, dragOffset;
    bool extendingSelection = false;
    std::array<int, 4> savedSelection { -1, -1, -1, -1 };

    LaunchpadEmptyBox emptyPainter;
    LaunchpadSampleBox samplePainter;
    LaunchpadLoopBox loopPainter;
    LaunchpadNoteBox notePainter;
    LaunchpadStopBox stopPainter;
    LaunchpadTempoBox tempoPainter;
    LaunchpadBeatBox beatPainter;
    LaunchpadProgramBox programPainter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaunchpadEditor)
};
