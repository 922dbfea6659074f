#pragma once

#include "samples/SampleFile.h"
#include "state/BoxObjects.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

class Context;
class SampleLoader;
class SampleTools;

/** The processor's user-interface hooks that the grid and the bars call. Unset hooks are skipped. */
struct GridHooks
{
    std::function<void (const juce::String& title, const juce::String& message)> showSpinner;
    std::function<void()> updateSpinner;
    std::function<void()> finishLoading;
    std::function<void (const juce::String& title, const juce::String& text)> alert;
    std::function<void (const juce::String& title, const juce::String& text, const juce::String& button,
                        std::function<void (bool)> answer)> confirm;
    std::function<void (int editMessage)> sendEditMsg;
    std::function<void()> closeAllWindows;
};

/** The grid's marks that the page commands change and the grid paints. */
struct GridMarks
{
    std::vector<int>& pressedPads;   // outlined pads: the paste preview
    bool& dropAllowed;               // every target of the preview is empty
    bool& dropClipped;               // part of the preview falls outside the page
    int& editedBox;
    bool& rectangleDrag;
};

/**
    What the grid asks of the sample loader. Requests that the busy loader refuses return
    false and never call back; accepted ones call back on the message thread.
*/
class GridLoader
{
public:
    using ImportDone = std::function<void (SampleFile, juce::Array<int>)>;
    using LoopImportDone = std::function<void (SampleFile)>;

    virtual ~GridLoader() = default;

    virtual bool loadBox (const juce::var& box) = 0;

    /** True while the loader runs a task (and refuses requests). */
    virtual bool isBusy() = 0;

    /** True when the file decodes into slot `slotId` as an importable record. */
    virtual bool parsesCleanly (const juce::File& file, int slotId) = 0;

    virtual juce::File resolve (const juce::String& storedPath) = 0;
    virtual bool updateBpm (juce::Array<int> ids, int bpm, std::function<void()> done) = 0;
    virtual bool openSampleFile (int firstBox, juce::Array<juce::File> files, ImportDone done) = 0;
    virtual bool openSampleFolder (int firstBox, juce::String folder, ImportDone done) = 0;
    virtual bool openLoopFile (int firstBox, juce::Array<juce::File> files, LoopImportDone done) = 0;
    virtual bool openLoopFolder (int firstBox, juce::String folder, LoopImportDone done) = 0;
    virtual bool reloadBox (const juce::var& box, bool force) = 0;

    /** Turns box `boxId` into a sample or loop box (SampleTools::convertSBox): 1 done, 2 done
        and the box must be reloaded, 3 not done (the box is left as it was). */
    virtual int convertBox (int boxId, BoxType newType) = 0;

    virtual bool loadBoxes (juce::Array<int> ids) = 0;
    virtual bool clearCache() = 0;

    /** Names the last import skipped for being too long. */
    virtual juce::StringArray getSkippedFiles() = 0;

    /** File names the last import could not load. */
    virtual juce::StringArray getFailedFiles() = 0;

    /** Runs loop detection over new sample boxes; `done` comes on the message thread. */
    virtual void detectLoops (juce::Array<int> boxIds, std::function<void()> done) = 0;

    /** Gains and output pair of box `id`'s voices (SampleLoader::updateParams). */
    virtual void updateParams (int id, int vol, int pan, int out) = 0;

    /** SampleLoader::forgetWrittenCacheFiles and deleteStaleCacheFiles. */
    virtual void forgetWrittenCacheFiles() = 0;
    virtual void deleteStaleCacheFiles (int slotId) = 0;
};

/** The real loader and the grid's own SampleTools behind GridLoader. */
class SampleLoaderAccess : public GridLoader
{
public:
    SampleLoaderAccess (SampleLoader& loader, SampleTools* tools);

    bool loadBox (const juce::var& box) override;
    bool isBusy() override;
    bool parsesCleanly (const juce::File& file, int slotId) override;
    juce::File resolve (const juce::String& storedPath) override;
    bool updateBpm (juce::Array<int> ids, int bpm, std::function<void()> done) override;
    bool openSampleFile (int firstBox, juce::Array<juce::File> files, ImportDone done) override;
    bool openSampleFolder (int firstBox, juce::String folder, ImportDone done) override;
    bool openLoopFile (int firstBox, juce::Array<juce::File> files, LoopImportDone done) override;
    bool openLoopFolder (int firstBox, juce::String folder, LoopImportDone done) override;
    bool reloadBox (const juce::var& box, bool force) override;
    int convertBox (int boxId, BoxType newType) override;
    bool loadBoxes (juce::Array<int> ids) override;
    bool clearCache() override;
    juce::StringArray getSkippedFiles() override;
    juce::StringArray getFailedFiles() override;
    void detectLoops (juce::Array<int> boxIds, std::function<void()> done) override;
    void updateParams (int id, int vol, int pan, int out) override;
    void forgetWrittenCacheFiles() override;
    void deleteStaleCacheFiles (int slotId) override;

private:
    SampleLoader& loader;
    SampleTools* tools;
};

/**
    Loader requests that the busy loader refused, tried again on the grid timer's ticks until
    each is accepted, in the order they were made: every tick tries the first that waits. A
    request after `maxTicks` refused tries of its own is given up: its `onGiveUp` runs once
    (hide the spinner, tell the user), so no spinner stays up for ever and no request is
    dropped silently.

    A request may name what it works on (the box it reloads): a later request with the same
    key takes the place of one still waiting, so each key has one waiting request at most.
    Requests without a key share the key nullptr.
*/
class LoaderRetry
{
public:
    /** 30 s of 50 ms grid ticks. */
    static constexpr int defaultMaxTicks = 600;

    /** Tries now when no other request waits; when refused, or when others wait, the request
        waits behind them. False when it was not carried out now. */
    bool start (std::function<bool()> attempt, std::function<void()> onGiveUp, int maxTicks = defaultMaxTicks,
                const void* key = nullptr);

    /** One timer tick: one more try of the first waiting request. */
    void tick();

    bool isWaiting() const noexcept { return ! waiting.empty(); }

    static constexpr const char* busyTitle = "Sample Loader Busy";
    static constexpr const char* busyText =
        "The sample loader is still busy with another task, so this request was not carried out. "
        "Please try again when it has finished.";

private:
    struct Request
    {
        const void* key = nullptr;
        std::function<bool()> attempt;
        std::function<void()> giveUp;
        int ticksLeft = 0;
    };

    std::deque<Request> waiting;
};

/** Runs `call` on the message thread while `target` lives: at once when already there,
    otherwise as a posted call that checks the reference again. */
template <typename Target>
void callWhileAlive (juce::WeakReference<Target> target, std::function<void (Target&)> call)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (auto* t = target.get())
            call (*t);

        return;
    }

    juce::MessageManager::callAsync ([target, call = std::move (call)]
    {
        if (auto* t = target.get())
            call (*t);
    });
}
