/*
 * Shows the transport's state and lets the user start and stop it. Clicks only publish events; the
 * buttons swap later, when show() reads the transport and finds it running or standing. The ticker
 * drives tick(), which has show() compare the state with what is on screen and store the ring
 * position that paintOverChildren draws from. Host positions come through a shared object,
 * subscribed in the constructor and unsubscribed in the destructor.
 */
#include "ui/main/PlayerEditor.h"

#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/theme/Themes.h"

#include <cmath>

namespace
{
int naturalHeight (const kv::Button& button)
{
    // The vertical margin counts twice, above and below: height 12 with marginY 3 gives 18. A
    // button without props gets height 0.
    return button.props != nullptr ? (int) std::lround (button.props->height + 2.0f * button.props->marginY) : 0;
}
} // namespace

PlayerEditor::PlayerEditor (Context& ctx, TransportSource source)
    : host (std::make_shared<HostPosition>()),
      context (ctx),
      settings (ctx.settings),
      transport (std::move (source))
{
    setOpaque (true);

    playButton.setName ("playButton");
    playButton.setTooltip ("Start player");
    playButton.setIcon (kv::Icon::play);
    playButton.onClick = [this]
    {
        PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStart, 1 });
        context.modalEvents.next (ModalTypes::projectRefresh);
    };

    stopButton.setName ("stopButton");
    stopButton.setTooltip ("Stop player");
    stopButton.setIcon (kv::Icon::stop);
    stopButton.onClick = [this]
    {
        PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStop, 1 });
        context.modalEvents.next (ModalTypes::projectRefresh);
    };

    timelineBtn.setTooltip ("Activate arrangement view");

    addAndMakeVisible (playButton);
    // Added hidden, in line with playShown starting as true; show() swaps the two from then on.
    addChildComponent (stopButton);
    addAndMakeVisible (timelineBtn);

    updateTimelineBtnVisual();
    lastPlaying = playing;
    lastArrangement = (bool) settings.getProperty (id_timelineActive, false);

    if (posInfoSubscriberId == -1)
        posInfoSubscriberId = HostPosition::subscribe (host, context.timeSigNumerator);

    // Started last, when the buttons, the remembered state and the subscription that tick() relies
    // on are in place.
    ticker.start (100);
}

PlayerEditor::~PlayerEditor()
{
    HostPosition::unsubscribe (posInfoSubscriberId);
}

//==============================================================================
void PlayerEditor::tick()
{
    // Has to run before the test below, because it is what updates playing.
    show();

    if (! playing)
        ticker.rest();
}

void PlayerEditor::show()
{
    const auto state = transport ? transport() : TransportState {};
    const bool hostPlays = state.hostPlaying;
    // A playing host takes precedence: if both run, only hostPlays is true and the ring follows
    // the host's position.
    const bool internalPlays = state.running && ! state.hostPlaying;
    playing = hostPlays || internalPlays;
    const double position = hostPlays ? host->position.load() : state.playPosition;

    const bool arrangement = (bool) settings.getProperty (id_timelineActive, false);

    if (playing != lastPlaying || arrangement != lastArrangement)
    {
        updateTimelineBtnVisual();
        lastPlaying = playing;
        lastArrangement = arrangement;
    }

    // The choice depends on internalPlays, not on playing, so under a running host the play button
    // is the one shown, disabled.
    if (internalPlays && playShown)
    {
        playShown = false;
        playButton.setVisible (false);
        stopButton.setVisible (true);
    }
    else if (! internalPlays && ! playShown)
    {
        playShown = true;
        playButton.setVisible (true);
        stopButton.setVisible (false);
    }

    if (hostPlays && ! controlsDisabled)
    {
        controlsDisabled = true;
        playButton.setDisabled (true);
        stopButton.setDisabled (true);
    }
    else if (! hostPlays && controlsDisabled)
    {
        controlsDisabled = false;
        playButton.setDisabled (false);
        stopButton.setDisabled (false);
    }

    // An unmoved position needs no new ring, which spares the repaint.
    if (std::abs (lastPosition - position) < 1.0e-6)
        return;

    // Under the host the offset is a quarter beat per step, so 2 steps move the ring back by 0.5.
    // Own playback uses a fixed 0.0625: position 4.0 gives 3.9375.
    const double offset = hostPlays ? (double) ((float) (double) settings.getProperty (id_offsetSteps, 0.0) * 0.25f)
                                    : 0.0625;
    ringPosition = position - offset;
    lastPosition = position;

    // Only the ring's corner is repainted. Centre 15.5 plus radius 11 and half the stroke, about
    // 2, reaches 28.5, inside the 32 pixels.
    if (getWidth() > 0 && getHeight() > 0)
        repaint (0, 0, std::min (getWidth(), 32), std::min (getHeight(), 30));
}

void PlayerEditor::updateTimelineBtnVisual()
{
    const bool arrangement = (bool) settings.getProperty (id_timelineActive, false);

    if (arrangement != timelineBtn.on)
    {
        timelineBtn.setOn (arrangement);
        timelineBtn.updateThemeIfNeeded();
        timelineBtn.repaint();
    }

    const juce::String text = arrangement ? "Arrangement" : "Session";

    // indicatorText starts empty, so the constructor's call sets the label even when the toggle
    // state already matches.
    if (text != indicatorText)
    {
        timelineBtn.setText (text);
        timelineBtn.repaint();
        indicatorText = text;
    }
}

float PlayerEditor::ringProgress (double position, float cycle) noexcept
{
    // With a cycle of 4, position 5 gives 1 / 4 = 0.25. A cycle of 0 makes fmod return NaN, which
    // becomes 0, and a position made negative by the offset is clamped to 0.
    const float progress = std::fmod ((float) position, cycle) / cycle;
    return juce::jlimit (0.0f, 1.0f, std::isnan (progress) ? 0.0f : progress);
}

//==============================================================================
void PlayerEditor::paint (juce::Graphics& g)
{
    const auto& t = kv::currentTheme();
    // The component is opaque and must cover its whole area, including the corners outside the
    // rounded rectangle.
    g.fillAll (t.background (0));
    g.setColour (t.barBackgroundColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 15.0f);
}

void PlayerEditor::paintOverChildren (juce::Graphics& g)
{
    if (! playing)
        return;

    const auto& t = kv::currentTheme();
    const float progress = ringProgress (ringPosition, beatsPerCycle());
    constexpr float cx = 15.5f, cy = 14.5f;

    juce::Path track;
    track.addCentredArc (cx, cy, ringRadius, ringRadius, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);
    g.setColour (t.textColour.withAlpha ((juce::uint8) 0x1A));
    g.strokePath (track, { std::max (2.0f, 0.35f * ringRadius), juce::PathStrokeType::curved,
                           juce::PathStrokeType::rounded });

    if (progress <= 0.0f)
        return;

    // The arc's stroke is slightly wider than the track's, 4.07 against 3.85 at radius 11, so it
    // covers the track beneath.
    juce::Path arc;
    arc.addCentredArc (cx, cy, ringRadius, ringRadius, 0.0f, 0.0f, progress * juce::MathConstants<float>::twoPi, true);
    g.setColour (t.accentColour);
    g.strokePath (arc, { std::max (2.5f, 0.37f * ringRadius), juce::PathStrokeType::curved,
                         juce::PathStrokeType::square });
}

void PlayerEditor::resized()
{
    // Both buttons share one place, as show() keeps just one of them visible.
    const int w = (int) std::ceil (playButton.getComponentWidth());
    const int h = naturalHeight (playButton);
    playButton.setBounds (10, 9, w, h);
    stopButton.setBounds (10, 9, w, h);
    timelineBtn.setBounds (29, 3, 80, naturalHeight (timelineBtn));
}
