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
        if (BoxObjects::isBoxId (id) && std::find (pending.begin(), pending.end(), id) == pending.end())
            pending.push_back (id);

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

    std::vector<int> later;
    juce::Array<int> toLoad;

    for (const int id : pending)
    {
        if (context.isBoxHeld (id))
        {
            later.push_back (id);
            continue;
        }

        const auto box = BoxObjects::getBoxById (context.data, id);

        if (! BoxObjects::isSoundBox (box) || box[id_filePath].toString().isEmpty())
            continue;

        switch (loader.slotStateOf (id, box))
        {
            case SampleLoader::SlotState::plays:
                loader.updateParams (id, BoxObjects::getVolume (box), BoxObjects::getPan (box), BoxObjects::getOut (box));
                break;

            case SampleLoader::SlotState::needsLoad:
                toLoad.add (id);
                break;

            case SampleLoader::SlotState::loadFailed:
                break;
        }
    }

    if (! toLoad.isEmpty() && ! loader.loadBoxes (toLoad))
        later.insert (later.end(), toLoad.begin(), toLoad.end());

    pending = std::move (later);

    if (! pending.empty())
        lookAgainSoon (waitMs);
}
