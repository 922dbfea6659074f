#pragma once

#include "engine/LoopPlayerProcessor.h"
#include "state/Context.h"
#include "ui/main/HostPosition.h"
#include "ui/widgets/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    The arrangement's transport: Play (or Pause while the own playback runs), Stop, a loop toggle
    that writes "timelineLoop", and a read-out of the play position as bar, beat and hundredths.
    The buttons only call the window's callbacks. While active, a 100 ms timer follows the loop
    player's transport view and the host position. Message thread only.
*/
class TimelinePlayer : public juce::Component,
                       private juce::Timer
{
public:
    using TransportSource = std::function<TransportState()>;

    TimelinePlayer (Context&, TransportSource);
    ~TimelinePlayer() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The window's opening and closing work. */
    void activate();
    void deactivate();

    /** One timer step: the play state, the buttons and the read-out. */
    void tick();

    /** The read-out for a position in bars: bar:beat:hundredths, four beats a bar, from 1:1:00. */
    static juce::String positionText (double bars);

    /** Shows `bars` in the read-out until the transport moves again. */
    void showPosition (double bars);

    std::function<void()> onPlay, onPause, onStop;

    kv::Button playBtn { 17 }, pauseBtn { 17 }, stopBtn { 17 }, loopBtn { 22 };
    bool active = false;
    bool hostPlaying = false, localPlaying = false, playing = false;
    bool playButtonShown = true;
    bool buttonsDisabled = false;
    static constexpr int beatsPerBar = 4;
    double position = 0.0;       // bars, as shown
    double lastPosition = 0.0;   // bars, as last read from the transport
    int positionSubscriberId = -1;

private:
    void timerCallback() override { tick(); }

    Context& context;
    juce::ValueTree& settings;
    TransportSource transport;
    const std::shared_ptr<HostPosition> host;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimelinePlayer)
};
