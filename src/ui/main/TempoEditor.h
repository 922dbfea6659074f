#pragma once

#include "state/ActivityBell.h"
#include "ui/main/TempoBarModel.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/TextField.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Context;
class LoopPlayerProcessor;

/**
    The tempo bar of the main panel: tap button, three-digit tempo field, step buttons and the
    Apply button that converts the project's loops to the project tempo. While the transport
    runs it shows the playing tempo and flashes "Tempo" / "Change" when that tempo changes.
    Its behaviour lives in TempoBarModel; this component shows it. Message thread only.
*/
class TempoEditor : public juce::Component
{
public:
    static constexpr int timerMs = 200;

    TempoEditor (Context& context, LoopPlayerProcessor* loopPlayer, GridHooks& hooks);
    ~TempoEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** One timer step; tests call it directly. While the transport stands and nothing blinks,
        the steps rest until the Context's activity bell rings. */
    void tick();

    bool isResting() const noexcept { return ticker.isResting(); }

    /** The Apply button's visibility rule: shown or hidden only when it differs, then a repaint. */
    void updateApplyVisibility();

    void handleBpmEditorChange();
    void stepBy (int delta);
    void onTap();
    void onApply();

    kv::Button tapButton { 27 };
    kv::TextField bpmField { 3 };
    kv::Button increaseButton { 28 };
    kv::Button decreaseButton { 28 };
    kv::Button applyButton { 21 };

    TempoBarModel model;
    bool ready = false;

private:
    void showShownBpm();

    /** Puts a tempo into the field without a notification, as the bar's own text. */
    void putInField (const juce::String& text);

    juce::String fieldShows;     // the text the bar put into the field last
    bool fieldTyped = false;     // the user typed into the field since

    Context& context;
    LoopPlayerProcessor* loopPlayer;
    int subscription = -1;
    RestingTimer ticker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoEditor)
};
