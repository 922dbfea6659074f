/*
 * Edits one MIDI note box: its note, name, colour, icon and group, with buttons that sound the
 * note while held. showBox takes the box, the template for the last note and the page, and copies
 * the note, group and colour into members that the handlers work from. A change is written to the
 * template and to the box, and then the shown page is reparsed. Note names, abbreviations and
 * types come from the key map of the current group, so the note list is rebuilt when the group
 * changes.
 */
#include "ui/boxes/NoteBoxEditor.h"

#include "beats/MidiMappings.h"
#include "state/BoxObjects.h"
#include "state/Ids.h"
#include "state/MidiEvents.h"
#include "ui/boxes/BoxPanelParts.h"
#include "ui/resources/Mui.h"

// The values offered by the colour picker, in its order. The chosen number is stored in the box as
// it stands, so changing an entry changes what is saved.
const std::array<int, 16> NoteBoxEditor::colourChoices { 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 14, 22, 16, 17, 19 };

namespace
{
int randomAuditionOffset()
{
    // One generator per thread, seeded at the first call and kept, so repeated presses draw from a
    // running sequence. The result lies between 0 and 29.
    thread_local juce::Random random = []
    {
        juce::Random r;
        r.setSeedRandomly();
        return r;
    }();

    return random.nextInt (30);
}
}

NoteBoxEditor::NoteBoxEditor (Context& c, MidiMappings& mappings)
    : randomOffset (randomAuditionOffset),
      prevNoteBtn (old.iconButton, kv::Mui::_expand_less, {}, 280, 10, 25),
      nextNoteBtn (old.iconButton, kv::Mui::_expand_more, {}, 308, 10, 25),
      prevNoteTypeBtn (old.iconButton, kv::Mui::_chevron_left, {}, 336, 10, 25),
      nextNoteTypeBtn (old.iconButton, kv::Mui::_chevron_right, {}, 364, 10, 25),
      playBtn (old.iconButton, kv::Mui::_volume_up, "Play", 281, 45, 110),
      importBtn (old.iconButton, kv::Mui::_import_export, {}, 400, 45, 25),
      context (c),
      midiMappings (mappings)
{
    // An opaque component must cover its whole area itself, which paint does by filling the
    // background first.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    initControls();
}

NoteBoxEditor::~NoteBoxEditor()
{
    // The field was given a look held by this panel; it has to let go of it before the members are
    // destroyed.
    nameField.setLookAndFeel (nullptr);
}

void NoteBoxEditor::initControls()
{
    noteCombo.setSize (85, 10, 185, 250);
    noteCombo.onChange = [this] (int n) { setNoteNo (n); };
    addAndMakeVisible (noteCombo);
    updateNotesCombo();

    // Each note button sounds the note it leads to on press and stops it on release.
    const std::pair<MyIconButton*, std::function<int()>> steps[] {
        { &prevNoteBtn, [this] { return noteNo - 1; } },
        { &nextNoteBtn, [this] { return noteNo + 1; } },
        { &prevNoteTypeBtn, [this] { return sameTypeNote (false); } },
        { &nextNoteTypeBtn, [this] { return sameTypeNote (true); } },
    };

    for (const auto& [button, target] : steps)
    {
        // The target is a function run at the press, so it starts from the note shown then. It is
        // copied by name because a structured binding can't be captured directly in C++17.
        button->onMouseDown = [this, target = target]
        {
            // At the ends of the range setNoteNo refuses the step: pressing "previous" on note 0
            // keeps note 0 and sounds it again.
            setNoteNo (target());
            soundNote();
        };
        button->onClick = [this] { stopNote(); };
        addAndMakeVisible (*button);
    }

    BoxPanelParts::initField (*this, nameField, look, { 85, 45, 185, 25 });
    nameField.onTextChange = [this] { nameTyped(); };

    playBtn.onMouseDown = [this] { soundNote(); };
    playBtn.onClick = [this] { stopNote(); };
    addAndMakeVisible (playBtn);

    importBtn.setTooltip ("Import/export loop");
    importBtn.onClick = [this] { BoxPanelParts::showAsJson (context, box); };
    addAndMakeVisible (importBtn);

    for (const auto value : colourChoices)
        colourPicker.grid.addItem (value);

    colourPicker.setSize (85, 85, 100, 4, alignDefault);
    colourPicker.onChange = [this] (int value) { colourChosen (value); };
    addAndMakeVisible (colourPicker);

    for (int icon = 0; icon <= 155; ++icon)
        iconPicker.grid.addItem (icon);

    iconPicker.setSize (140, 85, 186, 6, alignDefault);
    iconPicker.setTooltip ("Icon picker");
    iconPicker.onChange = [this] (int value) { iconChosen (value); };
    addAndMakeVisible (iconPicker);

    groupCombo.setSize (195, 85, 195, 150);
    groupCombo.onChange = [this] (int value) { groupChosen (value); };
    addAndMakeVisible (groupCombo);
    updateGroupCombo();
}

//==============================================================================
void NoteBoxEditor::showBox (const juce::var& boxToEdit, const juce::var& lastNoteTemplate, const juce::var& pageArray)
{
    box = boxToEdit;
    lastNote = lastNoteTemplate;
    page = pageArray;
    noteNo = BoxObjects::getInt (box, id_no, 0);
    group = BoxObjects::getInt (box, id_group, 0);
    colour = BoxObjects::getInt (box, id_color, 0);

    const bool iconPresent = box[id_icon_present];

    if (auto* templ = lastNote.getDynamicObject())
    {
        // The template is changed in place, so whoever shares the object sees the values. Its
        // group and colour are not taken over here.
        templ->setProperty (id_name, box[id_name].toString());
        templ->setProperty (id_icon_present, iconPresent);
        templ->setProperty (id_icon_no, box[id_icon_no]);
        templ->setProperty (id_no, noteNo);
    }

    iconPicker.select (iconPresent ? BoxObjects::getInt (box, id_icon_no, 0) : 0, false);
    // Needs the new group to be set already, and comes before the selection because it rebuilds
    // the list and restores the old choice.
    updateNotesCombo();   // named for the box's group
    noteCombo.select (noteNo, false);
    colourPicker.select (colour, false);
    nameField.setText (box[id_name].toString(), false);
    updateGroupCombo();
    groupCombo.select (group, false);
    editEnabled = true;
    repaint();
}

// With editing off and the box released, note changes, icon changes and sounding are ignored until
// showBox runs again.
void NoteBoxEditor::leaveBox()
{
    editEnabled = false;
    box = juce::var();
}

//==============================================================================
juce::String NoteBoxEditor::noteName (int note) const
{
    if (group == 0)
        return "Group 0!!!";

    // Groups count from 1 and the tables from 0, so group 3 reads entry 2. A group without a table
    // falls back to the general note name.
    if (LaunchpadData::isGroup (group) && juce::isPositiveAndBelow (group - 1, (int) midiMappings.groupNoteNames.size()))
        return midiMappings.groupNoteNames[(size_t) group - 1][note];

    return midiMappings.noteNames[note];
}

juce::String NoteBoxEditor::abbreviation (int note) const
{
    // Group 0 has no key map: the note's pitch name stands in.
    if (LaunchpadData::isGroup (group) && juce::isPositiveAndBelow (group - 1, (int) midiMappings.groupNoteAbbrs.size()))
        return midiMappings.groupNoteAbbrs[(size_t) group - 1][note];

    return midiMappings.noteNames[note];
}

// Type 0 stands for "no type known", which sameTypeNote takes as a reason to stay where it is.
int NoteBoxEditor::noteType (int note) const
{
    if (LaunchpadData::isGroup (group) && juce::isPositiveAndBelow (group - 1, (int) midiMappings.groupNoteTypes.size()))
        return midiMappings.groupNoteTypes[(size_t) group - 1][(size_t) note];

    return 0;
}

// Accepts notes 0 to 127 while a box is shown. Choosing the current note does nothing, so its
// typed name survives; a new note replaces the name with the abbreviation from the group's key
// map.
void NoteBoxEditor::setNoteNo (int n)
{
    if (! juce::isPositiveAndBelow (n, 128) || ! editEnabled || n == noteNo)
        return;

    const auto name = abbreviation (n);
    nameField.setText (name, false);

    if (auto* templ = lastNote.getDynamicObject())
    {
        templ->setProperty (id_no, n);
        templ->setProperty (id_name, name);
    }

    // Number and name go into the box within one change, so it isn't left with the new note under
    // the old name.
    BoxPanelParts::changeBox (context, box, [&] (const juce::var& b)
    {
        b.getDynamicObject()->setProperty (id_no, n);
        b.getDynamicObject()->setProperty (id_name, name);
    });

    BoxPanelParts::reparseShownPage (context);
    noteNo = n;
    noteCombo.select (n, false);
}

// Searches up or down for the next note of the same type, wrapping at both ends. A type held by a
// single note leads back to that note at step 128.
int NoteBoxEditor::sameTypeNote (bool upwards) const
{
    if (! juce::isPositiveAndBelow (noteNo, 128))
        return noteNo;

    const int type = noteType (noteNo);

    if (type == 0)
        return noteNo;

    for (int step = 1; step <= 128; ++step)
    {
        // The added 256 keeps the dividend positive, as % in C++ keeps the sign: from note 5, ten
        // steps down give 251 % 128 = 123.
        const int candidate = (noteNo + (upwards ? step : -step) + 128 * 2) % 128;

        if (noteType (candidate) == type)
            return candidate;
    }

    return noteNo;
}

// The velocity varies from 80 to 109, so repeated presses differ a little; an offset of 12 gives
// 92. The limit holds whatever randomOffset returns.
void NoteBoxEditor::soundNote()
{
    if (editEnabled)
        MidiEvents::publish (0, true, noteNo, 80 + juce::jlimit (0, 29, randomOffset()), group);
}

// Uses the current noteNo and group, the same ones soundNote used, so the release ends the note
// the press began.
void NoteBoxEditor::stopNote()
{
    if (editEnabled)
        MidiEvents::publish (1, false, noteNo, 0, group);
}

//==============================================================================
void NoteBoxEditor::updateGroupCombo()
{
    groupCombo.list.list.clear();

    for (int g = 1; g <= 8; ++g)
        groupCombo.list.addItem (juce::String (g) + " - " + midiMappings.getGroupNameByGrouNo (g), g);

    groupCombo.repaint();
}

void NoteBoxEditor::updateNotesCombo()
{
    auto& items = noteCombo.list.list;
    // The selection is remembered by its note value before the list is cleared, since clearing
    // loses it; -1 means nothing was selected.
    const auto selected = juce::isPositiveAndBelow (items.selectedIndex, (int) items.items.size())
                              ? items.items[(size_t) items.selectedIndex].value
                              : -1;

    items.clear();

    for (int n = 0; n < 128; ++n)
        noteCombo.list.addItem (juce::String (n) + " - " + noteName (n), n);

    if (selected != -1)
        noteCombo.select (selected, false);

    // The same note can have a different name in another group, so the label is refreshed even
    // though the selected value is unchanged.
    noteCombo.updateLabel();
}

//==============================================================================
void NoteBoxEditor::setBoth (const juce::Identifier& key, const juce::var& value)
{
    // The template may hold no object; the box is written all the same.
    if (auto* templ = lastNote.getDynamicObject())
        templ->setProperty (key, value);

    BoxPanelParts::setProperty (context, box, key, value);
}

void NoteBoxEditor::nameTyped()
{
    // Typed names keep 5 characters, as the pads show them.
    const auto name = nameField.getText().substring (0, 5);

    // Writes back just when something was cut, and without a notification, so this handler isn't
    // run a second time: "Snare1" becomes "Snare".
    if (name != nameField.getText())
        nameField.setText (name, false);

    setBoth (id_name, name);
    BoxPanelParts::reparseShownPage (context);
}

void NoteBoxEditor::colourChosen (int value)
{
    setBoth (id_color, value);
    BoxPanelParts::reparseShownPage (context);
    // A colour change also asks for a redraw, beyond the reparse that the other edits make.
    BoxPanelParts::publishRedraw (context);
}

void NoteBoxEditor::iconChosen (int value)
{
    if (! editEnabled)
        return;

    // Icon 0 hides the icon and keeps the number last chosen.
    setBoth (id_icon_present, value != 0);

    if (value != 0)
        setBoth (id_icon_no, value);

    BoxPanelParts::reparseShownPage (context);
}

void NoteBoxEditor::groupChosen (int value)
{
    setBoth (id_group, value);
    BoxPanelParts::reparseShownPage (context);
    // Set before the list is rebuilt, because noteName reads it. The box keeps its note number and
    // stored name; just the names in the list change.
    group = value;
    updateNotesCombo();
}

//==============================================================================
void NoteBoxEditor::paint (juce::Graphics& g)
{
    BoxPanelParts::fillBackground (g, *this);
    g.setColour (BoxPanelParts::captionColour (0xb0));
    g.setFont (juce::Font (16.0f));
    g.drawFittedText ("Note Box ", getLocalBounds(), juce::Justification::centred, 1);
    g.drawFittedText ("Midi Note:", 10, 6, 60, 30, juce::Justification::left, 1);
    g.drawFittedText ("Name:", 10, 43, 60, 30, juce::Justification::left, 1);
    g.drawFittedText ("Color:", 10, 81, 60, 30, juce::Justification::left, 1);
}
