#pragma once

#include "beats/BeatEncoder.h"
#include "state/ModalEvents.h"
#include "ui/legacy/LegacyLookAndFeels.h"
#include "ui/legacy/MyButtons.h"
#include "ui/legacy/MyColourPicker.h"
#include "ui/legacy/MyCombos.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

class ZBAudioProcessor;
class LaunchpadData;
class MidiMappings;

/**
    The beat box editor: a step sequencer over the beat ("data") of one beat box, edited in place
    in the project model, with the beat's and the selected track's settings, the box's name,
    colour, group and loop flag, a preview of the beat and the buttons that load and save beats
    through the beat dialogs and show the box as text.

    The box editor host shows it for a beat box with showBox and leaves it with leaveBox (which
    also drops its event subscriptions, so a dialog's answer never reaches a box no longer
    shown). Until a box has been shown the controls do nothing.

    Message thread only, except the position handler, which runs on the thread that publishes
    PosInfoEvents2 (the audio thread) and only stores playPosition.
*/
class BeatBoxEditor : public juce::Component,
                      public juce::Timer,
                      public BeatEncoder,
                      public Shapes
{
public:
    explicit BeatBoxEditor (ZBAudioProcessor& processor);
    ~BeatBoxEditor() override;

    void mouseMove (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}
    void timerCallback() override;

    //==============================================================================
    // What the box editor host calls.

    /** Shows a beat box: `boxToEdit` is the box object inside `pageToEdit` (the page's array of
        the project model), `lastBeatTemplate` the settings object "lastBeat". Fills the box
        controls, starts the 50 ms timer, loads the beat (initBox), prepares the preview with
        it, subscribes to the position and modal events and repaints. */
    void showBox (const juce::var& boxToEdit, const juce::var& lastBeatTemplate, const juce::var& pageToEdit);

    /** Leaves the box: controls go inert, the subscriptions are dropped, "lastBeat" becomes a
        copy of the box, a playing preview stops, the timer stops and the box is let go. */
    void leaveBox();

    //==============================================================================
    /** Loads the beat of the box ("data") into the editor; a box whose data has no list "g"
        changes nothing. */
    void initBox();

    /** Fills the group drop-down with "1 - <name>" to "8 - <name>". */
    void initGroupCombo();

    /** Fills the note drop-down with the names of the group's key map and keeps its selection. */
    void updateNotesCombo();

    /** Subscribes to PosInfoEvents2 and to the Context's ModalEvents, each once. */
    void subscribeEvents();
    void unsubscribeEvents();

    /** Track `row` of the box's beat (shared with the project), void when there is none. */
    juce::var getTrack (int row) const;

    /** Auditions the held or the selected track through the preview. */
    void noteOn();

    /** Selects a track and shows its panel; the selected track again (without force) deselects. */
    void selectTrack (int row, bool force);

    void muteToggle (int row);
    void soloToggle (int row);

    /** A click on a step: the click-velocity cycle and the re-encoding of the track's "d". */
    void toggleNote (int row, int step);

    void hideTrackButtons();

    /** Lays the track panel out below the grid. */
    void recalcEditOffset();

    /** Stops the preview and gives back the controls a preview disables. */
    void stopPlaying();

    /** Gives back the play button and the controls a preview disables. */
    void showPreviewStopped();

    /** True when the track is silenced by its own mute or by another track's solo. */
    bool isSilent (int row) const;

    /** The pad palette entry that a track is drawn in (not taking silence into account). */
    int trackColourIndex (int row) const;

    //==============================================================================
    // Geometry and constants.
    static constexpr int maxTracks = 32;
    static constexpr float gridX = 10.0f, gridY = 82.0f, cellHeight = 12.0f;
    static constexpr int cursorQuantisation = 16;
    static constexpr float groupLabelMinimumHeight = 12.0f;
    static const std::array<int, 33> stepGroupTable;
    static const std::array<int, 16> colourChoices;

    float gridLeft() const noexcept { return gridX + 2.0f * cellHeight + 5.0f; }

    //==============================================================================
    ZBAudioProcessor& processor;
    juce::ValueTree& settings;
    LaunchpadData& launchpadData;
    MidiMappings& midiMappings;

    juce::var box;        // the edited box object inside the project model
    juce::var lastBeat;   // the settings object "lastBeat"
    juce::var page;       // the page array the box is in

    int pressedRow = -1;
    int selectedTrack = -1;
    int trackCount = 0;
    std::atomic<bool> positionFrozen { false };
    int group = 1;
    juce::int64 clickTime = 0;
    int trackPanelTop = 0;
    int clickLevel = 0;
    int clickRow = 128, clickColumn = 128;
    float lastPosition = 0.0f;
    bool repaintPending = false;
    int posInfoSubscription = -1, modalSubscription = -1;
    std::atomic<float> playPosition { 0.0f };
    bool editEnabled = false;
    int noteNumber = 1;
    float cellWidth = 12.0f;
    float cursorX = -1.0f;
    int steps = 32;

    /** The wall clock in milliseconds, for the click cycle (tests put their own). */
    std::function<juce::int64()> now;

    //==============================================================================
    ThemesOld old;
    MyLookAndFeel textLook;

    juce::TextEditor nameField;
    MyColourPicker colourPicker { old.colourPicker };
    MyScrollableCombo groupCombo { old.scrollableCombo, 0 };
    MyCheckbox loopCheckbox { old.checkbox, "Loop", 320, 10, 110 };
    MyIconButton loadButton, saveButton, importButton, playButton;
    MyScrollableCombo stepsCombo { old.scrollableCombo, 0 };
    juce::TextEditor beatVelocity;
    MyScrollableCombo quantisationCombo { old.scrollableCombo, 0 };
    juce::TextEditor beatSwing, beatSwingVel;
    MyScrollableCombo beatSwingStepCombo { old.scrollableCombo, 0 };

    // The track panel.
    MyScrollableCombo noteCombo { old.scrollableCombo, 0 };
    MyIconButton prevNoteButton, nextNoteButton, prevNoteTypeButton, nextNoteTypeButton, auditionButton,
                 clearTrackButton, addTrackButton, removeTrackButton;
    juce::TextEditor trackVelocity, trackHumVel, trackHumTime, trackSwing, trackSwingVel;
    MyScrollableCombo trackSwingStepCombo { old.scrollableCombo, 0 };
    juce::TextEditor trackShift, trackName;

private:
    enum class Rule { zeroTo, minusOneOrZeroTo, plusMinusHundred };
    enum class Target { beat, track };

    void handleModalEvent (ModalTypes type, const juce::var& payload);
    void setBoxProperty (const juce::Identifier& key, const juce::var& value, bool redraw);

    /** Sets a key of the edited box, its beat or one of its tracks (all inside the project
        model, which the audio thread reads) by a swap under the model's lock. False when the
        object cannot take it (it is no object): the caller takes its edit off the screen. */
    bool writeModel (const juce::var& object, const juce::Identifier& key, juce::var value);

    /** Tracks of the beat in the older text form become track objects of the same note and
        steps, so that their edits can be stored. */
    void convertTextTracks();

    juce::var beatData() const;
    void refreshNotesTable();
    void stepNote (int newNote);
    int readCell (int row, int cell) const;
    void enable (MyButtonBase& button, bool shouldBeEnabled);

    /** Add and remove as the track count allows: add below 32 tracks, remove from 2. */
    void refreshTrackButtons();

    /** The beat's tracks when a track is selected for editing (trackCount updated), else null. */
    juce::Array<juce::var>* editedTracks();

    void initControls();
    void initTextField (juce::TextEditor& field, juce::Rectangle<int> bounds, const juce::String& tooltip);
    void initNumberField (juce::TextEditor& field, Target target, const juce::Identifier& key, Rule rule, int maximum,
                          bool needsEdit);
    void initNameField();
    void initColourPicker();
    void initGroupComboHandler();
    void initLoopCheckbox();
    void initLoadBtn();
    void initSaveBtn();
    void initImportBtn();
    void initPlayBtn();
    void initPlayBtn2();
    void initStepsCombo();
    void initBeatQuantizationCombo();
    void initBeatSwingStepCombo();
    void initNoteCombo();
    void initNoteButtons();
    void initTrackSwingStepCombo();
    void initTrackName();
    void initClearTrackBtn();
    void initAddTrackBtn();
    void initRemoveTrackBtn();

    std::vector<juce::Component*> trackPanelControls();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeatBoxEditor)
};
