#include "samples/SlotSync.h"

#include "samples/SampleLoader.h"
#include "state/Context.h"
#include "state/Ids.h"

#include <algorithm>
#include <utility>

namespace
{
    constexpr int firstLookMs = 10;   // changes made together are looked at together
    constexpr int waitMs = 50;        // while the loader, the device or a hold keeps a box waiting
}

SlotSync::SlotSync (Context& c, SampleLoader& l) : context (c), loader (l)
{
    context.onBoxesChanged = [this] (const std::vector<int>& ids) { boxesChanged (ids); };
}

SlotSync::~SlotSync()
{
    context.onBoxesChanged = nullptr;
    stopTimer();
}

void SlotSync::boxesChanged (const std::vector<int>& ids)
{
    for (const int id : ids)
        look ({ id });
}

void SlotSync::boxesPressed (const std::vector<int>& ids)
{
    for (const int id : ids)
        look ({ id, true });
}

void SlotSync::look (const Look& wanted)
{
    if (! BoxObjects::isBoxId (wanted.id))
        return;

    const auto it = std::find_if (pending.begin(), pending.end(), [&wanted] (const Look& l) { return l.id == wanted.id; });

    if (it == pending.end())
        pending.push_back (wanted);
    else
        it->reported = it->reported || wanted.reported;

    if (! isTimerRunning())
        lookAgainSoon (firstLookMs);
}

void SlotSync::loadsStopped (const std::vector<int>& ids)
{
    if (padsShown)
    {
        boxesChanged (ids);
        return;
    }

    for (const int id : ids)
        if (std::find (stopped.begin(), stopped.end(), id) == stopped.end())
            stopped.push_back (id);
}

void SlotSync::setPadsShown (bool shown)
{
    padsShown = shown;

    if (shown && ! stopped.empty())
        boxesChanged (std::exchange (stopped, {}));
}

void SlotSync::lookAgainSoon (int ms)
{
    // Without a message loop (a test of the model alone) nothing is looked at.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (ms);
}

void SlotSync::timerCallback()
{
    syncNow();
}

void SlotSync::syncNow()
{
    stopTimer();

    if (pending.empty())
        return;

    if (! loader.audioReady.load() || loader.busy.load())
    {
        lookAgainSoon (waitMs);
        return;
    }

    std::vector<Look> later;
    juce::Array<int> toLoad, reported;

    for (const auto& look : pending)
    {
        if (context.isBoxHeld (look.id))
        {
            later.push_back (look);
            continue;
        }

        const auto box = BoxObjects::getBoxById (context.data, look.id);

        if (! BoxObjects::isSoundBox (box) || box[id_filePath].toString().isEmpty())
            continue;

        switch (loader.slotStateOf (look.id, box))
        {
            case SampleLoader::SlotState::plays:
                loader.updateParams (look.id, BoxObjects::getVolume (box), BoxObjects::getPan (box), BoxObjects::getOut (box));
                break;

            case SampleLoader::SlotState::needsLoad:
                toLoad.add (look.id);

                if (look.reported)
                    reported.add (look.id);
                break;

            case SampleLoader::SlotState::loadFailed:
                break;
        }
    }

    if (! toLoad.isEmpty() && ! loader.loadBoxes (toLoad, reported))
        for (const int id : toLoad)
            later.push_back ({ id, reported.contains (id) });

    pending = std::move (later);

    if (! pending.empty())
        lookAgainSoon (waitMs);
}
