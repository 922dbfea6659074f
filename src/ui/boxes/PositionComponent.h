#pragma once

#include "ui/legacy/LegacyLookAndFeels.h"
#include "ui/legacy/MyButtons.h"
#include "ui/legacy/ThemesOld.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    Four numeric fields x, y, w and h (digits only, at most 4 each) and an "OK" button that
    hands the four numbers to the owner. It knows nothing of boxes and never moves itself.
*/
class PositionComponent : public juce::Component
{
public:
    static constexpr int panelWidth = 175, panelHeight = 65;

    /** A 175 by 65 panel at (x, y) of its parent; the values start as (x, y, 0, 0). */
    PositionComponent (int x, int y);
    ~PositionComponent() override;

    void paint (juce::Graphics&) override;

    /** Puts the four numbers into the fields (and so into the values). */
    void setValues (int x, int y, int w, int h);

    /** 0xffffffff draws no background. */
    juce::Colour backgroundColour { 0xff000000 };

    /** Called by OK with the values last typed. */
    std::function<void (int x, int y, int w, int h)> onPositionChange;

    int xValue = 0, yValue = 0, wValue = 0, hValue = 0;

    ThemesOld old;
    MyLookAndFeel look;
    juce::TextEditor xField, yField, wField, hField;
    MyButton okButton { old.button, "OK", 140, 20, 30 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PositionComponent)
};
