/*
 * Turns a request to change loop tempo into one job for the sample loader. Both convert methods
 * save the state, stop the transport, read a target tempo from the settings and gather box ids.
 * startJob() then hands these over through the retry helper, whose attempts are repeated from
 * tick(). The loader's completion brings the model up to date and sets conversionDone, and the
 * next tick() takes the spinner down, so tick() has to keep coming while isBusy() is true.
 */
#include "ui/main/LoopTempoConverter.h"

#include "state/BoxObjects.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "state/PlayerEvents.h"
#include "state/SafeJson.h"

bool hasValidSelection (const Context& context) noexcept
{
    return context.selectionActive && context.selStartCol >= 0 && context.selStartRow >= 0
        && context.selEndCol >= 0 && context.selEndRow >= 0;
}

LoopTempoConverter::LoopTempoConverter (Context& c, GridLoader& l, GridHooks& h)
    : context (c), loader (l), hooks (h)
{
}

LoopTempoConverter::~LoopTempoConverter()
{
    masterReference.clear();
}

bool LoopTempoConverter::isCandidate (const juce::var& box, int target, bool needId)
{
    return BoxObjects::isLoopAtOtherTempo (box, target) && (! needId || BoxObjects::getInt (box, id_id, 0) != 0);
}

bool LoopTempoConverter::takesPart (const juce::var& box, int target, bool needId, int slotId)
{
    // The cheap test on the box comes first, so a file is parsed only for a box that is already a
    // candidate.
    return isCandidate (box, target, needId)
        && loader.parsesCleanly (loader.resolve (box[id_filePath].toString()), slotId);
}

juce::Array<int> LoopTempoConverter::findAllLoops (int target)
{
    juce::Array<int> ids;

    // Identifiers run from 1 to numBoxes inclusive. The loop counter stands in for the box's own
    // "id", which is why needId is false here.
    for (int id = 1; id <= ProgramData::numBoxes; ++id)
        if (takesPart (BoxObjects::getBoxById (context.data, id), target, false, id))
            ids.add (id);

    return ids;
}

juce::Array<int> LoopTempoConverter::findSelectedLoops (int target)
{
    juce::Array<int> ids;

    if (! hasValidSelection (context))
        return ids;

    const int page = SafeJson::toInt (context.settings.getProperty (id_pageNo, 0));

    // Both ends are inclusive: a selection from 3,3 to 3,3 visits one pad, while a start beyond
    // the end visits none.
    for (int x = context.selStartCol; x <= context.selEndCol; ++x)
    {
        for (int y = context.selStartRow; y <= context.selEndRow; ++y)
        {
            // Pads have columns and rows 0 to 7, so a selection over columns 6 to 9 yields only 6
            // and 7.
            if (x > 7 || y > 7)
                continue;

            const auto box = BoxObjects::getBox (context.data, page, BoxObjects::padIndex (x, y));
            const int id = BoxObjects::getInt (box, id_id, 0);

            if (takesPart (box, target, true, id))
                ids.add (id);
        }
    }

    return ids;
}

void LoopTempoConverter::stopPlayback()
{
    PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStop, 1 });
}

void LoopTempoConverter::convertTempoAll()
{
    context.saveState();
    stopPlayback();

    // A missing tempo reads as 0, which is below minBpm (40), so no job starts.
    const int target = SafeJson::toInt (context.settings.getProperty (id_bpm, 0));

    if (! isTempoInRange (target))
        return;

    auto ids = findAllLoops (target);

    if (ids.isEmpty())
        return;

    startJob (std::move (ids), target);

    if (refreshGrid)
        refreshGrid();
}

void LoopTempoConverter::convertSelectedTempo()
{
    context.saveState();

    if (! hasValidSelection (context))
        return;

    stopPlayback();
    const int target = SafeJson::toInt (context.settings.getProperty (id_tmp, 0));

    if (! isTempoInRange (target))
        return;

    if (auto ids = findSelectedLoops (target); ! ids.isEmpty())
        startJob (std::move (ids), target);

    if (repaintGrid)
        repaintGrid();
}

void LoopTempoConverter::startJob (juce::Array<int> ids, int target)
{
    // Set before the first attempt, so that a completion arriving at once is not overwritten.
    conversionRunning = true;
    conversionDone = false;

    if (hooks.showSpinner)
        hooks.showSpinner (spinnerTitle, {});

    juce::WeakReference<LoopTempoConverter> safe (this);

    // Holds its own copies of the ids and the target, because it may run again on a later tick.
    // Its result tells the retry helper whether the loader took the job.
    auto attempt = [this, safe, ids, target]
    {
        return loader.updateBpm (ids, target, [safe]
        {
            callWhileAlive<LoopTempoConverter> (safe, [] (LoopTempoConverter& c) { c.onBpmConversionFinished(); });
        });
    };

    retry.start (attempt, [this]
    {
        // With both flags cleared, tick() does not call finishLoading a second time.
        conversionRunning = conversionDone = false;

        if (hooks.finishLoading)
            hooks.finishLoading();

        if (hooks.alert)
            hooks.alert (LoaderRetry::busyTitle, LoaderRetry::busyText);
    });
}

void LoopTempoConverter::onBpmConversionFinished()
{
    // Voices and times are brought up to date before the events go out, so listeners read finished
    // data.
    context.repointExtraVoices();
    context.updateTimes();
    context.modalEvents.next (ModalTypes::projectRefresh);
    // conversionRunning stays true on purpose: tick() returns early without it and would never
    // reach the branch that hides the spinner.
    conversionRunning = conversionDone = true;
    context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::modelChanged, 0, 0, 0 });
}

void LoopTempoConverter::tick()
{
    // Comes first because giving up here clears conversionRunning, and the check below then leaves
    // the spinner alone.
    retry.tick();

    if (! conversionRunning)
        return;

    if (conversionDone)
    {
        conversionRunning = conversionDone = false;

        if (hooks.finishLoading)
            hooks.finishLoading();
    }
    else if (hooks.updateSpinner)
    {
        hooks.updateSpinner();
    }
}
