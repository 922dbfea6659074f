/*
 * Keeps a solo and a mute toggle per track in step with the settings and derives the track play
 * flags from them. A click writes the settings first and then calls applyMuteSoloPlayCalculation,
 * which reads the flags back from there and not from the buttons. If playback runs, that method
 * also restarts it: it takes the position, stops the own transport, rebuilds the arrangement's
 * times and starts again.
 */
#include "ui/arrangement/SoloMuteButtons.h"

#include "project/StateText.h"
#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/theme/Themes.h"

#include <cmath>

namespace
{
constexpr int numTracks = TimelineTracks::numTracks;

juce::String trackName (int track)
{
    return track < TimelineTracks::numLoopGroups ? "group " + juce::String (track + 1)
                                                 : "Sample track " + juce::String (track - TimelineTracks::numLoopGroups + 1);
}
} // namespace

juce::Identifier SoloMuteButtons::property (int track, bool solo)
{
    const juce::String prefix = solo ? "solo" : "mute";

    if (track < TimelineTracks::numLoopGroups)
        return prefix + "Group" + juce::String (track + 1);

    // Sample tracks are numbered from 1 again after the loop groups: with eight groups, track 8
    // gives "soloSample1".
    return prefix + "Sample" + juce::String (track - TimelineTracks::numLoopGroups + 1);
}

SoloMuteButtons::SoloMuteButtons (Context& ctx, LoopPlayerProcessor* player, std::function<TransportState()> source)
    : context (ctx),
      settings (ctx.settings),
      loopPlayer (player),
      transport (std::move (source)),
      host (std::make_shared<HostPosition>())
{
    setOpaque (true);

    for (bool solo : { true, false })
    {
        for (int track = 0; track < numTracks; ++track)
        {
            // The array owns the button, and adding in track order makes the array index the track
            // number that button() relies on.
            auto* b = (solo ? soloButtons : muteButtons).add (new kv::Button (solo ? 23 : 24));
            addAndMakeVisible (b);
            b->setText (solo ? "S" : "M");
            b->setTooltip ((solo ? "Solo " : "Mute ") + trackName (track));
            b->onClick = [this, track, solo] { toggle (track, solo); };
        }
    }

    initMuteSoloStateFromSettings();
}

SoloMuteButtons::~SoloMuteButtons()
{
    unsubscribeEvents();
}

void SoloMuteButtons::subscribeEvents()
{
    // An id of -1 means not subscribed, so a repeated call does not subscribe twice.
    if (posInfoSubscription == -1)
        posInfoSubscription = HostPosition::subscribe (host, context.timeSigNumerator);
}

void SoloMuteButtons::unsubscribeEvents()
{
    HostPosition::unsubscribe (posInfoSubscription);
}

void SoloMuteButtons::resized()
{
    for (int track = 0; track < numTracks; ++track)
    {
        for (bool solo : { true, false })
        {
            auto& b = button (track, solo);
            const int h = b.props != nullptr ? (int) std::lround (b.props->height + 2.0f * b.props->marginY) : 12;
            // The 33-pixel step equals the pitch of the arrangement's columns. Track 1, for
            // example, has its solo at x 35 and its mute at x 49.
            b.setBounds ((solo ? 2 : 16) + 33 * track, 0, 12, h);
        }
    }
}

void SoloMuteButtons::paint (juce::Graphics& g)
{
    g.fillAll (kv::Themes::getInstance().getCurrent().timelineBackgroundColour);
}

void SoloMuteButtons::toggle (int track, bool solo)
{
    auto& clicked = button (track, solo);
    auto& other = button (track, ! solo);

    clicked.setOn (! clicked.on);
    settings.setProperty (property (track, solo), clicked.on, nullptr);

    // Solo and mute of one track are never on together.
    if (clicked.on)
    {
        other.setOn (false);
        settings.setProperty (property (track, ! solo), false, nullptr);
    }

    applyMuteSoloPlayCalculation (true);
}

// Sets buttons and settings only; the play flags stay as they are until
// applyMuteSoloPlayCalculation runs.
void SoloMuteButtons::initMuteSoloStateFromSettings()
{
    for (int track = 0; track < numTracks; ++track)
    {
        bool solo = settings.getProperty (property (track, true), false);
        const bool mute = settings.getProperty (property (track, false), false);

        if (solo && mute)
        {
            // The correction is written back, because the play flags are computed from the
            // settings and would otherwise still see the solo.
            settings.setProperty (property (track, true), false, nullptr);
            solo = false;
        }

        button (track, true).setOn (solo);
        button (track, false).setOn (mute);
    }
}

void SoloMuteButtons::applyMuteSoloPlayCalculation (bool restart)
{
    context.trackPlays = StateText::trackPlaysFrom (settings);

    const auto state = transport ? transport() : TransportState {};
    const bool hostPlaying = state.hostPlaying;
    // The host takes precedence, so at most one of the two flags is true and only one of the
    // restart paths below runs.
    const bool localPlaying = state.running && ! state.hostPlaying;
    const bool restartNow = (hostPlaying || localPlaying) && restart
                         && (bool) settings.getProperty (id_timelineActive, true);
    double barPosition = 0.0;

    if (restartNow)
    {
        // At least 1, since the position is divided by it: beat 10 with four beats per bar is bar
        // position 2.5.
        const int beatsPerBar = std::max (1, SafeJson::toInt (settings.getProperty (id_timeSigNumerator, 4)));
        // The local position comes from the snapshot taken above, before the stop is published.
        const double position = hostPlaying ? host->position.load() : state.playPosition;

        if (localPlaying)
            PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStop, 1 });

        barPosition = position / beatsPerBar;
    }

    // The audio thread reads the flags through the arrangement cache that this rebuilds.
    context.updateTimes();

    if (onChange)
        onChange();

    if (! restartNow)
        return;

    if (localPlaying)
    {
        // Both properties are stored before transportStart is published, so a receiver of that
        // event already finds the bar to resume from.
        settings.setProperty (id_timelineTempStart, barPosition, nullptr);
        settings.setProperty (id_timelineTempStartActive, true, nullptr);
    }

    if (hostPlaying && loopPlayer != nullptr)
        loopPlayer->restartHostPlay();

    if (localPlaying)
        PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStart, 1 });
}
