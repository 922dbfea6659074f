#pragma once

#include "state/ActivityBell.h"
#include "state/Context.h"
#include "ui/main/HostPosition.h"
#include "ui/widgets/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

#include "engine/LoopPlayerProcessor.h"

/**
    The transport bar: starts and stops the own playback, says whether the arrangement or the
    session is in charge, and draws a ring around the play button that fills once per bar while
    the transport runs. While the host's transport runs, both buttons are disabled and the ring
    follows the host.

    The host position arrives on the audio thread and is handed over through single atomics;
    everything else runs on the message thread. The bar reads them every 100 ms while the
    transport runs and rests while it stands, until the Context's activity bell rings.
*/
class PlayerEditor : public juce::Component
{
public:
    /** Reads the loop player's transport (any thread may publish it; read here on the message thread). */
    using TransportSource = std::function<TransportState()>;

    PlayerEditor (Context& context, TransportSource transport);
    ~PlayerEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** One timer step; tests call it directly. */
    void tick();

    /** True while the transport stands and nothing wakes the bar but the bell. */
    bool isResting() const noexcept { return ticker.isResting(); }

    /** Brings the indicator's toggle state and text in line with "timelineActive". */
    void updateTimelineBtnVisual();

    /** The ring's fill, 0 to 1, for a position and a cycle length in beats. */
    static float ringProgress (double ringPosition, float beatsPerCycle) noexcept;

    /** What the audio thread hands over: the last host position and the beats per ring turn. */
    using HostPosition = ::HostPosition;

    const float ringRadius = 11.0f;
    bool playing = false;
    double lastPosition = 0.0;
    double ringPosition = 0.0;
    bool controlsDisabled = false;
    bool playShown = true;
    juce::String indicatorText;

    kv::Button playButton { 17 };
    kv::Button stopButton { 26 };
    kv::Button timelineBtn { 25 };

    const std::shared_ptr<HostPosition> host;
    int posInfoSubscriberId = -1;

private:
    void show();
    float beatsPerCycle() const noexcept { return host->beatsPerCycle.load(); }

    Context& context;
    juce::ValueTree& settings;
    TransportSource transport;
    bool lastPlaying = false;
    bool lastArrangement = false;
    RestingTimer ticker { context.activity, [this] { tick(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayerEditor)
};
