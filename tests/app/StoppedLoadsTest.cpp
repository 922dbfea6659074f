#include "../samples/SampleFixtures.h"

#include "app/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "state/Ids.h"
#include "support/MessagePump.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

// A load cut short by a stop neither failed nor loaded: it marks no box, reports no file and
// starts no load by itself.

namespace stopped_loads_test
{
using namespace velmor::test;

/** A processor on a prepared device and its project state: boxes 1 to 4 are samples on
    20 s stereo files at tempo ratio 1.3, converted as they load, so a stop soon after the
    start of the project's load meets them converting. */
struct StoppedLoadsRig
{
    StoppedLoadsRig()
    {
        processor.context.config.cacheFolder = cache.get();
        processor.prepareToPlay (44100.0, 256);

        for (int id = 1; id <= 4; ++id)
        {
            const auto file = writeAudio (files / ("long " + juce::String (id) + ".wav"), 2, 44100.0, 44100 * 20,
                                          sine (110.0 * id, 44100.0));
            setBox (processor.context, id, { { id_type, (int) BoxType::sample }, { id_id, id },
                                             { id_filePath, file.getFullPathName() }, { id_tempoRatio, 1.3 } });
        }

        longProject = processor.getSaveData (false);
    }

    ~StoppedLoadsRig() { loader.stopTask(); }

    /** Opens the project `text` as the processor does, then waits for its conversions. */
    bool openAndWaitForConversions (const juce::String& text)
    {
        return processor.loadData (text, {})
            && pumpUntil ([this] { return loader.getTitle() == "Converting sample"; }, 60000);
    }

    /** True once no load runs, and none starts for a while. */
    bool staysIdle()
    {
        auto quiet = [this] { return ! loader.busy.load() && ! loader.isThreadRunning() && ! loader.boxEdits.hasPending()
                                     && ! loader.slotSync.hasPending(); };

        if (! pumpUntil (quiet))
            return false;

        const auto since = juce::Time::getMillisecondCounter();
        return pumpUntil ([&] { return ! quiet() || juce::Time::getMillisecondCounter() - since > 1000; }) && quiet();
    }

    juce::StringArray markedBoxes() const
    {
        juce::StringArray marked;

        for (int id = 1; id <= 4; ++id)
            if (BoxObjects::getFlag (BoxObjects::getBoxById (processor.context.data, id), id_error))
                marked.add (juce::String (id));

        return marked;
    }

    size_t loadedSlots()
    {
        const juce::ScopedLock sl (processor.context.sampleLock);
        return processor.context.sampleSlots.size();
    }

    /** True when boxes 1 to 4 play their whole audio and none is marked or reported. */
    void expectEveryBoxPlays()
    {
        for (int id = 1; id <= 4; ++id)
            EXPECT_TRUE (loader.playsAudioOf (id, BoxObjects::getBoxById (processor.context.data, id))) << "box " << id << " is silent";

        EXPECT_EQ (markedBoxes(), juce::StringArray()) << "a box of a stopped load is marked";
        EXPECT_EQ (loader.getErrorLog(), "") << "a file of a stopped load is reported";
    }

    TempFolder files, cache;
    ZBAudioProcessor processor;
    SampleLoader& loader = processor.samplePlayer.sampleLoader;
    juce::String longProject;
};

TEST (StoppedLoads, SwitchingToTheInstrumentPanelDuringConversionsMarksAndReportsNothing)
{
    StoppedLoadsRig rig;
    auto editor = std::make_unique<ZBAudioProcessorEditor> (rig.processor);

    ASSERT_TRUE (rig.openAndWaitForConversions (rig.longProject));
    juce::Thread::sleep (300);

    // The switch stops the loader and waits for it.
    rig.processor.settings.setProperty (id_panelType, 2, nullptr);
    pumpMessages (20);
    ASSERT_FALSE (rig.loader.isThreadRunning());

    EXPECT_EQ (rig.loader.getErrorLog(), "") << "no file of a stopped load is reported";
    EXPECT_EQ (rig.markedBoxes(), juce::StringArray()) << "no box of a stopped load is marked";

    ASSERT_TRUE (rig.staysIdle());
    EXPECT_EQ (rig.loadedSlots(), 0u) << "nothing loads again by itself after the stop";

    editor.reset();
    pumpMessages (5);
}

/** Counts the loads into slots 1 to 4 that replace audio already there: a box loaded twice
    is counted once. */
class SecondLoads
{
public:
    explicit SecondLoads (SampleLoader& l) : loader (l)
    {
        loader.stopVoice = [count = count, next = loader.stopVoice] (int slotId)
        {
            if (slotId >= 1 && slotId <= 4)
                ++*count;

            if (next)
                next (slotId);
        };
    }

    int get() const { return count->load(); }

private:
    SampleLoader& loader;
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>> (0);
};

// The boxes a stop left without their audio load once the pads show again, each once, and are
// neither marked nor reported; a stop that is no panel switch loads them once the loader is free.
TEST (StoppedLoads, TheBoxesAStopLeftSilentLoadOnceThePadsShowAgain)
{
    struct Case
    {
        const char* shows;
        int panelAtOpen;                                   // the panel shown as the project opens
        std::function<void (StoppedLoadsRig&)> stop;       // during the conversions
        bool waitsForThePads;
    };

    const Case cases[] {
        { "a switch to the instrument panel", 1,
          [] (StoppedLoadsRig& rig) { rig.processor.settings.setProperty (id_panelType, 2, nullptr); }, true },
        { "the zoom changed while the instrument panel shows", 2,
          [] (StoppedLoadsRig& rig) { rig.processor.settings.setProperty (id_windowScale, 12500, nullptr); }, true },
        { "a stop of the loader's task, the pads shown", 1,
          [] (StoppedLoadsRig& rig) { rig.loader.stopTask(); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        StoppedLoadsRig rig;
        rig.processor.settings.setProperty (id_panelType, c.panelAtOpen, nullptr);
        auto editor = std::make_unique<ZBAudioProcessorEditor> (rig.processor);
        pumpMessages (20);

        ASSERT_TRUE (rig.openAndWaitForConversions (rig.longProject));
        juce::Thread::sleep (300);
        const SecondLoads secondLoads (rig.loader);

        c.stop (rig);
        pumpMessages (20);

        if (c.waitsForThePads)
        {
            ASSERT_TRUE (rig.staysIdle());
            EXPECT_LT (rig.loadedSlots(), 4u) << "the stop cut the project's load short";
            EXPECT_TRUE (rig.loader.slotSync.hasStoppedWaiting());
            rig.processor.settings.setProperty (id_panelType, 1, nullptr);
            pumpMessages (20);
        }

        ASSERT_TRUE (rig.staysIdle());
        rig.expectEveryBoxPlays();
        EXPECT_EQ (secondLoads.get(), 0) << "a box was loaded twice";

        editor.reset();
        pumpMessages (5);
    }
}

TEST (StoppedLoads, AProjectOpenedDuringTheLoadsOfTheLastReportsOnlyItsOwnFiles)
{
    StoppedLoadsRig rig;
    juce::StringArray reports;
    rig.processor.modals.openGenericTextDialog = [&] (juce::String title, juce::String text, int, int) { reports.add (title + "|" + text); };

    // The next project: one box whose file is missing.
    ZBAudioProcessor author;
    const auto missing = (rig.files / "gone.wav").getFullPathName();
    setBox (author.context, 9, { { id_type, (int) BoxType::sample }, { id_id, 9 }, { id_filePath, missing } });
    const auto next = author.getSaveData (false);

    ASSERT_TRUE (rig.openAndWaitForConversions (rig.longProject));
    juce::Thread::sleep (300);
    ASSERT_TRUE (rig.processor.loadData (next, {}));
    ASSERT_TRUE (rig.staysIdle());

    rig.processor.checkLoadingErrors();
    ASSERT_EQ (reports.size(), 1);
    EXPECT_TRUE (reports[0].startsWith ("Error loading files|"));
    EXPECT_TRUE (reports[0].contains ("Page: 1, box: 9, file: " + missing));
    EXPECT_FALSE (reports[0].contains ("long ")) << "a file of the project before: " << reports[0];
}

} // namespace stopped_loads_test
