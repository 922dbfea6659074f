#pragma once

#include "engine/LoopPlayerProcessor.h"
#include "state/Context.h"
#include "ui/main/HostPosition.h"
#include "ui/widgets/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    The strip of solo ("S") and mute ("M") toggles over the arrangement's twelve tracks. The
    toggles live in the settings ("soloGroup1".."muteSample4"); from them the strip computes the
    Context's track play flags, and while the arrangement plays it restarts playback at the
    current position so that the change is heard at once. Message thread only; the host position
    arrives through a HostPosition that the audio thread writes.
*/
class SoloMuteButtons : public juce::Component
{
public:
    /** `loopPlayer` may be null (no restart then); `transport` reads its view. */
    SoloMuteButtons (Context&, LoopPlayerProcessor* loopPlayer, std::function<TransportState()> transport);
    ~SoloMuteButtons() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Sets the toggles from the settings; a track stored soloed and muted loads muted. */
    void initMuteSoloStateFromSettings();

    /** Recomputes the track play flags; with `restart`, playback that runs restarts where it is. */
    void applyMuteSoloPlayCalculation (bool restart);

    void subscribeEvents();
    void unsubscribeEvents();

    /** The toggle of `track` (0..11): `solo` or mute. */
    kv::Button& button (int track, bool solo) { return *(solo ? soloButtons : muteButtons)[track]; }

    /** The settings property of a toggle. */
    static juce::Identifier property (int track, bool solo);

    std::function<void()> onChange;
    int posInfoSubscription = -1;

private:
    void toggle (int track, bool solo);

    Context& context;
    juce::ValueTree& settings;
    LoopPlayerProcessor* loopPlayer;
    std::function<TransportState()> transport;
    const std::shared_ptr<HostPosition> host;
    juce::OwnedArray<kv::Button> soloButtons, muteButtons;   // by track

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoloMuteButtons)
};
