#pragma once

#include "state/Context.h"
#include "ui/legacy/LegacyLookAndFeels.h"
#include "ui/legacy/MyButtons.h"
#include "ui/legacy/MyColourPicker.h"
#include "ui/legacy/MyCombos.h"
#include "ui/legacy/MyIconPicker.h"
#include "ui/legacy/ThemesOld.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class MidiMappings;

/**
    The panel of a note box: the MIDI note it sends (from the group's drum key map, by steps,
    or to the next note of the same drum type), its name, colour, icon and group, an audition
    button and a button that shows the box as JSON text.

    It edits the box inside the project model and mirrors every value into the settings object
    "lastNote", from which new note boxes start. A box of group 0 has no key map: its notes are
    named by pitch and none shares a drum type.
*/
class NoteBoxEditor : public juce::Component
{
public:
    NoteBoxEditor (Context& context, MidiMappings& midiMappings);
    ~NoteBoxEditor() override;

    void paint (juce::Graphics&) override;

    /** Shows `boxToEdit` (inside `pageArray`), copying its name, icon keys and note into
        `lastNoteTemplate` (the settings object "lastNote"). */
    void showBox (const juce::var& boxToEdit, const juce::var& lastNoteTemplate, const juce::var& pageArray);

    /** Lets the box go; the handlers that need a box do nothing until the next showBox. */
    void leaveBox();

    /** Makes `n` the box's note and its abbreviation the box's name; refused outside 0 to 127,
        for the current note and before a box is shown. */
    void setNoteNo (int n);

    /** The nearest note of the same drum type, upwards or downwards and round the ends; the
        current note when none (or the note has no type). */
    int sameTypeNote (bool upwards) const;

    /** The group drop-down: "1 - <key map name>" to "8 - <key map name>". */
    void updateGroupCombo();

    /** The note drop-down: "n - <note name>" for the current group, keeping its selection. */
    void updateNotesCombo();

    /** Audition: a note-on of the current note at velocity 80 to 109, and its note-off. */
    void soundNote();
    void stopNote();

    juce::String noteName (int note) const;
    juce::String abbreviation (int note) const;
    int noteType (int note) const;

    /** The controls' handlers (public so that tests can run them). */
    void nameTyped();
    void colourChosen (int value);
    void iconChosen (int value);
    void groupChosen (int value);

    static const std::array<int, 16> colourChoices;

    bool editEnabled = false;
    int noteNo = 0;
    int group = 1;
    int colour = 1;
    juce::var box;
    juce::var lastNote;
    juce::var page;

    /** Draws the audition velocity's random part, 0 to 29 (tests put their own). */
    std::function<int()> randomOffset;

    ThemesOld old;
    MyLookAndFeel look;
    MyScrollableCombo noteCombo { old.scrollableCombo, 0 };
    MyIconButton prevNoteBtn, nextNoteBtn, prevNoteTypeBtn, nextNoteTypeBtn;
    juce::TextEditor nameField;
    MyIconButton playBtn, importBtn;
    MyColourPicker colourPicker { old.colourPicker };
    MyIconPicker iconPicker { old.iconPicker };
    MyScrollableCombo groupCombo { old.scrollableCombo, 0 };

private:
    void initControls();
    void setBoth (const juce::Identifier& key, const juce::var& value);

    Context& context;
    MidiMappings& midiMappings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteBoxEditor)
};
