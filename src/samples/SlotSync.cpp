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
    constexpr int settleLookMs = 250; // between looks at a file that changed while it was read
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

    add (wanted);

    if (! isTimerRunning())
        lookAgainSoon (firstLookMs);
}

void SlotSync::add (const Look& wanted)
{
    const auto it = std::find_if (pending.begin(), pending.end(), [&wanted] (const Look& l) { return l.id == wanted.id; });

    if (it == pending.end())
    {
        pending.push_back (wanted);
        return;
    }

    it->reported = it->reported || wanted.reported;
    it->afresh = it->afresh || wanted.afresh;
}

void SlotSync::fileChangedWhileRead (int id, const juce::String& path, const FileStamp& after, bool reported)
{
    watch ({ id, path, after, millisecondCounter(), reported, false });
}

void SlotSync::fileCutShort (int id, const juce::String& path, const FileStamp& read, bool reported)
{
    watch ({ id, path, read, millisecondCounter(), reported, true });
}

void SlotSync::watch (const Settling& file)
{
    if (! BoxObjects::isBoxId (file.id))
        return;

    if (auto* known = settlingOf (file.id))
    {
        const bool reported = known->reported || file.reported;
        *known = file;
        known->reported = reported;
    }
    else
    {
        settling.push_back (file);
    }

    if (! isTimerRunning())
        lookAgainSoon (settleLookMs);
}

SlotSync::Settling* SlotSync::settlingOf (int id)
{
    const auto it = std::find_if (settling.begin(), settling.end(), [id] (const Settling& s) { return s.id == id; });
    return it != settling.end() ? &*it : nullptr;
}

void SlotSync::lookAtSettlingFiles()
{
    if (settling.empty())
        return;

    const auto now = millisecondCounter();
    const auto settings = SampleSettings::of (context.settings);

    for (auto it = settling.begin(); it != settling.end();)
    {
        // A box that reads another file now was looked at as changed, as it changed.
        const auto box = BoxObjects::getBoxById (context.data, it->id);

        if (! BoxObjects::isSoundBox (box) || SampleLoader::loadPathOf (box, settings) != it->path)
        {
            it = settling.erase (it);
            continue;
        }

        if (const auto stamp = FileStamp::of (it->path); stamp != it->stamp)
        {
            // A file cut short that changed is read afresh once it settles, unless the slot
            // plays another read of it by now.
            if (it->cutShort && loader.cutReadOf (it->id) != it->stamp)
            {
                it = settling.erase (it);
                continue;
            }

            it->stamp = stamp;
            it->since = now;
            it->cutShort = false;
        }
        else if (now - it->since >= (juce::uint32) settleMs)
        {
            // A file that stayed cut short is what it is: its box keeps what it held.
            if (! it->cutShort)
                add ({ it->id, it->reported, true });

            it = settling.erase (it);
            continue;
        }

        ++it;
    }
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
    lookAtSettlingFiles();

    if (pending.empty())
    {
        if (! settling.empty())
            lookAgainSoon (settleLookMs);

        return;
    }

    if (! loader.audioReady.load() || loader.busy.load())
    {
        lookAgainSoon (waitMs);
        return;
    }

    std::vector<Look> later;
    juce::Array<int> toLoad, reported, afresh;

    for (const auto& look : pending)
    {
        if (context.isBoxHeld (look.id))
        {
            later.push_back (look);
            continue;
        }

        // While the box's file is still changing, the look waits for the one after it. A box
        // whose file was cut short plays what it read meanwhile, and is looked at as any other.
        if (auto* waiting = settlingOf (look.id); waiting != nullptr && ! waiting->cutShort)
        {
            waiting->reported = waiting->reported || look.reported;
            continue;
        }

        const auto box = BoxObjects::getBoxById (context.data, look.id);

        if (! BoxObjects::isSoundBox (box) || box[id_filePath].toString().isEmpty())
            continue;

        if (look.afresh)
            afresh.add (look.id);

        switch (look.afresh ? SampleLoader::SlotState::needsLoad : loader.slotStateOf (look.id, box))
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

    if (! toLoad.isEmpty() && ! loader.loadBoxes (toLoad, reported, afresh))
        for (const int id : toLoad)
            later.push_back ({ id, reported.contains (id), afresh.contains (id) });

    pending = std::move (later);

    if (! pending.empty())
        lookAgainSoon (waitMs);
    else if (! settling.empty())
        lookAgainSoon (settleLookMs);
}
