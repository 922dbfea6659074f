/*
 * Runs the arrangement's play, pause, stop and loop controls and draws the position read-out.
 * activate() subscribes to the host position and starts the timer; from then on tick() takes a
 * transport snapshot, derives the play state, swaps or disables buttons and repaints when the
 * position has changed. A press of Play therefore shows once a tick sees the transport running.
 * deactivate() ends the subscription and the timer.
 */
#include "ui/arrangement/TimelinePlayer.h"

#include "state/Ids.h"
#include "ui/resources/Fonts.h"
#include "ui/theme/Themes.h"

#include <cmath>

namespace
{
// Includes the top and bottom margins. A button without props counts as 0 and gets empty bounds in
// resized().
int roundedHeight (const kv::Button& button)
{
    return button.props != nullptr ? (int) std::lround (button.props->height + 2.0f * button.props->marginY) : 0;
}
} // namespace

TimelinePlayer::TimelinePlayer (Context& ctx, TransportSource source)
    : context (ctx),
      settings (ctx.settings),
      transport (std::move (source)),
      host (std::make_shared<HostPosition>())
{
    const std::tuple<kv::Button*, kv::Icon, const char*> buttons[] = {
        { &playBtn, kv::Icon::play, "Start" }, { &pauseBtn, kv::Icon::pause, "Pause" },
        { &stopBtn, kv::Icon::stop, "Stop" }, { &loopBtn, kv::Icon::loop, "Toggle Looping" } };

    for (auto [button, icon, tooltip] : buttons)
    {
        addChildComponent (*button);
        button->setIcon (icon);
        button->setTooltip (tooltip);
    }

    loopBtn.setVisible (true);

    playBtn.onClick = [this] { if (onPlay) onPlay(); };
    pauseBtn.onClick = [this] { if (onPause) onPause(); };
    stopBtn.onClick = [this] { if (onStop) onStop(); };
    loopBtn.onClick = [this]
    {
        // The button flips first, then the setting takes its new state; the null undo manager
        // keeps the toggle out of the undo history.
        loopBtn.setOn (! loopBtn.on);
        settings.setProperty (id_timelineLoop, loopBtn.on, nullptr);
    };
}

TimelinePlayer::~TimelinePlayer()
{
    HostPosition::unsubscribe (positionSubscriberId);
    stopTimer();
}

void TimelinePlayer::activate()
{
    if (positionSubscriberId == -1)
        positionSubscriberId = HostPosition::subscribe (host, context.timeSigNumerator);

    playBtn.setVisible (true);
    stopBtn.setVisible (true);
    pauseBtn.setVisible (false);
    // Must agree with the visibility set above, because tick() swaps Play and Pause by this flag
    // and not by the buttons themselves.
    playButtonShown = true;
    loopBtn.setOn ((bool) settings.getProperty (id_timelineLoop, false));
    active = true;
    startTimer (100);
}

void TimelinePlayer::deactivate()
{
    HostPosition::unsubscribe (positionSubscriberId);
    active = false;
    stopTimer();
}

void TimelinePlayer::resized()
{
    const int w = juce::roundToInt (playBtn.getComponentWidth());
    const int h = roundedHeight (playBtn);
    playBtn.setBounds (10, 9, w, h);
    pauseBtn.setBounds (10, 9, w, h);
    stopBtn.setBounds (w + 20, 9, w, h);

    const int s = roundedHeight (loopBtn);
    loopBtn.setBounds (getWidth() - 25, 4, s, s);
}

juce::String TimelinePlayer::positionText (double bars)
{
    const double p = std::max (bars, 0.0);
    const double bar = std::floor (p);
    // Bars and beats count from 1, and the hundredths are the floored value less one, held at 0.
    // So 1.3125 bars gives 0.3125 * 4 = 1.25 beats and 25 - 1 = 24, which reads 2:2:24.
    const double fraction = (p - bar) * beatsPerBar;
    const double beat = std::floor (fraction);
    const int hundredths = std::max ((int) std::floor ((fraction - beat) * 100.0) - 1, 0);

    return juce::String ((juce::int64) bar + 1) + ":" + juce::String ((int) beat + 1) + ":"
         + juce::String (hundredths).paddedLeft ('0', 2);
}

void TimelinePlayer::paint (juce::Graphics& g)
{
    const auto& theme = kv::Themes::getInstance().getCurrent();
    g.fillAll (theme.panelBackgroundColour);
    g.setColour (theme.barBackgroundColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 15.0f);

    g.setColour (theme.textColour.withAlpha ((juce::uint8) 0xBF));
    g.setFont (kv::Fonts::digitalDreamItalic->withHeight (12.0f));
    g.drawText (positionText (position), juce::Rectangle<int> (50, 4, 90, 20), juce::Justification::centred, false);
}

void TimelinePlayer::showPosition (double bars)
{
    // lastPosition keeps its old value, so tick() leaves this read-out standing until the
    // transport's position changes.
    position = bars;
    repaint();
}

void TimelinePlayer::tick()
{
    if (! active || ! (bool) settings.getProperty (id_timelineActive, false))
        return;

    const auto state = transport ? transport() : TransportState {};
    hostPlaying = state.hostPlaying;
    // The host takes precedence: while it plays, own playback does not count as local and Pause is
    // not offered.
    localPlaying = state.running && ! state.hostPlaying;
    playing = hostPlaying || localPlaying;
    const double source = hostPlaying ? host->position.load() : state.playPosition;

    // Equal values mean the wrong button is up: Play during local playback, or Pause without it.
    if (localPlaying == playButtonShown)
    {
        playButtonShown = ! localPlaying;
        playBtn.setVisible (playButtonShown);
        pauseBtn.setVisible (! playButtonShown);
    }

    stopBtn.setVisible (true);

    if (hostPlaying != buttonsDisabled)
    {
        buttonsDisabled = hostPlaying;

        for (auto* button : { &playBtn, &pauseBtn, &stopBtn })
        {
            button->setDisabled (buttonsDisabled);
            button->repaint();
        }
    }

    // The source counts beats and the read-out bars: 6 beats / 4 = 1.5 bars.
    const double newPosition = TimelineParser::shownPosition (settings, playing, source / beatsPerBar);

    if (newPosition != lastPosition)
    {
        lastPosition = newPosition;
        position = newPosition;
        repaint();
    }
}
