/*
 * Drives the tempo, stop and note box panels through a host and checks what each edit leaves in
 * the stored box, the settings and the recorded messages. A typical test puts a JSON box on a pad,
 * presses that pad so the host shows the matching panel, then calls the widgets' handlers directly
 * in place of a user. The var that put returns shares its object with the project, so an edit made
 * in place can be read back through it. Note box edits are also checked against the last-note
 * template in the settings, and sounding notes through a MIDI subscription that lives as long as
 * the rig.
 */
#include "BoxEditorTestSupport.h"

#include "beats/MidiMappings.h"
#include "state/MidiEvents.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace
{

//==============================================================================
TEST (TempoBoxPanel, TheFieldStoresOnlyTemposFrom40To280)
{
    struct Case
    {
        const char* typed;
        int storedWhileTyping;   // the box's "bpm" after the edit
        const char* shownAfter;  // the field once it lost the focus
        int storedAfter;
    };

    // Typing stores a value only if it is already in range, while leaving the field clamps the
    // text. For example, 300 leaves the box at 100 while typed and becomes 280 on leaving, 7
    // becomes 40, and an empty field falls back to the stored 100.
    const Case cases[] {
        { "150", 150, "150", 150 },
        { "300", 100, "280", 280 },
        { "7", 100, "40", 40 },
        { "", 100, "100", 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        HostRig rig;
        const auto box = rig.put (0, 2, R"({"type":7,"bpm":100})");
        rig.press (2);
        rig.pads.clear();

        auto& panel = rig.host.tempoBoxEditor;
        // The false suppresses the change notification, so the edit is handled once, by the
        // explicit call to bpmTyped.
        panel.bpmEditor.setText (c.typed, false);
        panel.bpmTyped();
        EXPECT_EQ ((int) box[id_bpm], c.storedWhileTyping);

        panel.bpmLeft();
        EXPECT_EQ (panel.bpmEditor.getText(), c.shownAfter);
        EXPECT_EQ ((int) box[id_bpm], c.storedAfter);
    }
}

TEST (TempoBoxPanel, TheFieldTakesThreeDigitsAndLeavingBeforeAFillChangesNothing)
{
    HostRig rig;
    auto& panel = rig.host.tempoBoxEditor;
    // No box is shown yet, so even the valid tempo 77 has nowhere to go and leaving the field must
    // not announce a change.
    panel.bpmEditor.setText ("77", false);
    panel.bpmLeft();
    EXPECT_EQ (rig.count (rig.pads, LaunchpadEvent::modelChanged), 0);

    const auto box = rig.put (0, 2, R"({"type":7,"bpm":100})");
    rig.press (2);
    rig.host.setBounds (0, 0, 464, 677);
    panel.bpmEditor.grabKeyboardFocus();
    // Selects the three digits already there so the insertion replaces them; otherwise no room
    // would be left under the three-digit limit. Of "-1a2345" the sign and the letter are dropped
    // and the digits are cut to 123.
    panel.bpmEditor.setHighlightedRegion ({ 0, 3 });
    panel.bpmEditor.insertTextAtCaret ("-1a2345");
    EXPECT_EQ (panel.bpmEditor.getText(), "123");
}

TEST (TempoBoxPanel, ThePositionPanelReportsItsValuesAndTheTempoPanelMovesIt)
{
    HostRig rig;
    auto& position = rig.host.tempoBoxEditor.positionComponent;
    EXPECT_EQ (position.getBounds(), juce::Rectangle<int> (287, 480, 175, 65));
    EXPECT_EQ (position.xField.getText(), "287");
    EXPECT_EQ (position.hField.getText(), "0");

    std::vector<int> reported;
    // A second position panel without an owner, which lets the callback be tested both unset and
    // set.
    PositionComponent own (287, 480);
    own.okButton.onClick();   // no callback: nothing happens
    own.setValues (287, 480, 0, 0);
    own.onPositionChange = [&] (int x, int y, int w, int h) { reported = { x, y, w, h }; };
    own.okButton.onClick();
    EXPECT_EQ (reported, (std::vector<int> { 287, 480, 0, 0 }));

    // OK applies only x and y here: the panel moves to 10, 20 but keeps its 175 by 65 size
    // although 300 by 400 was entered.
    position.setValues (10, 20, 300, 400);
    position.okButton.onClick();
    EXPECT_EQ (position.getBounds(), juce::Rectangle<int> (10, 20, 175, 65));
}

//==============================================================================
TEST (StopBoxPanel, ChoosingAllStoresGroup0AndShowingABoxStoresItsGroup)
{
    HostRig rig;
    const auto box = rig.put (0, 6, R"({"type":3,"group":4})");
    rig.press (6);

    EXPECT_EQ ((int) rig.settings[id_last_stop_group], 4) << "showing a box reports its group";
    EXPECT_EQ (rig.count (rig.pads, LaunchpadEvent::modelChanged), 1);

    // Entry 0 of the list is "All". Choosing it must overwrite the group in the box and in the
    // settings, and it announces a second change after the one made by showing the box.
    rig.host.stopBoxEditor.groupCombo.select (0, true);
    EXPECT_EQ ((int) box[id_group], 0);
    EXPECT_EQ ((int) rig.settings[id_last_stop_group], 0);
    EXPECT_EQ (rig.count (rig.pads, LaunchpadEvent::modelChanged), 2);

    // A box stored without a group gains the property as soon as it is shown, so merely opening
    // the panel writes to the box.
    const auto noGroup = rig.put (0, 7, R"({"type":3})");
    rig.press (7);
    EXPECT_EQ (jsonOf (noGroup), R"({"type": 3, "group": 0})") << "opens on \"All\"";
}

TEST (BoxPanels, TheJsonButtonsPostTheBoxAsText)
{
    HostRig rig;
    const auto stop = rig.put (0, 0, R"({"type":3,"group":2})");
    const auto tempo = rig.put (0, 1, R"({"type":7,"bpm":99})");
    const auto note = rig.put (0, 2, R"({"type":1,"no":36,"group":1,"name":"BD"})");

    // Pairs each pad with the button of the panel that pressing the pad brings up, so the loop can
    // treat the three box types alike.
    const std::pair<int, MyIconButton*> buttons[] { { 0, &rig.host.stopBoxEditor.importBtn },
                                                    { 1, &rig.host.tempoBoxEditor.importBtn },
                                                    { 2, &rig.host.noteBoxEditor.importBtn } };

    for (const auto& [pad, button] : buttons)
    {
        rig.press (pad);
        const auto before = jsonOf (rig.boxAt (0, pad));
        // Emptied after the press so that the first entry recorded below comes from the button.
        rig.modals.clear();
        rig.payloads.clear();
        button->onClick();

        ASSERT_EQ (rig.modals, std::vector<int> { (int) ModalTypes::textModalShow });
        // The second argument of toString is false, which gives JSON spread over several lines
        // instead of one.
        EXPECT_EQ (rig.payloads[0].toString(), juce::JSON::toString (rig.boxAt (0, pad), false));
        EXPECT_TRUE (rig.payloads[0].toString().contains ("\n")) << "multi-line";
        EXPECT_EQ (jsonOf (rig.boxAt (0, pad)), before);
    }
}

//==============================================================================
/** A host showing a note box of group 1, with the notes it sends recorded. */
struct NotePanel : HostRig
{
    // The box is shown before the subscription starts, so a note sent while the panel opens would
    // not be in the list.
    explicit NotePanel (const juce::String& json = R"({"type":1,"no":40,"group":1,"color":3,"name":"X"})")
    {
        box = put (0, 8, json);
        press (8);
        midiId = MidiEvents::subscribe ([this] (int offset, bool on, int note, int velocity, int g) {
            notes.push_back ({ offset, on ? 1 : 0, note, velocity, g });
        });
    }

    // The subscribed callback captures this and writes to notes, so it has to be removed before
    // the members are destroyed.
    ~NotePanel() { MidiEvents::unsubscribe (midiId); }

    NoteBoxEditor& panel = host.noteBoxEditor;
    juce::var box;
    int midiId = -1;
    // Each entry holds offset, 1 for on or 0 for off, note, velocity and group, in that order.
    std::vector<std::array<int, 5>> notes;
};

TEST (NoteBoxPanel, StepsAreRefusedAtTheEndsButStillSound)
{
    // Pointers to members let both ends of the note range run the same steps: 127 cannot go up and
    // 0 cannot go down.
    for (const auto& [start, button] : { std::pair { 127, &NoteBoxEditor::nextNoteBtn }, std::pair { 0, &NoteBoxEditor::prevNoteBtn } })
    {
        NotePanel rig (R"({"type":1,"no":)" + juce::String (start) + R"(,"group":1,"name":"X"})");
        (rig.panel.*button).onMouseDown();
        (rig.panel.*button).onClick();

        EXPECT_EQ (jsonOf (rig.box), jsonOf (parseJson (R"({"type":1,"no":)" + juce::String (start) + R"(,"group":1,"name":"X"})")));
        ASSERT_EQ (rig.notes.size(), 2u);
        EXPECT_EQ (rig.notes[0][2], start);
        EXPECT_EQ (rig.notes[1][2], start);
    }
}

TEST (NoteBoxPanel, AuditionSendsANoteOnAt80To109AndItsNoteOff)
{
    NotePanel rig;

    // Any velocity from 80 to 109 is accepted, so the press is repeated 20 times to try more than
    // one value. Each round gives two events, hence the 40 below.
    for (int i = 0; i < 20; ++i)
    {
        rig.panel.playBtn.onMouseDown();
        rig.panel.playBtn.onClick();
    }

    ASSERT_EQ (rig.notes.size(), 40u);

    // Events come in pairs, the note-on at an even index and its note-off right after it. The
    // note-off carries offset 1 and velocity 0.
    for (size_t i = 0; i < rig.notes.size(); i += 2)
    {
        const auto on = rig.notes[i], off = rig.notes[i + 1];
        EXPECT_EQ (on[0], 0);
        EXPECT_EQ (on[1], 1);
        EXPECT_EQ (on[2], 40);
        EXPECT_GE (on[3], 80);
        EXPECT_LE (on[3], 109);
        EXPECT_EQ (on[4], 1);
        EXPECT_EQ (off, (std::array<int, 5> { 1, 0, 40, 0, 1 }));
    }
}

TEST (NoteBoxPanel, AStepTakesTheNoteAndItsAbbreviationAsName)
{
    NotePanel rig;
    rig.panel.nextNoteBtn.onMouseDown();
    rig.panel.nextNoteBtn.onClick();

    // The tables are indexed by group minus one, so group 1 reads row 0. The step goes from note
    // 40 to 41.
    const auto expected = rig.processor.midiMappings.groupNoteAbbrs[0][41];
    EXPECT_EQ ((int) rig.box[id_no], 41);
    EXPECT_EQ (rig.box[id_name].toString(), expected);
    EXPECT_EQ (rig.panel.nameField.getText(), expected);
    EXPECT_EQ ((int) rig.settings[id_last_note][id_no], 41);
    EXPECT_EQ (rig.settings[id_last_note][id_name].toString(), expected);
    EXPECT_EQ (rig.notes[0][2], 41) << "the new note sounds";

    rig.panel.noteCombo.select (60, true);
    EXPECT_EQ ((int) rig.box[id_no], 60);
    EXPECT_EQ (rig.notes.size(), 2u) << "the drop-down does not sound";
}

TEST (NoteBoxPanel, TypedNamesKeepFiveCharacters)
{
    NotePanel rig;
    // The accented letter takes two bytes in UTF-8, so the limit must count characters and not
    // bytes. The literal is split because "12" would otherwise be read as part of the hex escape.
    rig.panel.nameField.setText (juce::CharPointer_UTF8 ("Kick\xc3\xa9" "12"), false);
    rig.panel.nameTyped();

    const juce::String expected (juce::CharPointer_UTF8 ("Kick\xc3\xa9"));
    EXPECT_EQ (rig.panel.nameField.getText(), expected);
    EXPECT_EQ (rig.box[id_name].toString(), expected);
    EXPECT_EQ (rig.settings[id_last_note][id_name].toString(), expected);
}

TEST (NoteBoxPanel, Icon0ClearsOnlyIconPresent)
{
    NotePanel rig (R"({"type":1,"no":40,"group":1,"name":"X","iconPresent":true,"iconNo":12})");
    // Choosing icon 0 turns the flag off but keeps number 12 in both the box and the template. A
    // later choice of 30 sets the flag again and replaces the number.
    rig.panel.iconPicker.select (0, true);

    EXPECT_FALSE ((bool) rig.box[id_icon_present]);
    EXPECT_EQ ((int) rig.box[id_icon_no], 12);
    EXPECT_FALSE ((bool) rig.settings[id_last_note][id_icon_present]);
    EXPECT_EQ ((int) rig.settings[id_last_note][id_icon_no], 12);

    rig.panel.iconPicker.select (30, true);
    EXPECT_TRUE ((bool) rig.box[id_icon_present]);
    EXPECT_EQ ((int) rig.box[id_icon_no], 30);
}

TEST (NoteBoxPanel, AnIconNumberBeyondEveryIntIsShownWithoutHarm)
{
    // A tampered project: the panel reads the icon through the clamping reader and leaves
    // the stored value alone.
    NotePanel rig (R"({"type":1,"no":40,"group":1,"name":"X","iconPresent":true,"iconNo":1e300})");
    // Showing the box in the constructor has already read the icon. A plain cast of 1e300 to int
    // would be undefined behaviour, since the value does not fit.
    EXPECT_DOUBLE_EQ ((double) rig.box[id_icon_no], 1e300);
    EXPECT_TRUE ((bool) rig.box[id_icon_present]);
}

TEST (NoteBoxPanel, ColourAndGroupGoIntoBoxAndTemplateAndTheGroupRenamesTheNotes)
{
    NotePanel rig;
    rig.pads.clear();
    rig.panel.colourPicker.select (22, true);
    EXPECT_EQ ((int) rig.box[id_color], 22);
    EXPECT_EQ ((int) rig.settings[id_last_note][id_color], 22);
    EXPECT_EQ (rig.count (rig.pads, LaunchpadEvent::modelChanged), 1);

    rig.panel.groupCombo.select (2, true);
    EXPECT_EQ ((int) rig.box[id_group], 2);
    EXPECT_EQ ((int) rig.settings[id_last_note][id_group], 2);
    EXPECT_EQ (rig.box[id_name].toString(), "X") << "the name stays";
    // Group 2 reads row 1 of the names, and the list is relabelled at once without touching the
    // box's own name.
    EXPECT_EQ (rig.panel.noteCombo.list.list.items[40].label,
               "40 - " + rig.processor.midiMappings.groupNoteNames[1][40]);
}

TEST (NoteBoxPanel, AGroup0BoxNamesNoNotesFromAKeyMap)
{
    // Group 0 has no row in the per-group tables, as the index would be -1, so the labels fall
    // back to a fixed text.
    NotePanel rig (R"({"type":1,"no":40,"group":0,"name":"X"})");
    EXPECT_EQ (rig.panel.noteCombo.list.list.items[3].label, "3 - Group 0!!!");

    rig.panel.nextNoteTypeBtn.onMouseDown();
    rig.panel.nextNoteTypeBtn.onClick();
    EXPECT_EQ ((int) rig.box[id_no], 40) << "no drum types without a key map";

    // Pressing the mouse button is enough to make the step. Without a group the name comes from
    // the general note names.
    rig.panel.nextNoteBtn.onMouseDown();
    EXPECT_EQ (rig.box[id_name].toString(), rig.processor.midiMappings.noteNames[41]);
}

TEST (NoteBoxPanel, ANoteOfNoTypeStepsToItselfAndStillSounds)
{
    NotePanel rig;
    const auto& types = rig.processor.midiMappings.groupNoteTypes[0];
    const auto untyped = std::find (types.begin(), types.end(), 0);
    // Without an untyped note the iterator would be the end, and its distance from the start would
    // not be a valid note.
    ASSERT_NE (untyped, types.end());

    const int note = (int) (untyped - types.begin());
    // Changes the box behind the panel's back, so the pad is pressed again to make the panel show
    // the new note.
    rig.box.getDynamicObject()->setProperty (id_no, note);
    rig.press (8);
    // Only the mouse press is simulated, so a single event is expected and no note-off follows.
    rig.panel.prevNoteTypeBtn.onMouseDown();

    EXPECT_EQ ((int) rig.box[id_no], note);
    ASSERT_EQ (rig.notes.size(), 1u);
    EXPECT_EQ (rig.notes[0][2], note);
}

} // namespace
