#include "samples/StretchLoader.h"

#include "engine/SamplePlayerProcessor.h"

StretchLoader::StretchLoader() : juce::Thread ("PreviewStretchLoader") {}

StretchLoader::~StretchLoader()
{
    stopThread (3000);
}

bool StretchLoader::startLoad (SamplePlayerProcessor& mixer, const juce::String& file, int slot, const juce::var& props,
                               int request, std::function<void (bool, int)> done)
{
    // The fields belong to the running load until it has ended.
    if (! stopThread (5000))
        return false;

    player = &mixer;
    path = file;
    slotId = slot;
    properties = props;
    requestNumber = request;
    onLoaded = std::move (done);
    startThread (juce::Thread::Priority::normal);
    return true;
}

void StretchLoader::run()
{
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
