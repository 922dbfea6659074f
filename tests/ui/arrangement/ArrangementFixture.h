#pragma once

#include "state/PlayerEvents.h"
#include "support/TimelineFixture.h"
#include "ui/arrangement/TimelineEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace velmor::test
{

/** The arrangement grid over a Context whose rows the test writes, with loop and sample boxes
    that have loaded voices (so the parser finds their audio), a transport the test sets and
    synthesized mouse events in the grid's coordinates. */
class ArrangementGrid : public TimelineEdit
{
protected:
    void SetUp() override
    {
        TimelineEdit::SetUp();
        grid.setBounds (0, 0, 462, 530);
    }

    /** A loop box of `group` (1 to 8) with a voice; extra properties after the defaults. */
    void addLoop (int boxId, int group, BoxProperties extra = {})
    {
        setBox (context, boxId, { { id_type, 6 }, { id_group, group }, { id_length, 1 }, { id_name, "Loop " + juce::String (boxId) },
                                  { id_id, boxId } });
        setBox (context, boxId, extra);
        addLoadedSlot (context, boxId, 1000);
    }

    /** A sample box with a voice. */
    void addSample (int boxId, BoxProperties extra = {})
    {
        setBox (context, boxId, { { id_type, 5 }, { id_name, "Hit " + juce::String (boxId) }, { id_id, boxId } });
        setBox (context, boxId, extra);
        addLoadedSlot (context, boxId, 1000);
    }

    /** `count` empty rows with their loop and sample lists, written into the model. */
    void makeRows (int count)
    {
        juce::String json ("[");

        for (int i = 0; i < count; ++i)
            json << (i > 0 ? ", " : "") << "{\"l\": [0, 0, 0, 0, 0, 0, 0, 0], \"s\": [{}, {}, {}, {}]}";

        setTimeline (context, (json + "]").toRawUTF8());
        parse();
    }

    /** A loop run of `boxId` in `group` (0-based) over bars first..last. */
    void putLoop (int first, int last, int group, int boxId)
    {
        parser().dropLoop (first, group, boxId, last - first + 1);
    }

    /** Re-parses through the grid, as an edit does. */
    void refresh() { grid.updateTimes (true); }

    //==============================================================================
    static juce::Point<int> cellCentre (int column, int row)
    {
        return TimelineDnD::cellOrigin (column, row) + juce::Point<int> (15, 15);
    }

    juce::MouseEvent event (juce::Point<int> position, juce::ModifierKeys mods = {}, std::optional<juce::Point<int>> down = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &grid, &grid, now, down.value_or (position).toFloat(), now, 1, false };
    }

    void move (juce::Point<int> p) { grid.mouseMove (event (p)); }

    /** Move, press and release at one point. */
    void click (juce::Point<int> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        move (p);
        grid.mouseDown (event (p, mods));
        grid.mouseUp (event (p, mods));
    }

    /** Move to `from`, press, drag in steps to `to` and release there. */
    void dragFromTo (juce::Point<int> from, juce::Point<int> to,
                     juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        move (from);
        grid.mouseDown (event (from, mods));

        for (int step = 1; step <= 4; ++step)
            grid.mouseDrag (event (from + (to - from) * step / 4, mods, from));

        grid.mouseUp (event (to, mods, from));
    }

    static juce::ModifierKeys ctrl() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier); }
    static juce::ModifierKeys shift() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier); }
    static juce::ModifierKeys right() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

    /** The selected runs as "bar:track" pairs, in selection order. */
    juce::String selection() const
    {
        juce::StringArray runs;

        for (const auto& run : grid.selectedRuns)
            runs.add (juce::String (run.startRow) + ":" + juce::String (run.column));

        return runs.joinIntoString (" ");
    }

    juce::String sampleCell (int row, int track) { return juce::JSON::toString (parser().getSample (row, track), true); }

    TransportState transport;
    TimelineDnD grid { ArrangementEngine { context, nullptr, nullptr, {}, [this] { return transport; } } };
};

// The window over sixteen rows: box 1 (group 1) over bars 2-5 in group 1 and the sample box 3 at
// bar 0 of sample track 1.
class ArrangementWindow : public TimelineEdit
{
protected:
    void SetUp() override
    {
        TimelineEdit::SetUp();
        setBox (context, 1, { { id_type, 6 }, { id_group, 1 }, { id_length, 1 }, { id_id, 1 } });
        setBox (context, 3, { { id_type, 5 }, { id_id, 3 } });
        addLoadedSlot (context, 1, 1000);
        addLoadedSlot (context, 3, 1000);
        parser().dropLoop (2, 0, 1, 4);
        parser().dropSample (0, 8, 3, 0, 0.0f);

        window.setBounds (602, 20, 466, 662);
        window.subscribeEvents();
    }

    void TearDown() override { window.unsubscribeEvents(); }

    TimelineDnD& grid() { return window.timelineDnD; }

    /** Records every click handler of the toolbar instead of running it. */
    void recordClicks()
    {
        const std::pair<kv::Button*, const char*> buttons[] = {
            { &window.copyBtn, "copy" }, { &window.pasteBtn, "paste" }, { &window.cutBtn, "cut" },
            { &window.delBtn, "delete" }, { &window.undoBtn, "undo" }, { &window.redoBtn, "redo" } };

        for (auto [button, name] : buttons)
            button->onClick = [this, n = juce::String (name)] { clicks.push_back (n); };
    }

    std::vector<juce::String> clicks;
    GridHooks hooks;
    TransportState transport;
    TimelineEditor window { ArrangementEngine { context, nullptr, nullptr, hooks, [this] { return transport; } } };
};

/** Records the PlayerEvents published while it lives, as their types. */
struct PlayerEventRecorder
{
    PlayerEventRecorder() { id = PlayerEvents::subscribe ([this] (PlayerEvent& e) { types.push_back (e.type); }); }
    ~PlayerEventRecorder() { PlayerEvents::unsubscribe (id); }

    int id = -1;
    std::vector<int> types;
};

} // namespace velmor::test
