#pragma once

#include "ui/boxes/SoundBoxPanel.h"

/**
    The panel of a sample box: the shared controls of SoundBoxPanel, and the sample's own:
    stop on note off, velocity, the boxes it chokes and the tempo change knob in percent.
    Its voice slot is its pad's box id, whatever the box's stored "id".
*/
class SampleBoxEditor : public SoundBoxPanel
{
public:
    SampleBoxEditor (ZBAudioProcessor& processor, GridLoader& loader);
    ~SampleBoxEditor() override;

    /** Shows `box`, the sample box on pad `boxNo` of the shown page. */
    void init (const juce::var& box, int boxNo);

    /** Keeps the choke field's box ids (1 to 512) as the box's "choke" and shows them cleaned. */
    void parseOffBoxes();

    /** The box ids of a choke list text, in the order typed. */
    static juce::Array<int> parseChokeList (const juce::String& text);

    int tempoKnobValue (double ratio) const override;

    /** Also keeps a choke list typed but not yet parsed. */
    void leaveBox() override;

    // Handlers (public so that tests can run them).
    void offClicked();
    void velocityClicked();
    void takeTempoKnob (int value) override;
    void playClicked();
    void stopClicked();
    void convertClicked();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Set by the host. */
    std::function<void()> onConvertToLoop;

    const int labelColumnRight = 272;
    bool enableVel = true, off = false;
    bool chokeListEdited = false;

    kv::TextField chokeField { 0 };
    kv::Button offCheckbox { 9 };
    kv::Button velocityCheckbox { 9 };

private:
    void initOffBoxesEditor();

    void fillWaveform() override;
    void reshowBox (const SampleFile& file) override;
    void setOwnControlsEnabled (bool enabled) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleBoxEditor)
};
