#pragma once

#include "app/PluginProcessor.h"
#include "state/Ids.h"
#include "state/PosInfoEvents.h"
#include "ui/boxes/BeatBoxEditor.h"

#include "support/Json.h"
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace velmor::test
{

inline juce::MouseEvent mouseAt (juce::Component& c, float x, float y)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
             now, { x, y }, now, 1, false };
}

/** Records every ModalEvents command and its payload, in order, with the settings writes of
    "beatGroup" in between (as -1 entries), so the order of both can be checked. */
struct ModalRecorder : juce::ValueTree::Listener
{
    explicit ModalRecorder (Context& c) : context (c)
    {
        id = context.modalEvents.subscribe ([this] (ModalTypes type, juce::var payload) {
            types.push_back ((int) type);
            payloads.push_back (payload);
        });
        context.settings.addListener (this);
    }

    ~ModalRecorder() override
    {
        context.settings.removeListener (this);
        context.modalEvents.unsubscribe (id);
    }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        if (property == id_beatGroup)
        {
            types.push_back (-1);
            payloads.push_back (context.settings.getProperty (id_beatGroup));
        }
    }

    Context& context;
    int id = -1;
    std::vector<int> types;
    std::vector<juce::var> payloads;
};

/** A processor whose page 0 holds a beat box at pad 5, shown in a beat box editor with a clock
    of its own (milliseconds) for the click cycle. */
struct BeatRig
{
    static constexpr const char* fourTracks =
        R"({"s": 16, "g": [{"n": 36, "d": [100]}, {"n": 38, "d": [131, 90]}, {"n": 42, "d": []}, {"n": 46, "d": [129, 70]}]})";

    explicit BeatRig (const juce::String& beatJson = fourTracks, int group = 1)
    {
        box = BoxObjects::getBox (p.context.data, 0, 5);
        auto* o = box.getDynamicObject();
        o->setProperty (id_type, 2);
        o->setProperty (id_group, group);
        o->setProperty (id_color, 3);
        o->setProperty (id_name, "Beat");
        o->setProperty (id_data, parseJson (beatJson));

        editor.setBounds (0, 0, 460, 600);
        editor.now = [this] { return clock; };
        show();
    }

    ~BeatRig() { editor.leaveBox(); }

    void show() { editor.showBox (box, p.settings.getProperty (id_lastBeat), p.context.data[id_pages][0]); }

    juce::var data() const { return box[id_data]; }
    juce::var track (int row) const { return box[id_data][id_g][row]; }

    void click (float x, float y)
    {
        editor.mouseDown (mouseAt (editor, x, y));
        editor.mouseUp (mouseAt (editor, x, y));
    }

    /** Clicks step `step` of row `row` in the middle of its cell. */
    void clickCell (int row, int step)
    {
        click (editor.gridLeft() + ((float) step + 0.5f) * editor.cellWidth, BeatBoxEditor::gridY + (float) row * 12.0f + 6.0f);
    }

    /** Types into a text field as the user does: its handler runs on the change. */
    static void type (juce::TextEditor& field, const juce::String& text)
    {
        field.setText (text, false);

        if (field.onTextChange)
            field.onTextChange();
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }

    ZBAudioProcessor p;
    BeatBoxEditor editor { p };
    juce::var box;
    juce::int64 clock = 1000000;
};

} // namespace velmor::test
