#pragma once

#include "state/Context.h"
#include "ui/boxes/BeatBoxEditor.h"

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

/** The box editor host: follows pad presses while open and shows the beat editor for a beat
    box; other kinds show nothing yet. */
class BoxEditorStandIn : public StandInPanel
{
public:
    explicit BoxEditorStandIn (ZBAudioProcessor& processor);
    ~BoxEditorStandIn() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Starts following pad presses (once). */
    void subscribeEvents();

    /** Stops following pad presses and closes the box shown. */
    void destruct();

    /** Shows the box at a pad of the shown page ("pageNo"), leaving the one shown before. */
    void showPad (int pad);

    int subscriptionId = -1;
    BeatBoxEditor beatEditor;

private:
    void leaveBox();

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
