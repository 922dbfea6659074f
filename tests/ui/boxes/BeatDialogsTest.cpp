/*
 * Drives the beat loading and saving dialogs and the preview grid against a real processor, with
 * the library and collections written straight into its settings. The tests call the widgets' own
 * callbacks, then read the result from dialog fields, settings and the events a ModalRecorder
 * collects. In the loading tests a chosen preset passes through two note tables in the processor's
 * shared player buffer, first the remap and then the key map translation, before it is posted as
 * the import. The order of setup counts: settings come before the dialog is built or opened, and
 * key maps are parsed again after an edit.
 */
#include "BeatBoxTestSupport.h"

#include "ui/boxes/BeatPreview.h"
#include "ui/boxes/LoadBeatModal.h"
#include "ui/boxes/SaveBeatModal.h"
#include "ui/resources/GridColors.h"

#include <gtest/gtest.h>

namespace
{
using velmor::test::ModalRecorder;
using velmor::test::parseJson;

using velmor::test::jsonOf;

constexpr const char* addictiveDrums = "116EC43307979FF05B0B38E0248D111861FD905B"; // maps 40 to 38, 42 to 50 from General MIDI

/** A processor with a small beat library of its own and a dialog layer of 1077 x 700. */
struct LibraryRig
{
    // Runs before the dialog member of a derived rig is constructed, so the dialog already finds
    // the library, collections and tempo in the settings. Collection "1" becomes the last one
    // used, which the dialogs start from.
    explicit LibraryRig (const juce::String& presets)
    {
        p.settings.setProperty (id_collections, parseJson (R"([{"id": "1", "name": "Default"}, {"id": "2", "name": "User"}])"), nullptr);
        p.settings.setProperty (id_defaultBeats, parseJson (presets), nullptr);
        p.settings.setProperty (id_lastCollectionId, "1", nullptr);
        p.settings.setProperty (id_bpm, 120.0, nullptr);
        layer.setBounds (0, 0, 1077, 700);
    }

    // Flattens the list to "label=value" strings, so one comparison covers the texts, ids, order
    // and number of rows.
    juce::StringArray labels (const MyScrollableList& list) const
    {
        juce::StringArray out;

        for (const auto& item : list.list.items)
            out.add (item.label + "=" + juce::String (item.value));

        return out;
    }

    // Declared in the base and ahead of the layer, so the processor is destroyed last: the dialogs
    // of the derived rigs hold a reference to it.
    ZBAudioProcessor p;
    juce::Component layer;
};

// Rock has variants in both collections, while Funk stands in collection 1 alone and has no
// variant name. Both names have one beat with "o", which tells a preference within the name from
// one across the library. Beat 1 has a tempo of its own, 90, and a third track without a note.
constexpr const char* library = R"([
    {"id": 1, "y": "Rock", "b": "Verse", "c": "1", "tt": 90, "g": [{"n": 36, "d": [100]}, {"n": 40, "d": [100]}, {"d": [100]}]},
    {"id": 2, "y": "Rock", "b": "Chorus", "c": "2", "o": true, "g": [{"n": 38, "d": [100]}]},
    {"id": 3, "y": "Funk", "c": "1", "o": true, "g": [{"n": 42, "d": [100]}]},
    {"id": 4, "y": "Rock", "b": "Fill", "c": "1", "g": [{"n": 46, "d": [100]}]}
])";

struct LoadRig : LibraryRig
{
    LoadRig() : LibraryRig (library)
    {
        // addChildComponent leaves the dialog hidden, so its visibility in the tests comes from
        // show().
        layer.addChildComponent (dialog);
        dialog.init();
    }

    LoadBeatModal dialog { p };
};

//==============================================================================
TEST (LoadBeatModal, CollectionsListEachPresetNameOnceAndVariantsFromTheWholeLibrary)
{
    LoadRig rig;
    auto& d = rig.dialog;
    EXPECT_EQ (d.collectionCombo.label, "Default");
    // Collection 1 holds ids 1, 3 and 4. Id 4 is a second Rock, so it is folded into the row of id
    // 1.
    EXPECT_EQ (rig.labels (d.presetsList), juce::StringArray ({ "Rock=1", "Funk=3" }));
    EXPECT_TRUE (d.playButton.disabled) << "no preset chosen yet";
    EXPECT_EQ (d.presetName, "Not Selected");

    d.collectionCombo.select (-1, true);
    EXPECT_EQ (rig.p.settings.getProperty (id_lastCollectionId).toString(), "-1");
    EXPECT_EQ (rig.labels (d.presetsList), juce::StringArray ({ "Rock=1", "Funk=3" })) << "All: each name once, first id";

    // The argument is not the collection's id: 1 picks the second collection, whose id is "2", and
    // only beat 2 is in it.
    d.collectionCombo.select (1, true);
    EXPECT_EQ (rig.labels (d.presetsList), juce::StringArray ({ "Rock=2" }));

    // Choosing Rock lists its variants of every collection; the preferred one is chosen.
    d.presetsList.list.onChange (2);
    EXPECT_EQ ((int) rig.p.settings.getProperty (id_lastBeatPresetId), 2);
    EXPECT_EQ (d.presetName, "Rock");
    EXPECT_EQ (rig.labels (d.variantsList), juce::StringArray ({ "Verse=1", "Chorus=2", "Fill=4" }));
    EXPECT_EQ (d.variantId, 2) << "the variant with \"o\"; Funk's \"o\" plays no part";
    EXPECT_FALSE (d.playButton.disabled);
    // Compared as JSON text, because two vars that hold objects are equal only when they point to
    // the same object.
    EXPECT_EQ (jsonOf (d.beat[id_g]), jsonOf (rig.p.beats.getBeat (2)[id_g]));
    EXPECT_EQ (d.preview.trackCount, 1);

    // The last variant chosen wins when it belongs to the name.
    d.variantsList.list.onChange (4);
    // The list of names still passes id 2, the beat with "o", yet the variant stays at 4: the last
    // choice ranks above "o".
    d.presetsList.list.onChange (2);
    EXPECT_EQ (d.variantId, 4);

    // Without "o" the first variant of the name.
    rig.p.settings.setProperty (id_lastBeatVariantId, -1, nullptr);
    // The var shares its object with the settings, so this edits the stored preset in place. With
    // the last variant set to -1, which matches no beat, nothing is left to prefer and the first
    // Rock is taken.
    rig.p.settings.getProperty (id_defaultBeats)[1].getDynamicObject()->removeProperty (id_o);
    d.presetsList.list.onChange (1);
    EXPECT_EQ (d.variantId, 1);
}

// The tempo is the source's number times the speed, and the source is either the bpm setting or
// the preset's own 90.
TEST (LoadBeatModal, ThePreviewPlaysAtTheChosenTempoAndSpeed)
{
    LoadRig rig;
    auto& d = rig.dialog;
    auto& player = rig.p.beatTestPlayer;
    d.presetsList.list.onChange (1);
    d.variantsList.list.onChange (1);
    d.show();

    struct Case { int bpm; MyButton* speed; MyButton* source; int expected; };

    // Half of 121 is 60.5 and is expected as 60. The last two cases leave the bpm at 120 and still
    // expect 90 and 45, so the preset's tempo replaces the setting entirely.
    const Case cases[] {
        { 120, &d.doubleSpeedButton, &d.dawButton, 240 }, { 121, &d.halfSpeedButton, &d.dawButton, 60 },
        { 120, &d.normalSpeedButton, &d.dawButton, 120 }, { 120, &d.normalSpeedButton, &d.presetButton, 90 },
        { 120, &d.halfSpeedButton, &d.presetButton, 45 },
    };

    for (const auto& c : cases)
    {
        rig.p.settings.setProperty (id_bpm, (double) c.bpm, nullptr);
        c.speed->onClick();
        c.source->onClick();
        d.playButton.onClick();
        EXPECT_TRUE (player.playing);
        EXPECT_EQ (player.tempo, c.expected) << c.bpm;
        EXPECT_EQ (d.shownTempo(), c.source == &d.dawButton ? c.bpm : 90) << "the speed does not change the number shown";
        EXPECT_EQ (d.playButton.label, "Stop");
        // The same callback starts and stops. Each case has to end stopped, or the next one's
        // speed click would set off the delayed restart and its play click would stop the player
        // instead of starting it.
        d.playButton.onClick();
        EXPECT_FALSE (player.playing);
        EXPECT_EQ (d.playButton.label, "Play");
    }

    // A change while it plays stops the preview and starts it again 200 ms later.
    d.playButton.onClick();
    d.doubleSpeedButton.onClick();
    EXPECT_FALSE (player.playing);
    // The restart arrives through the message loop, which the test has to run itself. The 3000
    // leaves ample room above the 200 ms delay.
    EXPECT_TRUE (velmor::test::pumpMessagesUntil ([&] { return player.playing; }, 3000));
    // The preset source is still active from the last case, so double speed gives 2 * 90.
    EXPECT_EQ (player.tempo, 180);

    d.hide();
    EXPECT_FALSE (player.playing) << "closing stops the preview";
    // Hiding also ends the preview's subscription to the play position; -1 means there is none.
    EXPECT_EQ (d.preview.subscriptionId, -1);
}

TEST (LoadBeatModal, RemapsAndTranslationsReachTheImportedBeat)
{
    LoadRig rig;
    auto& d = rig.dialog;
    auto& buffer = rig.p.beatTestPlayer.buffer;
    auto groups = rig.p.settings.getProperty (id_groupKeyMaps);
    // The array is shared with the settings and counts from 0, so index 1 is group 2. The mappings
    // are parsed again afterwards to take up the new key map.
    groups.getArray()->set (1, addictiveDrums);
    rig.p.midiMappings.parseData();

    d.presetsList.list.onChange (1);
    d.variantsList.list.onChange (1);
    rig.p.settings.setProperty (id_beatGroup, 2, nullptr);
    d.show();
    EXPECT_EQ (d.chosenGroup(), 2) << "the dialog opens on the editor's group";
    EXPECT_TRUE (d.translationCheckbox.selected);
    EXPECT_TRUE (buffer.useTransTable && buffer.useTransTable2);

    // Picking the group builds the translation; Random and Groups remap within the kit.
    d.groupCombo.select (2, true);
    EXPECT_TRUE (buffer.transTableValid);
    EXPECT_FALSE (d.translationCheckbox.disabled);
    EXPECT_EQ (buffer.transTable[40], 38);

    const auto kit = rig.p.midiMappings.getKeyMapByGroupNo (2)[id_data];
    juce::Array<int> kitNotes;

    for (const auto& entry : *kit.getArray())
        kitNotes.add ((int) entry[id_no]);

    d.randomButton.onClick();
    EXPECT_TRUE (d.randomButton.selected);
    EXPECT_FALSE (d.groupsButton.selected);

    // The outcome of Random is not known here, so only the rule is checked: a kit note may land on
    // nothing but another note of the same kit.
    for (const auto note : kitNotes)
        EXPECT_TRUE (kitNotes.contains (buffer.transTable2[(size_t) note])) << note;

    // The preview needs the same table as the player, as its automatic colours follow the remapped
    // notes.
    EXPECT_EQ (d.preview.remapTable, buffer.transTable2);

    d.groupsButton.onClick();
    EXPECT_TRUE (d.groupsButton.selected);
    EXPECT_FALSE (d.randomButton.selected);
    // Indexed from 0, so 1 is group 2. Groups may exchange notes only within one type.
    const auto& types = rig.p.midiMappings.groupNoteTypes[1];

    for (const auto note : kitNotes)
        if (juce::isPositiveAndBelow (note, 128))
        {
            EXPECT_EQ (types[(size_t) buffer.transTable2[(size_t) note]], types[(size_t) note]) << note;
        }

    d.groupCombo.select (3, true);
    EXPECT_FALSE (d.groupsButton.selected) << "a new group resets the remap";
    EXPECT_EQ (buffer.transTable2, BufferNotes3::identity());

    // Import: the remap first, then the translation of the key map.
    d.groupCombo.select (2, true);
    // A single known remap makes the import exact and shows the order: 36 becomes 42, which the
    // key map turns into 50. Translated first, 36 would stay 36 and end as 42.
    auto remap = BufferNotes3::identity();
    remap[36] = 42;
    d.updateTransTable2 (remap);

    ModalRecorder recorder (rig.p.context);
    d.action();

    // The recorder would add -1 for a change of "beatGroup". None is expected, as the group
    // imported for is already the stored one.
    ASSERT_EQ (recorder.types, (std::vector<int> { (int) ModalTypes::loadBeatResult, (int) ModalTypes::beatModalClosed }));
    const auto imported = recorder.payloads[0];
    EXPECT_EQ ((int) imported[id_g][0][id_n], 50) << "36 remapped to 42, translated to 50";
    EXPECT_EQ ((int) imported[id_g][1][id_n], 38) << "40 translated";
    EXPECT_EQ ((int) imported[id_g][2][id_n], 50) << "a track without a note counts as 36";
    EXPECT_EQ ((int) rig.p.settings.getProperty (id_beatGroup), 2);
    EXPECT_FALSE (d.isVisible());
    EXPECT_EQ ((int) rig.p.beats.getBeat (1)[id_g][0][id_n], 36) << "the library keeps its beat";

    // Closing posts only the close.
    d.show();
    recorder.types.clear();
    d.closeButton.onClick();
    EXPECT_EQ (recorder.types, (std::vector<int> { (int) ModalTypes::beatModalClosed }));

    // With the checkbox off and Reset active the notes stay, but for the missing one.
    d.show();
    d.translationCheckbox.onClick();
    d.resetButton.onClick();
    // The close before this left a payload of its own, so the list is emptied to make index 0 the
    // imported beat.
    recorder.payloads.clear();
    d.action();
    EXPECT_EQ ((int) recorder.payloads[0][id_g][0][id_n], 36);
    EXPECT_EQ ((int) recorder.payloads[0][id_g][1][id_n], 40);
}

// Opened for another group's box, the dialog does what a change of group does: the remap made
// for the last group's kit goes, and the new group's translation is built.
TEST (LoadBeatModal, OpeningForAnotherGroupResetsTheRemapAsAGroupChangeDoes)
{
    struct Case
    {
        const char* shows;
        bool random;        // Random, else Groups, made for group 1
        int reopenedFor;
        bool reset;
    };

    const Case cases[] {
        { "Random made for group 1, opened for group 5", true, 5, true },
        { "Groups made for group 1, opened for group 5", false, 5, true },
        { "Random made for group 1, opened for group 1 again", true, 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        LoadRig rig;
        auto& d = rig.dialog;
        auto& buffer = rig.p.beatTestPlayer.buffer;
        // Index 4 is group 5, the group that the first two cases reopen for.
        rig.p.settings.getProperty (id_groupKeyMaps).getArray()->set (4, addictiveDrums);
        rig.p.midiMappings.parseData();
        // Replaces the dialog's random source with the sequence 7, 14, 21 and so on, so the remap
        // is the same on each run.
        d.random = [n = 0]() mutable { return n += 7; };

        d.presetsList.list.onChange (1);
        d.variantsList.list.onChange (1);
        rig.p.settings.setProperty (id_beatGroup, 1, nullptr);
        d.show();
        d.groupCombo.select (1, true);
        (c.random ? d.randomButton : d.groupsButton).onClick();
        // A copy, since the buffer's table is reset or kept by the next opening and has to be
        // compared with its earlier state.
        const auto remap = buffer.transTable2;
        // Without a real remap here, the later checks for identity would pass even if nothing had
        // been reset.
        ASSERT_NE (remap, BufferNotes3::identity());
        d.hide();

        // Changed while the dialog is hidden, so only the next show() can notice the new group.
        rig.p.settings.setProperty (id_beatGroup, c.reopenedFor, nullptr);
        d.show();
        EXPECT_EQ (d.chosenGroup(), c.reopenedFor);
        EXPECT_EQ (buffer.group, c.reopenedFor);

        if (! c.reset)
        {
            EXPECT_EQ (buffer.transTable2, remap) << "the same group keeps its remap";
            EXPECT_TRUE (d.randomButton.selected);
            continue;
        }

        EXPECT_EQ (buffer.transTable2, BufferNotes3::identity());
        EXPECT_EQ (d.preview.remapTable, BufferNotes3::identity());
        EXPECT_FALSE (d.randomButton.selected);
        EXPECT_FALSE (d.groupsButton.selected);
        EXPECT_TRUE (buffer.transTableValid) << "group 5's translation is built";
        EXPECT_FALSE (d.translationCheckbox.disabled);
        EXPECT_EQ (buffer.transTable[40], 38);

        // Declared after the rig, so it is destroyed first and can still unsubscribe from the
        // rig's context.
        ModalRecorder recorder (rig.p.context);
        d.action();
        ASSERT_FALSE (recorder.types.empty());
        ASSERT_EQ (recorder.types[0], (int) ModalTypes::loadBeatResult);
        const auto imported = recorder.payloads[0];
        EXPECT_EQ ((int) imported[id_g][0][id_n], 36);
        EXPECT_EQ ((int) imported[id_g][1][id_n], 38) << "40 translated to group 5's kit, not remapped for group 1's";
        EXPECT_EQ ((int) rig.p.settings.getProperty (id_beatGroup), c.reopenedFor);
    }
}

TEST (LoadBeatModal, ImportWithoutAVariantKeepsTheDialogOpen)
{
    LoadRig rig;
    // Listens from before the opening, so the empty list also proves that show() posts nothing.
    ModalRecorder recorder (rig.p.context);
    rig.dialog.show();
    rig.dialog.action();
    EXPECT_TRUE (recorder.types.empty());
    EXPECT_TRUE (rig.dialog.isVisible());
}

// A beat saved after the dialog was laid out is listed at its next opening, its choice kept.
TEST (LoadBeatModal, ABeatSavedMeanwhileIsListedAtTheNextOpening)
{
    LoadRig rig;
    auto& d = rig.dialog;
    d.presetsList.list.onChange (1);
    d.show();
    d.hide();

    // A second dialog on the same processor: the two share only the library in the settings.
    SaveBeatModal save { rig.p };
    rig.layer.addChildComponent (save);
    save.open (parseJson (R"({"y": "Disco", "c": "1", "g": [{"d": [100]}]})"));
    save.action();

    d.show();
    // Saving numbers the new beat 5, one above the highest id, and sorts the library by name. That
    // is why Rock, first in the list before, now comes last.
    EXPECT_EQ (rig.labels (d.presetsList), (juce::StringArray { "Disco=5", "Funk=3", "Rock=1" }));
    EXPECT_EQ (d.presetId, 1);
    // Rock's row has moved, so the selection has to follow the preset's id and not its old row.
    EXPECT_EQ (d.presetsList.list.items[(size_t) d.presetsList.list.selectedIndex].value, 1);
}

//==============================================================================
struct SaveRig : LibraryRig
{
    explicit SaveRig (const juce::String& presets) : LibraryRig (presets)
    {
        layer.addChildComponent (dialog);
    }

    SaveBeatModal dialog { p };
};

// A variant is taken when the same name has it in the current collection, here "1". The proposal
// then counts up the digits at its end until it is free, or adds a number if there are none.
TEST (SaveBeatModal, ProposesAVariantThatIsFree)
{
    struct Case { const char* what; const char* presets; const char* beat; const char* proposed; };

    // Leading zeros keep their width, as in 09 to 10, and 99 may grow to 100. In "a second walk"
    // both 01 and 02 are taken, and 02 stands ahead of 01 in the library, so one pass from the
    // front would stop at 02; 03 needs another. A number too large for 64 bits is proposed
    // unchanged although it is taken.
    const Case cases[] {
        { "no clash", R"([{"y": "Rock", "b": "Verse", "c": "1"}])", R"({"y": "Rock", "b": "Bridge"})", "Bridge" },
        { "an empty library", "[]", R"({"y": "Rock", "b": "Verse 01"})", "Verse 01" },
        { "another collection", R"([{"y": "Rock", "b": "Verse", "c": "2"}])", R"({"y": "Rock"})", "Verse" },
        { "a name without digits", R"([{"y": "Rock", "b": "Verse", "c": "1"}])", R"({"y": "Rock"})", "Verse 1" },
        { "nine to ten keeps the width", R"([{"y": "Rock", "b": "Verse 09", "c": "1"}])", R"({"y": "Rock", "b": "Verse 09"})", "Verse 10" },
        { "zeros in front", R"([{"y": "Rock", "b": "Verse 00", "c": "1"}])", R"({"y": "Rock", "b": "Verse 00"})", "Verse 01" },
        { "all digits", R"([{"y": "Rock", "b": "7", "c": "1"}])", R"({"y": "Rock", "b": "7"})", "8" },
        { "a second walk", R"([{"y": "Rock", "b": "Verse 02"}, {"y": "Rock", "b": "Verse 01"}, {"y": "Rock", "b": "Verse 05"}])",
          R"({"y": "Rock", "b": "Verse 01"})", "Verse 03" },
        { "99 to 100", R"([{"y": "Rock", "b": "Verse 99", "c": "1"}])", R"({"y": "Rock", "b": "Verse 99"})", "Verse 100" },
        { "digits beyond 32 bits", R"([{"y": "Rock", "b": "Take 4294967296", "c": "1"}])", R"({"y": "Rock", "b": "Take 4294967296"})",
          "Take 4294967297" },
        { "digits beyond 64 bits stay", R"([{"y": "Rock", "b": "Take 99999999999999999999", "c": "1"}])",
          R"({"y": "Rock", "b": "Take 99999999999999999999"})", "Take 99999999999999999999" },
    };

    for (const auto& c : cases)
    {
        SaveRig rig (c.presets);
        rig.dialog.open (parseJson (c.beat));
        EXPECT_EQ (rig.dialog.variantField.getText(), c.proposed) << c.what;
        EXPECT_EQ (rig.dialog.nameField.getText(), "Rock") << c.what;
        EXPECT_TRUE (rig.dialog.isVisible());
    }
}

TEST (SaveBeatModal, SaveAppendsOnePresetAndTheLibraryNumbersIt)
{
    // Neither ids nor names are in order. The new id 8 is thus one above the highest, not one
    // above the last preset's id or the count.
    SaveRig rig (R"([{"id": 7, "y": "Zed", "c": "1"}, {"id": 3, "y": "Alpha", "c": "1"}])");
    ModalRecorder recorder (rig.p.context);
    // The beat names no collection, so it is saved into the last one used, "1".
    rig.dialog.open (parseJson (R"({"y": "Mid", "b": "Verse", "m": "1", "g": [{"d": [100]}]})"));
    EXPECT_FALSE (rig.dialog.actionButton.disabled);

    rig.dialog.actionButton.onClick();
    const auto presets = rig.p.settings.getProperty (id_defaultBeats);
    ASSERT_EQ (presets.size(), 3);
    EXPECT_EQ (presets[1][id_y].toString(), "Mid") << "sorted into place by name";
    EXPECT_EQ ((int) presets[1][id_id], 8) << "the next free id";
    EXPECT_EQ (presets[1][id_c].toString(), "1");
    EXPECT_EQ (presets[1][id_b].toString(), "Verse");
    // Saving posts only the close; the new preset reaches others through the settings.
    EXPECT_EQ (recorder.types, (std::vector<int> { (int) ModalTypes::beatModalClosed }));
    EXPECT_FALSE (rig.dialog.isVisible());
}

TEST (SaveBeatModal, SaveIsAllowedOnlyForAFreeVariant)
{
    SaveRig rig (R"([{"y": "Rock", "b": "Verse", "c": "1"}, {"y": "Rock", "b": "Verse", "c": "2"}, {"y": "Rock", "b": "Fill", "c": "2"}])");
    auto& d = rig.dialog;
    // Fill is taken in collection 2 only, so in collection 1 it is proposed as it stands.
    d.open (parseJson (R"({"y": "Rock", "b": "Fill"})"));
    EXPECT_EQ (d.variantField.getText(), "Fill");
    EXPECT_FALSE (d.actionButton.disabled);

    velmor::test::BeatRig::type (d.variantField, "Verse");
    EXPECT_TRUE (d.actionButton.disabled) << "taken in this collection";
    velmor::test::BeatRig::type (d.variantField, "Verses");
    EXPECT_FALSE (d.actionButton.disabled);
    velmor::test::BeatRig::type (d.variantField, "");
    EXPECT_TRUE (d.actionButton.disabled) << "a variant is needed";
    velmor::test::BeatRig::type (d.nameField, "");
    velmor::test::BeatRig::type (d.variantField, "Verse");
    // Verse is taken only under the name Rock, so with an empty name the pair is free.
    EXPECT_FALSE (d.actionButton.disabled) << "the name may be empty";

    // Another collection proposes again and validates again.
    d.collectionCombo.select (1, true);
    EXPECT_EQ (rig.p.settings.getProperty (id_lastCollectionId).toString(), "2");
    // The proposal starts again from the opened beat, not from the typed fields: its Fill is taken
    // in collection 2 and becomes "Fill 1".
    EXPECT_EQ (d.variantField.getText(), "Fill 1");
    EXPECT_FALSE (d.actionButton.disabled);

    // An opening whose collection the library lacks keeps the fields, and validates them.
    velmor::test::BeatRig::type (d.variantField, "Fill");
    EXPECT_TRUE (d.actionButton.disabled);
    // No collection has the id "9", so no new variant is proposed and the typed text stays. The
    // button has to be judged again all the same.
    d.open (parseJson (R"({"y": "Rock", "c": "9"})"));
    EXPECT_EQ (d.variantField.getText(), "Fill");
    EXPECT_TRUE (d.actionButton.disabled) << "re-validated at the opening";

    d.open (juce::var ("not a beat"));
    EXPECT_TRUE (d.actionButton.disabled) << "nothing to save";
}

//==============================================================================
TEST (BeatPreviewGrid, DrawsRowsInTheTopOfThirtyTwoWithTheirColours)
{
    ZBAudioProcessor p;
    BeatPreview preview (p);
    preview.setSize (185, 185);
    // One case per track: a plain note, a muted track, a colour of its own at velocity 64, a first
    // cell with timing only, and a note above 127.
    preview.setBeat (parseJson (R"({"s": 16, "g": [{"n": 38, "d": [127]}, {"mu": true, "d": [127]}, {"l": 9, "d": [64]},
                                                    {"d": [128, 127]}, {"n": 200, "d": [127]}]})"));
    EXPECT_EQ (preview.trackCount, 5);
    // The height is shared out over 32 rows, not over the five tracks: 184 / 32 = 5.75. The 185th
    // pixel leaves room for the closing line.
    EXPECT_FLOAT_EQ (preview.rowHeight, 184.0f / 32.0f);
    EXPECT_FLOAT_EQ (preview.cellWidth, 184.0f / 16.0f);

    const auto draw = [&]
    {
        juce::Image image (juce::Image::ARGB, 185, 185, true);
        juce::Graphics g (image);
        preview.paint (g);
        return image;
    };

    auto image = draw();
    // Reads a pixel inside the first step, near the middle of the row; for row 0 that is x 5, y 3.
    // The image is captured by reference, so after a new draw() this reads the new picture.
    const auto cellAt = [&] (int row) { return image.getPixelAt (5, (int) ((float) row * preview.rowHeight + preview.rowHeight / 2.0f) + 1); };
    const auto palette = [] (int index) { return kv::GridColors::colors[(size_t) index].argb; };

    // The automatic colour comes from the note: 38 % 16 + 1 = 7. After the remap to 41 below it is
    // 10.
    EXPECT_EQ (cellAt (0), palette ((38 % 16) + 1));
    EXPECT_EQ (cellAt (1), juce::Colours::grey);
    EXPECT_GT (cellAt (2).getAlpha(), 0x60) << "velocity 64: about half";
    EXPECT_LT (cellAt (2).getAlpha(), 0xb0);
    EXPECT_EQ (cellAt (3).getAlpha(), 0x11) << "only a timing cell: the background";
    EXPECT_EQ (cellAt (6).getAlpha(), 0x11) << "below the tracks";

    // Runs of line pixels down a column without hits: every separator, whatever the track count.
    int lines = 0;
    bool inLine = false;

    for (int y = 0; y < 185; ++y)
    {
        // The threshold lies above the background's alpha of 0x11. Column 100 falls in the ninth
        // step, where no track has a hit.
        const auto isLine = image.getPixelAt (100, y).getAlpha() > 0x30;
        // Counts only the start of a run, because rows of 5.75 pixels put lines between pixels,
        // where one line can tint two of them.
        lines += isLine && ! inLine ? 1 : 0;
        inLine = isLine;
    }

    // 32 rows have 33 edges, counting the top and the bottom.
    EXPECT_EQ (lines, 33);

    // The remap moves the automatic colour.
    auto remap = BufferNotes3::identity();
    remap[38] = 41;
    preview.setRemapTable (remap);
    image = draw();
    EXPECT_EQ (cellAt (0), palette ((41 % 16) + 1));

    // A beat without tracks draws nothing at all.
    preview.setBeat (parseJson (R"({"s": 8})"));
    image = draw();
    // Zero and not 0x11: without tracks even the background is left out.
    EXPECT_EQ (image.getPixelAt (100, 100).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (5, 3).getAlpha(), 0);
}

TEST (BeatPreviewGrid, TheCursorFollowsThePreview)
{
    ZBAudioProcessor p;
    BeatPreview preview (p);
    preview.setSize (185, 185);
    preview.setBeat (parseJson (R"({"s": 16, "g": [{"d": [127]}]})"));
    // Has to come before the publish below, which reaches only those subscribed at that moment.
    preview.subscribe();

    PosInfo at { 1.0 };
    PosInfoEvents2::publish (at);
    // Called by hand in place of the running timer: publishing only hands over the position, and
    // this step turns it into the cursor.
    preview.timerCallback();
    EXPECT_TRUE (preview.cursorActive);
    // Position 1.0 is four steps of this beat, and a step is 11.5 pixels wide: 4 * 11.5 + 0.5 =
    // 46.5.
    EXPECT_FLOAT_EQ (preview.cursorX, 4.0f * 184.0f / 16.0f + 0.5f);

    preview.detach();
    EXPECT_EQ (preview.subscriptionId, -1);
    // Detaching also clears the stored position, so an old one can't carry over to the next
    // subscription.
    EXPECT_EQ (preview.playPos.load(), 0.0f);
}
} // namespace
