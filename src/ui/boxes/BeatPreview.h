#pragma once

#include "beats/BeatEncoder.h"
#include "ui/legacy/Shapes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

class ZBAudioProcessor;

/**
    The load-beat dialog's small read-only step grid: one row of 32 per track, one column per
    step, each hit drawn in its track's pad colour at the opacity of its velocity, and the play
    cursor of the preview while it plays.

    Message thread only, except the position handler, which runs on the thread that publishes
    PosInfoEvents2 and only stores playPos.
*/
class BeatPreview : public juce::Component,
                    public juce::Timer,
                    public BeatEncoder,
                    public Shapes
{
public:
    using Table = std::array<int, 128>;

    explicit BeatPreview (ZBAudioProcessor& processor);
    ~BeatPreview() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** Shows a beat, laid out for the current size. A beat without tracks shows nothing. */
    void setBeat (const juce::var& beatToShow);

    /** The load dialog's note remap, from which tracks without a colour take theirs. */
    void setRemapTable (const Table& table);

    /** Follows the preview's position on PosInfoEvents2 (once). */
    void subscribe();

    /** Stops following the position and the timer. */
    void detach();

    float cursorX = -1.0f;
    std::atomic<float> playPos { 0.0f };
    float lastPlayPos = 0.0f;
    int subscriptionId = -1;
    bool cursorActive = false;
    ZBAudioProcessor& processor;
    juce::Colour gridColour { 0xff424d53u };
    juce::Colour backgroundColour { 0x11000000u };
    int cursorDivisor = 16;
    float gridWidth = 0.0f, gridHeight = 0.0f, rowHeight = 0.0f, cursorExtent = 0.0f, cellWidth = 0.0f;
    int trackCount = 0;
    int steps = 0;
    juce::var tracks;
    Table remapTable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeatPreview)
};
