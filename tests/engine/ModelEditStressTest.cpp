// Presses of real boxes from a second thread, through the controller's read path, while the
// message thread rewrites the same boxes. Built with the address sanitizer, a writer that
// edits a box object the press reads, or frees one under it, is reported at once.

#include "engine/BeatPlayerProcessor.h"
#include "engine/ControllerPanelProcessor.h"
#include "engine/LoopPlayerProcessor.h"
#include "engine/SamplePlayerProcessor.h"
#include "beats/MidiMappings.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{

using velmor::test::addLoadedSlot;
using velmor::test::setBox;
using velmor::test::setTimeline;

// Both the file paths of the boxes and the id_docFolder setting use this root, so the writer that
// converts paths works on files inside the project folder.
const char* const docFolder = "/velmor-stress/project";

// Page 0: sample boxes with files and choke lists, then loop, note, beat and stop boxes; the last pad is empty.
void fillPage (Context& context)
{
    // Ids 1 and 2 are in the list because a writer exchanges exactly those two, which gives the
    // rewrite something to change in the sample and loop boxes.
    juce::Array<juce::var> choke { 1, 2, 3 };

    for (int pad = 0; pad < 64; ++pad)
    {
        // Presses count pads from 0 while the writers use ids from 1, so pad 63 is id 64.
        const int id = pad + 1;

        // Pad 63 matches no branch and stays empty, which makes id 64 the free target for the move
        // writer. Numbers are derived from the pad: pad 40 becomes loop group 1, and pad 48 gets
        // note 108.
        if (pad < 40)
            setBox (context, id, { { id_type, (int) BoxType::sample }, { id_id, id }, { id_choke, choke },
                                   { id_filePath, juce::String (docFolder) + "/sounds/s" + juce::String (id) + ".wav" } });
        else if (pad < 48)
            setBox (context, id, { { id_type, (int) BoxType::loop }, { id_id, id }, { id_group, pad - 39 }, { id_bpm, 120 },
                                   { id_choke, choke },
                                   { id_filePath, juce::String (docFolder) + "/loops/l" + juce::String (id) + ".wav" } });
        else if (pad < 52)
            setBox (context, id, { { id_type, (int) BoxType::note }, { id_group, 1 }, { id_no, 60 + pad } });
        else if (pad < 56)
            setBox (context, id, { { id_type, (int) BoxType::beat }, { id_group, pad - 51 }, { id_data, juce::var (new juce::DynamicObject()) } });
        else if (pad < 63)
            setBox (context, id, { { id_type, (int) BoxType::stop }, { id_group, pad - 56 } });

        // The sample and loop boxes have voices, so presses start them.
        if (pad < 48)
            addLoadedSlot (context, id, 4096);
    }

    // Ids 1 and 2 appear both under "l" and under "s", so the exchange of arrangement ids meets
    // them in both places.
    setTimeline (context, R"([ { "l": [1, 2, 0, 0, 0, 0, 0, 0], "s": [ { "i": 1 }, { "i": 2 } ] } ])");
}

struct Writer
{
    const char* what;
    // The mixer is passed along because a writer that moves boxes must move their voices too.
    std::function<void (Context&, SamplePlayerProcessor&)> write;   // one iteration, on the message thread
};

TEST (ModelEditStress, PressesMeetNoWriterOfTheBoxesTheyRead)
{
    const std::vector<Writer> writers {
        { "a save with relative paths on, then off", [] (Context& c, SamplePlayerProcessor&) { c.convertToRelPaths(); c.convertToAbsPaths(); } },
        { "choke lists rewritten for an exchange of two boxes", [] (Context& c, SamplePlayerProcessor&) { c.updateChokeIDs ({ { 1, 2 }, { 2, 1 } }); } },
        { "arrangement ids rewritten for an exchange of two boxes", [] (Context& c, SamplePlayerProcessor&) { c.updateTimelineBoxIDs ({ { 1, 2 }, { 2, 1 } }); } },
        { "a sample box moved to an empty pad and back, with its voice", [] (Context& c, SamplePlayerProcessor& mixer)
          {
              // The trip back restores the layout, so the next iteration again finds box 3 in
              // place and pad 64 empty. Voices follow after each move of the boxes.
              c.moveBoxes ({ { 3, 64 } });
              mixer.moveVoices ({ { 3, 64 } });
              c.moveBoxes ({ { 64, 3 } });
              mixer.moveVoices ({ { 64, 3 } });
          } },
        { "a sample box and a loop box exchanged, with their voices", [] (Context& c, SamplePlayerProcessor& mixer)
          {
              // A swap undoes itself on the next iteration. Id 5 is a sample box and id 41 the
              // first loop box, so the two pads change type each time.
              c.swapBoxes (5, 41);
              mixer.moveVoices ({ { 5, 41 }, { 41, 5 } });
          } },
        { "a box edited the way the box editors do", [] (Context& c, SamplePlayerProcessor&)
          {
              c.editBox (7, [] (juce::DynamicObject& o) { o.setProperty (id_choke, juce::Array<juce::var> { 2, 3 }); });
          } },
    };

    constexpr int iterations = 1000;

    for (const auto& writer : writers)
    {
        SCOPED_TRACE (writer.what);

        // Each writer starts from a fresh context and page, so no edits carry over from the one
        // before.
        Context context;
        context.settings.setProperty (id_bpm, 120, nullptr);
        context.settings.setProperty (id_docFolder, docFolder, nullptr);
        context.panelType = 1;
        fillPage (context);

        // The mixer comes first because the loop player and the panel are built on it; destruction
        // runs in reverse, so it also outlives them.
        SamplePlayerProcessor mixer { context };
        BeatPlayerProcessor beats { context };
        LoopPlayerProcessor loops { context, context.settings, mixer, context.modalEvents };
        MidiMappings mappings { context };
        ControllerPanelProcessor panel { context, { &mixer, &beats, &loops, &mappings } };
        mixer.prepareToPlay (44100.0, 512, 2);
        loops.prepareToPlay (44100.0, 512);

        std::atomic<bool> done { false };
        std::atomic<int> presses { 0 };

        // The lambda holds references to locals of this loop body, so the thread must be joined
        // before the body ends.
        std::thread presser ([&]
        {
            // The flag is read only between pairs, so a press that was published also gets its
            // release. Pad 63 wraps to 0.
            for (int pad = 0; ! done.load(); pad = (pad + 1) % 64)
            {
                context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::padPress, pad, 100, 0 });
                context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::padRelease, pad, 0, 0 });
                presses.fetch_add (1);
            }
        });

        // Without this wait the writer could finish its iterations before the new thread had
        // pressed anything.
        while (presses.load() == 0)
            std::this_thread::yield();

        for (int i = 0; i < iterations; ++i)
            writer.write (context, mixer);

        // The flag must be set before the join, or the presser would loop on and the join would
        // never return.
        done.store (true);
        presser.join();

        EXPECT_GT (presses.load(), 0);
    }
}

} // namespace
