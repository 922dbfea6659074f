/*
 * Holds the tempo logic behind the bar. Typed, stepped and tapped tempos all pass through
 * handleBpmEditorChange, which checks the range and writes the project setting; apply then asks
 * the user and sends the conversion request through a short timer. tick compares the stored or
 * playing tempo with shownBpm and runs the notice. The dirty flag collects the need for a repaint
 * and is not cleared here.
 */
#include "ui/main/TempoBarModel.h"

#include "state/BoxObjects.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "state/SafeJson.h"

#include <cmath>

TempoBarModel::TempoBarModel (Context& c, GridHooks& h)
    : context (c), hooks (h)
{
    // shownBpm stays 0, so the first tick with a stored tempo fills the field, and does so without
    // blinking.
    appliedBpm = projectBpm();
    delayedApply.send = [this] { sendApply(); };
}

void TempoBarModel::sendApply()
{
    if (hooks.sendEditMsg)
        hooks.sendEditMsg (11);

    if (onApplySent)
        onApplySent();
}

int TempoBarModel::projectBpm() const
{
    return SafeJson::toInt (context.settings.getProperty (id_bpm, 0));
}

int TempoBarModel::getAffectedLoopCount (const juce::var& model, int bpm)
{
    if (bpm < minBpm || bpm > maxBpm)
        return 0;

    int count = 0;

    for (int id = 1; id <= ProgramData::numBoxes; ++id)
    {
        const auto box = BoxObjects::getBoxById (model, id);
        const int boxBpm = BoxObjects::getInt (box, id_bpm, 0);

        // Loops in error, without a file or without a tempo are left out, as are those already at
        // the target: for 120, loops at 100, 120 and 0 count as 1.
        if (BoxObjects::isType (box, BoxType::loop) && ! BoxObjects::getFlag (box, id_error)
            && boxBpm != 0 && boxBpm != bpm && box[id_filePath].toString().isNotEmpty())
            ++count;
    }

    return count;
}

int TempoBarModel::fieldValue (const juce::String& text)
{
    // Nine digits at most always fit an int: "128abc" gives 128, "abc" gives 0.
    return text.initialSectionContainingOnly ("0123456789").substring (0, 9).getIntValue();
}

juce::String TempoBarModel::handleBpmEditorChange (const juce::String& fieldText)
{
    const int value = fieldValue (fieldText);

    if (fieldText.isNotEmpty() && value >= minBpm && value <= maxBpm)
    {
        // Set together with the property, so the next tick of a standing transport sees no
        // difference.
        shownBpm = value;
        context.settings.setProperty (id_bpm, value, nullptr);
        dirty = true;
        return fieldText;
    }

    return juce::String (shownBpm);
}

int TempoBarModel::step (const juce::String& fieldText, int delta)
{
    if (playing)
        return 0;

    int value = fieldValue (fieldText);

    if (value == 0)
        value = shownBpm;

    // At a limit the clamp gives back the same value and nothing changes: 200 + 1 stays 200. A
    // typed 30 stepped up becomes 40.
    const int result = juce::jlimit (minBpm, maxBpm, value + delta);

    if (result == value)
        return 0;

    handleBpmEditorChange (juce::String (result));
    return result;
}

int TempoBarModel::tap()
{
    const double now = clock();

    // A long pause starts a new series. Even the slowest tempo, 40, has taps only 1500 ms apart
    // and stays within one.
    if (! taps.empty() && now - taps.back() > tapTimeoutMs)
        taps.clear();

    taps.push_back (now);

    while ((int) taps.size() > maxTaps)
        taps.pop_front();

    if ((int) taps.size() < 4)
        return 0;

    double sum = 0.0;
    int count = 0;

    for (size_t i = 1; i < taps.size(); ++i)
    {
        if (const double gap = taps[i] - taps[i - 1]; gap > 0.0)
        {
            sum += gap;
            ++count;
        }
    }

    if (count == 0)
        return 0;

    // Milliseconds per minute over the average gap: taps 500 ms apart give 120, and 100 ms apart
    // give 600, held at 200.
    const int tempo = juce::jlimit (minBpm, maxBpm, (int) std::lround (60000.0 / (sum / count)));
    handleBpmEditorChange (juce::String (tempo));
    return tempo;
}

juce::String TempoBarModel::applyQuestion (int count)
{
    return "Are you sure you want to change the tempo of " + juce::String (count) + " loop"
         + (count == 1 ? "" : "s") + " in the project?";
}

void TempoBarModel::apply (const juce::String& fieldText, std::function<void()> done)
{
    if (playing)
    {
        if (hooks.alert)
            hooks.alert ("Warning", "Cannot apply changes while the project is playing.");
        return;
    }

    // The typed tempo is stored first, so the count and the conversion both use it.
    handleBpmEditorChange (fieldText);
    // Read from the text again, because a refused entry leaves the old tempo stored but must still
    // bring up the alert.
    const int value = fieldValue (fieldText);

    if (value < minBpm || value > maxBpm)
    {
        if (hooks.alert)
            hooks.alert ("Invalid BPM", "Please enter BPM between " + juce::String (minBpm) + " and "
                                            + juce::String (maxBpm) + ".");
        return;
    }

    if (! hooks.confirm)
        return;

    // The answer may come after the model is gone, so the callback holds only a weak reference.
    juce::WeakReference<TempoBarModel> safe (this);

    hooks.confirm ("Apply Tempo", applyQuestion (getAffectedLoopCount (context.data, value)), "Apply",
                   [safe, done = std::move (done)] (bool yes)
    {
        auto* model = safe.get();

        if (model == nullptr || ! yes)
            return;

        if (model->hooks.closeAllWindows)
            model->hooks.closeAllWindows();

        // The request goes out from a later timer callback, so done has already run by then.
        model->delayedApply.startTimer (applyDelayMs);
        model->appliedBpm = model->shownBpm;
        model->dirty = true;

        if (done)
            done();
    });
}

bool TempoBarModel::tick (bool transportRuns, int playerTempo)
{
    bool showField = false;

    // A standing transport takes over the stored tempo quietly. This comes first, so the next
    // block finds a difference, and blinks, only while the transport runs.
    if (! transportRuns && projectBpm() != shownBpm)
    {
        shownBpm = projectBpm();
        showField = true;
        blinkCounter = 0;
        blinkPhase = false;
    }

    if (const int tempo = transportRuns ? playerTempo : projectBpm(); tempo != shownBpm)
    {
        mode = shownBpm != 0 ? Mode::blinking : Mode::normal;
        shownBpm = tempo;
        showField = true;
        blinkCounter = 0;
        blinkPhase = false;
    }

    if (mode == Mode::blinking)
    {
        // The phase changes every two ticks: counts 1, 4, 5, 8 and 9 show the notice, 2, 3, 6 and
        // 7 hide it.
        ++blinkCounter;
        blinkPhase = (blinkCounter & 2) == 0;

        if (blinkCounter >= blinkTicks)
        {
            mode = Mode::normal;
            blinkPhase = false;
        }

        dirty = true;
    }

    // Stopping ends a notice at once. Both directions set dirty, because Apply's visibility
    // depends on playing.
    if (transportRuns != playing)
    {
        playing = transportRuns;

        if (! playing)
        {
            mode = Mode::normal;
            blinkPhase = false;
        }

        dirty = true;
    }

    dirty = dirty || showField;
    return showField;
}

bool TempoBarModel::shouldShowApply() const
{
    return ! playing && getAffectedLoopCount (context.data, projectBpm()) > 0;
}
