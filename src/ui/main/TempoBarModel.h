#pragma once

#include "ui/main/GridServices.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <deque>
#include <functional>

class Context;

/**
    What the tempo bar does, apart from its widgets: keeps the shown and the applied tempo,
    validates typed tempos, steps, taps, asks before converting the project's loops and
    flashes a notice when the playing tempo changes. The bar's widgets call it and show
    what it answers. Message thread only; the tap clock can be replaced by tests.
*/
class TempoBarModel
{
public:
    static constexpr int minBpm = 40, maxBpm = 200;
    static constexpr int maxTaps = 8;
    static constexpr double tapTimeoutMs = 2000.0;
    static constexpr int blinkTicks = 26;         // of the 200 ms timer: 5.2 s
    static constexpr int stepRepeatDelayMs = 500, stepRepeatIntervalMs = 100;
    static constexpr int applyDelayMs = 25;

    enum class Mode { normal = 1, blinking = 3 };

    TempoBarModel (Context& context, GridHooks& hooks);

    /** Loop boxes of the project that a conversion to `bpm` would change; 0 outside the range. */
    static int getAffectedLoopCount (const juce::var& model, int bpm);

    /** The integer of a field text: its leading digits, 0 when there are none. */
    static int fieldValue (const juce::String& text);

    /** Stores a typed tempo in range as the project tempo, also while the transport runs
        (the loops take it when Apply converts them); answers the text the field must show (the
        typed one, or the last shown tempo for a refused entry). */
    juce::String handleBpmEditorChange (const juce::String& fieldText);

    /** A step button press (delta -1 or +1): the new tempo, or 0 when nothing changes. */
    int step (const juce::String& fieldText, int delta);

    /** A press of the tap button: the tempo it sets, or 0 while the series is too short. */
    int tap();

    /** The Apply button: commits the typed tempo, then refuses with an alert or asks before
        converting. `done` runs after a yes, once the conversion has been scheduled. */
    void apply (const juce::String& fieldText, std::function<void()> done = {});

    /** The question that Apply asks for `count` loops. */
    static juce::String applyQuestion (int count);

    /** One 200 ms timer tick. `transportRuns` is the loop player's host or local play flag,
        `playerTempo` its current tempo. True when the field must show shownBpm again. */
    bool tick (bool transportRuns, int playerTempo);

    /** The Apply button's visibility rule. */
    bool shouldShowApply() const;

    int projectBpm() const;

    int appliedBpm = 120;
    int shownBpm = 0;
    bool playing = false;
    Mode mode = Mode::normal;
    int blinkCounter = 0;
    bool blinkPhase = false;
    bool dirty = false;

    /** Called once the delayed conversion request went out (the bar re-checks Apply). */
    std::function<void()> onApplySent;

    /** Milliseconds, for tap tempo. */
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    /** Sends the conversion request a moment after the question closed; dies with the model. */
    struct DelayedApply : juce::Timer
    {
        std::function<void()> send;
        void timerCallback() override { stopTimer(); send(); }
    };

    void sendApply();

    Context& context;
    GridHooks& hooks;
    std::deque<double> taps;
    DelayedApply delayedApply;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TempoBarModel)
    JUCE_DECLARE_NON_COPYABLE (TempoBarModel)
};
