#pragma once

#include "state/Context.h"

#include <juce_gui_basics/juce_gui_basics.h>

/*
    Minimal panels that hold the places of the main screen's parts still to be built: each one
    keeps the operations the main panel and the top-level editor call, and paints a framed area
    with its name so the layout can be seen.
*/

/** A framed area with a name, in the current theme. */
class StandInPanel : public juce::Component
{
public:
    explicit StandInPanel (juce::String name);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInPanel)
};

/** The on-screen pad grid: 8 x 8 pads and 8 page buttons, 583 x 583. A click on a pad publishes
    a press and a release on LaunchpadInEvents; the five bus subscriptions are made and dropped
    as the top-level editor switches panels, each only once. */
class PadGridStandIn : public juce::Component, public juce::Timer
{
public:
    static constexpr int gridWidth = 583, gridHeight = 583;

    explicit PadGridStandIn (Context& context);
    ~PadGridStandIn() override;

    /** Marks the grid active and (re)starts its 50 ms timer. */
    void activate();

    /** Marks it inactive and stops its timer. */
    void deactivate();

    /** Subscribes to LaunchpadInEvents, the page model, PlayerEvents, PosInfoEvents and
        ModalEvents, each only while its id is -1. */
    void subscribeEvents();

    /** Drops every subscription made. */
    void unsubscribeEvents();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    int launchpadInId = -1, pageModelId = -1, playerId = -1, posInfoId = -1, modalId = -1;
    bool active = false;
    bool focusTaken = false;
    int launchpadType = 1;
    int markedPad = -1;

    /** Takes the keyboard focus once after an editor closed. */
    void timerCallback() override;

private:
    int padAt (juce::Point<int>) const;

    Context& context;
    int pressedPad = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadGridStandIn)
};

/** The box editor host: follows pad presses while open. */
class BoxEditorStandIn : public StandInPanel
{
public:
    explicit BoxEditorStandIn (Context& context);
    ~BoxEditorStandIn() override;

    /** Starts following pad presses (once). */
    void subscribeEvents();

    /** Stops following pad presses and closes the box shown. */
    void destruct();

    int subscriptionId = -1;

private:
    Context& context;
};

/** The page editor toolbar. */
class PageEditorStandIn : public StandInPanel
{
public:
    PageEditorStandIn() : StandInPanel ("Page editor") {}

    bool keyPressed (const juce::KeyPress&) override { return false; }
};

/** The arrangement editor. */
class TimelineEditorStandIn : public StandInPanel
{
public:
    TimelineEditorStandIn() : StandInPanel ("Arrangement") {}

    bool keyPressed (const juce::KeyPress&) override { return false; }
    void open() {}
    void close() {}
};

/** The media explorer. */
class MediaExplorerStandIn : public StandInPanel
{
public:
    MediaExplorerStandIn() : StandInPanel ("Media explorer") {}

    void destruct() {}
    void updateToolbarState() {}
};
