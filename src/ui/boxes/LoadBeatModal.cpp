/*
 * Lets the user pick a beat preset and one of its variants, hear it with a chosen tempo and note
 * remapping, and import the result. A choice runs down a chain: collection to presets list, preset
 * to variants, variant to `beat`, which the preview, the test player and the import all read. The
 * player's buffer holds two note tables: transTable for the group's key map and transTable2 for
 * the Random and Groups remaps. init() places the controls, show() resets the options for each
 * opening, and action() publishes a changed copy before hide() ends playback.
 */
#include "ui/boxes/LoadBeatModal.h"

#include "analysis/Tools.h"
#include "app/PluginProcessor.h"
#include "beats/BeatFormat.h"
#include "state/Ids.h"
#include "ui/resources/Mui.h"

#include <algorithm>

using namespace BeatFormat;

namespace
{
    const juce::Colour panelShade { 0x1affffffu }, textColour { 0x99ffffffu };

    // The list entry with this value, or the first one.
    int indexOfValue (const MyList& list, int value)
    {
        return legacySelectIndex (list.items, value, [] (const MyList::Item& item) { return item.value; });
    }
}

LoadBeatModal::LoadBeatModal (ZBAudioProcessor& p)
    : processor (p),
      preview (p),
      playButton (old.iconButton, kv::Mui::_play_arrow, "Play", 0, 0, 200),
      dawButton (old.button, "DAW", 0, 0, 50),
      presetButton (old.button, "Preset", 0, 0, 50),
      halfSpeedButton (old.button, "1/2x", 0, 0, 40),
      normalSpeedButton (old.button, "1x", 0, 0, 40),
      doubleSpeedButton (old.button, "2x", 0, 0, 40),
      resetButton (old.button, "Reset", 0, 0, 60),
      groupsButton (old.button, "Groups", 0, 0, 60),
      randomButton (old.button, "Random", 0, 0, 60),
      random ([] { return Tools::random(); })
{
    title = "LOAD BEAT";
    actionLabel = "Import";
    hasAction = true;
    closeLabel = "Close";
    panelWidth = 620;
    panelHeight = 400;

    for (auto* child : std::initializer_list<juce::Component*> {
             &preview, &playButton, &presetsList, &variantsList, &translationCheckbox, &dawButton, &presetButton,
             &halfSpeedButton, &normalSpeedButton, &doubleSpeedButton, &resetButton, &groupsButton, &randomButton,
             &groupCombo, &collectionCombo })
        addAndMakeVisible (child);

    collectionCombo.onChange = [this] (int value)
    {
        processor.beats.saveCurrentCollection (value);
        // initPresetsList() filters by collectionIndex, so the index is set before the list is
        // rebuilt.
        collectionIndex = value;
        initPresetsList();
    };

    presetsList.onChange ([this] (int id)
    {
        processor.settings.setProperty (id_lastBeatPresetId, id, nullptr);
        // initVariants() looks up the variants through presetId, so it must be set first. The
        // repaint is for presetName, which paint() draws.
        presetId = id;
        presetName = processor.beats.getPresetName (id);
        initVariants();
        repaint();
    });

    variantsList.onChange ([this] (int id) { onVariantChange (id); });

    groupCombo.onChange = [this] (int g)
    {
        processor.beatTestPlayer.buffer.group = g;
        addTranslationMap (g);

        // A remap is built from the notes of one group's kit, so it is dropped when the user
        // changes the group. While the lists are being set up it is kept.
        if (initialising == 0)
            resetTransTable2();
    };

    playButton.onClick = [this]
    {
        if (playing)
            stopPlaying();
        else
            startPlaying();
    };

    translationCheckbox.onClick = [this]
    {
        translationCheckbox.selected = ! translationCheckbox.selected;
        translationCheckbox.repaint();
        // The flag takes effect in the player's buffer at once; action() later reads the checkbox
        // itself to decide whether the import is translated.
        processor.beatTestPlayer.buffer.useTransTable = translationCheckbox.selected;
    };

    // Makes a row of buttons act as a radio group: the one given as `on` is selected and the
    // others are cleared. It captures nothing, so the click handlers can hold copies of it.
    const auto exclusive = [] (std::initializer_list<MyButton*> buttons, MyButton* on)
    {
        for (auto* b : buttons)
        {
            b->selected = b == on;
            b->repaint();
        }
    };

    // The whole modal is repainted because the BPM text depends on this choice. The speed buttons
    // below need no such repaint, since shownTempo() leaves the speed factor out.
    dawButton.onClick = [this, exclusive] { exclusive ({ &dawButton, &presetButton }, &dawButton); restartStep(); repaint(); };
    presetButton.onClick = [this, exclusive] { exclusive ({ &dawButton, &presetButton }, &presetButton); restartStep(); repaint(); };

    for (auto* speed : { &halfSpeedButton, &normalSpeedButton, &doubleSpeedButton })
        speed->onClick = [this, exclusive, speed]
        {
            exclusive ({ &halfSpeedButton, &normalSpeedButton, &doubleSpeedButton }, speed);
            restartStep();
        };

    resetButton.onClick = [this] { resetTransTable2(); };
    groupsButton.onClick = [this] { groupRemap(); };
    randomButton.onClick = [this] { randomRemap(); };

    // The checkbox stays disabled until addTranslationMap() finds an array of mappings for the
    // group.
    translationCheckbox.setDisabled (true);
    initialising = 0;
}

LoadBeatModal::~LoadBeatModal()
{
    stopTimer();
    preview.detach();
}

//==============================================================================
void LoadBeatModal::init()
{
    initialising = 1;
    // This must come before fillLists(), because initVariants() enables the button again once it
    // has a variant to play.
    playButton.setDisabled (true);

    coverParentAndCentrePanel();
    initAction();

    collectionCombo.setSize (panelX + 5, panelY + 5, 200, 200);
    fillLists();

    playButton.place (panelX + 210, panelY + 35, 200);
    preview.setBounds (panelX + 420, panelY + 200, 185, 185);
    groupCombo.setSize (panelX + 415, panelY + 5, 200, 200);
    translationCheckbox.place (panelX + 415, panelY + 35, 200);
    dawButton.place (panelX + 500, panelY + 70, 50);
    presetButton.place (panelX + 555, panelY + 70, 50);
    halfSpeedButton.place (panelX + 445, panelY + 105, 40);
    normalSpeedButton.place (panelX + 490, panelY + 105, 40);
    doubleSpeedButton.place (panelX + 535, panelY + 105, 40);
    resetButton.place (panelX + 420, panelY + 150, 60);
    groupsButton.place (panelX + 485, panelY + 150, 60);
    randomButton.place (panelX + 550, panelY + 150, 60);

    groupCombo.list.list.clear();

    for (int g = 1; g <= 8; ++g)
        groupCombo.list.addItem (juce::String (g) + " - " + readText (processor.midiMappings.getKeyMapByGroupNo (g), id_name, "Undefined"), g);

    groupCombo.select (toInt (processor.settings.getProperty (id_beatGroup, 1)), false);
    initialising = 0;
}

void LoadBeatModal::fillLists()
{
    collectionCombo.list.list.clear();
    // The value -1 stands for no filter by collection; the other entries carry their index in
    // getColNames().
    collectionCombo.list.addItem ("All", -1);

    const auto names = processor.beats.getColNames();

    for (int i = 0; i < names.size(); ++i)
        collectionCombo.list.addItem (names[i], i);

    collectionIndex = processor.beats.getCurrentColIdx();
    collectionCombo.select (collectionIndex, false);

    // The order matters: initPresetsList() settles presetId, from which initVariants() then works.
    initPresetsList();
    initVariants();
}

// Selects the entry with this value and scrolls so that its top lies at the middle of the list.
// With a height of 360, rows of 30 and index 10 the offset is 180 - 300 = -120.
void LoadBeatModal::selectCentred (MyScrollableList& list, int value)
{
    const auto index = indexOfValue (list.list, value);
    list.list.selectedIndex = index;

    if (index >= 0)
        list.scrollTo ((float) (list.height / 2 - index * list.theme.list.itemHeight));
}

// Rebuilds the presets list for collectionIndex and restores the last choice. Presets that share a
// name are variants of one beat, so a name is listed once, with the id of its first preset in the
// collection. A preset without a collection counts as belonging to "1".
void LoadBeatModal::initPresetsList()
{
    presetsList.setSize (panelX + 5, panelY + 35, 200, panelHeight - 40);
    presetsList.list.clear();
    presetsList.recalcSize();

    const auto collectionId = processor.beats.getColIdByIdx (collectionIndex);
    const auto* presets = processor.settings.getProperty (id_defaultBeats).getArray();
    juce::StringArray listed;

    if (presets != nullptr)
    {
        for (const auto& preset : *presets)
        {
            if (collectionIndex != -1 && readText (preset, id_c, "1") != collectionId)
                continue;

            const auto name = readText (preset, id_y, "Unknown");

            if (! listed.contains (name))
            {
                listed.add (name);
                presetsList.addItem (name, readInt (preset, id_id, 0));
            }
        }
    }

    // The last choice, when it is still a preset of the shown collection.
    auto chosen = toInt (processor.settings.getProperty (id_lastBeatPresetId, 0));
    const auto lastCollection = processor.settings.getProperty (id_lastCollectionId).toString();
    bool found = false;

    // The defaults differ on purpose of the comparison: a missing id reads as -1 here while a
    // missing last choice reads as 0, so the two do not match each other.
    if (presets != nullptr)
        for (const auto& preset : *presets)
            if ((lastCollection == "-1" || readText (preset, id_c, "1") == lastCollection) && readInt (preset, id_id, -1) == chosen)
                found = true;

    presetId = found ? chosen : -1;

    if (presetId != -1)
        selectCentred (presetsList, presetId);

    // The caption follows the stored id, not presetId, so the last preset's name is still shown
    // when the search above did not find it.
    const auto last = toInt (processor.settings.getProperty (id_lastBeatPresetId, -1));
    presetName = last == -1 ? juce::String ("Not Selected") : processor.beats.getPresetName (last);
}

// Lists the presets that share the chosen preset's name, whatever their collection, then picks one
// and loads it through onVariantChange(). Without a chosen preset it only empties the list;
// variantId, `beat` and the play button stay as they were.
void LoadBeatModal::initVariants()
{
    variantsList.setSize (panelX + 210, panelY + 70, 200, panelHeight - 75);
    variantsList.list.clear();
    variantsList.recalcSize();

    if (presetId == -1)
        return;

    const auto name = processor.beats.getPresetName (presetId);
    const auto* presets = processor.settings.getProperty (id_defaultBeats).getArray();

    if (presets != nullptr)
        for (const auto& preset : *presets)
            if (readText (preset, id_y, "Unknown") == name)
                variantsList.addItem (readText (preset, id_b, "Verse"), readInt (preset, id_id, -1));

    const auto last = toInt (processor.settings.getProperty (id_lastBeatVariantId, -1));
    int chosen = -1;

    // The last variant is kept if it is the chosen preset itself or shares its name. The fallbacks
    // "pn" and "un" differ so that two beats without a name do not count as the same.
    if (last == presetId)
    {
        chosen = last;
    }
    else if (last != -1 && readText (processor.beats.getBeat (presetId), id_y, "pn") == readText (processor.beats.getBeat (last), id_y, "un"))
    {
        chosen = last;
    }
    else if (presets != nullptr)
    {
        bool first = true;

        for (const auto& preset : *presets)
        {
            if (readText (preset, id_y, {}) != name)
                continue;

            // The first preset flagged with id_o wins; without one, the first of that name is
            // taken. With ids 4, 7 and 9 and the flag on 7, `chosen` is first 4, then 7, and the
            // loop ends.
            if (readBool (preset, id_o, false))
            {
                chosen = readInt (preset, id_id, -1);
                break;
            }

            if (first)
                chosen = readInt (preset, id_id, -1);

            first = false;
        }
    }

    variantId = chosen;

    if (chosen != -1)
    {
        selectCentred (variantsList, chosen);
        onVariantChange (chosen);
        playButton.setDisabled (false);
    }
}

// Makes the variant current and remembers it in the settings. A running beat is stopped before
// `beat` is replaced, and the delayed start that restartStep() sets up then plays the new one, as
// the timer fires only after this method has returned.
void LoadBeatModal::onVariantChange (int id)
{
    processor.settings.setProperty (id_lastBeatVariantId, id, nullptr);
    variantId = id;
    restartStep();
    beat = processor.beats.getBeat (id);

    preview.setBeat (beat);
    preview.setVisible (true);
    preview.startTimer (50);
    preview.repaint();
    preview.subscribe();
}

//==============================================================================
int LoadBeatModal::chosenGroup() const
{
    const auto& list = groupCombo.list.list;
    return juce::isPositiveAndBelow (list.selectedIndex, (int) list.items.size()) ? list.items[(size_t) list.selectedIndex].value : -1;
}

void LoadBeatModal::addTranslationMap (int group)
{
    if (initialising != 0 || ! beat.isObject())
        return;

    auto& buffer = processor.beatTestPlayer.buffer;
    // A value that is no group gets `false` in place of mappings. Since that is not an array, the
    // table is marked as not valid and the checkbox is disabled.
    const auto mappings = LaunchpadData::isGroup (group) ? processor.midiMappings.getMidiMappings (beat, group) : juce::var (false);
    buffer.transTable = MidiMappings::makeTranslationTable (mappings);
    buffer.transTableValid = mappings.isArray();
    translationCheckbox.setDisabled (! buffer.transTableValid);
}

void LoadBeatModal::updateTransTable2 (const Table& table)
{
    // Player and preview get the same table, so what is shown matches what is heard. action()
    // reads the player's copy for the import.
    processor.beatTestPlayer.buffer.transTable2 = table;
    preview.setRemapTable (table);
}

void LoadBeatModal::resetTransTable2()
{
    updateTransTable2 (BufferNotes3::identity());
    randomButton.selected = groupsButton.selected = false;
    randomButton.repaint();
    groupsButton.repaint();
}

// Collects the note numbers of a kit's entries, skipping entries without one. The range is not
// checked here, so callers test for 0 to 127 before they use a note as an index. A kit that is not
// an array gives an empty list.
std::vector<int> LoadBeatModal::kitNotes (const juce::var& kit) const
{
    std::vector<int> notes;

    if (const auto* entries = kit.getArray())
        for (const auto& entry : *entries)
            if (hasValue (entry, id_no))
                notes.push_back (readInt (entry, id_no, -1));

    return notes;
}

juce::var LoadBeatModal::chosenKit() const
{
    // Group 0 or none has no kit: the first key map is not its kit.
    const auto g = chosenGroup();
    return LaunchpadData::isGroup (g) ? processor.midiMappings.getKeyMapByGroupNo (g)[id_data] : juce::var();
}

void LoadBeatModal::showRemap (const Table& table, MyButton& shownOn)
{
    updateTransTable2 (table);

    for (auto* b : { &randomButton, &groupsButton })
    {
        b->selected = b == &shownOn;
        b->repaint();
    }
}

// Gives each note of the kit a random note of the same kit and leaves other notes unchanged. Draws
// are independent: with 36, 38 and 42, both 36 and 38 may become 42. An empty kit never reaches
// the modulo and yields the identity table.
void LoadBeatModal::randomRemap()
{
    if (initialising != 0)
        return;

    // Only notes within 0 to 127 index the table or are given.
    std::vector<int> targets;

    for (const auto n : kitNotes (chosenKit()))
        if (juce::isPositiveAndBelow (n, 128))
            targets.push_back (n);

    auto table = BufferNotes3::identity();

    for (const auto k : targets)
        table[(size_t) k] = targets[(size_t) (random() % (int) targets.size())];

    showRemap (table, randomButton);
}

// Works like randomRemap(), but draws only among notes whose entries have the same id_type. With
// 36 of type 1 and 38 and 40 of type 2, 38 becomes 38 or 40 while 36 stays. Notes of type 0 or
// without a type keep their own number.
void LoadBeatModal::groupRemap()
{
    if (initialising != 0)
        return;

    const auto kit = chosenKit();
    auto table = BufferNotes3::identity();
    const auto* entries = kit.getArray();

    if (entries != nullptr)
    {
        for (const auto k : kitNotes (kit))
        {
            if (! juce::isPositiveAndBelow (k, 128))
                continue;

            const auto* entry = std::find_if (entries->begin(), entries->end(),
                                              [k] (const juce::var& e) { return hasValue (e, id_no) && readInt (e, id_no, -1) == k; });
            const auto type = entry != entries->end() ? readInt (*entry, id_type, 0) : 0;

            if (type == 0)
                continue;

            std::vector<int> same;

            for (const auto& e : *entries)
                if (hasValue (e, id_no) && readInt (e, id_type, 0) == type && juce::isPositiveAndBelow (readInt (e, id_no, -1), 128))
                    same.push_back (readInt (e, id_no, -1));

            if (! same.empty())
                table[(size_t) k] = same[(size_t) (random() % (int) same.size())];
        }
    }

    showRemap (table, groupsButton);
}

//==============================================================================
void LoadBeatModal::restartStep()
{
    if (! playing)
        return;

    stopPlaying();
    startTimer (200);
}

void LoadBeatModal::timerCallback()
{
    if (variantId != -1)
        startPlaying();

    // Stopping the timer here makes it fire once for each restart.
    stopTimer();
}

// Gives the tempo before the speed factor: the project's with DAW selected, else the beat's own,
// with the project's as the last resort.
int LoadBeatModal::shownTempo() const
{
    // The library carries a preset's tempo as "tt"; "tempo" is read where that is missing.
    const auto project = toInt (processor.settings.getProperty (id_bpm, 100));
    return dawButton.selected ? project : readInt (beat, id_beatTempo, readInt (beat, id_tempo, project));
}

void LoadBeatModal::startPlaying()
{
    if (! beat.isObject() || playing)
        return;

    playing = true;
    playButton.icon = kv::Mui::_stop;
    playButton.label = "Stop";
    playButton.selected = true;
    playButton.repaint();

    auto tempo = shownTempo();

    if (halfSpeedButton.selected)
        tempo = (int) (tempo * 0.5);

    if (doubleSpeedButton.selected)
        tempo *= 2;

    // At normal speed a tempo of -1 gives way to the project's.
    if (tempo == -1)
        tempo = toInt (processor.settings.getProperty (id_bpm));

    processor.beatTestPlayer.start (beat, tempo);
}

void LoadBeatModal::stopPlaying()
{
    if (! playing)
        return;

    playing = false;
    processor.beatTestPlayer.stop();
    playButton.icon = kv::Mui::_play_arrow;
    playButton.label = "Play";
    playButton.selected = false;
    playButton.repaint();
}

//==============================================================================
void LoadBeatModal::show()
{
    // Beats saved since the last opening are listed.
    initialising = 1;
    fillLists();
    // The flag must be cleared before the group is handled below, since addTranslationMap()
    // returns early while it is set.
    initialising = 0;

    setVisible (true);
    auto& buffer = processor.beatTestPlayer.buffer;

    // The group of the box being edited ("beatGroup", written by its Load button), so that an
    // Import keeps the box in its group unless the user picks another. Another group than the
    // last one shown is a change of group: the remap made for the other kit goes.
    const auto group = toInt (processor.settings.getProperty (id_beatGroup, 1));
    // The comparison has to come before select(), which changes what chosenGroup() returns.
    const bool otherGroup = group != chosenGroup();
    groupCombo.select (group, false);
    buffer.group = group;

    if (otherGroup)
    {
        addTranslationMap (group);
        resetTransTable2();
    }

    // Both tables apply while the modal is open; hide() switches them off again.
    buffer.useTransTable = true;
    buffer.useTransTable2 = true;

    translationCheckbox.selected = true;
    translationCheckbox.repaint();
    dawButton.selected = true;
    presetButton.selected = false;
    dawButton.repaint();
    presetButton.repaint();
    restartStep();
    repaint();

    halfSpeedButton.selected = false;
    normalSpeedButton.selected = true;
    doubleSpeedButton.selected = false;

    for (auto* b : { &halfSpeedButton, &normalSpeedButton, &doubleSpeedButton })
        b->repaint();

    restartStep();
}

void LoadBeatModal::hide()
{
    stopPlaying();
    // stopPlaying() does not cancel a restart that is still waiting, and its timer would start the
    // beat after the modal has closed.
    stopTimer();

    auto& buffer = processor.beatTestPlayer.buffer;
    buffer.useTransTable = false;
    buffer.useTransTable2 = false;

    preview.detach();
    setVisible (false);
    processor.context.modalEvents.next (ModalTypes::beatModalClosed, {});
}

void LoadBeatModal::action()
{
    // The notes are rewritten below, so this works on a deep copy and the beat held by the modal
    // keeps its own.
    auto copy = beat.clone();

    if (! copy.isObject())
        return;

    const auto g = chosenGroup();
    auto& buffer = processor.beatTestPlayer.buffer;
    buffer.useTransTable = false;
    // The group is stored before the result is published, so those who receive the beat can
    // already read it.
    processor.settings.setProperty (id_beatGroup, g, nullptr);

    // The remap, then the key-map translation; notes outside 0 to 127 are left as they are.
    if (const auto* tracks = copy[id_g].getArray())
    {
        for (const auto& track : *tracks)
        {
            const auto note = readInt (track, id_n, 36);

            // A track without a note number is treated as 36 and gets the table's value for it
            // written back.
            if (auto* t = track.getDynamicObject(); t != nullptr)
                t->setProperty (id_n, juce::isPositiveAndBelow (note, 128) ? buffer.transTable2[(size_t) note] : note);
        }
    }

    if (translationCheckbox.selected && LaunchpadData::isGroup (g))
    {
        // The mappings are requested for the remapped copy, so this step must follow the loop
        // above: if the remap turned 36 into 42, the translation starts from 42.
        const auto mappings = processor.midiMappings.getMidiMappings (copy, g);

        if (mappings.isArray() && mappings.size() > 0)
            MidiMappings::translateBeat (copy, MidiMappings::makeTranslationTable (mappings));
    }

    // The result goes out before hide() publishes beatModalClosed, so listeners receive the beat
    // first and the closing after it.
    processor.context.modalEvents.next (ModalTypes::loadBeatResult, copy);
    hide();
}

void LoadBeatModal::paint (juce::Graphics& g)
{
    paintModal (g);

    g.setColour (panelShade);
    // The two shaded areas sit behind the tempo and speed buttons and behind the row of remap
    // buttons, at the fixed offsets that init() uses, so the two places must change together.
    g.fillRect (panelX + 415, panelY + 60, 200, 80);
    g.fillRect (panelX + 415, panelY + 145, 200, 35);

    g.setColour (textColour);
    g.setFont (old.button.font.withHeight (old.button.fontSize));
    g.drawText (presetName, panelX + 210, panelY + 5, 200, 30, juce::Justification::centred, true);
    g.drawText (juce::String (shownTempo()) + " BPM", panelX + 430, panelY + 67, 70, 30, juce::Justification::centredLeft, true);
}
