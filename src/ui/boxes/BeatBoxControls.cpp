// The beat box editor's control handlers: beat and track values, the track buttons, the box
// controls, and the save, load, import and preview buttons.

#include "ui/boxes/BeatBoxEditor.h"

#include "app/PluginProcessor.h"
#include "beats/BeatFormat.h"
#include "state/Ids.h"
#include "ui/resources/Mui.h"

using namespace BeatFormat;

// Reads the beat back from the box and rebuilds the table from it. Call it after a track list or a
// track's step data has been replaced, or the grid keeps working from the old contents.
void BeatBoxEditor::refreshNotesTable()
{
    beat = box[id_data];
    notesTable = getNotesTable (beat);
}

//==============================================================================
// Box controls.

void BeatBoxEditor::initNameField()
{
    nameField.onTextChange = [this]
    {
        if (! editEnabled)
            return;

        // Names are held to 12 characters. The shortened text goes back into the field without a
        // notification, so this handler does not run again for its own correction.
        const auto name = nameField.getText().substring (0, 12);

        if (name != nameField.getText())
            nameField.setText (name, false);

        setBoxProperty (id_name, name, true);

        // The template for the next beat follows the edit, here and in the colour, group and loop
        // handlers, so that it carries the values last chosen.
        if (auto* template_ = lastBeat.getDynamicObject())
            template_->setProperty (id_name, name);
    };
}

void BeatBoxEditor::initColourPicker()
{
    colourPicker.onChange = [this] (int colour)
    {
        if (! editEnabled)
            return;

        if (auto* template_ = lastBeat.getDynamicObject())
            template_->setProperty (id_color, colour);

        setBoxProperty (id_color, colour, true);
        // The colour is part of what the Launchpad shows, so listeners are told after the box
        // holds the new value, not before.
        processor.context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::modelChanged, 0, 0, 0 });
    };
}

void BeatBoxEditor::initGroupComboHandler()
{
    groupCombo.onChange = [this] (int value)
    {
        if (! editEnabled)
            return;

        setBoxProperty (id_group, value, true);

        if (auto* template_ = lastBeat.getDynamicObject())
            template_->setProperty (id_group, value);

        // The preview buffer holds its own copy of the group and has to be told separately. The
        // member must change before updateNotesCombo(), which picks the note names by it.
        processor.beatTestPlayer.buffer.group = value;
        group = value;
        updateNotesCombo();
    };
}

void BeatBoxEditor::initLoopCheckbox()
{
    loopCheckbox.onClick = [this]
    {
        if (! editEnabled)
            return;

        // The checkbox does not flip itself in this handler's eyes: the new state is made here,
        // then written to the template and the box.
        loopCheckbox.selected = ! loopCheckbox.selected;
        const auto loop = loopCheckbox.selected;

        if (auto* template_ = lastBeat.getDynamicObject())
            template_->setProperty (id_loop, loop);

        setBoxProperty (id_loop, loop, true);
        processor.context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::modelChanged, 0, 0, 0 });
    };
}

//==============================================================================
// Beat and track values.

void BeatBoxEditor::initNumberField (juce::TextEditor& field, Target target, const juce::Identifier& key, Rule rule,
                                     int maximum, bool needsEdit)
{
    // The handler keeps a reference to the field, so the field must live as long as its own
    // callback; the callers pass members of the editor. With needsEdit false the handler also
    // writes while editEnabled is off.
    field.onTextChange = [this, &field, target, key, rule, maximum, needsEdit]
    {
        if ((needsEdit && ! editEnabled) || ! beatData().isObject())
            return;

        // Without a selected track there is no object to write to; beat fields do not depend on
        // the selection.
        if (target == Target::track && selectedTrack == -1)
            return;

        const auto object = target == Target::beat ? beatData() : getTrack (selectedTrack);
        auto* o = object.getDynamicObject();
        const auto text = field.getText();

        // A minus sign waits for its digits.
        if (o == nullptr || text.trim() == "-")
            return;

        const auto n = toInt (juce::var (text));
        int value = n;

        // With a maximum of 200, zeroTo turns 250 into 200 and -5 into 0, while minusOneOrZeroTo
        // turns -5 into -1, keeping -1 as a value of its own. plusMinusHundred ignores the maximum
        // and holds the value between -100 and 100.
        switch (rule)
        {
            case Rule::zeroTo:           value = n >= maximum ? maximum : n <= 0 ? 0 : n; break;
            case Rule::minusOneOrZeroTo: value = n >= maximum ? maximum : n < 0 ? -1 : n; break;
            case Rule::plusMinusHundred: value = n >= 100 ? 100 : n < -99 ? -100 : n; break;
        }

        // A corrected value replaces the typed text without a notification, which would otherwise
        // start this handler a second time.
        if (juce::String (value) != text)
            field.setText (juce::String (value), false);

        writeModel (object, key, value);
    };
}

void BeatBoxEditor::initTrackName()
{
    trackName.onTextChange = [this]
    {
        if (selectedTrack == -1)
            return;

        writeModel (getTrack (selectedTrack), id_na, trackName.getText());
    };
}

void BeatBoxEditor::initStepsCombo()
{
    stepsCombo.onChange = [this] (int value)
    {
        const auto data = beatData();

        if (! editEnabled || ! data.isObject() || value < 1)
            return;

        steps = juce::jmin (value, BeatFormat::maxSteps);

        // A beat without a stored step count reads as 32, so choosing 32 there writes nothing.
        if (readInt (data, id_s, 32) != steps)
            writeModel (data, id_s, steps);

        // The row keeps the width of 32 square cells whatever the step count: with 16 steps each
        // cell is twice as wide as it is high.
        cellWidth = cellHeight * 32.0f / (float) steps;
        repaint();
    };
}

void BeatBoxEditor::initBeatQuantizationCombo()
{
    quantisationCombo.onChange = [this] (int value)
    {
        const auto data = beatData();

        // Writes on a real change alone; a missing quantisation counts as 16.
        if (editEnabled && data.isObject() && readInt (data, id_q, 16) != value)
            writeModel (data, id_q, value);
    };
}

void BeatBoxEditor::initBeatSwingStepCombo()
{
    beatSwingStepCombo.onChange = [this] (int value)
    {
        if (editEnabled)
            writeModel (beatData(), id_st, value);
    };
}

void BeatBoxEditor::initTrackSwingStepCombo()
{
    trackSwingStepCombo.onChange = [this] (int value)
    {
        if (! editEnabled || selectedTrack == -1 || ! beatData().isObject())
            return;

        writeModel (getTrack (selectedTrack), id_st, value);
    };
}

void BeatBoxEditor::initNoteCombo()
{
    noteCombo.onChange = [this] (int value)
    {
        if (! editEnabled || selectedTrack == -1 || ! beatData().isObject())
            return;

        writeModel (getTrack (selectedTrack), id_n, value);
    };
}

//==============================================================================
// Track buttons.

void BeatBoxEditor::stepNote (int newNote)
{
    // A refused write ends the step here, so the combo box and the sound never show a note the
    // track does not have.
    if (! writeModel (getTrack (selectedTrack), id_n, newNote))
        return;

    // Selected without a notification, since noteCombo's own handler would write the same note
    // again.
    noteCombo.select (newNote, false);
    noteOn();
    repaint();
}

void BeatBoxEditor::initNoteButtons()
{
    // Shared guard of the four note buttons: it returns false when no track can be edited,
    // otherwise fills in the selected track's note, with 36 standing for a track that stores none.
    const auto selectedNote = [this] (int& note)
    {
        if (! editEnabled || selectedTrack == -1 || ! beatData().isObject() || ! getTrack (selectedTrack).isObject())
            return false;

        note = readInt (getTrack (selectedTrack), id_n, 36);
        return true;
    };

    // A note outside 0 to 127 steps to the first or the last note.
    nextNoteButton.onMouseDown = [this, selectedNote]
    {
        // The range wraps: 127 is followed by 0, and in the other direction 0 by 127.
        if (int n = 0; selectedNote (n))
            stepNote (n >= 0 && n < 127 ? n + 1 : 0);
    };

    prevNoteButton.onMouseDown = [this, selectedNote]
    {
        if (int n = 0; selectedNote (n))
            stepNote (n > 0 && n <= 127 ? n - 1 : 127);
    };

    // Looks through the group's notes in the given direction for the nearest one of the same type.
    // Type 0 means no type: the note then stays as it is, but still goes through stepNote() and
    // sounds.
    const auto sameType = [this, selectedNote] (int direction)
    {
        int n = 0;

        if (! selectedNote (n))
            return;

        // Only groups 1 to 8 have key maps; another group (or a note outside them) has no type.
        const auto validGroup = juce::isPositiveAndBelow (group - 1, (int) midiMappings.groupNoteTypes.size());
        const auto* types = validGroup ? &midiMappings.groupNoteTypes[(size_t) group - 1] : nullptr;
        const auto typeOf = [types] (int note)
        {
            return types != nullptr && juce::isPositiveAndBelow (note, (int) types->size()) ? (*types)[(size_t) note] : 0;
        };

        auto next = n;

        if (const auto type = typeOf (n); type != 0)
        {
            // The search runs to 128 steps so that it comes back to the starting note, which is
            // then the match if no other note shares its type.
            for (int k = 1; k <= 128; ++k)
            {
                // The second modulo brings negative remainders back into range: from note 2, five
                // steps down give -3, then -3 + 128 = 125.
                const auto candidate = ((n + direction * k) % 128 + 128) % 128;

                if (typeOf (candidate) == type)
                {
                    next = candidate;
                    break;
                }
            }
        }

        stepNote (next);
    };

    nextNoteTypeButton.onMouseDown = [sameType] { sameType (1); };
    prevNoteTypeButton.onMouseDown = [sameType] { sameType (-1); };
}

void BeatBoxEditor::initClearTrackBtn()
{
    clearTrackButton.onClick = [this]
    {
        if (! editEnabled || selectedTrack == -1 || ! beatData().isObject())
            return;

        auto* track = getTrack (selectedTrack).getDynamicObject();

        // A track without step data has nothing to clear, so the model is left untouched.
        if (track == nullptr || ! track->hasProperty (id_d))
            return;

        // The steps are replaced by a fresh list, which is why the notes table has to be rebuilt
        // before the repaint.
        writeModel (getTrack (selectedTrack), id_d, newList());
        refreshNotesTable();
        repaint();
    };
}

// Returns the box's own track array, or null when editing is off, no track is selected or the beat
// has no list. It also brings trackCount up to date, which both callers test next. Treat the array
// as read-only: changes go into a copy and through writeModel().
juce::Array<juce::var>* BeatBoxEditor::editedTracks()
{
    if (! editEnabled || selectedTrack == -1 || ! beatData().isObject())
        return nullptr;

    // Held to the rows the grid shows, as when the box was opened.
    auto* tracks = box[id_data][id_g].getArray();
    trackCount = tracks != nullptr ? juce::jmin (tracks->size(), maxTracks) : 0;
    return tracks;
}

// Adding stops at maxTracks, and removing stops at one track, so a beat is not emptied from here.
void BeatBoxEditor::refreshTrackButtons()
{
    enable (addTrackButton, trackCount <= maxTracks - 1);
    enable (removeTrackButton, trackCount >= 2);
}

void BeatBoxEditor::initAddTrackBtn()
{
    addTrackButton.onClick = [this]
    {
        auto* tracks = editedTracks();

        if (tracks == nullptr || ! (trackCount <= maxTracks - 1 && trackCount > selectedTrack))
            return;

        // The new track starts without steps but with the selected track's note. A note of 36 is
        // left out, as readers of the track take that for a missing note.
        auto track = juce::JSON::parse (R"({"d": []})");
        const auto note = readInt (getTrack (selectedTrack), id_n, 36);

        if (note != 36)
            track.getDynamicObject()->setProperty (id_n, note);

        // The copy shares the track objects, so existing tracks keep their identity; a refused
        // write leaves the original list as it was.
        juce::Array<juce::var> longer (*tracks);
        longer.insert (selectedTrack + 1, track);

        if (! writeModel (beatData(), id_g, std::move (longer)))
            return;

        refreshNotesTable();
        selectTrack (selectedTrack + 1, true);
        ++trackCount;
        refreshTrackButtons();
        recalcEditOffset();
        repaint();
    };
}

void BeatBoxEditor::initRemoveTrackBtn()
{
    removeTrackButton.onClick = [this]
    {
        auto* tracks = editedTracks();

        if (tracks == nullptr || trackCount < 2)
            return;

        // Read before the write, because replacing the list can free the array that `tracks`
        // points to.
        const int before = tracks->size();

        if (juce::isPositiveAndBelow (selectedTrack, before))
        {
            juce::Array<juce::var> shorter (*tracks);
            shorter.remove (selectedTrack);

            if (! writeModel (beatData(), id_g, std::move (shorter)))
                return;
        }

        // A beat of more tracks than the grid shows still fills it.
        trackCount = juce::jmin (before - 1, maxTracks);
        // With 5 tracks and the last one (index 4) selected, 4 remain and the selection moves to
        // 3. Removing index 2 keeps index 2, which is now the track that followed.
        const auto wasLast = trackCount <= selectedTrack;
        refreshTrackButtons();
        refreshNotesTable();
        selectTrack (wasLast ? selectedTrack - 1 : selectedTrack, true);
        recalcEditOffset();
        repaint();
    };
}

//==============================================================================
// Save, load, import and preview.

void BeatBoxEditor::initSaveBtn()
{
    saveButton.onClick = [this]
    {
        if (! editEnabled)
            return;

        if (processor.beatTestPlayer.playing)
            stopPlaying();

        // Remembers the group for the beat dialogs; handleModalEvent() reads the same setting when
        // a loaded beat comes back.
        settings.setProperty (id_beatGroup, group, nullptr);

        if (! beat.isObject())
            return;

        auto exported = prepareBeatForExport();

        // Only groups 1 to 8 have a key map; the library's first map is no answer for another.
        const auto keyMap = LaunchpadData::isGroup (group) ? midiMappings.getKeyMapByGroupNo (group) : juce::var();
        exported.getDynamicObject()->setProperty (id_m, hasValue (keyMap, id_id) ? keyMap[id_id].toString() : juce::String ("1"));
        processor.context.modalEvents.next (ModalTypes::saveBeatShow, exported);
    };
}

void BeatBoxEditor::initLoadBtn()
{
    loadButton.onClick = [this]
    {
        if (! editEnabled)
            return;

        if (processor.beatTestPlayer.playing)
            stopPlaying();

        settings.setProperty (id_beatGroup, group, nullptr);
        // The dialog answers later through the modal events: loadBeatResult brings the beat and
        // beatModalClosed releases the position frozen below.
        processor.context.modalEvents.next (ModalTypes::loadBeatShow, {});
        positionFrozen = true;
    };
}

void BeatBoxEditor::initImportBtn()
{
    importButton.onClick = [this]
    {
        if (! editEnabled)
            return;

        const auto exported = prepareBeatForExport();
        // The trip through JSON text makes a separate copy, so putting the exported beat into it
        // leaves the edited box alone.
        auto copy = juce::JSON::parse (juce::JSON::toString (box, true));

        if (auto* object = copy.getDynamicObject())
            object->setProperty (id_data, exported);

        processor.context.modalEvents.next (ModalTypes::textModalShow, juce::JSON::toString (copy, false));
    };
}

void BeatBoxEditor::initPlayBtn()
{
    playButton.onClick = [this]
    {
        if (! editEnabled)
            return;

        auto& player = processor.beatTestPlayer;

        if (player.playing)
        {
            stopPlaying();
            return;
        }

        // The group has to be in the buffer before the start, as the preview may begin to play at
        // once.
        player.buffer.group = group;
        player.start (box[id_data], toInt (settings.getProperty (id_bpm)));

        // The icon doubles as a state: timerCallback() takes the stop icon as the sign that a
        // preview was started.
        playButton.icon = kv::Mui::_stop;
        playButton.repaint();
        // The number of tracks and of steps stays fixed from here while the preview runs.
        enable (addTrackButton, false);
        enable (removeTrackButton, false);
        stepsCombo.disabled = true;
        stepsCombo.setMouseCursor (juce::MouseCursor::NormalCursor);
        stepsCombo.repaint();
    };
}

void BeatBoxEditor::initPlayBtn2()
{
    auditionButton.onMouseDown = [this]
    {
        if (editEnabled)
            noteOn();
    };
}
