#pragma once

#include "samples/FileStamp.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

class Context;
class SampleLoader;

/** Keeps every box's voice slot playing what the box asks for, whatever changed the box.

    The project model's edits report the boxes they changed (Context::onBoxesChanged). Soon
    after, on the message thread, each changed sample or loop box whose slot holds other audio,
    or none, is loaded again with its own settings through the loader; one whose slot plays its
    audio gets the box's gains and output. A box held by a running load or conversion waits
    until it is let go, and all of them wait for the audio device and for a busy loader: what
    those loads bring lands first, then the box is looked at again. A box whose load of that
    very audio failed is not tried again until it asks for other audio or its file changes.

    A load that found its file changed while it read it (a copy under way, say) is not the last
    word: once the file has stayed as it is for settleMs, its box is looked at again and its
    file read afresh. Meanwhile other looks at the box wait for that one. A load of a file that
    held less audio than its header claims is watched for settleMs: a file that changes
    meanwhile is read afresh once it has settled, one that stays as it is keeps what it held.

    The boxes of a load that a stop cut short are looked at the same way once the loader is
    free; while the pads are hidden (the instrument panel stops the loader as it shows), they
    wait for the pads to show again.
*/
class SlotSync : private juce::Timer
{
public:
    /** How long a file that changed while it was read must stay as it is before it is read again. */
    static constexpr int settleMs = 2000;

    SlotSync (Context& context, SampleLoader& loader);
    ~SlotSync() override;

    /** Message thread: looks at these boxes soon. */
    void boxesChanged (const std::vector<int>& ids);

    /** Message thread: boxes marked with a failed load that were pressed, looked at as changed
        boxes; a load of one of them that fails again is reported at once. */
    void boxesPressed (const std::vector<int>& ids);

    /** Message thread: the load of box `id` found its file at `path` changed while it read it,
        `after` as the read ended; `reported` as for boxesPressed. */
    void fileChangedWhileRead (int id, const juce::String& path, const FileStamp& after, bool reported);

    /** Message thread: the load of box `id` read its file at `path`, as `read` tells, holding less
        audio than its header claims; `reported` as for boxesPressed. */
    void fileCutShort (int id, const juce::String& path, const FileStamp& read, bool reported);

    /** Message thread: looks at the changed boxes now, and at the files that changed while
        they were read; those that must wait stay changed. */
    void syncNow();

    /** True while changed boxes wait to be looked at, or their files to stay as they are
        (message thread). */
    bool hasPending() const noexcept { return ! pending.empty() || ! settling.empty(); }

    /** Message thread: the boxes of a load that a stop cut short; looked at as changed boxes,
        once the pads show. */
    void loadsStopped (const std::vector<int>& ids);

    /** Message thread: while the pads are hidden, the boxes of stopped loads wait; once they
        show, those boxes are looked at. */
    void setPadsShown (bool shown);

    /** True while boxes of stopped loads wait for the pads (message thread). */
    bool hasStoppedWaiting() const noexcept { return ! stopped.empty(); }

    /** The millisecond counter that times the settling of files; a test may drive its own. */
    std::function<juce::uint32()> millisecondCounter = [] { return juce::Time::getMillisecondCounter(); };

private:
    /** A box to look at; `reported` shows a failure of its load at once, `afresh` reads its file
        again whatever its slot holds. */
    struct Look
    {
        int id = 0;
        bool reported = false, afresh = false;
    };

    /** A box whose file changed while it was read, until the file has stayed as it is; or, when
        `cutShort`, one read from a file cut short, until the file changes or settleMs passed. */
    struct Settling
    {
        int id = 0;
        juce::String path;
        FileStamp stamp;
        juce::uint32 since = 0; // ms counter when the file was last seen changed, or first seen cut
        bool reported = false, cutShort = false;
    };

    void timerCallback() override;
    void lookAgainSoon (int ms);
    void look (const Look& look);
    void add (const Look& look);
    void lookAtSettlingFiles();
    void watch (const Settling& file);
    Settling* settlingOf (int id);

    Context& context;
    SampleLoader& loader;
    std::vector<Look> pending;       // each box once
    std::vector<Settling> settling;  // each box once
    std::vector<int> stopped; // box ids of stopped loads while the pads are hidden
    bool padsShown = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotSync)
};
