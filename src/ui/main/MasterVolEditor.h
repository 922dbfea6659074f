#pragma once

#include "state/ActivityBell.h"
#include "state/Context.h"
#include "ui/widgets/Knob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/**
    The master volume bar: a knob for "sampleOverallVol" (0 to 200 %, 100 by default), the
    "MST VOL" caption and a two-channel peak meter with a clip lamp above each channel.

    The mixer leaves the output peaks in the Context's atomics after each block; a timer reads
    them on the message thread every 33 ms while the meter moves, and repaints the meter only when
    a lit row or a lamp changed. A dark meter over a silent output rests until the mixer rings the
    Context's activity bell for sound.
*/
class MasterVolEditor : public juce::Component
{
public:
    explicit MasterVolEditor (Context& context);
    ~MasterVolEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int movingMs = 33;

    /** One timer step; tests call it directly. */
    void tick();

    /** True while the meter is dark and nothing wakes it but sound. */
    bool isResting() const noexcept { return ticker.isResting(); }

    /** Rows of a meter column `height` rows high that `level` lights. */
    static int litRows (float level, int height) noexcept;

    /** One smoothing step of a meter level towards a peak, clamped to 0 .. 1.5. */
    static float nextLevel (float level, float peak) noexcept;

    /** One meter column: background, then the lit rows green, yellow and red from the bottom. */
    void drawMeter (juce::Graphics&, int x, int y, int w, int h, float level) const;

    kv::Knob volumeKnob { 2 };
    std::array<float, 2> meterLevels { 0.0f, 0.0f };
    std::array<bool, 2> clipFlags { false, false };
    int meterXLeft = 0, meterXRight = 0;
    int meterTop = 0, meterHeight = 20;
    const int meterWidth = 8;
    int clipLampTop = 0;

private:
    Context& context;
    juce::ValueTree& settings;
    RestingTimer ticker { context.activity, [this] { tick(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterVolEditor)
};
