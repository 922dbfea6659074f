// The choice of loops to convert when the project tempo is applied: a walk over all 512 boxes
// of a project whose every box is a loop at another tempo, parsing each loop's file.

#include "samples/SampleLoader.h"
#include "state/BoxObjects.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "ui/main/LoopTempoConverter.h"

#include "support/TestHome.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

namespace
{

// The boxes share these files by id modulo 8, so 512 boxes name each file 64 times.
constexpr int numFiles = 8;
constexpr double rate = 44100.0;
constexpr int loopFrames = 44100;   // one second, one bar at 240 bpm

// The loader stand-in for the walk alone: every file parses.
struct ParsesEverything : GridLoader
{
    bool loadBox (const juce::var&) override { return true; }
    bool isBusy() override { return false; }
    // Answers without touching the disk, which keeps file access out of the walk-only timing.
    bool parsesCleanly (const juce::File&, int) override { return true; }
    // The boxes already hold absolute paths, and getChildFile returns an absolute path as it is,
    // so "/loops/loop1.wav" resolves to itself.
    juce::File resolve (const juce::String& path) override { return juce::File ("/loops").getChildFile (path); }
    // Reports success but never runs the completion callback, so this loader does not suit code
    // that waits for one.
    bool updateBpm (juce::Array<int>, int, std::function<void()>) override { return true; }
    bool openSampleFile (int, juce::Array<juce::File>, ImportDone) override { return true; }
    bool openSampleFolder (int, juce::String, ImportDone) override { return true; }
    bool openLoopFile (int, juce::Array<juce::File>, LoopImportDone) override { return true; }
    bool openLoopFolder (int, juce::String, LoopImportDone) override { return true; }
    bool reloadBox (const juce::var&, bool) override { return true; }
    int convertBox (int, BoxType) override { return 0; }
    bool loadBoxes (juce::Array<int>) override { return true; }
    bool clearCache() override { return true; }
    juce::StringArray getSkippedFiles() override { return {}; }
    juce::StringArray getFailedFiles() override { return {}; }
    void detectLoops (juce::Array<int>, std::function<void()>) override {}
    void updateParams (int, int, int, int) override {}
    void forgetWrittenCacheFiles() override {}
    void deleteStaleCacheFiles (int) override {}
};

// Gives every box the same type and tempo, with ids starting at 1. The files need not exist for
// this step; only a loader that parses them needs them on disk.
void fillWithLoops (Context& context, const juce::File& folder)
{
    context.settings.setProperty (id_bpm, 120, nullptr);

    for (int id = 1; id <= ProgramData::numBoxes; ++id)
    {
        auto* box = BoxObjects::getBoxById (context.data, id).getDynamicObject();
        box->setProperty (id_type, 6);
        box->setProperty (id_id, id);
        // Must differ from the project's 120 set above, so that the scan finds every loop at
        // another tempo.
        box->setProperty (id_bpm, 90);
        // The remainder runs from 0 to 7, matching the names writeLoops gives its files: box 8
        // uses loop0.wav and box 9 uses loop1.wav.
        box->setProperty (id_filePath, folder.getChildFile ("loop" + juce::String (id % numFiles) + ".wav").getFullPathName());
    }
}

// Writes the same stereo tone to every file, so parsing costs the same whichever file a box names.
// The folder must exist already.
void writeLoops (const juce::File& folder)
{
    juce::WavAudioFormat wav;
    juce::AudioBuffer<float> audio (2, loopFrames);

    // The comma keeps both calls inside the loop without braces and sets the left sample before
    // the right one copies it. A step of 0.05 radians per frame is about 351 Hz at 44.1 kHz.
    for (int i = 0; i < loopFrames; ++i)
        audio.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f)), audio.setSample (1, i, audio.getSample (0, i));

    for (int n = 0; n < numFiles; ++n)
    {
        std::unique_ptr<juce::OutputStream> stream (folder.getChildFile ("loop" + juce::String (n) + ".wav").createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));

        if (writer != nullptr)
        {
            // A writer that was created owns the stream and deletes it, so the unique_ptr has to
            // let go first. When no writer was created, the unique_ptr still frees the stream.
            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, loopFrames);
        }
    }
}

void scanWalkOnly (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Context context;
    // The same made-up folder that ParsesEverything resolves against; nothing is written there.
    fillWithLoops (context, juce::File ("/loops"));
    ParsesEverything loader;
    GridHooks hooks;
    LoopTempoConverter converter (context, loader, hooks);

    for (auto _ : state)
        benchmark::DoNotOptimize (converter.findAllLoops (120));
}

void scanParsingFiles (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    velmor::test::ScopedTempFolder files ("velmor-bench-loops");
    velmor::test::ScopedTempFolder cache ("velmor-bench-cache");
    // The files have to be on disk before the scan, since here the real loader parses them.
    writeLoops (files.getFolder());

    Context context;
    // Set before the loader is built, so the benchmark works with its own temporary cache folder.
    context.config.cacheFolder = cache.getFolder();
    fillWithLoops (context, files.getFolder());
    SampleLoader sampleLoader (context);
    SampleLoaderAccess loader (sampleLoader, nullptr);
    GridHooks hooks;
    LoopTempoConverter converter (context, loader, hooks);

    for (auto _ : state)
    {
        const auto ids = converter.findAllLoops (120);

        // A box left out would mean less work was timed, so a short list marks the result as an
        // error instead of reporting a flattering time.
        if (ids.size() != ProgramData::numBoxes)
            state.SkipWithError ("not every loop was chosen");
    }
}

} // namespace

BENCHMARK (scanWalkOnly)->Unit (benchmark::kMicrosecond);
// Three fixed passes, because one pass covers all the boxes with real file parsing and is reported
// in milliseconds rather than microseconds.
BENCHMARK (scanParsingFiles)->Unit (benchmark::kMillisecond)->Iterations (3);
