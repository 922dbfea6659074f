#pragma once

#include "ui/legacy/MyCombos.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Context;
class ZBAudioProcessor;

/**
    The small panel of "panelType" 2: a list to leave it again, and the MIDI channel and group of
    the instrument-panel note router. The top-level editor selects the fields from the settings
    each time it shows the panel. Message thread only.
*/
class InstrumentPanelEditor : public juce::Component
{
public:
    explicit InstrumentPanelEditor (ZBAudioProcessor& processor);
    ~InstrumentPanelEditor() override;

    void paint (juce::Graphics&) override;

    /** Shows the current "panelType" (silently), "channelNo" and "groupNo" (0 as "All"). */
    void showSettings();

    static constexpr int allGroups = 99;

    const int width = 700;
    const int height = 400;
    Context& context;
    juce::ValueTree& settings;
    ThemesOld legacyStyle;
    MyCombo panelTypeCombo { legacyStyle.combo };
    MyGridCombo channelCombo { legacyStyle.comboGrid };
    MyGridCombo groupCombo { legacyStyle.comboGrid };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentPanelEditor)
};
