#pragma once

#include "ui/boxes/BeatPreview.h"
#include "ui/legacy/MyCombos.h"
#include "ui/legacy/MyModal.h"

#include <vector>

class ZBAudioProcessor;

/**
    The load-beat dialog: picks a beat of the library by collection, preset and variant, shows
    it in a preview grid, previews it at the project's or the beat's tempo (half, normal or
    double speed), chooses the target group, translates its notes to the group's key map and
    remaps them within the group's kit, and imports the result into the beat box being edited
    (ModalTypes::loadBeatResult, then ModalTypes::beatModalClosed as it closes).

    It lives in the older modal layer, which calls init whenever the editor lays out its panels
    and show on ModalTypes::loadBeatShow. Message thread only.
*/
class LoadBeatModal : public MyModal, private juce::Timer
{
public:
    using Table = BeatPreview::Table;

    explicit LoadBeatModal (ZBAudioProcessor& processor);
    ~LoadBeatModal() override;

    void show() override;
    void hide() override;
    void action() override;
    void paint (juce::Graphics&) override;

    /** Lays the dialog out over its parent and fills the collection, preset, variant and
        group choices from the library and the settings. */
    void init();

    void startPlaying();
    void stopPlaying();

    /** Fills the collection choice, the presets and the variants from the library, keeping the
        last choices; every opening does it again, so beats saved meanwhile are listed. */
    void fillLists();
    void initPresetsList();
    void initVariants();
    void onVariantChange (int id);

    /** Rebuilds the key-map translation of the chosen beat to a group. */
    void addTranslationMap (int group);

    /** Sets the note remap of the preview and of the preview grid. */
    void updateTransTable2 (const Table& table);
    void resetTransTable2();

    /** Remaps each note of the group's kit to a random note of the kit ("Random") or of its
        own sound type ("Groups"). */
    void randomRemap();
    void groupRemap();

    /** The tempo the dialog shows: the project's ("bpm", 100 when absent) with "DAW" on, else
        the beat's "tempo". */
    int shownTempo() const;

    /** The group combo's chosen group, -1 when none. */
    int chosenGroup() const;

    /** Stops a playing preview and restarts it 200 ms later (after a change of its settings). */
    void restartStep();

    int initialising = 1;
    int collectionIndex = 0;
    int presetId = -1;
    juce::String presetName { "Not Selected" };
    int variantId = -1;
    ZBAudioProcessor& processor;
    BeatPreview preview;
    MyIconButton playButton;
    MyScrollableCombo groupCombo { old.scrollableCombo, 0 };
    MyScrollableCombo collectionCombo { old.scrollableCombo, 0 };
    MyScrollableList presetsList { old.scrollableList };
    MyScrollableList variantsList { old.scrollableList };
    MyCheckbox translationCheckbox { old.checkbox, "Use Translation Table", 0, 0, 200 };
    MyButton dawButton, presetButton;
    MyButton halfSpeedButton, normalSpeedButton, doubleSpeedButton;
    MyButton resetButton, groupsButton, randomButton;
    bool playing = false;
    juce::var beat;

    /** A random number (the C library's generator, seeded with the time at its first use). */
    std::function<int()> random;

private:
    void timerCallback() override;
    void selectCentred (MyScrollableList& list, int value);
    std::vector<int> kitNotes (const juce::var& kit) const;
    juce::var chosenKit() const;
    void showRemap (const Table& table, MyButton& shownOn);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadBeatModal)
};
