#pragma once

#include "ui/widgets/Button.h"
#include "ui/widgets/TextField.h"

#include <functional>

class ZBAudioProcessor;

/**
    The "Convert Loop Tempo" form: asks for the tempo (40 to 200 BPM) to which the loops selected
    on the current page are converted. "Convert" stores it in the settings ("tmp") and posts the
    edit message that makes the pad grid convert them; out of range, "Convert" is disabled and
    the field's tooltip gives the range. The two small buttons step the value, repeating while
    held. Message thread.
*/
class ChangeTempoContent : public juce::Component
{
public:
    static constexpr const char* noteText = "Ensure each loop box has the correct original tempo set before converting.";

    explicit ChangeTempoContent (ZBAudioProcessor& processor);
    ~ChangeTempoContent() override;

    /** Loads the project tempo into the field (at every opening). */
    void init();

    /** Checks `tempo` against the limits; enables "Convert" and sets the tooltip. */
    void validateTempo();

    /** One step of the value by `delta`, clamped to the limits. */
    void step (int delta);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onClose;
    ZBAudioProcessor& processor;
    juce::ValueTree& settings;
    kv::TextField tempoField { 0 };
    kv::Button cancelBtn { 0 }, convertBtn { 1 }, increaseBtn { 28 }, decreaseBtn { 28 };
    int tempo = 120;
    bool tempoValid = true;

private:
    void initTempoField();
    void initIncDecButtons();
    void initActionButtons();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChangeTempoContent)
};
