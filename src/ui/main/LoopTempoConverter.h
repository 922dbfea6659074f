#pragma once

#include "ui/main/GridServices.h"

#include <juce_core/juce_core.h>

#include <functional>

class Context;

/**
    Converts loop boxes to a new tempo from the grid: picks the loops that need it, hands
    them to the sample loader as one job with the busy spinner up, and when the job ends
    points every extra voice of a box at the box's converted audio.

    Message thread only. The loader's completion is checked against a weak reference, so
    it does nothing once the converter is gone. A job the busy loader refuses is tried
    again on each timer tick (LoaderRetry) until accepted or given up with an alert.
*/
class LoopTempoConverter
{
public:
    static constexpr int minBpm = 40, maxBpm = 200;
    static constexpr const char* spinnerTitle = "Converting sample BPM";

    LoopTempoConverter (Context& context, GridLoader& loader, GridHooks& hooks);
    ~LoopTempoConverter();

    static bool isTempoInRange (int bpm) noexcept { return bpm >= minBpm && bpm <= maxBpm; }

    /** BoxObjects::isLoopAtOtherTempo; with `needId` the box must also have an "id" other
        than 0. */
    static bool isCandidate (const juce::var& box, int target, bool needId);

    /** Every box of the project taking part, in identifier order (the file is parsed). */
    juce::Array<int> findAllLoops (int target);

    /** The loops of the selection on the current page taking part, column by column. */
    juce::Array<int> findSelectedLoops (int target);

    /** Convert every loop to the project tempo "bpm". */
    void convertTempoAll();

    /** Convert the selected loops to the tempo in "tmp". */
    void convertSelectedTempo();

    /** The job ended: re-points extra voices, rebuilds the arrangement timing, tells the views. */
    void onBpmConversionFinished();

    /** One grid timer tick: retries a refused job and keeps the spinner up or hides it. */
    void tick();

    /** True while a job runs or waits for the loader: the grid keeps ticking. */
    bool isBusy() const noexcept { return conversionRunning || retry.isWaiting(); }

    bool conversionRunning = false;
    bool conversionDone = false;

    /** Grid refresh (every media box and a repaint) and a plain repaint. */
    std::function<void()> refreshGrid, repaintGrid;

private:
    bool takesPart (const juce::var& box, int target, bool needId, int slotId);
    void startJob (juce::Array<int> ids, int target);
    void stopPlayback();

    Context& context;
    GridLoader& loader;
    GridHooks& hooks;
    LoaderRetry retry;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LoopTempoConverter)
    JUCE_DECLARE_NON_COPYABLE (LoopTempoConverter)
};

/** True when the Context's selection is active and all four corners are 0 or more. */
bool hasValidSelection (const Context& context) noexcept;

