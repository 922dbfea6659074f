#pragma once

#include "samples/LoaderThreads.h"

#include <juce_core/juce_core.h>

#include <functional>

class SamplePlayerProcessor;

/** Loads one previewed file into a voice slot on a thread of its own (the media explorer
    converts loops to the project tempo this way without blocking the message thread) and
    reports the result, with the number of its request, on the message thread.

    A new request asks a running load to stop: it fails at its next check and still posts
    its own result. A result that arrives after this object is gone is dropped. */
class StretchLoader : public juce::Thread
{
public:
    StretchLoader();
    ~StretchLoader() override;

    /** Asks a running load to stop and waits for it (up to 5 s), then takes the new
        request and starts it. False, with nothing changed, when the running load has not
        ended by then. */
    bool startLoad (SamplePlayerProcessor& mixer, const juce::String& file, int slot, const juce::var& props,
                    int request, std::function<void (bool ok, int request)> done);

    SamplePlayerProcessor* player = nullptr;
    juce::String path;
    int slotId = -1;
    juce::var properties;
    int requestNumber = 0;
    std::function<void (bool ok, int request)> onLoaded;

private:
    void run() override;

    LoaderThreads::Group loadThread;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StretchLoader)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StretchLoader)
};
