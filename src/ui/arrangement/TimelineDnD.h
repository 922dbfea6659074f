#pragma once

#include "engine/LoopPlayerProcessor.h"
#include "project/TimelineGroupEntry.h"
#include "state/Context.h"
#include "ui/main/GridServices.h"
#include "ui/main/HostPosition.h"
#include "ui/widgets/Scrollbar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class SamplePlayerProcessor;

/** What the arrangement editor reaches of the engine besides the Context. Missing players are
    skipped: without a loop player the transport reads as stopped. */
struct ArrangementEngine
{
    Context& context;
    LoopPlayerProcessor* loopPlayer = nullptr;
    SamplePlayerProcessor* samplePlayer = nullptr;
    GridHooks hooks;   // the processor's alerts and questions

    /** Read instead of the loop player's view when set (tests drive the transport with it). */
    std::function<TransportState()> transportView;

    TransportState transport() const
    {
        if (transportView)
            return transportView();

        return loopPlayer != nullptr ? loopPlayer->getTransport() : TransportState {};
    }
};

/**
    The arrangement grid: one row per bar, a bar-number column (the ruler with the start and end
    markers) and one column per track (loop groups 1 to 8, then sample tracks 1 to 4), with a
    vertical scrollbar. It draws the parsed arrangement of the Context (timelineRuns), its
    selection and drag previews and the play cursor; it selects runs by click, Control-click,
    Shift-click and a right-button rectangle; it moves, resizes and drops runs, and takes boxes
    dragged from the pad grid through the Context's hooks.

    Every edit records one undo snapshot, changes the "timeline" rows only through the Context's
    TimelineParser and re-parses (updateTimes). While the arrangement is open (projectReady), a
    change of what it reads from a box that a cell names (cleared, converted, given a new file,
    marked by a failed load; not a volume or a pan), heard on the Context's boxChanges, re-parses
    it too, as the opening did.

    Message thread only: the transport is read from the loop player's atomic views and the host
    position from a HostPosition that the position handler (audio thread) writes.
*/
class TimelineDnD : public juce::Component,
                    public juce::Timer,
                    private juce::ValueTree::Listener
{
public:
    explicit TimelineDnD (ArrangementEngine engine);
    ~TimelineDnD() override;

    //==============================================================================
    // Geometry: 30-pixel cells 3 pixels apart; column 0 is the ruler, column c > 0 shows track c - 1.
    static constexpr int cellSize = 30;
    static constexpr int gap = 3;
    static constexpr int pitch = cellSize + gap;
    static constexpr int gridX = 8;
    static constexpr int gridY = 1;
    static constexpr int columnCount = 13;
    static constexpr int visibleRows = 16;
    static constexpr int markerStripX = 39;
    static constexpr int markerStripWidth = 397;
    static constexpr int viewLength = visibleRows * pitch - gap;   // 525

    /** Column 0..12 under x (a shared edge belongs to the left column), or -1. */
    static int columnAt (int x) noexcept;

    /** Visible row 0..15 under y, or -1. */
    static int rowAt (int y) noexcept;

    /** Top-left corner of a cell in visible row `row` of column `column`. */
    static juce::Point<int> cellOrigin (int column, int row) noexcept { return { gridX + pitch * column, gridY + pitch * row }; }

    /** Height of a run over `bars` bars. */
    static int runHeight (int bars) noexcept { return pitch * bars - gap; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** The 100 ms step: auto-scroll of a rubber band, play state, cursor and follow. */
    void tick();

    /** Re-parses the arrangement at the project tempo, refreshes the scroll range and the
        selection's copies and sets the arrangement's message. */
    void updateTimes (bool repaint);

    /** Points the pad grid at the box of `entry`: its page is shown and its pad selected. */
    void highlightOnLaunchpad (const TimelineGroupEntry& entry);

    /** Recomputes the limits derived from the geometry (on every project re-initialisation). */
    void computeLimits();

    /** Moves the view so that `row` is the first visible bar (clamped), with the scrollbar. */
    void scrollTo (int row);

    /** Subscribes the host-position handler once; unsubscribeEvents cancels it. */
    void subscribeEvents();
    void unsubscribeEvents();

    /** The cell of (bar, track) in the parsed arrangement; an empty cell of that bar and track
        when either lies outside it. */
    TimelineGroupEntry cellAt (int bar, int track) const;

    //==============================================================================
    // Selection
    void toggleSelect (TimelineGroupEntry entry, bool add);
    void shiftSelect (TimelineGroupEntry entry);
    void unselect();

    /** Selects every run of the arrangement, each once, in bar and track order. */
    void selectAll();

    /** Stops the own playback and starts it again from `bar`. */
    void playFromTime (int bar);

    //==============================================================================
    // Drag, move and drop
    bool isDragValid() const;
    void moveBar();
    void moveMultiBar();

    /** The pad grid's drag of a box: start, move (pad-grid coordinates), drop. */
    void padDragStart (const juce::var& box);
    void padDragMove (int x, int y);
    void padDrop();

    //==============================================================================
    // Geometry derived at project initialisation
    double cursorPitch = pitch;
    int cursorMaxY = gridY + visibleRows * cellSize + (visibleRows - 1) * gap;
    int selectionMinY = gridY - 2;
    int selectionMaxY = cursorMaxY + 2;
    juce::Rectangle<int> sampleDropZone;
    int loopDropZoneWidth = cellSize + 2 * gap;
    int previewWidth = cellSize + 4;

    // View and playback
    int firstRow = 0;
    float scrollPosition = 0.0f;
    int totalRows = 99;
    kv::Scrollbar scrollbar { 0 };
    bool timelineActive = false;
    double playPosition = 0.0;
    double lastPlayPosition = 0.0;
    int timeSigNumerator = 4;
    bool playing = false;
    bool hostPlayingSeen = false;
    bool localPlayingSeen = false;
    bool cacheDirty = true;
    int cachedThemeId = -1;
    int positionSubscriberId = -1;
    const std::shared_ptr<HostPosition> host;

    // Markers as last drawn
    bool startMarkerActive = false, startMarkerVisible = false;
    bool endMarkerActive = false, endMarkerVisible = false;
    float startMarkerBar = 0.0f, endMarkerBar = 0.0f;

    // The arrangement's message
    juce::String messageText;
    bool messageIsError = false;
    bool messageIsWarning = false;
    bool messageMultiLine = false;
    juce::String lastReportedMessage;

    // Pointer and selection
    int hoverColumn = -1, hoverRow = -1, hoverBar = -1;
    int lastMouseX = 0, lastMouseY = 0;
    bool rightButtonDown = false;
    bool selectionActive = false;
    TimelineGroupEntry focusEntry;
    std::vector<TimelineGroupEntry> selectedRuns;
    bool rectSelecting = false;
    int rectAnchorBar = -1, rectAnchorTrack = -1, rectCurrentBar = -1, rectCurrentTrack = -1;
    int resizeZone = 0;                // 0 none, 1 top edge, 2 bottom edge
    int resizeRow = -1;                // the visible row whose band the pointer is in
    bool markerHoverStart = false, markerHoverEnd = false;
    bool projectReady = false;

    // Drag
    TimelineGroupEntry pressedEntry;
    int pressedRunStart = 0;
    juce::Point<int> pressPoint;
    bool dragging = false;
    bool multiDrag = false;
    int dragStartFirstRow = 0;
    int dragX = 0;
    int dragDeltaX = 0, dragDeltaY = 0;
    int multiDeltaBars = 0, multiDeltaTracks = 0;
    int resizeRoom = 0;
    int targetStartBar = 0, targetTrack = 0;
    juce::Rectangle<int> previewRect;
    bool dropValid = false;
    bool showDropPreview = false;
    bool padDragActive = false;
    bool padDragOutside = false;
    bool dragOutLeft = false;

    //==============================================================================
    std::function<void()> onSelectionChanged;
    std::function<void()> onSelectionCleared;
    std::function<void (double bar)> onTempStartChanged;
    std::function<void()> onMessageChanged;
    std::function<void()> onEdited;
    std::function<void()> onDragOutLeft;

    /** The pointer in the grid's coordinates now; the desktop's while the grid is on screen. */
    std::function<juce::Point<int>()> currentMousePosition;

private:
    struct MoveData
    {
        int sourceBar = 0, sourceTrack = 0, targetBar = 0, targetTrack = 0;
        BoxType kind = BoxType::empty;
        int boxId = 0;
        int length = 1;
        juce::var sample;
    };

    void timerCallback() override { tick(); }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void boxesChanged (const std::vector<int>& ids);

    // Painting
    void renderStaticTimeline (juce::Graphics&);
    void renderOverlay (juce::Graphics&);
    void paintLoopBar (juce::Graphics&, int x, int y, const TimelineGroupEntry& entry, int row, bool trackAudible, bool ghost);
    void paintSampleBar (juce::Graphics&, int x, int y, const TimelineGroupEntry& entry, bool trackAudible, bool ghost);
    void paintSelectionBox (juce::Graphics&, const TimelineGroupEntry& entry);
    void paintRunText (juce::Graphics&, const TimelineGroupEntry& entry, juce::Rectangle<float> cell, juce::Justification);
    void paintErrorMark (juce::Graphics&, int x, int y);
    void paintMarkers (juce::Graphics&);
    juce::Colour runColour (const TimelineGroupEntry& entry, bool trackAudible) const;
    bool trackPlays (int track) const;
    bool isBeingDragged (const TimelineGroupEntry& entry) const;

    // Pointer
    void hoverAt (juce::Point<int> position);
    void updateResizeZone (int column, int y);
    void updateMarkerHover (int column, int row, int y);
    void clickCell (const TimelineGroupEntry& cell, const juce::ModifierKeys&);
    void rulerClick (int x);
    void selectRectangle (int firstBar, int lastBar, int firstTrack, int lastTrack);
    void addRunOnce (const TimelineGroupEntry& cell);
    void publishSelection();
    void announce (const std::function<void()>& callback);   // then marks the layer dirty and repaints
    void clearPadSelection();
    bool isFocusCell (const TimelineGroupEntry& entry) const;
    void pressRun (int column, int row, int y);
    void dragRun (juce::Point<int> position);
    void releaseRun (const juce::MouseEvent&);
    void resizeRun();
    bool isMultiMoveValid() const;

    // Edits
    void startEdit();
    TimelineParser& parser() { return context.timelineParser; }

    void scrollbarMoved (float position);
    void scanMessages();
    bool transportPlaying() const;

    Context& context;
    juce::ValueTree& settings;
    ArrangementEngine engine;
    juce::Image staticCache;
    int boxChangesId = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimelineDnD)
};
