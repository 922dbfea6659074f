/*
 * Edits one beat box: showBox() takes the box, its page and the template for the next beat, fills
 * the controls and starts the timer and subscriptions, and leaveBox() undoes this. The controls'
 * handlers pass their changes through writeModel(), so the box object stays the single source from
 * which the grid's table is rebuilt. editEnabled gates most of these handlers while no box is
 * ready. The play position arrives by subscription and is stored; the timer turns it into a cursor
 * and repaints. Modal events bring in loaded beats and changed settings.
 */
#include "ui/boxes/BeatBoxEditor.h"

#include "app/PluginProcessor.h"
#include "beats/BeatFormat.h"
#include "state/Ids.h"
#include "state/PosInfoEvents.h"
#include "ui/boxes/BoxPanelParts.h"
#include "ui/resources/Fonts.h"
#include "ui/resources/Mui.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace BeatFormat;

const std::array<int, 33> BeatBoxEditor::stepGroupTable {
    0, 1, 2, 3, 4, 5, 3, 7, 4, 3, 5, 11, 3, 13, 7, 5, 4, 17, 3, 19, 5, 7, 11, 23, 3, 5, 13, 3, 7, 29, 5, 31, 4
};

// The picker's grid receives the colours in this order, so moving an entry moves its cell.
const std::array<int, 16> BeatBoxEditor::colourChoices { 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 14, 22, 16, 17, 19 };

BeatBoxEditor::BeatBoxEditor (ZBAudioProcessor& p)
    : processor (p),
      settings (p.context.settings),
      launchpadData (p.context.launchpadData),
      midiMappings (p.midiMappings),
      now ([] { return juce::Time::currentTimeMillis(); }),
      loadButton (old.iconButton, kv::Mui::_folder_open, {}, 380, 10, 25),
      saveButton (old.iconButton, kv::Mui::_save, {}, 408, 10, 25),
      importButton (old.iconButton, kv::Mui::_import_export, {}, 436, 10, 25),
      playButton (old.iconButton, kv::Mui::_play_arrow, {}, 10, 40, 25),
      prevNoteButton (old.iconButton, kv::Mui::_expand_less, {}, 196, 0, 25),
      nextNoteButton (old.iconButton, kv::Mui::_expand_more, {}, 224, 0, 25),
      prevNoteTypeButton (old.iconButton, kv::Mui::_chevron_left, {}, 252, 0, 25),
      nextNoteTypeButton (old.iconButton, kv::Mui::_chevron_right, {}, 280, 0, 25),
      auditionButton (old.iconButton, kv::Mui::_volume_up, {}, 315, 0, 25),
      clearTrackButton (old.iconButton, kv::Mui::_clear, {}, 350, 0, 25),
      addTrackButton (old.iconButton, kv::Mui::_add, {}, 378, 0, 25),
      removeTrackButton (old.iconButton, kv::Mui::_delete, {}, 406, 0, 25)
{
    setName ("Beat box editor");
    // A click on a button or on the grid takes the focus itself; it would otherwise go to the
    // first field, the beat's name, and the next key typed would rename the beat.
    setWantsKeyboardFocus (true);
    // Builds the controls and their handlers without a box; the model comes with showBox().
    initControls();
}

BeatBoxEditor::~BeatBoxEditor()
{
    // Cleared first, so a field that reports a change during the teardown does not write to the
    // box through a gated handler.
    editEnabled = false;
    stopTimer();
    unsubscribeEvents();

    // JUCE requires that no component still uses a look-and-feel when that is destroyed, so the
    // fields let go of theirs before the members go.
    for (auto* field : { &nameField, &beatVelocity, &beatSwing, &beatSwingVel, &trackVelocity, &trackHumVel,
                         &trackHumTime, &trackSwing, &trackSwingVel, &trackShift, &trackName })
        field->setLookAndFeel (nullptr);
}

std::vector<juce::Component*> BeatBoxEditor::trackPanelControls()
{
    return { &noteCombo, &prevNoteButton, &nextNoteButton, &prevNoteTypeButton, &nextNoteTypeButton, &auditionButton,
             &clearTrackButton, &addTrackButton, &removeTrackButton, &trackVelocity, &trackHumVel, &trackHumTime,
             &trackSwing, &trackSwingVel, &trackSwingStepCombo, &trackShift, &trackName };
}

void BeatBoxEditor::initTextField (juce::TextEditor& field, juce::Rectangle<int> bounds, const juce::String& tooltip)
{
    BoxPanelParts::initField (*this, field, textLook, bounds);
    field.setTooltip (tooltip);
}

void BeatBoxEditor::initControls()
{
    initTextField (nameField, { 10, 10, 145, 25 }, {});
    initTextField (beatVelocity, { 155, 40, 35, 25 }, "Velocity [%]");
    initTextField (beatSwing, { 265, 40, 35, 25 }, "Swing");
    initTextField (beatSwingVel, { 305, 40, 35, 25 }, "Track swing velocity");
    beatSwing.setText ("0", false);

    const int row2 = 0;
    initTextField (trackVelocity, { 13, row2, 35, 25 }, "Track velocity");
    initTextField (trackHumVel, { 50, row2, 35, 25 }, "Velocity humanization");
    initTextField (trackHumTime, { 100, row2, 35, 25 }, "Time humanization");
    initTextField (trackSwing, { 150, row2, 35, 25 }, "Swing");
    initTextField (trackSwingVel, { 190, row2, 35, 25 }, "Track swing velocity");
    initTextField (trackShift, { 295, row2, 35, 25 }, "Time shift");
    initTextField (trackName, { 335, row2, 115, 25 }, "Track Name");

    // Four characters leave room for -100, the longest value of the time shift. The minus sign is
    // accepted in the other fields too, where the handler's rule then limits the number.
    for (auto* number : { &beatVelocity, &beatSwing, &beatSwingVel, &trackVelocity, &trackHumVel, &trackHumTime,
                          &trackSwing, &trackSwingVel, &trackShift })
        number->setInputRestrictions (4, "-0123456789");

    for (const auto value : colourChoices)
        colourPicker.grid.addItem (value);

    colourPicker.setSize (160, 10, 90, 4, alignDefault);
    addAndMakeVisible (colourPicker);

    // The group's name does not fit the field in its monospaced font ("1 - Ge..."): a narrower
    // one, smaller where needed, shows it whole.
    groupCombo.setSize (215, 10, 100, 150);
    groupCombo.fitLabel (kv::Fonts::roboto500, groupLabelMinimumHeight);
    addAndMakeVisible (groupCombo);

    // The box and its label are white for the dark panels; on the light ones they take the
    // theme's text colour.
    loopCheckbox.colourOnGround = BoxPanelParts::onPanel;
    addAndMakeVisible (loopCheckbox);

    const std::pair<MyIconButton*, const char*> buttons[] {
        { &loadButton, "Load beat" }, { &saveButton, "Save beat" }, { &importButton, "Import/export beat" },
        { &playButton, "Play/stop beat" }, { &prevNoteButton, "Previous patch" }, { &nextNoteButton, "Next patch" },
        { &prevNoteTypeButton, "Previous patch of the same type" }, { &nextNoteTypeButton, "Next patch of the same type" },
        { &auditionButton, "Preview patch" }, { &clearTrackButton, "Clear track" }, { &addTrackButton, "Add new track" },
        { &removeTrackButton, "Remove selected track" }
    };

    for (auto& [button, tooltip] : buttons)
    {
        button->setTooltip (tooltip);
        addAndMakeVisible (button);
    }

    for (const auto s : { 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24, 26, 28, 32 })
        stepsCombo.list.addItem (juce::String (s), s);

    stepsCombo.setSize (85, 40, 65, 250);
    stepsCombo.setTooltip ("Steps");

    for (const auto q : { 4, 8, 16, 32 })
        quantisationCombo.list.addItem ("1/" + juce::String (q), q);

    quantisationCombo.setSize (195, 40, 65, 250);
    quantisationCombo.setTooltip ("Quantization");

    for (const auto s : { 1, 2, 4 })
        beatSwingStepCombo.list.addItem (juce::String (s), s);

    beatSwingStepCombo.setSize (345, 40, 60, 90);
    beatSwingStepCombo.setTooltip ("Swing step");

    noteCombo.setSize (13, 0, 180, 200);
    noteCombo.setTooltip ("Select patch");

    // The dash stores -1 as the track's swing step.
    trackSwingStepCombo.list.addItem ("-", -1);

    for (const auto s : { 1, 2, 4 })
        trackSwingStepCombo.list.addItem (juce::String (s), s);

    trackSwingStepCombo.setSize (230, 0, 60, 100);
    trackSwingStepCombo.setTooltip ("Swing step");

    for (auto* combo : { &stepsCombo, &quantisationCombo, &beatSwingStepCombo, &noteCombo, &trackSwingStepCombo })
        addAndMakeVisible (combo);

    initNameField();
    initColourPicker();
    initGroupComboHandler();
    initLoopCheckbox();
    initLoadBtn();
    initSaveBtn();
    initImportBtn();
    initPlayBtn();
    initStepsCombo();
    // The beat velocity is the one number field that passes false: its handler asks for a beat
    // object but not for editEnabled.
    initNumberField (beatVelocity, Target::beat, id_v, Rule::zeroTo, 200, false);
    initBeatQuantizationCombo();
    initNumberField (beatSwing, Target::beat, id_w, Rule::zeroTo, 100, true);
    initNumberField (beatSwingVel, Target::beat, id_sv, Rule::zeroTo, 200, true);
    initBeatSwingStepCombo();
    initNoteCombo();
    initNoteButtons();
    initPlayBtn2();
    initClearTrackBtn();
    initAddTrackBtn();
    initRemoveTrackBtn();
    // Track velocity and track swing keep -1 as a value apart from 0; the other track percentages
    // stop at 0.
    initNumberField (trackVelocity, Target::track, id_v, Rule::minusOneOrZeroTo, 200, true);
    initNumberField (trackHumVel, Target::track, id_e, Rule::zeroTo, 100, true);
    initNumberField (trackHumTime, Target::track, id_u, Rule::zeroTo, 100, true);
    initNumberField (trackSwing, Target::track, id_w, Rule::minusOneOrZeroTo, 100, true);
    initNumberField (trackSwingVel, Target::track, id_sv, Rule::zeroTo, 200, true);
    initTrackSwingStepCombo();
    // The maximum given here has no effect, because this rule has its own limits of -100 and 100.
    initNumberField (trackShift, Target::track, id_f, Rule::plusMinusHundred, 100, true);
    initTrackName();

    initGroupCombo();
    // No track is selected yet, so the controls that act on one stay out of sight.
    hideTrackButtons();
}

//==============================================================================
void BeatBoxEditor::showBox (const juce::var& boxToEdit, const juce::var& lastBeatTemplate, const juce::var& pageToEdit)
{
    // A var holding an object shares it, so these members refer to the caller's box, template and
    // page, and edits reach the model directly.
    box = boxToEdit;
    lastBeat = lastBeatTemplate;
    page = pageToEdit;
    group = readInt (box, id_group, 0);
    loopCheckbox.selected = readBool (box, id_loop, true);
    loopCheckbox.repaint();

    if (auto* template_ = lastBeat.getDynamicObject())
        template_->setProperty (id_name, box[id_name]);

    // Selected without notifications, as are the colour and the name: showing a box must not write
    // its values back as if the user had changed them.
    groupCombo.select (group, false);
    colourPicker.select (readInt (box, id_color, 0), false);
    nameField.setText (box[id_name].toString(), false);

    startTimer (50);
    // Runs before the preview is prepared, since it may replace tracks stored as text with track
    // objects, and the player is to receive the converted data.
    initBox();
    initGroupCombo();
    processor.beatTestPlayer.prepare (box[id_data], group);
    // Subscribed once the box and its controls are set, so an event finds a complete state.
    subscribeEvents();
    repaint();
}

void BeatBoxEditor::leaveBox()
{
    // Switched off first, so handlers that test it cannot change the box while it is being put
    // away.
    editEnabled = false;
    unsubscribeEvents();

    // A deep copy is stored, so later changes to the box do not alter the remembered beat.
    if (box.isObject())
        settings.setProperty (id_lastBeat, box.clone(), nullptr);

    if (processor.beatTestPlayer.playing)
        stopPlaying();

    stopTimer();
    cursorX = 0.0f;
    // An empty box makes setBoxProperty() and a late loadBeatResult do nothing.
    box = juce::var();
}

// Gives an empty var for anything but an object, so callers need a single isObject() test. The
// result shares the box's data and is not a copy.
juce::var BeatBoxEditor::beatData() const
{
    const auto data = box[id_data];
    return data.isObject() ? data : juce::var();
}

void BeatBoxEditor::initBox()
{
    const auto data = box[id_data];

    // A box without a track list ends here, before editEnabled is set, so a newly shown one cannot
    // be edited.
    if (! data[id_g].isArray())
        return;

    // Must come before the table is built. `data` refers to the same object as the box, so it sees
    // the converted tracks as well.
    convertTextTracks();

    beat = data;
    notesTable = getNotesTable (beat);

    beatVelocity.setText (juce::String (readInt (beat, id_v, 100)), false);
    beatSwing.setText (juce::String (readInt (beat, id_w, 0)), false);
    beatSwingVel.setText (juce::String (readInt (beat, id_sv, 100)), true);
    beatSwingStepCombo.select (readInt (beat, id_st, -1), false);
    quantisationCombo.select (readInt (beat, id_q, 16), false);

    // Counts the rows the grid shows; further tracks remain in the beat.
    trackCount = juce::jmin (beat[id_g].size(), maxTracks);

    // Held to the steps a track has cells for, as the players read them.
    steps = juce::jlimit (1, BeatFormat::maxSteps, readInt (beat, id_s, 32));
    // With 24 steps a cell is 32 / 24, about 1.33 times as wide as high, so the row fills the same
    // width as with 32.
    cellWidth = cellHeight * 32.0f / (float) steps;

    selectedTrack = -1;
    hideTrackButtons();
    updateNotesCombo();
    stepsCombo.select (steps, false);
    // Set last, so that on first showing a box the gated handlers ignore changes caused by filling
    // the controls.
    editEnabled = true;
}

void BeatBoxEditor::initGroupCombo()
{
    groupCombo.list.list.clear();

    // The item values are the group numbers themselves, counted from 1 as in the box's group
    // property.
    for (int g = 1; g <= 8; ++g)
        groupCombo.list.addItem (juce::String (g) + " - " + midiMappings.getGroupNameByGrouNo (g), g);
}

void BeatBoxEditor::updateNotesCombo()
{
    auto& items = noteCombo.list.list;
    // Remembers the selected note by its value, because the list is emptied next; an index outside
    // the list gives -1, meaning nothing to restore.
    const auto selected = juce::isPositiveAndBelow (items.selectedIndex, (int) items.items.size())
                              ? items.items[(size_t) items.selectedIndex].value
                              : -1;

    items.clear();
    const auto validGroup = juce::isPositiveAndBelow (group - 1, (int) midiMappings.groupNoteNames.size());

    for (int i = 0; i < 128; ++i)
    {
        // Three cases: group 0 gets a placeholder, groups with a name table use entry group - 1,
        // so group 3 reads index 2, and other numbers fall back to the general note names.
        const auto name = group == 0 ? juce::String ("Group 0!!!")
                        : validGroup ? midiMappings.groupNoteNames[(size_t) group - 1][i]
                                     : midiMappings.noteNames[i];
        noteCombo.list.addItem (juce::String (i) + " - " + name, i);
    }

    // Restored without a notification: new names for the same notes are no edit of the track.
    if (selected != -1)
        noteCombo.select (selected, false);

    noteCombo.updateLabel();
}

void BeatBoxEditor::subscribeEvents()
{
    // The -1 test keeps a second showBox() without a leaveBox() from subscribing twice; the same
    // holds for the modal events below.
    if (posInfoSubscription == -1)
        posInfoSubscription = PosInfoEvents2::subscribe ([this] (PosInfo& info) {
            // The callback just stores the value, and timerCallback() does the drawing. While the
            // load dialog is open the stored position stands still.
            if (! positionFrozen.load())
                playPosition = (float) (2.0 * info.position);
        });

    if (modalSubscription == -1)
        modalSubscription = processor.context.modalEvents.subscribe ([this] (ModalTypes type, juce::var payload) {
            // Other event types are dropped here, before the cost of a message to the message
            // thread.
            if (type != ModalTypes::settingsApplied && type != ModalTypes::loadBeatResult && type != ModalTypes::beatModalClosed)
                return;

            // The handler touches components, which JUCE allows on the message thread only, so an
            // event from another thread is posted there with its own copy of type and payload.
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            {
                handleModalEvent (type, payload);
                return;
            }

            juce::Component::SafePointer<BeatBoxEditor> safe (this);
            juce::MessageManager::callAsync ([safe, type, payload] {
                // By the time the message runs, the editor may have been deleted or have left its
                // box; the pointer test covers the first and the subscription test the second.
                if (safe != nullptr && safe->modalSubscription != -1)
                    safe->handleModalEvent (type, payload);
            });
        });
}

void BeatBoxEditor::unsubscribeEvents()
{
    // The id is reset as it is handed over, so a repeated call does nothing and a later showBox()
    // can subscribe again.
    if (modalSubscription != -1)
        processor.context.modalEvents.unsubscribe (std::exchange (modalSubscription, -1));

    if (posInfoSubscription != -1)
        PosInfoEvents2::unsubscribe (std::exchange (posInfoSubscription, -1));
}

void BeatBoxEditor::handleModalEvent (ModalTypes type, const juce::var& payload)
{
    if (type == ModalTypes::settingsApplied)
    {
        updateNotesCombo();
    }
    else if (type == ModalTypes::loadBeatResult)
    {
        // A result that is not an object, or that comes after the box was left, is ignored.
        if (payload.isObject() && box.isObject())
        {
            // The load button stores this setting before it opens the dialog; without it group 1
            // is taken.
            group = settings.hasProperty (id_beatGroup) ? toInt (settings.getProperty (id_beatGroup)) : 1;
            setBoxProperty (id_data, payload, false);
            setBoxProperty (id_group, group, false);
            groupCombo.select (group, false);
            updateNotesCombo();
            // The new data brings its own steps, tracks and values, so all that was derived from
            // the former beat is rebuilt and the track selection is dropped.
            initBox();
            repaint();
        }
    }
    else if (type == ModalTypes::beatModalClosed)
    {
        positionFrozen = false;
    }
}

void BeatBoxEditor::timerCallback()
{
    // "Turn off All Sounds" stops the preview behind the editor's back.
    if (playButton.icon == juce::String (kv::Mui::_stop) && ! processor.beatTestPlayer.playing)
        showPreviewStopped();

    const auto position = playPosition.load();

    if (position != lastPosition)
    {
        lastPosition = position;
        // Positions before the start count as 0, since fmod would otherwise give a negative step
        // and put the cursor left of the grid.
        const auto p = position > 0.0f ? 32.0f * position : 0.0f;
        // The remainder makes the cursor start again at the end of the beat. With a position of
        // 1.5, a cursorQuantisation of 4 and 8 steps, 48 / 4 = 12 and 12 mod 8 = 4, so it stands
        // four cells in.
        const auto step = std::fmod (p / (float) cursorQuantisation, (float) steps);
        cursorX = gridX + step * cellWidth + 0.5f + 2.0f * cellHeight + 5.0f;
        repaintPending = true;
        repaint();
    }
    else if (repaintPending)
    {
        // While repaintPending stays set, repaints go on even though the position has stopped
        // moving.
        repaint();
    }
}

void BeatBoxEditor::setBoxProperty (const juce::Identifier& key, const juce::var& value, bool redraw)
{
    if (! box.isObject())
        return;

    writeModel (box, key, value);

    // Callers that change several properties in a row, as after loading a beat, pass false to
    // leave out this pass over the page.
    if (redraw)
        launchpadData.parsePageAndUpdateGrid (&page);
}

// The one way from the controls into the model. The result tells whether the change was made, and
// callers that go on to update the view for it should test it first.
bool BeatBoxEditor::writeModel (const juce::var& object, const juce::Identifier& key, juce::var value)
{
    // The box or one of its objects keeps its identity: the editor's references stay good.
    return processor.context.changeBox (object, [&] (juce::DynamicObject& o) { o.setProperty (key, value); });
}

void BeatBoxEditor::convertTextTracks()
{
    const auto data = beatData();
    const auto* tracks = data[id_g].getArray();

    // Leaves the model untouched unless at least one track is stored as text, so opening a
    // converted beat causes no write.
    if (tracks == nullptr || std::none_of (tracks->begin(), tracks->end(), [] (const juce::var& t) { return t.isString(); }))
        return;

    juce::Array<juce::var> converted;

    for (const auto& track : *tracks)
    {
        if (! track.isString())
        {
            // Tracks that are objects already go over as they are, in their old place, so track
            // numbers do not shift.
            converted.add (track);
            continue;
        }

        const auto legacy = readLegacyTrack (track.toString());
        auto object = newObject();
        object.getDynamicObject()->setProperty (id_n, legacy.note);
        object.getDynamicObject()->setProperty (id_d, legacy.stepData);
        converted.add (object);
    }

    // The whole list goes in with one write, so no reader meets a half-converted beat.
    writeModel (data, id_g, std::move (converted));
}
