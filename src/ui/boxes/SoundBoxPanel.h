#pragma once

#include "samples/SampleFile.h"
#include "state/BoxObjects.h"
#include "ui/boxes/BoxEditorPlayback.h"
#include "ui/boxes/BoxFileImport.h"
#include "ui/boxes/FiltersChart.h"
#include "ui/boxes/WaveformPanel.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/IconPicker.h"
#include "ui/widgets/Knob.h"
#include "ui/widgets/Panel.h"
#include "ui/widgets/Select.h"
#include "ui/widgets/TextField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class Context;
class GridLoader;
class SampleTools;
class ZBAudioProcessor;

/**
    What the loop box editor and the sample box editor share: one design written once. The
    twins derive from it and add their own controls.

    The controls fill from a box in `init` (the twins' own), without writing back. A control the
    user changes writes its box key into the edited box and into the last-used object of the
    kind ("lastLoop" or "lastSample"), from which new boxes of the kind start. The sound
    settings (filters, tempo change, transposition) stay pending in the panel until Apply
    stores them and reloads the box; Cancel returns to the applied copy.

    Threads: message thread only. Box writes go through the Context's box edit path; the
    voices are reached through the sample player's and loop player's operations and views.
*/
class SoundBoxPanel : public juce::Component,
                      public KvGraphics,
                      protected juce::Timer
{
public:
    /** The eight sound settings, pending or as last applied. */
    struct SoundSettings
    {
        bool hpfOn = false;
        int hpf = 640;
        bool lpfOn = false;
        int lpf = 20000;
        bool tempoOn = false;
        double tempoRatio = 1.0;
        bool transposeOn = false;
        float transpose = 0.0f;
    };

    static constexpr int timerMs = 66;
    static constexpr int maxNameLength = 12;
    static constexpr int numOutputPairs = 16;

    ~SoundBoxPanel() override;

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    /** One tick: the playback's, then the waveform follows. */
    void timerCallback() override;

    //==============================================================================
    // Showing a box.

    /** Puts `newName` into the name field (no notification), the box and the last-used object,
        and reads the page into the grid model again. */
    void setName (const juce::String& newName);

    /** The output combo's 16 pairs, those the device lacks marked " !". */
    void updateOutCombo();

    /** Lets the box go: pending sound settings are applied, the controls do nothing until
        the next init, the timer stops unless a reload is still to finish. */
    virtual void leaveBox();

    /** The output pairs the device has now. */
    int availablePairs() const;

    /** The tempo change knob's text for a ratio, as each twin shows it. */
    virtual int tempoKnobValue (double ratio) const = 0;

    /** The knob values of a transposition: whole semitones and cents, halves away from zero. */
    static std::pair<int, int> transposeKnobValues (float transpose);

    /** The fine part of the transposition: cents / 100, with +-50 giving +-0.499. */
    static float fineTranspose (int cents);

    /** The box name after a key change from `oldKey` to `newKey`; the name unchanged when the
        old key has no text or the name does not hold it. */
    static juce::String renameForKey (const juce::String& name, int oldKey, int newKey);

    /** The argument list that opens `path` in the desktop's default application, or an empty
        list for anything but an existing regular audio file. */
    static juce::StringArray externalAppCommand (const juce::String& path);

    //==============================================================================
    // Handlers shared by the twins (public so that tests can drive them).

    void nameTyped();
    void colourChosen (int value);
    void iconChosen (int value);
    void volumeChanged (int value);
    void panChanged (int value);
    void outputChosen (int pair);
    void instrumentChosen (int code);
    void keyChosen (int key);
    void filterChanged (bool highPass, int value);
    void filterSwitched (bool highPass);
    void tempoChanged (int value);
    void tempoSwitched();

    /** The pending tempo of a tempo knob value (the ratio; the loop also its tempo). */
    virtual void takeTempoKnob (int value) = 0;

    /** The tempo knob was switched off (the loop plays at its own tempo again). */
    virtual void tempoSwitchedOff() {}
    void transposeChanged();
    void transposeSwitched();
    void cancelFilters();
    void clearBoxClicked();
    void openExternalClicked();
    void saveMetaClicked();

    /** Enables Apply and Cancel. */
    void enableDSPButtons();
    void disableDSPButtons();

    /** Passes the box's volume, pan and output pair to the loader; enables Apply and Cancel
        when sound settings are pending. */
    void pushVoiceParams();

    //==============================================================================
    // Built with the timer, the waveform, the filters and the import.

    /** Stores the pending sound settings in the box and reloads it. */
    virtual void applyFilters (bool reload);

    /** Enables or disables the sound and playback controls for a box with or without audio. */
    void setDspEnabled (bool enabled);

    /** Recomputes the filters chart's spectrum from the box's audio. */
    void updateFrequencyChart();

    /** Chooses files (or a folder) and imports them from this box on. */
    virtual void handleOpenBtn (bool folder);

    /** Reads the waveform of the box's file again (an empty path or a missing file clears
        it); `fresh` forgets what the thumbnail and its cache hold of the file first. */
    void reloadThumb (bool fresh = false);

    //==============================================================================
    /** Set by the host. */
    std::function<void()> onClearBox;

    /** Starts `command` (the desktop's opener and a path) without a shell; tests put their own. */
    std::function<bool (const juce::StringArray& command)> startProcess;

    //==============================================================================
    // Layout constants.
    int panelTop = 470;
    const int formTop = 235, rowStep = 28, rightColumnX = 382;
    juce::Rectangle<int> filterChartBounds;

    // Box mirrors and state.
    bool initialised = false;
    int boxNo = 0, pageNo = 0, boxId = 0;
    juce::var currentPage, boxObject, lastObject;
    juce::String fullPath;
    int vol = 100, pan = 0, out = 0, colour = 1, icon = 0;
    SoundSettings dsp, appliedDsp;
    bool dspDirty = false, isPlaying = false;
    double numSamples = 1.0;

    // Controls, in the order the twins use them.
    kv::Panel soundPanel { 6 };
    kv::TextField nameField { 0 };
    kv::TextField filePathField { 1 };
    kv::Select outCombo;
    kv::SearchableSelect instrumentCombo;
    kv::Select keyCombo;
    kv::IconPicker iconPicker;
    kv::ColorPicker colourPicker;
    kv::Button openFileBtn { 5 }, openFolderBtn { 5 }, convertBtn { 5 }, openExternalBtn { 5 }, saveMetaBtn { 5 };
    kv::Button clearBoxBtn { 5 }, playBtn { 5 }, stopBtn { 5 };
    kv::Button dbg1Btn { 5 }, dbg2Btn { 5 }, dbg3Btn { 5 }, dbg4Btn { 5 };
    kv::Button applyFiltersBtn { 18 }, cancelFiltersBtn { 18 };
    kv::Knob volKnob { 0 }, panKnob { 0 }, hiPassKnob { 0 }, loPassKnob { 0 };
    kv::Knob tempoKnob { 0 }, transposeKnob { 0 }, transposeFineKnob { 0 };
    FiltersChart filtersChart;
    WaveformPanel waveform;

    // The timer's playback and the import, through the editor's own SampleTools.
    std::unique_ptr<SampleTools> tools;
    std::unique_ptr<BoxEditorPlayback> playback;
    std::unique_ptr<BoxFileImport> fileImport;

    /** A reload or an import of this panel has still to finish: the timer runs on for it,
        also after the panel was left. */
    bool hasWorkPending() const;

protected:
    SoundBoxPanel (ZBAudioProcessor& processor, GridLoader& loader, bool isLoop);

    // One per control; each twin calls them in its own order.
    void initSoundPanel();
    void initNameField();
    void initFilePathField();
    void initOpenFileBtn (const juce::String& tooltip);
    void initOpenFolderBtn (const juce::String& tooltip);
    void initConvertBtn (const juce::String& tooltip, int iconId, std::function<void()> action);
    void initOpenExternalEditorBtn();
    void initSaveMetaBtn();
    void initInstrumentTypeCombo();
    void initKeyScaleCombo();
    void initClearBoxBtn();
    void initPlayBtn (const juce::String& tooltip, std::function<void()> action);
    void initStopBtn (const juce::String& tooltip, std::function<void()> action);
    void initIconPicker();
    void initColourPicker();
    void initOutCombo();
    void initVolKnob();
    void initPanKnob();
    void initHiPassKnob();
    void initLoPassKnob (int resetValue);
    void initTransposeKnob();
    void initTransposeFineKnob();
    void initFiltersChart();
    void initApplyFiltersBtn();
    void initCancelFiltersBtn();
    /** The tempo change knob: a percentage in the sample twin, beats per minute in the loop. */
    void initTempoChangeKnob (const juce::String& unit, int resetValue);

    /** The twin's own texts and actions of the first controls. */
    struct FirstControls
    {
        juce::String openFileTip, openFolderTip, convertTip;
        int convertIcon;
        std::function<void()> convert;
        juce::String playTip;
        std::function<void()> play;
        juce::String stopTip;
        std::function<void()> stop;
    };

    /** From the sound panel to the stop button: the same order in both twins. */
    void initFirstControls (FirstControls);

    /** From the high-pass knob to the developer row: the same order in both twins. */
    void initSoundSection (const juce::String& tempoUnit, int tempoReset, const juce::String& debug1Tip,
                           const juce::String& debug3Tip);
    void initDbgBtn (kv::Button& button, const juce::String& tooltip, int iconId, std::function<void()> action);
    void initCheckbox (kv::Button& box, const juce::String& label, const juce::String& tooltip);

    /** Adds `child` as a child, visible unless said otherwise. */
    void add (juce::Component& child, bool visible = true);

    //==============================================================================
    // init's shared steps.

    /** Reads the box's common keys into the mirrors and the controls. */
    void readCommonKeys();

    /** Reads the four sound keys into the pending settings and the knobs, and mirrors them. */
    void readSoundKeys();

    /** Marks the file state: the path resolved and shown, the buttons that need a file. */
    bool readFilePath();

    /** Convert, open-in-external-app and Save metadata work only on an existing file. */
    void enableFileButtons (bool exists);

    /** The file came back or went missing while the box is shown: every control that needs
        it follows. */
    void followFile (bool exists);

    /** What the twin reads of an existing file itself (at init, and when the file comes back). */
    virtual void readOwnFileDetails() {}

    /** Loads the box into its voice slot when it has none; sets or clears its "error". */
    void loadIfMissing();

    /** The end of showing a box: its sound settings are the applied ones (Apply and Cancel
        off), the chart is drawn and the knobs work when its file exists. */
    void takeSoundSettings (bool fileExists);

    /** Sets the knobs, their switches and the chart from `settings`. */
    void showSoundSettings (const SoundSettings& settings);

    /** Writes a key into the box and the last-used object; a void value removes it. */
    void writeBoth (const juce::Identifier& key, const juce::var& value);

    /** A control's new value: kept in `member` and written as `key` to the box and the
        last-used object. False, with nothing changed, while no box is shown. */
    template <typename Value>
    bool keepSetting (Value& member, const juce::Identifier& key, Value value)
    {
        if (! initialised)
            return false;

        member = value;
        writeBoth (key, value);
        return true;
    }

    /** A checkbox clicked: toggled, then kept as keepSetting does. */
    bool toggleSetting (kv::Button& box, bool& member, const juce::Identifier& key);

    /** Writes a key into the box only; a void value removes it. */
    void writeBox (const juce::Identifier& key, const juce::var& value);

    /** The last-used object only. */
    void writeLast (const juce::Identifier& key, const juce::var& value);

    /** Marks the sound settings changed and offers Apply and Cancel. */
    void soundChanged();

    // The timer, the waveform and the import (SoundBoxPlayback.cpp).
    void wirePlayback();

    /** init's last step: the playback takes the box shown and its file's time; the timer starts. */
    void startPlayback();

    /** Hands the shown box's values to the playback before it acts on them. */
    void syncPlayback();
    virtual void syncOwnPlayback() {}

    /** The waveform takes the play state and the twin's lengths; repaints when they changed. */
    void showWaveform (bool repaintNow);
    virtual void fillWaveform() = 0;

    void showPlaying (bool playing);

    /** A reload completed: the lengths, the spectrum and the waveform follow the new buffer. */
    void reloaded();
    void followBuffer();

    /** The twin takes the lengths of the box's buffer (numSamples is set). */
    virtual void takeBufferLengths (double /*seconds*/) {}

    /** The import's result reached the panel. */
    void importDone (const SampleFile& file);

    /** The result describes the file placed in the box shown. */
    bool isForThisBox (const SampleFile& file) const;

    /** Shows the box again after an import filled it from `file`. */
    virtual void reshowBox (const SampleFile& file) = 0;

    /** The twin's own controls that need audio. */
    virtual void setOwnControlsEnabled (bool) {}

    /** Writes the pending sound settings into the box and the last-used object. */
    void writeSoundKeys();

    void reparsePage();
    void publishRedraw();

    bool fileExists() const;
    int sliderSide (const kv::Knob&) const;

    ZBAudioProcessor& processor;
    Context& context;
    GridLoader& loader;
    const bool isLoop;
    std::unique_ptr<juce::ChildProcess> externalApp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundBoxPanel)
};
