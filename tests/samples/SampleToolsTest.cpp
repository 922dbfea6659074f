/*
 * Checks sample analysis, sample/loop box conversion, the background conversion run, preview
 * loading and thumbnails against synthetic audio whose lengths and tempos are known exactly. A
 * typical test writes a wav into a temporary folder, describes it as a box in the project data,
 * starts a conversion and pumps the message queue until the completion has run. Worker threads
 * load audio into slots, while their changes to boxes wait for the message thread, so a test that
 * does not pump sees the state between the two. Several tests wrap the loader's stopVoice hook,
 * which loading threads call as they replace a slot's voice, to stop a thread at a known point or
 * count its loads.
 */
#include "SampleFixtures.h"
#include "support/ProjectFixture.h"

#include "engine/SamplePlayerProcessor.h"
#include "samples/LoaderThreads.h"
#include "samples/SampleThumbnails.h"
#include "samples/SampleTools.h"
#include "samples/StretchLoader.h"
#include "state/Ids.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace velmor::test;

namespace sample_tools_test
{
// A guard against a hang only: a conversion whose loader threads run below normal priority took
// nearly a minute with 48 tests running at once.
constexpr int conversionGuardMs = 180000;


namespace
{

// The files are written at this rate and ToolsRig sets the loader's output to it as well, so a
// loaded slot's length differs from its file's only by the tempo ratio.
constexpr double rate = 22050.0;

// The frames of the test loop (two bars at 128 bpm, 3.75 s) converted by `ratio`: it fills
// its two bars at the new tempo exactly.
int twoBarsAt (double ratio)
{
    // Works from the unrounded length: 82687.5 * 1.28 = 105840 frames, which is 4.8 s or two bars
    // at 100 bpm. The files themselves are cut to 82687 frames, and scaling that number would come
    // out a frame short.
    return (int) std::lround (rate * 3.75 * ratio);
}

// Gives the measuring tests audio in memory, with no file or loader involved. The signal is called
// with a channel and a frame index.
SampleBuffer bufferOf (int frames, const Signal& signal, int channels = 1)
{
    return makeBuffer (channels, rate, frames, signal);
}

// Kick-like hits on every beat of two bars at 120 bpm.
Signal drums (double sampleRate)
{
    // Half a second, 11025 frames at the test rate. The hits keep this spacing in the files named
    // 128bpm too, although a beat there lasts 0.46875 s.
    const int beat = (int) (sampleRate / 2);
    return [beat] (int, int i)
    {
        // Time since the latest hit. The decay has fallen to about a millionth by the end of a
        // beat, so each hit starts from near silence and makes a clear onset.
        const int t = i % beat;
        return (float) std::exp (-t / 800.0) * (float) std::sin (t * 0.05) * 0.9f;
    };
}

// A project with a player and the tools under test, working in temporary folders of its own so
// that tests share no files.
struct ToolsRig
{
    ToolsRig()
    {
        context.config.cacheFolder = cache.get();
        player.sampleLoader.outputSampleRate = rate;
    }

    // Writes the box straight into the project data, bypassing the conversion code. The returned
    // var refers to the same object as the project's box, so a test can keep it and see later
    // changes through it. With an empty file nothing is loaded and the slot stays as it was.
    juce::var box (int id, BoxType type, const juce::File& file,
                   std::initializer_list<std::pair<const char*, juce::var>> extra = {})
    {
        auto b = BoxObjects::getBoxById (context.data, id);
        auto* o = b.getDynamicObject();
        o->setProperty (id_type, (int) type);
        o->setProperty (id_id, id);
        o->setProperty (id_filePath, file.getFullPathName());
        // Applied after the three basic keys, so an extra may also replace one of them.
        for (const auto& [key, value] : extra)
            o->setProperty (key, value);
        // Loading comes last, when a tempo or ratio among the extras is already on the box.
        if (file != juce::File())
            player.sampleLoader.loadBox (b);
        return b;
    }

    // The order matters: members are destroyed in reverse, so the tools go before the player and
    // context they refer to, and the folders go last.
    TempFolder files, cache;
    Context context;
    SamplePlayerProcessor player { context };
    SampleTools tools { context, player };
};

// A run over box 1, a sample of two bars at 128 bpm, in a project at 100 bpm with automatic tempo
// conversion on. Box 2 is a loop of the same file at 100 that the run is not asked to examine.
struct TempoRunRig : ToolsRig
{
    TempoRunRig()
    {
        // The settings are in place before the boxes are made and loaded. Box 2's ratio follows
        // from its tempos: 128 / 100 = 1.28.
        context.settings.setProperty (id_bpm, 100, nullptr);
        context.settings.setProperty (id_autoConvertTempo, true, nullptr);
        sample = box (1, BoxType::sample, file);
        other = box (2, BoxType::loop, file, { { "obpm", 128 }, { "bpm", 100 }, { "tempoRatio", 1.28 } });
    }

    // Declared before the file because the file's initialiser reads it, and the file in turn needs
    // the base's folder, which exists by then.
    const int frames = (int) (rate * 3.75);
    const juce::File file = writeAudio (files / "funk_128bpm.wav", 1, rate, frames, drums (rate));
    juce::var sample, other;
    SampleLoader& loader = player.sampleLoader;
};

/** Holds every thread that loads into a slot (the loader's, the conversion worker) as it
    replaces the slot's voice, until the test lets it go on; counts those stops. Open, it only
    counts. The hook shares its state, so a thread still running when this goes away is let
    go and touches nothing freed. */
class VoiceStopHold
{
public:
    // Wraps whatever hook is installed already, so several holds can be stacked on one loader;
    // each acts on its own slot and passes every stop on to the one before it.
    VoiceStopHold (SampleLoader& l, int slotId, bool holds) : loader (l)
    {
        state->open = ! holds;
        loader.stopVoice = [shared = state, slotId, next = loader.stopVoice] (int id)
        {
            if (id == slotId)
            {
                std::unique_lock<std::mutex> lock (shared->mutex);
                // Tickets let threads go in order of arrival: the first stop gets ticket 1 and
                // waits until passed reaches 1, the second needs passed to reach 2.
                const int ticket = ++shared->arrived;
                // The time limit keeps a failed test from hanging: after a minute the thread goes
                // on even if nobody released it.
                shared->moved.wait_for (lock, std::chrono::seconds (60), [&] { return shared->open || shared->passed >= ticket; });
            }

            // Runs after the lock's scope has ended, so an inner hook that blocks does not keep
            // the test from reading the counters or releasing threads.
            if (next)
                next (id);
        };
    }

    ~VoiceStopHold()
    {
        // Opening comes first, so that a thread held in the hook can run on while the loader's
        // task is being stopped.
        open();
        loader.stopTask();
    }

    /** Stops of the slot so far, held or not. */
    int stops() const
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        return state->arrived;
    }

    /** True when a thread waits to be let go. */
    bool holding() const
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        // With two arrivals and one pass the second thread is still waiting. Once open, nothing
        // counts as held, whatever the counters say.
        return ! state->open && state->arrived > state->passed;
    }

    /** Lets the thread that waits go on. */
    void passOne()
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        // A pass given before any thread has arrived is kept as credit and lets the next stop
        // straight through, so tests that step through loads check holding() first.
        ++state->passed;
        // Wakes every waiter; each checks its own ticket again, and only those now covered go on.
        state->moved.notify_all();
    }

    /** Lets every stop through from now on. */
    void open()
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        state->open = true;
        state->moved.notify_all();
    }

private:
    // Lives apart from the hold because the hook, which stays installed in the loader, owns a
    // share of it. The counters and the flag are touched only under the mutex.
    struct State
    {
        std::mutex mutex;
        std::condition_variable moved;
        int arrived = 0, passed = 0;
        bool open = false;
    };

    SampleLoader& loader;
    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace

TEST (LoopMeasures, EnvelopesAndShapesOfSyntheticSounds)
{
    struct Case
    {
        const char* shows;
        SampleBuffer buffer;
        bool valid, oneShot;
        int decay;   // 1 holds, 0 does not, -1 either
        int minOnsets, maxOnsets;
    };

    // An empty buffer is invalid, while silence is valid and merely shapeless. The noise changes
    // sign at every frame, so its level is steady and it must show no onset. The drums have eight
    // hits in their 4 s, and the range of 4 to 16 leaves the detector some tolerance; whether they
    // count as decaying is left open.
    const Case cases[] = {
        { "no audio", SampleBuffer(), false, false, 0, 0, 0 },
        { "a click and silence", bufferOf (44100, [] (int, int i) { return i < 20 ? 1.0f : 0.0f; }), true, true, 1, 0, 1 },
        { "silence", bufferOf (44100, [] (int, int) { return 0.0f; }), true, true, 0, 0, 0 },
        { "steady noise", bufferOf (44100, [] (int, int i) { return (i % 2 ? 0.5f : -0.5f) * (i % 7 == 0 ? 0.95f : 1.0f); }), true, false, 0, 0, 0 },
        { "two bars of drums", bufferOf ((int) (rate * 4), drums (rate), 2), true, false, -1, 4, 16 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        const auto env = SampleTools::buildEnvelope (c.buffer);
        const auto shape = SampleTools::shapeOf (env);
        EXPECT_EQ (env.valid, c.valid);
        EXPECT_EQ (shape.oneShotShape, c.oneShot);
        if (c.decay >= 0)
        {
            EXPECT_EQ (shape.decayShape, c.decay == 1);
        }
        EXPECT_GE (shape.onsetCount, c.minOnsets);
        EXPECT_LE (shape.onsetCount, c.maxOnsets);
        // The score must stay within 0 to 1 for the invalid and the silent envelope too, where
        // there is no level to divide by.
        EXPECT_GE (shape.decayScore, 0.0);
        EXPECT_LE (shape.decayScore, 1.0);
    }

    // 100 frames: one frame per window, the rest empty.
    const auto shortEnv = SampleTools::buildEnvelope (bufferOf (100, [] (int, int i) { return i == 99 ? 1.0f : 0.5f; }));
    // Only frame 99 has the value 1, so finding it in window 99 shows that frames and windows
    // match one to one. Windows 100 to 127 have no frame and must read 0.
    EXPECT_FLOAT_EQ (shortEnv.peak[0], 0.5f);
    EXPECT_FLOAT_EQ (shortEnv.peak[99], 1.0f);
    EXPECT_FLOAT_EQ (shortEnv.peak[100], 0.0f);
    EXPECT_FLOAT_EQ (shortEnv.rms[127], 0.0f);

    // Stereo mixes to mono before measuring: opposite channels cancel.
    const auto cancelled = SampleTools::buildEnvelope (bufferOf (1000, [] (int ch, int) { return ch == 0 ? 0.5f : -0.5f; }, 2));
    // Cancelling to silence does not make the envelope invalid: validity depends on there being
    // frames, not on their level.
    EXPECT_TRUE (cancelled.valid);
    EXPECT_FLOAT_EQ (cancelled.peak[10], 0.0f);
}

TEST (LoopMeasures, SeamAndPeriodicity)
{
    SampleTools::AudioEnvelope flat;
    flat.valid = true;
    flat.rms.fill (0.5f);
    // A constant envelope has no variation to correlate. The result is expected to be exactly 0
    // and not the perfect match that identical windows might suggest.
    EXPECT_EQ (SampleTools::seamCorrEnv (flat, 16), 0.0f);

    SampleTools::AudioEnvelope periodic;
    periodic.valid = true;
    // Four loud windows and twelve quiet ones, repeated eight times over the 128 windows.
    for (int i = 0; i < 128; ++i)
        periodic.rms[(size_t) i] = (i % 16) < 4 ? 1.0f : 0.1f;

    // The first and the last 16 windows each hold one whole period, so the end runs into the start
    // without a break in the pattern.
    EXPECT_NEAR (SampleTools::seamCorrEnv (periodic, 16), 1.0f, 1e-5f);
    // 2 s at 120 bpm are 4 beats over 128 windows, so 32 windows each. Over 8 s a beat takes 8
    // windows, and the lags 16 and 32 are whole periods of the pattern, hence the full correlation
    // in the next check.
    EXPECT_EQ (SampleTools::periodicityCorrEnv (periodic, 120.0, 2.0), 0.0f) << "one beat spans 32 windows: every lag is 64 or more";
    EXPECT_NEAR (SampleTools::periodicityCorrEnv (periodic, 120.0, 8.0), 1.0f, 1e-5f) << "lags 16 and 32";
    // A tempo of 0 gives no beat length to derive lags from and must yield 0.
    EXPECT_EQ (SampleTools::periodicityCorrEnv (periodic, 0.0, 8.0), 0.0f);
}

TEST (BoxConversion, SampleAndLoopBoxesConvertBothWays)
{
    ToolsRig rig;
    // Two bars at 120 bpm.
    const auto loopFile = writeAudio (rig.files / "groove_120bpm.wav", 1, rate, (int) (rate * 4), drums (rate));
    juce::StringPairArray fast;
    // The name fast.wav carries no tempo, so the 210 must come from this description embedded in
    // the file.
    fast.set ("ISFT", R"({"obpm":210,"length":4})");
    const auto fastFile = writeAudio (rig.files / "fast.wav", 1, rate, (int) (rate * 4), drums (rate), fast);

    // The tempos agree with the ratio, 120 / 96 = 1.25. The filter and name are not particular to
    // loops and are there to show what survives a conversion.
    auto loop = rig.box (1, BoxType::loop, loopFile, { { "length", 2 }, { "loop", true }, { "group", 2 }, { "obpm", 120 },
                                                       { "bpm", 96 }, { "tempoRatio", 1.25 }, { "lpf", 500 }, { "name", "L" } });
    // The expected return values are 1 for a box that ends up as the wanted kind, 2 when its
    // playing tempo had to be limited to 200, and 3 when it could not be converted.
    EXPECT_EQ (rig.tools.convertSBox (1, BoxType::loop), 1);
    EXPECT_EQ ((int) loop[id_bpm], 96) << "same kind: untouched";

    EXPECT_EQ (rig.tools.convertSBox (1, BoxType::sample), 1);
    // In the stored data type 5 is a sample and type 6 a loop.
    EXPECT_EQ ((int) loop[id_type], 5);
    // The loop's keys must be removed, not merely reset. The ratio stays, since converting back
    // derives the playing tempo from it.
    for (const auto* key : { "length", "loop", "group", "obpm", "bpm" })
        EXPECT_FALSE (loop.hasProperty (key)) << key;
    EXPECT_DOUBLE_EQ ((double) loop[id_tempoRatio], 1.25);
    EXPECT_EQ ((int) loop[id_lpf], 500);

    // Back to loop: the kept ratio gives the playing tempo. A preview sounding meanwhile
    // keeps its voice: the parse decodes into a slot of its own.
    ASSERT_TRUE (rig.player.sampleLoader.loadFileFromDisk (fastFile.getFullPathName(), previewSlotId, {}, false));
    EXPECT_EQ (rig.tools.convertSBox (1, BoxType::loop), 1);
    // A slot without a voice is answered with the shared dummySlot, so comparing addresses tells
    // whether the slot exists.
    EXPECT_NE (&rig.context.getSample (previewSlotId), &rig.context.dummySlot);
    rig.player.removeVoice (previewSlotId);
    // The file's 120 bpm divided by the kept ratio of 1.25. The original tempo and the length had
    // been removed, so they are found afresh: 4 s at 120 bpm are two bars.
    EXPECT_EQ ((int) loop[id_bpm], 96);
    EXPECT_EQ ((int) loop[id_obpm], 120);
    EXPECT_EQ ((int) loop[id_length], 2);
    EXPECT_EQ (&rig.context.getSample (conversionSlotId), &rig.context.dummySlot) << "the parse's own slot is gone";

    struct Case { const char* shows; juce::File file; juce::var ratio; int result, bpm; double newRatio; };
    // The playing tempo is the file's divided by the ratio, limited to 200, and the ratio is then
    // recomputed. For the last case 120 / 0.5 = 240 becomes 200, and 120 / 200 = 0.6; for the
    // second 210 becomes 200, and 210 / 200 = 1.05.
    const Case cases[] = {
        { "no ratio: ratio 1 and the file's tempo", loopFile, juce::var(), 1, 120, 1.0 },
        { "ratio 1 with a file tempo of 210", fastFile, 1.0, 2, 200, 1.05 },
        { "ratio 0.5 from 120", loopFile, 0.5, 2, 200, 0.6 },
    };

    int id = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        auto sample = rig.box (++id, BoxType::sample, c.file);
        // A void ratio leaves the key off the box altogether, which is a different input from a
        // stored ratio of 1.
        if (! c.ratio.isVoid())
            sample.getDynamicObject()->setProperty (id_tempoRatio, c.ratio);

        EXPECT_EQ (rig.tools.convertSBox (id, BoxType::loop), c.result);
        EXPECT_EQ ((int) sample[id_bpm], c.bpm);
        EXPECT_NEAR ((double) sample[id_tempoRatio], c.newRatio, 1e-9);
    }
}

TEST (BoxConversion, AFailedConversionLeavesTheBoxAsItWas)
{
    ToolsRig rig;
    auto broken = rig.files / "broken.wav";
    // The extension promises audio but the content cannot be decoded, so this failure comes from
    // reading the file, unlike box 2, which names no file at all.
    broken.replaceWithText ("not audio");
    const auto good = writeAudio (rig.files / "hit.wav", 1, rate, 4410, drums (rate));

    auto empty = rig.box (2, BoxType::sample, juce::File());
    auto unreadable = rig.box (3, BoxType::sample, broken);
    EXPECT_EQ (rig.tools.convertSBox (2, BoxType::loop), 3);
    EXPECT_EQ (rig.tools.convertSBox (3, BoxType::loop), 3);
    EXPECT_EQ ((int) empty[id_type], 5);
    EXPECT_EQ ((int) unreadable[id_type], 5);

    // Type 1 is neither sample nor loop, and must be refused whatever the target.
    auto note = BoxObjects::getBoxById (rig.context.data, 4);
    note.getDynamicObject()->setProperty (id_type, 1);
    EXPECT_EQ (rig.tools.convertSBox (4, BoxType::loop), 3);
    EXPECT_EQ (rig.tools.convertSBox (5, BoxType::sample), 3) << "an empty box is neither kind";

    // A playing sample is silenced at once.
    rig.box (6, BoxType::sample, good);
    // The player must be prepared before playSample can start the voice that the conversion is to
    // silence.
    rig.player.prepareToPlay (rate, 256, 2);
    ASSERT_TRUE (rig.player.playSample (6, 127, 0, 0, 0, false));
    rig.tools.convertSBox (6, BoxType::loop);
    // No audio block is processed in between, so the flag has to be cleared by the conversion call
    // itself. Its return value does not matter for this check.
    EXPECT_FALSE (rig.context.getSample (6).playing);
}

TEST (BoxConversion, TheBoxTakesPropertiesBuiltBesideIt)
{
    // Other threads read a box's properties under the sample lock. A conversion builds the
    // box's new properties on a copy and swaps them in (Context::changeBox), then frees the
    // old ones: it never grows or rewrites the live set in place. The box has ten keys, so
    // the six a loop adds would fit the live set's storage without moving it.
    ToolsRig rig;
    const auto file = writeAudio (rig.files / "groove_120bpm.wav", 1, rate, (int) (rate * 4), drums (rate));
    // The three keys that box() sets and these seven make the ten. It is given no file, so that it
    // does not load one.
    auto box = rig.box (1, BoxType::sample, juce::File(), { { "name", "G" }, { "color", 3 }, { "icon", 2 }, { "vol", 90 },
                                                             { "pan", 0 }, { "out", 0 }, { "off", false } });
    // Replaces the value of a key that exists already, so the count stays at ten.
    box.getDynamicObject()->setProperty (id_filePath, file.getFullPathName());
    ASSERT_EQ (box.getDynamicObject()->getProperties().size(), 10);

    auto* object = box.getDynamicObject();
    // The address of the first property stands for the whole storage block; its release shows that
    // the old set was let go.
    const void* storage = object->getProperties().begin();
    bool freed = false;

    // The conversion runs inside the watched call, since only frees made during it are reported.
    const bool watched = watchingFreeOf (storage, [&] { freed = true; },
                                         [&] { EXPECT_EQ (rig.tools.convertSBox (1, BoxType::loop), 1); });

    if (! watched)
        GTEST_SKIP() << "this build cannot watch frees";

    // Others hold references to this object, so only its properties may be exchanged, not the
    // object in the project.
    EXPECT_EQ (BoxObjects::getBoxById (rig.context.data, 1).getDynamicObject(), object) << "the same box object";
    EXPECT_EQ ((int) box[id_type], 6);
    // The new set is built while the old one still exists, so the two cannot share an address even
    // though the old one is freed afterwards.
    EXPECT_NE ((const void*) object->getProperties().begin(), storage) << "properties built beside the box";
    EXPECT_TRUE (freed) << "the old properties are let go";
}

TEST (AutoConversion, ABoxItConvertsMovesOnlyOnceItsResultIsIn)
{
    // Box 45 is converted to a loop by the worker; a move to 64 meanwhile would leave pad 64
    // with the old id and the run's audio in slot 45, so it is refused until the run's box
    // change is made.
    ToolsRig rig;
    rig.context.settings.setProperty (id_bpm, 100, nullptr);
    const auto file = writeAudio (rig.files / "funk_128bpm.wav", 1, rate, (int) (rate * 3.75), drums (rate));
    rig.box (45, BoxType::sample, file);

    bool done = false;
    rig.tools.autoConvertToLoopsAsync ({ 45 }, [&] { done = true; });
    // Needs no waiting: the box is claimed as soon as the request has returned.
    EXPECT_FALSE (rig.context.moveBoxes ({ { 45, 64 } })) << "while the worker runs";

    // The run ends while no posted message is delivered: its change of the box waits.
    for (int i = 0; i < 12000 && rig.context.isLoading(); ++i)
        juce::Thread::sleep (5);

    // The test runs on the message thread, and sleeping delivers no messages. The loop above
    // allows 12000 * 5 ms, one minute, for the worker to finish.
    ASSERT_FALSE (rig.context.isLoading());
    // Swapping is a second way to move a box and must respect the same claim, which outlasts the
    // loading state.
    EXPECT_FALSE (rig.context.swapBoxes (45, 64)) << "until the change is made";

    ASSERT_TRUE (pumpUntil ([&] { return done; }));
    ASSERT_TRUE (rig.context.moveBoxes ({ { 45, 64 } }));

    const auto moved = BoxObjects::getBoxById (rig.context.data, 64);
    // The move also rewrites the box's own id, and pad 45 is left as an empty box of type 0.
    EXPECT_EQ ((int) moved[id_id], 64);
    EXPECT_EQ ((int) moved[id_type], 6) << "converted before it moved";
    EXPECT_EQ ((int) BoxObjects::getBoxById (rig.context.data, 45)[id_type], 0);
}

TEST (AutoConversion, TheWorkerRunsBelowTheThreadThatAsks)
{
    ToolsRig rig;
    rig.context.settings.setProperty (id_bpm, 100, nullptr);
    const auto file = writeAudio (rig.files / "funk_128bpm.wav", 1, rate, (int) (rate * 3.75), drums (rate));
    rig.box (1, BoxType::sample, file);

    std::mutex lock;
    std::vector<int> nices;
    // Each thread that loads passes through this hook, so it can report its own priority from the
    // inside. The previous hook is still called.
    rig.player.sampleLoader.stopVoice = [&, next = rig.player.sampleLoader.stopVoice] (int id)
    {
        // getpriority can return -1 as a valid result, so an error shows only in errno, which has
        // to be cleared beforehand.
        errno = 0;
        // On Linux a nice value belongs to a thread, so the thread's own id is asked for instead
        // of the process id.
        const int nice = getpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid));
        {
            const std::lock_guard<std::mutex> held (lock);
            // A failed query is recorded as -100, below any real nice value, so that the
            // comparison at the end fails instead of overlooking it.
            nices.push_back (errno == 0 ? nice : -100);
        }

        if (next)
            next (id);
    };

    errno = 0;
    const int callerNice = getpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid));
    ASSERT_EQ (errno, 0);

    bool done = false;
    rig.tools.autoConvertToLoopsAsync ({ 1 }, [&] { done = true; });
    ASSERT_TRUE (pumpUntil ([&] { return done; }, conversionGuardMs));
    // The hook refers to the local lock and list, which are destroyed before the rig, so the
    // loader has to be idle before the test ends.
    ASSERT_TRUE (pumpUntil ([&] { return ! rig.player.sampleLoader.busy.load(); }));

    const std::lock_guard<std::mutex> held (lock);
    ASSERT_FALSE (nices.empty());
    // A higher nice value means a lower priority. If the caller already runs lower than the
    // background level, the worker must not rise above its caller.
    for (const int nice : nices)
        EXPECT_GE (nice, std::max (callerNice, LoaderThreads::backgroundNice));
}

TEST (AutoConversion, DecidesFromDescriptionDatabaseNameAndSound)
{
    ToolsRig rig;
    rig.context.settings.setProperty (id_bpm, 128, nullptr);
    // With tempo conversion off, the only change to look for is the box's kind.
    rig.context.settings.setProperty (id_autoConvertTempo, false, nullptr);
    const int twoBars128 = (int) (rate * 3.75);
    auto folder = rig.files / "Drum OneShots";
    folder.createDirectory();

    juce::StringPairArray sampleDesc, loopDesc, tag121;
    sampleDesc.set ("ISFT", R"({"type":"sample"})");
    loopDesc.set ("ISFT", R"({"type":"loop"})");
    tag121.set ("acid tempo", "121");

    struct Case { const char* shows; juce::File file; bool loop; };
    // The cases set one piece of evidence against another: a description against a name or a
    // sound, a folder name against steady drums, a tempo tag against a click. The order of the
    // cases matters, because the checks below find them by box number.
    const Case cases[] = {
        { "description says sample despite a loop name", writeAudio (rig.files / "loop_128bpm.wav", 1, rate, twoBars128, drums (rate), sampleDesc), false },
        { "description says loop without analysis", writeAudio (rig.files / "hit.wav", 1, rate, 2205, [] (int, int i) { return i < 10 ? 1.0f : 0.0f; }, loopDesc), true },
        { "name tempo and exact bars", writeAudio (rig.files / "funk_128bpm.wav", 1, rate, twoBars128, drums (rate)), true },
        { "oneshot folder", writeAudio (folder.getChildFile ("kit groove.wav"), 1, rate, (int) (rate * 4), drums (rate)), false },
        { "shorter than 1.2 s", writeAudio (rig.files / "short.wav", 1, rate, (int) (rate * 1.0), drums (rate)), false },
        { "tag tempo 121 and a sound that is not a one-shot", writeAudio (rig.files / "thing.wav", 1, rate, (int) (rate * 4), drums (rate), tag121), true },
        { "a click is a one-shot whatever its tag", writeAudio (rig.files / "click.wav", 1, rate, (int) (rate * 4), [] (int, int i) { return i < 10 ? 1.0f : 0.0f; }, tag121), false },
    };

    // The media explorer analysed this one as a one-shot.
    const auto known = writeAudio (rig.files / "known_128bpm.wav", 1, rate, twoBars128, drums (rate));
    // The file has the same audio and the same tempo in its name as the case that becomes a loop,
    // so the stored verdict is what should keep it a sample.
    MediaDatabase::Record record;
    record.data.parsed = true;
    record.data.isLoop = false;
    rig.context.mediaDatabase.store (known.getFullPathName(), record);

    juce::Array<int> ids;
    int id = 0;
    for (const auto& c : cases)
        rig.box (++id, BoxType::sample, c.file), ids.add (id);
    rig.box (++id, BoxType::sample, known), ids.add (id);
    // A box of another type is put in the list on purpose: the run must pass over it and still
    // complete.
    auto note = BoxObjects::getBoxById (rig.context.data, ++id);
    note.getDynamicObject()->setProperty (id_type, 1);
    ids.add (id);

    int done = 0;
    rig.tools.autoConvertToLoopsAsync (ids, [&] { ++done; });
    // The loading state is set before the call returns, so there is no gap in which the project
    // looks idle.
    EXPECT_TRUE (rig.context.isLoading());
    ASSERT_TRUE (pumpUntil ([&] { return done > 0; }, conversionGuardMs));

    // Boxes are numbered from 1, so case i sits in box i + 1.
    for (int i = 0; i < (int) std::size (cases); ++i)
        EXPECT_EQ (BoxObjects::getType (BoxObjects::getBoxById (rig.context.data, i + 1)), cases[i].loop ? 6 : 5) << cases[i].shows;

    EXPECT_EQ (BoxObjects::getType (BoxObjects::getBoxById (rig.context.data, (int) std::size (cases) + 1)), 5) << "the database said one-shot";
    EXPECT_EQ ((int) note[id_type], 1);
    // Box 3 is the case with the tempo in its name, which did become a loop.
    EXPECT_FALSE (BoxObjects::getBoxById (rig.context.data, 3).hasProperty (id_tempoRatio)) << "tempo conversion is off";
    EXPECT_FALSE (rig.context.isLoading());
    EXPECT_FALSE (rig.tools.running.load());
    EXPECT_EQ (done, 1);
}

TEST (AutoConversion, RunsOnceAtATimeAndConvertsTheTempo)
{
    ToolsRig rig;
    // Automatic tempo conversion is not set in this test, so the ratio expected below relies on it
    // being on by default.
    rig.context.settings.setProperty (id_bpm, 100, nullptr);
    const auto file = writeAudio (rig.files / "funk_128bpm.wav", 1, rate, (int) (rate * 3.75), drums (rate));
    auto box = rig.box (1, BoxType::sample, file);

    int first = 0, second = 0, empty = 0;
    rig.tools.autoConvertToLoopsAsync ({ 1 }, [&] { ++first; });
    // Asked for while the first run may still be under way. The request must not convert the box a
    // second time, but its completion is still owed.
    rig.tools.autoConvertToLoopsAsync ({ 1 }, [&] { ++second; });
    ASSERT_TRUE (pumpUntil ([&] { return first > 0 && second > 0; }, conversionGuardMs));

    EXPECT_EQ ((int) box[id_type], 6);
    EXPECT_EQ ((int) box[id_obpm], 128);
    EXPECT_EQ ((int) box[id_bpm], 100);
    EXPECT_DOUBLE_EQ ((double) box[id_tempoRatio], 1.28);
    EXPECT_EQ (rig.context.getSample (1).end, twoBarsAt (1.28)) << "reloaded at the project tempo";

    // An empty list has nothing to convert, yet the caller is still told that the run is over.
    rig.tools.autoConvertToLoopsAsync ({}, [&] { ++empty; });
    ASSERT_TRUE (pumpUntil ([&] { return empty > 0; }));
    // The condition is never true, so this simply delivers messages for another 50 ms, in which a
    // completion posted twice would show up.
    pumpUntil ([] { return false; }, 50);
    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 1);
    EXPECT_EQ (empty, 1);
}

TEST (AutoConversion, TheWorkerChangesTheBoxesOnlyThroughTheMessageThread)
{
    ToolsRig rig;
    rig.context.settings.setProperty (id_bpm, 100, nullptr);
    const auto file = writeAudio (rig.files / "funk_128bpm.wav", 1, rate, (int) (rate * 3.75), drums (rate));
    auto box = rig.box (1, BoxType::sample, file);
    // The text covers the whole project and not just box 1, so a write by the worker to any other
    // part of it would show too.
    const auto before = juce::JSON::toString (rig.context.data);

    bool done = false;
    rig.tools.autoConvertToLoopsAsync ({ 1 }, [&] { done = true; });

    // The run ends while no posted message is delivered: the box is still as it was.
    for (int i = 0; i < 12000 && rig.context.isLoading(); ++i)
        juce::Thread::sleep (5);

    ASSERT_FALSE (rig.context.isLoading());
    EXPECT_EQ (juce::JSON::toString (rig.context.data), before);

    ASSERT_TRUE (pumpUntil ([&] { return done; }));
    EXPECT_EQ ((int) box[id_type], 6) << "made a loop on the message thread, before the completion";
    EXPECT_DOUBLE_EQ ((double) box[id_tempoRatio], 1.28);
    EXPECT_EQ (rig.context.getSample (1).end, twoBarsAt (1.28)) << "loaded from the worker's own copy";
}

TEST (AutoConversion, TheWorkerReadsTheSettingsOfItsRequest)
{
    ToolsRig rig;
    auto& settings = rig.context.settings;
    settings.setProperty (id_bpm, 100, nullptr);
    settings.setProperty (id_autoConvertTempo, true, nullptr);
    settings.setProperty (id_relativePaths, true, nullptr);
    settings.setProperty (id_docFolder, rig.files.get().getFullPathName(), nullptr);
    writeAudio (rig.files / "funk_128bpm.wav", 1, rate, (int) (rate * 3.75), drums (rate));
    // Made without a file so that box() neither stores a full path nor loads; the relative path is
    // set and loaded by hand.
    auto box = rig.box (1, BoxType::sample, juce::File());
    box.getDynamicObject()->setProperty (id_filePath, "funk_128bpm.wav");
    rig.player.sampleLoader.loadBox (box);
    // Proves that the relative path resolves against the document folder before the run starts, so
    // a later failure can only come from the changed settings.
    ASSERT_NE (&rig.context.getSample (1), &rig.context.dummySlot);

    // Has to be in place before the run begins, or the worker could get past its first load
    // unpaused.
    PauseAtFirstVoiceStop pause (rig.player.sampleLoader);
    bool done = false;
    rig.tools.autoConvertToLoopsAsync ({ 1 }, [&] { done = true; });

    // The worker loads the loop; the user changes the settings meanwhile, and again while it runs.
    ASSERT_TRUE (pause.during ([&]
    {
        settings.setProperty (id_autoConvertTempo, false, nullptr);
        // The audio file is not in this folder, so a worker that looked the setting up again would
        // not find it.
        settings.setProperty (id_docFolder, rig.cache.get().getFullPathName(), nullptr);
    }));

    int tempo = 90;
    // The tempo flips between 120 and 90 with each check and is never 100, so a late read of the
    // live setting would show in the box.
    ASSERT_TRUE (pumpUntil ([&] { settings.setProperty (id_bpm, tempo = 210 - tempo, nullptr); return done; }, conversionGuardMs));

    EXPECT_EQ ((int) box[id_type], 6);
    EXPECT_EQ ((int) box[id_bpm], 100) << "converted to the tempo of the request";
    EXPECT_DOUBLE_EQ ((double) box[id_tempoRatio], 1.28);
    EXPECT_FALSE ((bool) box[id_error]);
    EXPECT_EQ (rig.context.getSample (1).end, twoBarsAt (1.28)) << "loaded from the request's document folder";
}

TEST (AutoConversion, ATempoChangeDuringTheRunConvertsItsLoopsAfterIt)
{
    struct Case
    {
        const char* name;
        int tempoDuringRun;
        bool autoConvertTempo;
        int bpm;
        double ratio;
        bool convertsAgain;
    };

    // The ratios are the file's 128 bpm over the final tempo: 128 / 80 = 1.6 and 128 / 100 = 1.28.
    // Only a tempo that differs at the end of the run, with automatic conversion still on, calls
    // for a second conversion.
    const Case cases[] = {
        { "tempo changed", 80, true, 80, 1.6, true },
        { "tempo changed and back", 100, true, 100, 1.28, false },
        { "automatic conversion switched off", 80, false, 100, 1.28, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempoRunRig rig;
        auto& settings = rig.context.settings;
        const auto& box = rig.sample;
        const auto& other = rig.other;
        auto& loader = rig.loader;

        PauseAtFirstVoiceStop pause (loader);
        bool done = false, busyAtEnd = false;
        // The loader's state is read inside the completion, because a following conversion could
        // have finished by the time the test looks.
        rig.tools.autoConvertToLoopsAsync ({ 1 }, [&] { done = true; busyAtEnd = loader.busy.load(); });

        // The worker loads the loop at the request's tempo while the tempo changes.
        ASSERT_TRUE (pause.during ([&]
        {
            // The step to 90 makes the second case a real change and return; setting 100 over 100
            // would change nothing.
            settings.setProperty (id_bpm, 90, nullptr);
            settings.setProperty (id_bpm, c.tempoDuringRun, nullptr);
            settings.setProperty (id_autoConvertTempo, c.autoConvertTempo, nullptr);
        }));

        ASSERT_TRUE (pumpUntil ([&] { return done; }, conversionGuardMs));
        EXPECT_EQ (busyAtEnd, c.convertsAgain) << "the loader's tempo conversion started at the end of the run";
        // Both conditions are needed: the loader may be idle before its follow-up has begun, and
        // the box gets its new tempo through a posted change.
        ASSERT_TRUE (pumpUntil ([&] { return ! loader.busy.load() && (int) box[id_bpm] == c.bpm; }, conversionGuardMs));

        EXPECT_EQ ((int) box[id_type], 6);
        EXPECT_DOUBLE_EQ ((double) box[id_tempoRatio], c.ratio);
        EXPECT_FALSE ((bool) box[id_error]);
        EXPECT_EQ (rig.context.getSample (1).end, twoBarsAt (c.ratio)) << "loaded at that tempo";
        // Box 2 has the same file and was a loop at the old tempo, but the run was not asked for
        // it, so the follow-up must not pick it up.
        EXPECT_EQ ((int) other[id_bpm], 100) << "a loop the run did not make is left alone";
    }
}

TEST (AutoConversion, ALoaderBusyAtTheEndOfTheRunConvertsItsLoopsOnceItIsFree)
{
    TempoRunRig rig;
    auto& settings = rig.context.settings;
    // Every stop passes through both holds; the slot number decides which one acts. Box 2's load
    // is held, box 1's loads are only counted.
    VoiceStopHold otherBox (rig.loader, 2, true);
    VoiceStopHold runBox (rig.loader, 1, false);
    PauseAtFirstVoiceStop pause (rig.loader);

    bool done = false, busyAtEnd = false;
    int stopsAtEnd = 0;
    rig.tools.autoConvertToLoopsAsync ({ 1 }, [&]
    {
        done = true;
        busyAtEnd = rig.loader.busy.load();
        // Taken as a baseline in the completion, so that the final check counts only the loads
        // made after the run.
        stopsAtEnd = runBox.stops();
    });

    // While the worker loads, the tempo changes and the loader takes up box 2's conversion,
    // which stays under way until the test lets it go.
    bool otherStarted = false;
    ASSERT_TRUE (pause.during ([&]
    {
        settings.setProperty (id_bpm, 90, nullptr);
        // Called directly for box 2, so the loader is taken by work that has nothing to do with
        // the run.
        otherStarted = rig.loader.updateBpm ({ 2 }, 90, nullptr);
    }));
    ASSERT_TRUE (otherStarted);

    // The run has to complete although the loader is held: it does not wait for box 2.
    ASSERT_TRUE (pumpUntil ([&] { return done; }, conversionGuardMs));
    EXPECT_TRUE (busyAtEnd) << "box 2's conversion still holds the loader";
    EXPECT_EQ ((int) rig.sample[id_bpm], 100) << "the run made its loop at the request's tempo";

    // The tempo changes again before the loader is free: the loop follows the latest tempo.
    settings.setProperty (id_bpm, 80, nullptr);
    // Lets box 2's load go on and so frees the loader for the loop that has been waiting.
    otherBox.open();

    ASSERT_TRUE (pumpUntil ([&]
    {
        // Three things have to settle: the loader's work, the box changes still queued, and the
        // tempo of the box itself.
        return ! rig.loader.busy.load() && ! rig.loader.boxEdits.hasPending() && (int) rig.sample[id_bpm] == 80;
    }, conversionGuardMs));

    EXPECT_EQ ((int) rig.sample[id_type], 6);
    EXPECT_DOUBLE_EQ ((double) rig.sample[id_tempoRatio], 1.6);
    EXPECT_FALSE ((bool) rig.sample[id_error]);
    EXPECT_EQ (rig.context.getSample (1).end, twoBarsAt (1.6)) << "loaded at 80";
    // A follow-up to 90 and then another to 80 would have stopped the voice twice.
    EXPECT_EQ (runBox.stops() - stopsAtEnd, 1) << "converted once, straight to the latest tempo";
    // It was asked for 90 explicitly, and the later change to 80 is not applied to it.
    EXPECT_EQ ((int) rig.other[id_bpm], 90) << "box 2 keeps the tempo of its own conversion";
}

// A loop the run makes can already play in another group's column of the arrangement (its
// voice there is made when the arrangement is rebuilt, say as playback starts). That voice
// plays the audio the loop ends with, whichever conversion loaded it last.
TEST (AutoConversion, TheLoopsVoicesInOtherGroupsPlayItsLastAudio)
{
    struct Case
    {
        const char* name;
        int tempoDuringRun;
        double ratio;
    };

    const Case cases[] = {
        { "loaded at the request's tempo by the run", 100, 1.28 },
        { "converted after the run to a tempo changed during it", 80, 1.6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempoRunRig rig;
        VoiceStopHold loads (rig.loader, 1, true);
        // Stays 0 until the arrangement has been rebuilt, and then holds the slot number of the
        // box's voice in the other column.
        int voice = 0;

        // At every load of box 1, the box changes made so far are applied and the arrangement,
        // with the box in the column of the group after its own, is rebuilt.
        auto rebuild = [&]
        {
            // Until the queued changes are applied the box may still be a sample in the project,
            // even though its loop audio is being loaded.
            rig.loader.boxEdits.applyPending();
            rig.context.settings.setProperty (id_bpm, c.tempoDuringRun, nullptr);

            // Rebuilds just once, at the first load that finds the box already a loop; earlier
            // loads are let through unchanged.
            if (voice != 0 || ! BoxObjects::isType (rig.sample, BoxType::loop))
                return;

            const int group = BoxObjects::getInt (rig.sample, id_group, 0);
            // Groups count from 1 and columns from 0, so group % 8 is the column after the box's
            // own: group 2 gives column 2, the third, and group 8 wraps to column 0. A box without
            // a group also uses column 0.
            const int column = group >= 1 && group <= 8 ? group % 8 : 0;
            juce::StringArray cells;

            for (int g = 0; g < 8; ++g)
                cells.add (g == column ? "1" : "0");

            setTimeline (rig.context, ("[{\"l\": [" + cells.joinIntoString (", ") + "]}]").toRawUTF8());
            rig.context.updateTimes();
            // Each column has a block of numProjectBoxes slots after the boxes' own, so box 1 in
            // column 2 plays from slot 3 * numProjectBoxes + 1.
            voice = (column + 1) * numProjectBoxes + 1;
        };

        bool done = false;
        rig.tools.autoConvertToLoopsAsync ({ 1 }, [&] { done = true; });

        ASSERT_TRUE (pumpUntil ([&]
        {
            // The loading thread stands still in the hook while the arrangement is rebuilt, so the
            // new voice is in place before that load replaces the audio.
            if (loads.holding())
            {
                rebuild();
                loads.passOne();
            }

            // The loader is idle only once its thread has ended: the completion of its last
            // task, which points the other voices at the loop's audio, is posted by then.
            return done && ! rig.loader.busy.load() && ! rig.loader.isThreadRunning() && ! rig.loader.boxEdits.hasPending()
                && (int) rig.sample[id_bpm] == c.tempoDuringRun;
        }, conversionGuardMs));

        // Delivers the completion that was posted before the thread ended; without it the other
        // voice could still point at the earlier audio.
        pumpPostedCalls();
        ASSERT_NE (voice, 0) << "the arrangement was rebuilt with the loop before its last load";
        // Slots are shared with other threads, so both are read under the sample lock and compared
        // in one consistent state.
        const juce::ScopedLock sl (rig.context.sampleLock);
        const auto& own = rig.context.getSample (1);
        const auto& other = rig.context.getSample (voice);
        ASSERT_NE (&other, &rig.context.dummySlot);
        EXPECT_EQ (own.end, twoBarsAt (c.ratio));
        // The same buffer index means that both voices play one piece of audio, not two equal
        // copies.
        EXPECT_EQ (other.bufferIndex, own.bufferIndex);
        EXPECT_EQ (other.end, own.end);
    }
}

TEST (AutoConversion, AResultAfterItsOwnerIsGoneIsDropped)
{
    TempFolder cache;
    Context context;
    context.config.cacheFolder = cache.get();
    SamplePlayerProcessor player (context);
    bool called = false;
    {
        SampleTools tools (context, player);
        // The boxes need not exist: what counts is that a completion gets queued before the inner
        // scope destroys the tools. The context and player are declared outside it and live on.
        tools.autoConvertToLoopsAsync ({ 1, 2, 3 }, [&] { called = true; });
    } // joined here; its completion is still queued
    // Gives the queued completion 100 ms in which it would be delivered if it were not dropped.
    pumpUntil ([] { return false; }, 100);
    EXPECT_FALSE (called);
    // The loading state must be cleared even though the completion never reaches its caller, or
    // the project would look busy for good.
    EXPECT_FALSE (context.isLoading());
}

TEST (PreviewLoader, ANewerRequestSupersedesTheOlder)
{
    ToolsRig rig;
    // Twenty seconds of audio with a ratio other than 1 take long enough to convert that the
    // request is still under way after the short sleep below.
    const auto longFile = writeAudio (rig.files / "long.wav", 1, rate, (int) (rate * 20), drums (rate));
    const auto shortFile = writeAudio (rig.files / "short.wav", 1, rate, 2205, drums (rate));
    const auto slow = properties ({ { "tempoRatio", 1.1 } });

    StretchLoader preview;
    std::vector<std::pair<bool, int>> results;
    // The request number comes back with each answer, which is how a caller tells an outdated
    // result from the current one.
    auto record = [&] (bool ok, int request) { results.emplace_back (ok, request); };

    ASSERT_TRUE (preview.startLoad (rig.player, longFile.getFullPathName(), previewSlotId, slow, 1, record));
    juce::Thread::sleep (20);
    // A new request is accepted while the older one is still running; the caller does not have to
    // stop it first.
    ASSERT_TRUE (preview.startLoad (rig.player, shortFile.getFullPathName(), previewSlotId, {}, 2, record));
    ASSERT_TRUE (pumpUntil ([&] { return results.size() == 2; }, conversionGuardMs));

    // Both requests answer, the abandoned one first and as a failure, so a caller waiting for it
    // is not left hanging.
    EXPECT_EQ (results[0], std::make_pair (false, 1)) << "the first stopped at its next check and still answered";
    EXPECT_EQ (results[1], std::make_pair (true, 2));
    EXPECT_EQ (rig.player.sampleLoader.getTitle(), "");

    // Starting succeeds even for a file that does not exist; the failure arrives through the
    // callback like any other result.
    ASSERT_TRUE (preview.startLoad (rig.player, (rig.files / "missing.wav").getFullPathName(), previewSlotId, {}, 3, record));
    ASSERT_TRUE (pumpUntil ([&] { return results.size() == 3; }));
    EXPECT_EQ (results[2], std::make_pair (false, 3));
}

TEST (Thumbnails, FollowExistingFilesOnly)
{
    TempFolder files;
    const auto file = writeAudio (files / "a.wav", 1, rate, 22050, drums (rate));
    SampleThumbnails thumbs;

    thumbs.loadSampleThumb (file.getFullPathName());
    // 22050 frames at 22050 Hz are one second. The same length after the next two calls shows that
    // they did not replace the waveform.
    EXPECT_NEAR (thumbs.thumbnail.getTotalLength(), 1.0, 0.01);

    // A folder exists but is not a file, while the second path does not exist at all; both must be
    // ignored.
    thumbs.loadSampleThumb (files.get().getFullPathName());
    thumbs.loadSampleThumb ((files / "missing.wav").getFullPathName());
    EXPECT_NEAR (thumbs.thumbnail.getTotalLength(), 1.0, 0.01) << "the previous waveform stays";
}

} // namespace sample_tools_test
