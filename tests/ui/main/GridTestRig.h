#pragma once

#include "state/BoxObjects.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "ui/main/GridServices.h"

#include <vector>

namespace velmor::test
{

/** Makes the page selection the rectangle from (x1, y1) to (x2, y2). */
inline void selectCells (Context& context, int x1, int y1, int x2, int y2)
{
    // The corners are stored as given, without sorting them. A single cell has equal corners: (2,
    // 0, 2, 0) selects column 2 of row 0, which is pad 2 and box id 3 on the first page.
    context.selectionActive = true;
    context.selStartCol = x1;
    context.selStartRow = y1;
    context.selEndCol = x2;
    context.selEndRow = y2;
}

/** A loader that records what the grid asks and answers when the test says so. It refuses
    the next `refusals` requests, as a busy loader does. */
class FakeGridLoader : public GridLoader
{
public:
    bool loadBox (const juce::var& box) override
    {
        // This request does not go through refuse(), so it succeeds even while refusals are left
        // and uses none of them up.
        loaded.push_back (BoxObjects::getInt (box, id_id, 0));
        return true;
    }

    bool parsesCleanly (const juce::File& file, int slotId) override
    {
        parsed.push_back (slotId);
        // The answer depends on the file name alone, so the file need not exist. The match is
        // case-sensitive and ignores the folder: "broken1.wav" fails, while "broken/a.wav" parses.
        return ! file.getFileName().startsWith ("broken");
    }

    bool isBusy() override { return busy; }

    // Relative paths land under /loops; JUCE's getChildFile returns an absolute path unchanged.
    juce::File resolve (const juce::String& storedPath) override { return juce::File ("/loops").getChildFile (storedPath); }

    bool updateBpm (juce::Array<int> ids, int bpm, std::function<void()> done) override
    {
        // Counted before the refusal check, so a refused request and its retry make 2. The ids,
        // target and callback are stored for an accepted request only.
        ++bpmRequests;

        if (refuse())
            return false;

        bpmIds = ids;
        bpmTarget = bpm;
        bpmDone = std::move (done);
        return true;
    }

    bool openSampleFile (int firstBox, juce::Array<juce::File> files, ImportDone done) override
    {
        // A refused import leaves importFirst at 0. Box ids start at 1, so a test can read 0 as
        // "nothing was imported".
        if (refuse())
            return false;

        importFirst = firstBox;
        importFiles = files;
        importDone = std::move (done);
        return true;
    }

    bool openSampleFolder (int firstBox, juce::String folder, ImportDone done) override
    {
        // The && skips the right side after a refusal, so the callback is kept only for an
        // accepted request; the comma operator then turns the assignment into true.
        return accept ("sample folder " + juce::String (firstBox) + " " + folder) && (importDone = std::move (done), true);
    }

    bool openLoopFile (int firstBox, juce::Array<juce::File> files, LoopImportDone done) override
    {
        return accept ("loop files " + juce::String (firstBox) + " " + juce::String (files.size()))
               && (loopImportDone = std::move (done), true);
    }

    bool openLoopFolder (int firstBox, juce::String folder, LoopImportDone done) override
    {
        return accept ("loop folder " + juce::String (firstBox) + " " + folder) && (loopImportDone = std::move (done), true);
    }

    bool reloadBox (const juce::var& box, bool force) override
    {
        return accept ("reload " + juce::String (BoxObjects::getInt (box, id_id, 0)) + (force ? " forced" : ""));
    }

    int convertBox (int boxId, BoxType newType) override
    {
        // Recorded whatever the outcome, since conversions bypass refuse(). The result is a number
        // and not a bool, so a refusal could not be expressed the same way as for the other
        // requests.
        requests.add ("convert " + juce::String (boxId) + " to " + juce::String ((int) newType));
        return convert != nullptr ? convert (boxId, newType) : 3;
    }

    /** Carries a conversion out for the test; without it every conversion answers 3. */
    std::function<int (int, BoxType)> convert;

    bool loadBoxes (juce::Array<int> ids) override
    {
        juce::StringArray names;

        for (auto id : ids)
            names.add (juce::String (id));

        // The ids are joined into one entry, so 3 and 7 are recorded as "load 3,7".
        return accept ("load " + names.joinIntoString (","));
    }

    bool clearCache() override { return accept ("clear cache"); }

    juce::StringArray getSkippedFiles() override { return skipped; }
    juce::StringArray getFailedFiles() override { return failed; }

    void detectLoops (juce::Array<int> boxIds, std::function<void()> done) override
    {
        // Detection has no way to refuse, so it leaves the refusal count alone.
        detectIds = boxIds;
        detectDone = std::move (done);
    }

    void updateParams (int id, int vol, int pan, int out) override
    {
        params.add (juce::String (id) + " " + juce::String (vol) + " " + juce::String (pan) + " " + juce::String (out));
    }

    void forgetWrittenCacheFiles() override { cacheFileCalls.add ("forget"); }
    void deleteStaleCacheFiles (int slotId) override { cacheFileCalls.add ("delete stale " + juce::String (slotId)); }

    // Set by the test before the action. Each refused request takes one off, so with 1 the first
    // try fails and the retry is accepted.
    int refusals = 0;
    // Reported through isBusy() only; setting it does not make requests fail, which is what
    // refusals is for.
    bool busy = false;
    juce::StringArray params;   // "id vol pan out" of each updateParams
    juce::StringArray cacheFileCalls;   // "forget" and "delete stale <slot id>"
    juce::StringArray requests;   // the accepted requests of the forms above, e.g. "clear cache"
    std::vector<int> loaded, parsed;
    int bpmRequests = 0, bpmTarget = 0, importFirst = 0;
    juce::Array<int> bpmIds, detectIds;
    juce::Array<juce::File> importFiles;
    // Empty until a request stores its callback, so tests check for null before calling. A later
    // request overwrites the earlier callback.
    std::function<void()> bpmDone, detectDone;
    ImportDone importDone;
    LoopImportDone loopImportDone;
    juce::StringArray skipped, failed;

private:
    bool accept (const juce::String& request)
    {
        if (refuse())
            return false;

        requests.add (request);
        return true;
    }

    bool refuse()
    {
        // The count stops at 0 and never goes negative, so requests are accepted from then on.
        if (refusals == 0)
            return false;

        --refusals;
        return true;
    }
};

/** The processor hooks, recorded as lines like "spinner Loading samples" or "alert Title|text". */
struct HookLog
{
    // The lambdas hold `this`. Copies of hooks made elsewhere still write into this object, so it
    // must outlive whoever received them.
    HookLog()
    {
        hooks.showSpinner = [this] (const juce::String& title, const juce::String&) { lines.add ("spinner " + title); };
        hooks.updateSpinner = [this] { ++spinnerUpdates; };
        hooks.finishLoading = [this] { lines.add ("finish"); };
        hooks.alert = [this] (const juce::String& title, const juce::String& text) { lines.add ("alert " + title + "|" + text); };
        hooks.confirm = [this] (const juce::String& title, const juce::String& text, const juce::String& button,
                                std::function<void (bool)> answer)
        {
            lines.add ("confirm " + title + "|" + text + "|" + button);
            // The question stays open until the test calls pendingAnswer with true or false; a
            // second confirm replaces the first answer.
            pendingAnswer = std::move (answer);
        };
        hooks.sendEditMsg = [this] (int message) { lines.add ("edit " + juce::String (message)); };
        hooks.closeAllWindows = [this] { lines.add ("close windows"); };
    }

    GridHooks hooks;
    juce::StringArray lines;
    int spinnerUpdates = 0;
    std::function<void (bool)> pendingAnswer;
};

/** Counts what the Context's buses carry. */
struct BusLog
{
    // Declare a BusLog after its Context, so that it is destroyed first and can still unsubscribe
    // from live buses.
    explicit BusLog (Context& c) : context (c)
    {
        modalId = context.modalEvents.subscribe ([this] (ModalTypes type, juce::var) { modal.push_back ((int) type); });
        padId = context.launchpadInEvents.subscribe ([this] (LaunchpadEvent& e) { pad.push_back (e.type); });
    }

    ~BusLog()
    {
        context.modalEvents.unsubscribe (modalId);
        context.launchpadInEvents.unsubscribe (padId);
    }

    int count (const std::vector<int>& list, int value) const { return (int) std::count (list.begin(), list.end(), value); }

    Context& context;
    std::vector<int> modal, pad;
    int modalId = -1, padId = -1;
};

} // namespace velmor::test
