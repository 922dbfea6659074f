/*
 * Runs the sample loader's requests against real files in temporary folders and checks what is
 * accepted, what reaches the boxes and voice slots, and how a stop or a failure ends. A test fills
 * boxes with makeBox, starts a task on the loader, and lets waitIdle pump messages until the
 * thread has ended and its box changes are in. Whether a box has a voice is read by address:
 * getSample gives context.dummySlot when it has none. Load-all waits until audioReady is set, so
 * leaving it unset keeps the loader busy for as long as a test needs. The SampleMixer tests reach
 * the same loader through a SamplePlayerProcessor.
 */
#include "SampleFixtures.h"

#include "engine/SamplePlayerProcessor.h"
#include "samples/LoaderThreads.h"
#include "state/Ids.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>
#include <numeric>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace velmor::test;

namespace
{

// Writes straight into the properties of a box that must already exist, since the object pointer
// is used unchecked. It starts no load. The returned var shares the box's object, so a test that
// keeps it sees the changes a task makes later.
juce::var makeBox (Context& context, int id, BoxType type, const juce::String& path,
                   std::initializer_list<std::pair<const char*, juce::var>> extra = {})
{
    auto box = BoxObjects::getBoxById (context.data, id);
    auto* object = box.getDynamicObject();
    object->setProperty (id_type, (int) type);
    object->setProperty (id_id, id);
    object->setProperty (id_filePath, path);
    // Applied last, so an entry in extra wins over the type, id and path set above.
    for (const auto& [key, value] : extra)
        object->setProperty (key, value);
    return box;
}

// The busy flag and the thread alone are not enough: a task posts its box changes to the message
// thread, and those may still be queued after the thread has ended. Pumping delivers them, and the
// third condition waits for that. The result is false if idleness never came, so callers assert
// it.
bool waitIdle (SampleLoader& loader)
{
    return pumpUntil ([&] { return ! loader.busy.load() && ! loader.isThreadRunning() && ! loader.boxEdits.hasPending(); });
}

// The default of 4410 frames at 44100 Hz is a tenth of a second, short enough for loads to finish
// quickly.
juce::File tone (const TempFolder& folder, const juce::String& name, int frames = 4410)
{
    return writeAudio (folder / name, 1, 44100.0, frames, sine (220.0, 44100.0));
}

} // namespace

// Two kinds of refusal: requests with nothing to do, made while the loader is free, and valid
// requests made while a load-all holds it.
TEST (SampleLoaderRequests, RequestsWhileBusyAreRefusedAndNeverCallBack)
{
    LoaderRig rig;
    const auto file = tone (rig.files, "a.wav");
    // Shared by the callbacks of all requests below, so one check at the end covers them together.
    int calls = 0;

    EXPECT_FALSE (rig.loader.updateBpm ({}, 120, [&] { ++calls; })) << "an empty list is refused";
    // No result is looked at here; the busy flag on the next line shows that no task was started.
    rig.loader.openSampleFile (1, {}, [&] (SampleFile, juce::Array<int>) { ++calls; });
    EXPECT_FALSE (rig.loader.busy.load()) << "an empty file list is refused";

    // Load-all waits for the audio device, so the loader stays busy.
    rig.loader.loadAllBoxes();
    ASSERT_TRUE (rig.loader.busy.load());
    // Waits until the thread is really inside the load, so that the stop further down meets a
    // waiting thread and not one that has yet to start.
    ASSERT_TRUE (pumpUntil ([&] { return rig.context.isLoading(); }));

    const auto folder = rig.files.get().getFullPathName();
    // Box 1 gets a real file, so that being busy is the reason left for refusing a reload or a
    // load of it.
    const auto box = makeBox (rig.context, 1, BoxType::sample, file.getFullPathName());
    // Each request is wrapped in a closure, so nothing is called until the loop below runs them,
    // with its name at hand for the failure message.
    const std::vector<std::pair<const char*, std::function<bool()>>> requests {
        { "updateBpm", [&] { return rig.loader.updateBpm ({ 1 }, 120, [&] { ++calls; }); } },
        { "openSampleFile", [&] { return rig.loader.openSampleFile (1, { file }, [&] (SampleFile, juce::Array<int>) { ++calls; }); } },
        { "openSampleFolder", [&] { return rig.loader.openSampleFolder (1, folder, [&] (SampleFile, juce::Array<int>) { ++calls; }); } },
        { "openLoopFile", [&] { return rig.loader.openLoopFile (1, { file }, [&] (SampleFile) { ++calls; }); } },
        { "openLoopFolder", [&] { return rig.loader.openLoopFolder (1, folder, [&] (SampleFile) { ++calls; }); } },
        { "reloadBox", [&] { return rig.loader.reloadBox (box, true); } },
        { "loadBoxes", [&] { return rig.loader.loadBoxes ({ 1 }); } },
        { "clearCache", [&] { return rig.loader.clearCache(); } },
    };

    for (const auto& [name, request] : requests)
        EXPECT_FALSE (request()) << name << " is refused while busy";

    EXPECT_EQ (rig.loader.getTitle(), "") << "a refused request records nothing";

    rig.loader.stopTask();
    EXPECT_FALSE (rig.loader.busy.load());
    EXPECT_FALSE (rig.loader.isThreadRunning()) << "a stop while waiting for the device ends the thread";
    EXPECT_FALSE (rig.context.isLoading());

    // The condition is never true, so this pumps for the full 100 ms. A callback posted late by a
    // refused or stopped request would arrive here and be counted.
    pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (calls, 0);
}

// Covers one load-all with three outcomes: a plain sample, a missing file, and a second use of the
// same file with a filter.
TEST (SampleLoaderRequests, LoadAllWaitsForTheDeviceThenLoadsEveryBox)
{
    LoaderRig rig;
    const auto file = tone (rig.files, "a.wav");
    // Volume 50 gives 0.5 on both sides; pan 50 then halves the left one, so the gains expected
    // below are 0.25 and 0.5.
    makeBox (rig.context, 1, BoxType::sample, file.getFullPathName(), { { "vol", 50 }, { "pan", 50 }, { "out", 2 } });
    // With 64 boxes to a page, id 65 is box 1 of page 2, which is how the error report names it.
    makeBox (rig.context, 65, BoxType::loop, (rig.files / "missing.wav").getFullPathName());
    // Same file as box 1, but with a filter setting and without "vol", so it must not share box
    // 1's buffer.
    makeBox (rig.context, 512, BoxType::loop, file.getFullPathName(), { { "lpf", 1000 } });

    rig.loader.loadAllBoxes();
    // Gives the thread time to load something too early, which the next check would see.
    juce::Thread::sleep (60);
    EXPECT_EQ (&rig.context.getSample (1), &rig.context.dummySlot) << "nothing loads before the device is ready";

    rig.loader.audioReady = true;
    ASSERT_TRUE (waitIdle (rig.loader));

    const auto& one = rig.context.getSample (1);
    ASSERT_NE (&one, &rig.context.dummySlot);
    EXPECT_FLOAT_EQ (one.gainLeft, 0.25f);
    EXPECT_FLOAT_EQ (one.gainRight, 0.5f);
    EXPECT_EQ (one.outputPair, 2);
    const auto& last = rig.context.getSample (512);
    ASSERT_NE (&last, &rig.context.dummySlot);
    EXPECT_FLOAT_EQ (last.gainLeft, 1.0f) << "a box without \"vol\" plays at the volume of a new box";
    EXPECT_FLOAT_EQ (last.gainRight, 1.0f);
    EXPECT_NE (rig.context.getSample (1).bufferIndex, rig.context.getSample (512).bufferIndex) << "a filter makes its own entry";

    const auto missing = BoxObjects::getBoxById (rig.context.data, 65);
    EXPECT_TRUE ((bool) missing[id_error]);
    // Taking the log also empties it, as the following getErrorLog shows.
    EXPECT_EQ (rig.loader.takeErrorLog(), "Page: 2, box: 1, file: " + (rig.files / "missing.wav").getFullPathName() + "\n");
    EXPECT_EQ (rig.loader.getErrorLog(), "");
    EXPECT_EQ (rig.loader.getTitle(), "") << "the end of a task empties the progress texts";
}

// Forty boxes are loaded by several threads at once, and the result must still look as if they had
// been handled one after another in id order.
TEST (SampleLoaderRequests, LoadAllOverManyBoxesKeepsSharingAndTheReportInBoxOrder)
{
    // The error mark each box holds before the load: a value that notes, in a shared list, when
    // the box lets go of it. A box's change swaps in new properties and frees the old ones, so
    // the list gets the boxes in the order they changed.
    struct NotingMark : juce::DynamicObject
    {
        NotingMark (int boxId, std::vector<int>& notes) : id (boxId), changes (notes) {}
        // Runs when the last reference to the mark goes, which is when the box's old properties
        // are freed. The list is held by reference and must outlive every mark.
        ~NotingMark() override { changes.push_back (id); }

        int id;
        std::vector<int>& changes;
    };

    std::vector<int> errorMarks; // outlives the rig, whose boxes may still hold marks
    LoaderRig rig;
    rig.loader.audioReady = true;
    juce::StringArray expectedLog;

    // More boxes than threads; missing files between them, boxes that share a file, and
    // an error mark left from before on every box.
    for (int id = 1; id <= 40; ++id)
    {
        // True for 3, 10, 17, 24, 31 and 38, so the failures are spread over the whole range and
        // the log has six lines.
        if (id % 7 == 3)
        {
            const auto missing = (rig.files / ("missing " + juce::String (id) + ".wav")).getFullPathName();
            makeBox (rig.context, id, BoxType::loop, missing);
            expectedLog.add ("Page: 1, box: " + juce::String (id) + ", file: " + missing);
        }
        else
        {
            // Multiples of 5 share one file. Box 10 is not among them, because the missing-file
            // branch takes it first; the sharers are 5, 15, 20, 25, 30, 35 and 40.
            const auto name = id % 5 == 0 ? juce::String ("shared.wav") : "tone " + juce::String (id) + ".wav";
            // The shared file is written for box 5 and reused after that, so it is not rewritten
            // for each sharer.
            const auto file = (rig.files / name).existsAsFile() ? rig.files / name : tone (rig.files, name);
            makeBox (rig.context, id, BoxType::sample, file.getFullPathName());
        }

        // Set directly on the object, before the load starts. The var takes over the new mark,
        // which counts as true when read as a flag, so a box that loads must have its error
        // cleared to pass the check below.
        BoxObjects::getBoxById (rig.context.data, id).getDynamicObject()->setProperty (id_error, new NotingMark (id, errorMarks));
    }

    rig.loader.loadAllBoxes();
    ASSERT_TRUE (waitIdle (rig.loader));

    for (int id = 1; id <= 40; ++id)
    {
        const bool missing = id % 7 == 3;
        EXPECT_EQ (&rig.context.getSample (id) == &rig.context.dummySlot, missing) << "box " << id;
        EXPECT_EQ ((bool) BoxObjects::getBoxById (rig.context.data, id)[id_error], missing) << "box " << id;
    }

    // Box 5 is the first sharer and has a file (5 % 7 is 5), so its buffer index is the one to
    // compare with.
    const int shared = rig.context.getSample (5).bufferIndex;

    for (int id = 10; id <= 40; id += 5)
        if (id % 7 != 3)
        {
            EXPECT_EQ (rig.context.getSample (id).bufferIndex, shared) << "box " << id << " plays the buffer of box 5";
        }

    std::vector<int> inBoxOrder (40);
    std::iota (inBoxOrder.begin(), inBoxOrder.end(), 1);
    // Equality also proves that each box let go of its mark exactly once: a box that was skipped
    // would leave a gap, and a wrong order would show in the sequence.
    EXPECT_EQ (errorMarks, inBoxOrder) << "the boxes change in list order, whatever thread loaded them";
    EXPECT_EQ (rig.loader.takeErrorLog(), expectedLog.joinIntoString ("\n") + "\n");
}

// Checks both ways of ending a load, since helper threads must notice either one in the middle of
// a conversion.
TEST (SampleLoaderRequests, AStopReachesEveryThreadOfALoad)
{
    struct Case
    {
        const char* shows;
        std::function<void (SampleLoader&)> stop;
    };

    // The second case goes round stopTask and uses only the juce::Thread calls, waiting up to 10
    // seconds for the thread to end.
    const Case cases[] = {
        { "a stop request", [] (SampleLoader& loader) { loader.stopTask(); } },
        { "the loader thread told to exit",
          [] (SampleLoader& loader)
          {
              loader.signalThreadShouldExit();
              loader.waitForThreadToExit (10000);
          } },
    };

    for (const auto& c : cases)
    {
        LoaderRig rig;
        rig.loader.audioReady = true;

        // Conversions far longer than the wait below: a thread that missed the stop would
        // finish its conversion and write its cache file.
        for (int id = 1; id <= 8; ++id)
        {
            // Each file holds 40 seconds of audio, and the tempo ratio of 1.25 forces a
            // conversion, so the threads are kept at work well past the stop.
            const auto file = tone (rig.files, "long " + juce::String (id) + ".wav", 44100 * 40);
            makeBox (rig.context, id, BoxType::loop, file.getFullPathName(), { { "tempoRatio", 1.25 } });
        }

        // The slots are read under sampleLock because loading threads may be adding to them at the
        // same moment.
        auto loadedSlots = [&]
        {
            const juce::ScopedLock sl (rig.context.sampleLock);
            return rig.context.sampleSlots.size();
        };

        rig.loader.loadAllBoxes();
        // This title shows that a conversion has begun; the sleep after it gives further threads
        // time to get into theirs.
        ASSERT_TRUE (pumpUntil ([&] { return rig.loader.getTitle() == "Converting sample"; })) << c.shows;
        juce::Thread::sleep (300);
        c.stop (rig.loader);

        EXPECT_FALSE (rig.loader.isThreadRunning()) << c.shows;
        EXPECT_EQ (loadedSlots(), 0u) << c.shows;
        EXPECT_TRUE (rig.cacheFiles().isEmpty()) << c.shows << ": a conversion went on after the stop";

        // A second look after a pause catches a helper that outlived the loader thread and
        // delivered its result late.
        juce::Thread::sleep (300);
        EXPECT_EQ (loadedSlots(), 0u) << c.shows << ": nothing loads once the task has stopped";
        EXPECT_TRUE (rig.cacheFiles().isEmpty()) << c.shows;

        // The case that only ended the thread has not called stopTask yet. Calling it here brings
        // both cases to the same idle end before the rig is destroyed, and shows that a second
        // stop does no harm in the first case.
        rig.loader.stopTask();
        ASSERT_TRUE (waitIdle (rig.loader)) << c.shows;
    }
}

// The same box is loaded twice, first without its file and then with it. Box 64 is the last of
// page 1, the upper edge of the page calculation in the report.
TEST (SampleLoaderRequests, ReloadMarksAndClearsTheErrorOfABox)
{
    LoaderRig rig;
    rig.loader.audioReady = true;
    const auto path = (rig.files / "later.wav").getFullPathName();
    auto box = makeBox (rig.context, 64, BoxType::sample, path);

    rig.loader.reloadBox (box, false);
    ASSERT_TRUE (waitIdle (rig.loader));
    EXPECT_TRUE ((bool) box[id_error]);
    EXPECT_EQ (rig.loader.takeErrorLog(), "Page: 1, box: 64, file: " + path + "\n");

    tone (rig.files, "later.wav");
    rig.loader.reloadBox (box, true);
    ASSERT_TRUE (waitIdle (rig.loader));
    // The property must be gone altogether, not merely set to false.
    EXPECT_FALSE (box.hasProperty (id_error));
    EXPECT_NE (&rig.context.getSample (64), &rig.context.dummySlot);
}

// The ratio is the file's own tempo divided by the new one: 90 / 120 gives 0.75 for box 1. For box
// 2 it is 120 / 120, and a ratio of 1 is stored as no property at all.
TEST (SampleLoaderRequests, NewTempoSetsRatiosAndReloads)
{
    LoaderRig rig;
    const auto file = tone (rig.files, "loop.wav", 22050);
    auto a = makeBox (rig.context, 1, BoxType::loop, file.getFullPathName(), { { "obpm", 90 }, { "bpm", 90 } });
    // Starts with an old ratio, so the test can see it being removed.
    auto b = makeBox (rig.context, 2, BoxType::loop, file.getFullPathName(), { { "obpm", 120 }, { "bpm", 90 }, { "tempoRatio", 1.333 } });
    auto c = makeBox (rig.context, 3, BoxType::loop, file.getFullPathName(), { { "bpm", 100 } });
    auto note = BoxObjects::getBoxById (rig.context.data, 4);
    note.getDynamicObject()->setProperty (id_type, (int) BoxType::note);

    int done = 0;
    // The list mixes box 1, voice 514 (box 2 plus 512), box 3, a note box, and two ids that name
    // no box. The unusable ones must be passed over without refusing the request.
    ASSERT_TRUE (rig.loader.updateBpm ({ 1, 514, 3, 4, 0, -5 }, 120, [&] { ++done; }));
    ASSERT_TRUE (waitIdle (rig.loader));
    // The callback is waited for separately, because an idle loader does not by itself prove that
    // it has been delivered.
    ASSERT_TRUE (pumpUntil ([&] { return done > 0; }));

    EXPECT_DOUBLE_EQ ((double) a[id_tempoRatio], 0.75);
    EXPECT_EQ ((int) a[id_bpm], 120);
    EXPECT_FALSE (b.hasProperty (id_tempoRatio)) << "box 2 is reached through its voice 514";
    EXPECT_EQ ((int) b[id_bpm], 120);
    EXPECT_DOUBLE_EQ ((double) c[id_tempoRatio], 100.0 / 120.0) << "no obpm: its bpm is the file's tempo";
    EXPECT_FALSE (note.hasProperty (id_bpm));
    // 22050 frames times 0.75 is 16537.5, cut to 16537; the voice plays the converted audio and
    // not the original length.
    EXPECT_EQ (rig.context.getSample (1).end, (int) (22050 * 0.75));
    // Pumps a little longer so that a second, unwanted callback would be counted.
    pumpUntil ([] { return false; }, 50);
    EXPECT_EQ (done, 1);
}

// The test itself is the message thread. By sleeping instead of pumping it holds back every posted
// change, so a box that differs before the pump was written by the wrong thread.
TEST (SampleLoaderRequests, TasksChangeTheBoxesOnlyOnTheMessageThread)
{
    struct Case
    {
        const char* shows;
        std::function<void (LoaderRig&, const juce::File&)> start;
        std::function<bool (Context&)> changed;
    };

    auto box = [] (Context& context, int id) { return BoxObjects::getBoxById (context.data, id); };

    // Each case pairs a request with a test for its effect on the box, which must be false before
    // messages are delivered and true afterwards.
    const Case cases[] = {
        { "a reload marks a missing file",
          [&] (LoaderRig& rig, const juce::File& file)
          {
              rig.loader.reloadBox (makeBox (rig.context, 64, BoxType::sample, file.getSiblingFile ("gone.wav").getFullPathName()), false);
          },
          [&] (Context& context) { return (bool) box (context, 64)[id_error]; } },
        { "load-all marks a missing file",
          [&] (LoaderRig& rig, const juce::File& file)
          {
              makeBox (rig.context, 65, BoxType::loop, file.getSiblingFile ("gone.wav").getFullPathName());
              rig.loader.loadAllBoxes();
          },
          [&] (Context& context) { return (bool) box (context, 65)[id_error]; } },
        { "a new tempo sets ratio and tempo",
          [&] (LoaderRig& rig, const juce::File& file)
          {
              makeBox (rig.context, 1, BoxType::loop, file.getFullPathName(), { { "obpm", 90 }, { "bpm", 90 } });
              rig.loader.updateBpm ({ 1 }, 120, {});
          },
          [&] (Context& context) { return (double) box (context, 1)[id_tempoRatio] == 0.75 && (int) box (context, 1)[id_bpm] == 120; } },
        { "a sample import fills its box, and the clean-up keeps its voice",
          [&] (LoaderRig& rig, const juce::File& file) { rig.loader.openSampleFile (3, { file }, {}); },
          [&] (Context& context)
          {
              // The type alone would not do: the slot must also survive the clean-up that ends the
              // import, so the voice is checked too.
              return BoxObjects::getType (box (context, 3)) == (int) BoxType::sample
                  && &context.getSample (3) != &context.dummySlot;
          } },
        { "a loop import fills its box",
          [&] (LoaderRig& rig, const juce::File& file) { rig.loader.openLoopFile (4, { file }, {}); },
          [&] (Context& context) { return BoxObjects::getType (box (context, 4)) == (int) BoxType::loop; } },
    };

    for (const auto& c : cases)
    {
        LoaderRig rig;
        rig.loader.audioReady = true;
        const auto file = tone (rig.files, "loop.wav", 22050);
        c.start (rig, file);
        // Taken after the start because the start fills boxes itself. A write the thread made even
        // earlier would already be in this text; the check that nothing has changed yet covers
        // that case.
        const auto before = juce::JSON::toString (rig.context.data);

        // The task runs to its end while no posted message is delivered.
        for (int i = 0; i < 2000 && (rig.loader.busy.load() || rig.loader.isThreadRunning()); ++i)
            juce::Thread::sleep (5);

        ASSERT_FALSE (rig.loader.busy.load()) << c.shows;
        EXPECT_EQ (juce::JSON::toString (rig.context.data), before) << c.shows << ": the loader thread wrote a box";
        EXPECT_FALSE (c.changed (rig.context)) << c.shows;

        // Now the messages are pumped and the queued changes reach the boxes.
        ASSERT_TRUE (waitIdle (rig.loader));
        EXPECT_TRUE (c.changed (rig.context)) << c.shows;
    }
}

// A task must work from the settings as they were when it was asked for. The pause holds it at its
// first voice stop, the settings are changed meanwhile, and the result must still follow the old
// values.
TEST (SampleLoaderRequests, ATaskReadsTheSettingsOfItsRequest)
{
    struct Case
    {
        const char* shows;
        std::function<void (LoaderRig&, const juce::File& loop)> start;
        std::function<void (Context&)> check;
    };

    auto box = [] (Context& context, int id) { return BoxObjects::getBoxById (context.data, id); };

    const Case cases[] = {
        { "a load finds a relative path in the document folder of its request",
          [&] (LoaderRig& rig, const juce::File&)
          {
              // The direct load gives box 1 a voice, so the task has one to stop and the pause a
              // place to take hold. Box 2 is then loaded after the document folder has changed.
              makeBox (rig.context, 1, BoxType::sample, "first.wav");
              rig.loader.loadBox (box (rig.context, 1));
              makeBox (rig.context, 2, BoxType::sample, "second.wav");
              rig.loader.loadBoxes ({ 1, 2 });
          },
          [&] (Context& context)
          {
              EXPECT_FALSE (box (context, 2).hasProperty (id_error));
              EXPECT_NE (&context.getSample (2), &context.dummySlot);
          } },
        { "an import takes tempo and bars from the tempo and metre of its request",
          [&] (LoaderRig& rig, const juce::File& loop)
          {
              // Box 4 gets a voice first for the same reason; the import then replaces it.
              makeBox (rig.context, 4, BoxType::sample, "first.wav");
              rig.loader.loadBox (box (rig.context, 4));
              rig.loader.openLoopFile (4, { loop }, {});
          },
          [&] (Context& context)
          {
              EXPECT_EQ (BoxObjects::getType (box (context, 4)), (int) BoxType::loop);
              EXPECT_EQ ((int) box (context, 4)[id_bpm], 60) << "the name's tempo that is the project's";
              // At 60 bpm 8 seconds are 8 beats, or 2 bars of 4. Reading the metre after its
              // change to 2 would give 4 bars, so the number tells the two apart.
              EXPECT_EQ ((int) box (context, 4)[id_length], 2) << "8 s at 60 bpm in 4/4";
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        LoaderRig rig;
        rig.loader.audioReady = true;
        auto& settings = rig.context.settings;
        settings.setProperty (id_relativePaths, true, nullptr);
        // The bare names "first.wav" and "second.wav" are found only through this folder.
        settings.setProperty (id_docFolder, rig.files.get().getFullPathName(), nullptr);
        settings.setProperty (id_bpm, 60, nullptr);
        settings.setProperty (id_timeSigNumerator, 4, nullptr);
        tone (rig.files, "first.wav");
        tone (rig.files, "second.wav");

        // 8 s: whole beats at 60 and at 120 bpm; the name offers both tempos.
        const auto loop = writeAudio (rig.files / "groove_60_120.wav", 1, 22050.0, 22050 * 8, sine (110.0, 22050.0));

        // Must exist before the start, or the task could pass its first voice stop unheld.
        PauseAtFirstVoiceStop pause (rig.loader);
        c.start (rig, loop);

        // The task is under way; the user changes the settings.
        ASSERT_TRUE (pause.during ([&]
        {
            // The cache folder does not hold the samples, so a path resolved against it now would
            // fail and mark the box.
            settings.setProperty (id_docFolder, rig.cache.get().getFullPathName(), nullptr);
            settings.setProperty (id_bpm, 100, nullptr);
            settings.setProperty (id_timeSigNumerator, 2, nullptr);
        }));

        // And goes on changing them while the task runs.
        int tempo = 100;
        ASSERT_TRUE (pumpUntil ([&]
        {
            settings.setProperty (id_bpm, tempo = 200 - tempo, nullptr);
            return ! rig.loader.busy.load() && ! rig.loader.isThreadRunning() && ! rig.loader.boxEdits.hasPending();
        }));

        c.check (rig.context);
    }
}

// Reads all boxes as JSON on the message thread while 24 short files are imported, so a fill made
// on another thread would collide with the reading.
TEST (SampleLoaderRequests, TheMessageThreadReadsTheBoxesWhileAnImportFillsThem)
{
    LoaderRig rig;
    juce::Array<juce::File> files;
    for (int i = 0; i < 24; ++i)
        files.add (tone (rig.files, "hit" + juce::String (i) + ".wav", 441));

    juce::Array<int> filled;
    bool done = false;
    ASSERT_TRUE (rig.loader.openSampleFile (1, files, [&] (SampleFile, juce::Array<int> ids) { filled = ids; done = true; }));

    // What the grid does while it paints: read every box, over and over.
    int reads = 0;
    // The reading happens inside the condition, so it repeats between message deliveries until the
    // callback sets done, with a limit of 30 seconds.
    ASSERT_TRUE (pumpUntil ([&] { reads += juce::JSON::toString (rig.context.data).isNotEmpty(); return done; }, 30000));

    EXPECT_GT (reads, 0);
    EXPECT_EQ (filled.size(), files.size());
    // Files are placed in consecutive boxes from the requested one on, in list order: files[0] in
    // box 1, files[23] in box 24.
    for (int id = 1; id <= files.size(); ++id)
        EXPECT_EQ (BoxObjects::getBoxById (rig.context.data, id)[id_filePath].toString(), files[id - 1].getFullPathName()) << id;
}

// Deletion goes by name: 64 hex digits with ".wav", or the same with a part suffix. Other files in
// the folder may belong to the user and must survive.
TEST (SampleLoaderRequests, ClearCacheDeletesOnlyCacheFiles)
{
    LoaderRig rig;
    const auto digest = juce::String::repeatedString ("ab", 32);
    const juce::StringArray cacheNames { digest + ".wav", digest + ".wav.0123abcd.part" };
    // The upper-case ".WAV" differs from a cache name in case alone, so the match has to be
    // case-sensitive.
    const juce::StringArray foreignNames { "my song.wav", "notes.txt", digest + ".WAV", ".hidden" };

    for (const auto& name : cacheNames)
        (rig.cache / name).replaceWithText ("x");
    for (const auto& name : foreignNames)
        (rig.cache / name).replaceWithText ("keep me");
    (rig.cache / "sub").createDirectory();
    (rig.cache / "sub" ).getChildFile (digest + ".wav").replaceWithText ("x");

    // The size counts foreign files too: two of 1 byte and four of 7 bytes make 30. The file in
    // the subfolder is not included, or it would be 31.
    EXPECT_EQ (rig.loader.getCacheSize(), 2 + 4 * 7);

    ASSERT_TRUE (rig.loader.clearCache());
    ASSERT_TRUE (waitIdle (rig.loader));

    for (const auto& name : cacheNames)
        EXPECT_FALSE ((rig.cache / name).exists()) << name;
    for (const auto& name : foreignNames)
        EXPECT_TRUE ((rig.cache / name).exists()) << name;
    EXPECT_TRUE ((rig.cache / "sub").getChildFile (digest + ".wav").exists()) << "subfolders are left alone";
}

// Voices of one box differ by multiples of 512, so 7, 519 and 4103 all belong to box 7. The slots
// are put in by hand; no audio is needed to check gains.
TEST (SampleLoaderRequests, UpdateParamsReachesEveryVoiceOfTheBox)
{
    LoaderRig rig;
    for (int id : { 7, 7 + 512, 7 + 4096, 8 })
    {
        SampleData s;
        s.id = id;
        // Starts as false so that the check further down proves the update switched it on.
        s.useVelocity = false;
        rig.context.sampleSlots.push_back (s);
    }

    struct Case { int vol, pan; float left, right; };
    // Volume is limited to 0..100 and pan to -100..100, and pan lowers only the opposite side. So
    // 10000 acts as 100, -5 as 0, and a pan of 500 as 100, which leaves 0 on the left and 1 on the
    // right.
    const Case cases[] = { { 50, 50, 0.25f, 0.5f }, { 50, -100, 0.5f, 0.0f }, { 100, 0, 1.0f, 1.0f },
                           { 10000, 0, 1.0f, 1.0f }, { -5, 0, 0.0f, 0.0f }, { 100, 500, 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        rig.loader.updateParams (7, c.vol, c.pan, 3);
        for (const auto& slot : rig.context.sampleSlots)
        {
            if (slot.id == 8)
            {
                EXPECT_EQ (slot.outputPair, 0) << "another box";
                continue;
            }
            EXPECT_FLOAT_EQ (slot.gainLeft, c.left) << slot.id << " vol " << c.vol << " pan " << c.pan;
            EXPECT_FLOAT_EQ (slot.gainRight, c.right);
            EXPECT_EQ (slot.outputPair, 3);
            EXPECT_TRUE (slot.useVelocity);
        }
    }
}

// The slots are checked right after syncSamples without waiting, so the reload must be complete
// when the call returns.
TEST (SampleMixer, SyncAfterUndoReloadsBoxesWithTheirOwnSettings)
{
    TempFolder files, cache;
    Context context;
    context.config.cacheFolder = cache.get();
    SamplePlayerProcessor player (context);
    // Set by hand because this test never calls prepareToPlay. It equals the file's rate, so the
    // length changes through the tempo ratio alone.
    player.sampleLoader.outputSampleRate = 44100.0;

    const auto file = tone (files, "loop.wav", 44100);
    makeBox (context, 9, BoxType::loop, file.getFullPathName(), { { "tempoRatio", 1.25 }, { "vol", 50 }, { "out", 1 } });
    makeBox (context, 10, BoxType::sample, "");

    player.syncSamples();

    const auto& slot = context.getSample (9);
    ASSERT_NE (&slot, &context.dummySlot);
    // 44100 frames times 1.25 is 55125; loading the file without its box settings would give
    // 44100.
    EXPECT_EQ (slot.end, 55125) << "converted, not bare";
    EXPECT_FLOAT_EQ (slot.gainLeft, 0.5f);
    EXPECT_EQ (slot.outputPair, 1);
    EXPECT_EQ (&context.getSample (10), &context.dummySlot) << "a box without a file is skipped";

    const auto report = player.debugSample (9);
    EXPECT_TRUE (report.contains ("tempoRatio: 1.25"));
    // The hash is worked out again from path, box and metre, so the report must name the same
    // cache entry that the load used.
    EXPECT_TRUE (report.contains (SampleLoader::getSampleDSPHash (file.getFullPathName(), BoxObjects::getBoxById (context.data, 9),
                                                                  context.timeSigNumerator.load())));
    EXPECT_TRUE (report.contains ("(exists)"));
}

// Five blocks pass while load-all waits for the device, and samplesReady must stay false through
// them. One more block runs after the loader is idle, before the flag is read again.
TEST (SampleMixer, StartupIsReadyOnceTheLoaderIsIdle)
{
    TempFolder cache;
    Context context;
    context.config.cacheFolder = cache.get();
    SamplePlayerProcessor player (context);
    player.prepareToPlay (44100.0, 4410, 2);
    juce::AudioBuffer<float> out (2, 4410);

    player.sampleLoader.loadAllBoxes();
    player.startupPending = true;
    for (int i = 0; i < 5; ++i)
        player.processBlock (out);
    EXPECT_FALSE (player.samplesReady.load()) << "the load-all task still waits for the device";

    player.sampleLoader.audioReady = true;
    ASSERT_TRUE (waitIdle (player.sampleLoader));
    player.processBlock (out);
    EXPECT_TRUE (player.samplesReady.load());
}

// If the cancel flag stayed set after a stop, a direct load, which starts no task of its own,
// would be refused or cut short.
TEST (SampleLoaderRequests, AStopInTheWaitForTheDeviceLeavesLaterLoadsWorking)
{
    LoaderRig rig;
    const auto file = tone (rig.files, "a.wav");

    rig.loader.loadAllBoxes();
    ASSERT_TRUE (pumpUntil ([&] { return rig.context.isLoading(); }));
    rig.loader.stopTask();

    EXPECT_FALSE (rig.loader.cancelled.load()) << "the stop is over once stopTask returns";
    EXPECT_TRUE (rig.loader.loadFileFromDisk (file.getFullPathName(), 5, {}, false)) << "a direct load, as a preview makes";
}

// Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
// here does. A loader that simply opened it would hang, and waitIdle would fail.
TEST (SampleLoaderRequests, ABoxWhoseFileIsAFifoFailsWithoutBlockingTheTask)
{
    LoaderRig rig;
    const auto fifo = rig.files / "pipe.wav";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto file = tone (rig.files, "a.wav");
    makeBox (rig.context, 1, BoxType::sample, fifo.getFullPathName());
    // An ordinary file later in the list shows that the task carries on after the failure.
    makeBox (rig.context, 2, BoxType::sample, file.getFullPathName());

    rig.loader.audioReady = true;
    rig.loader.loadBoxes ({ 1, 2 });
    ASSERT_TRUE (waitIdle (rig.loader));

    EXPECT_TRUE ((bool) BoxObjects::getBoxById (rig.context.data, 1)[id_error]);
    EXPECT_NE (&rig.context.getSample (2), &rig.context.dummySlot);
    EXPECT_EQ (rig.loader.takeErrorLog(), "Page: 1, box: 1, file: " + fifo.getFullPathName() + "\n");
}

TEST (SampleLoaderRequests, BoxesOfARunningTaskAreNotMovedUntilItsChangesAreIn)
{
    // Box 45 and 46 play two files; a load of them must land in the boxes it took, so moving
    // or swapping them is refused from the request until its box changes are made. A stop
    // lets them go as well. A load that runs is held at its first voice stop (the boxes are loaded
    // first) while the boxes are looked at: a load of such short files could otherwise be over
    // before.
    struct Case { const char* shows; std::function<void (LoaderRig&)> start; bool stop, held; };
    const Case cases[] {
        { "a list load, let run to its end", [] (LoaderRig& r) { r.loader.audioReady = true; r.loader.loadBoxes ({ 45, 46 }); }, false, true },
        { "load-all, let run to its end", [] (LoaderRig& r) { r.loader.audioReady = true; r.loader.loadAllBoxes(); }, false, true },
        { "load-all waiting for the device, stopped", [] (LoaderRig& r) { r.loader.loadAllBoxes(); }, true, false },
        { "a reload of box 45", [] (LoaderRig& r) { r.loader.reloadBox (BoxObjects::getBoxById (r.context.data, 45), true); }, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        LoaderRig rig;
        makeBox (rig.context, 45, BoxType::sample, tone (rig.files, "a.wav").getFullPathName());
        makeBox (rig.context, 46, BoxType::sample, tone (rig.files, "b.wav", 8820).getFullPathName());

        // Asserts that the loader is busy as well, so that a refusal is not checked after the task
        // is already over.
        const auto nothingMoves = [&]
        {
            EXPECT_TRUE (rig.loader.busy.load());
            EXPECT_FALSE (rig.context.swapBoxes (45, 46));
            EXPECT_FALSE (rig.context.moveBoxes ({ { 45, 64 } }));
            EXPECT_EQ (BoxObjects::getInt (BoxObjects::getBoxById (rig.context.data, 45), id_id), 45) << "nothing moved";
        };

        // Empty for the case that is not held. Declared after the rig whose loader it uses, so it
        // is destroyed first.
        std::optional<PauseAtFirstVoiceStop> pause;

        if (c.held)
        {
            // Both boxes get their voices before the pause is set up, so these direct loads cannot
            // be caught by it.
            for (const int id : { 45, 46 })
                ASSERT_TRUE (rig.loader.loadBox (BoxObjects::getBoxById (rig.context.data, id)));

            pause.emplace (rig.loader);
        }

        c.start (rig);

        if (pause)
            ASSERT_TRUE (pause->during (nothingMoves));
        else
            nothingMoves();

        if (c.stop)
            rig.loader.stopTask();
        else
            ASSERT_TRUE (waitIdle (rig.loader));

        // After a stop there is no idle wait before this, so the boxes must be free as soon as
        // stopTask returns.
        EXPECT_TRUE (rig.context.swapBoxes (45, 46));
        const auto at45 = BoxObjects::getBoxById (rig.context.data, 45);
        const auto at46 = BoxObjects::getBoxById (rig.context.data, 46);
        // The ids stay with the places while the contents move: place 45 keeps id 45 but now has
        // the file of 46.
        EXPECT_EQ (BoxObjects::getInt (at45, id_id), 45);
        EXPECT_EQ (BoxObjects::getInt (at46, id_id), 46);
        EXPECT_TRUE (at45[id_filePath].toString().endsWith ("b.wav")) << "the boxes changed places";
        EXPECT_FALSE (BoxObjects::getFlag (at45, id_error));
    }
}

// The hold covers only the boxes a task took. Nothing is pumped between request and move, so the
// changes for box 45 are still outstanding when box 2 goes to place 3.
TEST (SampleLoaderRequests, OtherBoxesMoveWhileATaskRuns)
{
    LoaderRig rig;
    rig.loader.audioReady = true;
    makeBox (rig.context, 45, BoxType::sample, tone (rig.files, "a.wav").getFullPathName());
    makeBox (rig.context, 2, BoxType::sample, tone (rig.files, "b.wav").getFullPathName());

    ASSERT_TRUE (rig.loader.loadBoxes ({ 45 }));
    EXPECT_TRUE (rig.context.moveBoxes ({ { 2, 3 } }));
    EXPECT_EQ (BoxObjects::getInt (BoxObjects::getBoxById (rig.context.data, 3), id_id), 3);
    ASSERT_TRUE (waitIdle (rig.loader));
}

TEST (SampleLoaderThreads, LoadThreadsRunBelowTheThreadThatAsks)
{
    // Every thread that decodes for a task (the loader's own and its helpers) runs at a
    // raised nice value, below the audio and message threads.
    LoaderRig rig;
    rig.loader.audioReady = true;
    juce::Array<int> ids;

    for (int id = 1; id <= 8; ++id)
    {
        const auto box = makeBox (rig.context, id, BoxType::sample, tone (rig.files, "t" + juce::String (id) + ".wav").getFullPathName());
        ASSERT_TRUE (rig.loader.loadBox (box)) << "bound once, so the task replaces a voice";
        ids.add (id);
    }

    std::mutex lock;
    std::vector<int> nices;
    // The hook runs on the thread that replaces the voice, so it can read that thread's own nice
    // value. It is set after the direct loads above, which therefore add nothing to the list.
    rig.loader.stopVoice = [&] (int)
    {
        // getpriority may return -1 as a real value, so errno has to be cleared first and checked
        // afterwards.
        errno = 0;
        const int nice = getpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid));
        // Several loading threads may come here at once, and the vector needs a lock.
        const std::lock_guard<std::mutex> held (lock);
        // -100 lies below any real nice value, so a failed call makes the final comparison fail
        // instead of passing unnoticed.
        nices.push_back (errno == 0 ? nice : -100);
    };

    errno = 0;
    const int callerNice = getpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid));
    ASSERT_EQ (errno, 0);

    ASSERT_TRUE (rig.loader.loadBoxes (ids));
    ASSERT_TRUE (waitIdle (rig.loader));
    // The hook refers to locals that are destroyed before the rig, so it is removed while they
    // still exist.
    rig.loader.stopVoice = nullptr;

    // One voice stop for each of the eight boxes; fewer would mean that some loads went
    // unmeasured.
    ASSERT_EQ (nices.size(), 8u);
    // The larger of the two values is the bound, because a test run that is itself started at a
    // high nice value passes it on to its threads.
    for (const int nice : nices)
        EXPECT_GE (nice, std::max (callerNice, LoaderThreads::backgroundNice));
}
