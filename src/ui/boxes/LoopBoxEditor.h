#pragma once

#include "analysis/SampleNameTools.h"
#include "ui/boxes/SoundBoxPanel.h"

#include <vector>

/**
    The panel of a loop box: the shared controls of SoundBoxPanel, and the loop's own: its
    group, its length in bars, looping, the tempo the file was made in (typed or found by the
    automatic tempo button) and the tempo change knob in beats per minute.
*/
class LoopBoxEditor : public SoundBoxPanel
{
public:
    /** The method the automatic tempo button applies next. */
    enum BpmMethod
    {
        lengthMethod = 0,    // L: from the file's length
        acidMethod = 1,      // A: from the file's tags
        defaultMethod = 2,   // D: the name analyser's guess
        projectMethod = 3,   // P: the project tempo
        initialMethod = 4    // I: the tempo the box was shown with
    };

    LoopBoxEditor (ZBAudioProcessor& processor, GridLoader& loader);
    ~LoopBoxEditor() override;

    /** Shows `box`, the loop box on pad `boxNo` of the shown page. */
    void init (const juce::var& box, int boxNo);

    void setBpmMethod (int method);

    /** The loop's play times from the project tempo and metre. */
    void checkTimes();

    /** Applies the BPM field's text as the loop's own tempo (40 to 200). */
    void onBpmEditorUpdate();

    int tempoKnobValue (double ratio) const override;

    /** Method L: of n x 60 / seconds for n = 2, 4 ... 512 beats, the tempo nearest to 120,
        two decimals then cut to a whole number; 0 for a file of no length. */
    static int lengthMethodBpm (double seconds);

    /** The tempo the method gives for this box (0 when it gives none). */
    double bpmOfMethod (int method);

    static juce::String letterOf (int method);
    static juce::String tooltipOf (int method);

    // Handlers (public so that tests can run them).
    void groupChosen (int newGroup);
    void durationChosen (int bars);
    void loopClicked();
    void autoBpmClicked();
    void takeTempoKnob (int value) override;
    void tempoSwitchedOff() override;
    void playClicked();
    void stopClicked();
    void convertClicked();

    /** Starts the loop: now, or at the next bar when the loop player runs. */
    void handlePlayBtn();

    /** Also stores the playback tempo "bpm". */
    void applyFilters (bool reload) override;

    /** Also remembers whether the loop was playing, to play it again after the import. */
    void handleOpenBtn (bool folder) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Set by the host. */
    std::function<void()> onConvertToSample;

    int bpmMethod = lengthMethod;
    const std::vector<int> durations { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 24, 32 };
    const int labelColumnLeft = 15, labelColumnRight = 272;
    SampleNameTools nameTools;
    double bpm = 120.0, sourceBpm = 120.0, initialBpm = 120.0;
    int projectBpm = 120, timeSigNumerator = 4;
    bool resumeAfterLoad = false;
    double playDuration = 1.0;
    bool lengthMatches = true;
    double durationFraction = 1.0, durationSamples = 0.0, fileSeconds = 0.0, readSeconds = 0.0;
    juce::String name { "Not loaded" };
    int length = 1, group = 1;
    bool loop = true;

    kv::Button autoBpmBtn { 0 };
    kv::Button loopCheckbox { 9 };
    kv::TextField bpmField { 0 };
    kv::Select groupCombo;
    kv::Select durationCombo;

private:
    void initAutoBpmBtn();
    void initDurationCombo();
    void initLoopCheckbox();
    void initBpmTextEditor();
    void initGroupCombo();

    void syncOwnPlayback() override;
    void fillWaveform() override;
    void takeBufferLengths (double seconds) override;
    void reshowBox (const SampleFile& file) override;
    void setOwnControlsEnabled (bool enabled) override;
    void readOwnFileDetails() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopBoxEditor)
};
