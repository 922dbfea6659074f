#include "samples/StretchLoader.h"

#include "engine/SamplePlayerProcessor.h"
#include "samples/LoaderThreads.h"

namespace
{
    constexpr int stopWaitMs = 5000;
}

StretchLoader::StretchLoader() : juce::Thread ("PreviewStretchLoader") {}

StretchLoader::~StretchLoader()
{
    // Ask, then wait: the load looks at the flag between the blocks of its work.
    signalThreadShouldExit();
    loadThread.raiseToCaller();
    waitForThreadToExit (-1);
}

bool StretchLoader::startLoad (SamplePlayerProcessor& mixer, const juce::String& file, int slot, const juce::var& props,
                               int request, std::function<void (bool, int)> done)
{
    // The fields belong to the running load until it has ended. It is asked to stop and
    // waited for; one that does not end in time is left to end on its own, never killed.
    signalThreadShouldExit();
    loadThread.raiseToCaller();

    if (! waitForThreadToExit (stopWaitMs))
        return false;

    loadThread.lowerNewMembers();
    player = &mixer;
    path = file;
    slotId = slot;
    properties = props;
    requestNumber = request;
    onLoaded = std::move (done);
    startThread (juce::Thread::Priority::background);
    return true;
}

void StretchLoader::run()
{
    const LoaderThreads::Group::Member member (loadThread);

    if (player == nullptr)
        return;

    auto& loader = player->sampleLoader;
    const bool ok = loader.loadFileFromDisk (path, slotId, properties, false);
    loader.setTitle ({});
    loader.setMessage ({});

    juce::MessageManager::callAsync ([safe = juce::WeakReference<StretchLoader> (this), done = onLoaded, ok,
                                      request = requestNumber]
    {
        if (safe != nullptr && done)
            done (ok, request);
    });
}
