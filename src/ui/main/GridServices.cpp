/*
 * Passes sample work on to the loader and retries requests that could not start yet.
 * SampleLoaderAccess forwards its calls to a SampleLoader, and to SampleTools for box conversion
 * and loop detection. LoaderRetry keeps refused attempts in a line: start tries a request at once
 * only when nobody waits, and tick then works on the front one until it starts or runs out of
 * ticks.
 */
#include "ui/main/GridServices.h"

#include "samples/SampleLoader.h"
#include "samples/SampleTools.h"

#include <algorithm>

// The tools may be null; convertBox and detectLoops then take their fallback.
SampleLoaderAccess::SampleLoaderAccess (SampleLoader& l, SampleTools* t)
    : loader (l), tools (t)
{
}

bool SampleLoaderAccess::loadBox (const juce::var& box)
{
    return loader.loadBox (box);
}

void SampleLoaderAccess::updateParams (int id, int vol, int pan, int out)
{
    loader.updateParams (id, vol, pan, out);
}

void SampleLoaderAccess::forgetWrittenCacheFiles()
{
    loader.forgetWrittenCacheFiles();
}

void SampleLoaderAccess::deleteStaleCacheFiles (int slotId)
{
    loader.deleteStaleCacheFiles (slotId);
}

bool SampleLoaderAccess::isBusy()
{
    return loader.busy.load();
}

// Runs the loader's parse for the slot and keeps only whether it reported an error.
bool SampleLoaderAccess::parsesCleanly (const juce::File& file, int slotId)
{
    return ! loader.parseSampleFile (file, slotId).error;
}

juce::File SampleLoaderAccess::resolve (const juce::String& storedPath)
{
    return juce::File (loader.sampleHelpers.getFileFullPath (storedPath));
}

bool SampleLoaderAccess::updateBpm (juce::Array<int> ids, int bpm, std::function<void()> done)
{
    return loader.updateBpm (std::move (ids), bpm, std::move (done));
}

bool SampleLoaderAccess::openSampleFile (int firstBox, juce::Array<juce::File> files, ImportDone done)
{
    return loader.openSampleFile (firstBox, std::move (files), std::move (done));
}

bool SampleLoaderAccess::openSampleFolder (int firstBox, juce::String folder, ImportDone done)
{
    return loader.openSampleFolder (firstBox, std::move (folder), std::move (done));
}

bool SampleLoaderAccess::openLoopFile (int firstBox, juce::Array<juce::File> files, LoopImportDone done)
{
    return loader.openLoopFile (firstBox, std::move (files), std::move (done));
}

bool SampleLoaderAccess::openLoopFolder (int firstBox, juce::String folder, LoopImportDone done)
{
    return loader.openLoopFolder (firstBox, std::move (folder), std::move (done));
}

bool SampleLoaderAccess::reloadBox (const juce::var& box, bool force)
{
    return loader.reloadBox (box, force);
}

int SampleLoaderAccess::convertBox (int boxId, BoxType newType)
{
    // Without tools nothing is converted and the caller gets 3.
    return tools != nullptr ? tools->convertSBox (boxId, newType) : 3;
}

bool SampleLoaderAccess::loadBoxes (juce::Array<int> ids)
{
    return loader.loadBoxes (std::move (ids));
}

bool SampleLoaderAccess::clearCache()
{
    return loader.clearCache();
}

juce::StringArray SampleLoaderAccess::getSkippedFiles()
{
    return loader.getSkippedFiles();
}

juce::StringArray SampleLoaderAccess::getFailedFiles()
{
    return loader.getFailedFiles();
}

void SampleLoaderAccess::detectLoops (juce::Array<int> boxIds, std::function<void()> done)
{
    if (tools != nullptr)
        tools->autoConvertToLoopsAsync (std::move (boxIds), std::move (done));
    else if (done)
        done();
}

//==============================================================================
bool LoaderRetry::start (std::function<bool()> newAttempt, std::function<void()> onGiveUp, int maxTicks, const void* key)
{
    // A newer request replaces a waiting one with the same key, whose give-up callback is not
    // called. A null key is compared like any other.
    std::erase_if (waiting, [key] (const Request& r) { return r.key == key; });

    // While others wait the new attempt is not even tried, so it cannot overtake them.
    if (waiting.empty() && newAttempt())
        return true;

    // A result of false therefore means queued, not failed.
    waiting.push_back ({ key, std::move (newAttempt), std::move (onGiveUp), maxTicks });
    return false;
}

void LoaderRetry::tick()
{
    if (waiting.empty())
        return;

    // Taken off the line before it runs: an attempt or a give-up may start another request.
    auto request = std::move (waiting.front());
    waiting.pop_front();

    if (request.attempt())
        return;

    // Only ticks spent at the front count. With maxTicks = 3 the first two failed ticks leave 2
    // and 1 and put the request back in front, and the third leaves 0 and gives up.
    if (--request.ticksLeft > 0)
    {
        // Unless a newer request for the same key came meanwhile.
        if (std::none_of (waiting.begin(), waiting.end(), [&request] (const Request& r) { return r.key == request.key; }))
            waiting.push_front (std::move (request));

        // A request that a newer one has replaced ends here without its give-up callback.
        return;
    }

    if (request.giveUp)
        request.giveUp();
}
