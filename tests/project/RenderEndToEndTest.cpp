#include "project/ProjectRenderer.h"

#include "engine/LoopPlayerProcessor.h"
#include "engine/SamplePlayerProcessor.h"
#include "project/OutputMute.h"
#include "project/ProjectFileHandler.h"
#include "project/RenderTestSupport.h"
#include "samples/SampleTools.h"
#include "state/Context.h"
#include "state/Ids.h"

#include "ProjectTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace render_end_to_end_test
{

namespace
{

using namespace velmor::test;

constexpr double rate = 48000.0;
constexpr int blockFrames = 512;    // bar lines fall inside blocks
constexpr int projectTempo = 120;
constexpr int framesPerBar = 96000;   // 4 beats at 120 bpm

/** The left channel of a 24-bit PCM WAV file, read by hand (no framework reader), with
    its rate and channel count. */
struct PcmWav
{
    int channels = 0, bits = 0, rate = 0;
    std::vector<float> left;
};

PcmWav readPcmWav (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto* b = static_cast<const juce::uint8*> (data.getData());
    const size_t size = data.getSize();
    const auto u32 = [b] (size_t at) { return (juce::uint32) (b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (juce::uint32) b[at + 3] << 24); };
    const auto u16 = [b] (size_t at) { return (int) (b[at] | b[at + 1] << 8); };
    PcmWav wav;

    if (size < 12 || std::memcmp (b, "RIFF", 4) != 0 || std::memcmp (b + 8, "WAVE", 4) != 0)
        return wav;

    for (size_t at = 12; at + 8 <= size;)
    {
        const auto length = (size_t) u32 (at + 4);
        const size_t body = at + 8;

        if (std::memcmp (b + at, "fmt ", 4) == 0 && length >= 16)
        {
            wav.channels = u16 (body + 2);
            wav.rate = (int) u32 (body + 4);
            wav.bits = u16 (body + 14);
        }
        else if (std::memcmp (b + at, "data", 4) == 0 && wav.bits == 24 && wav.channels > 0)
        {
            const size_t frameBytes = 3 * (size_t) wav.channels;

            for (size_t f = body; f + frameBytes <= std::min (size, body + length); f += frameBytes)
            {
                const int32_t value = (int32_t) ((juce::uint32) b[f] << 8 | (juce::uint32) b[f + 1] << 16 | (juce::uint32) b[f + 2] << 24) >> 8;
                wav.left.push_back ((float) value / 8388608.0f);
            }
        }

        at = body + length + (length & 1);
    }

    return wav;
}

// A loop file of one bar at `tempo`: a loud hit on the bar's first frame, then silence.
juce::File loopFile (const juce::File& folder, const juce::String& name, int tempo)
{
    const int frames = (int) std::lround (4 * 60.0 * rate / tempo);
    std::mt19937 noise (7);
    std::uniform_real_distribution<float> level (-0.6f, 0.6f);

    return writeAudio (folder.getChildFile (name), 2, rate, frames, [&] (int, int i) { return i < 6000 ? level (noise) : 0.0f; });
}

TEST (RenderEndToEnd, ASavedAndReopenedProjectRendersWithItsLoopsOnTheBarLines)
{
    TempFolder cache, out;
    LoadingHost host;
    auto& context = host.context;
    auto& mixer = host.player;
    context.config.cacheFolder = cache.get();
    context.settings.setProperty (id_bpm, projectTempo, nullptr);
    context.settings.setProperty (id_relativePaths, true, nullptr);
    context.sampleOverallVol = 100.0f;
    // Import reads a file's kind from its name, and from its folders when the name only says
    // "drum" or nothing: a folder named for effects makes a drum loop a one-shot effect. The
    // project sits in such a folder, so the loops' own names must make them repeating loops,
    // whatever letters the temporary folder above it happens to have.
    const auto projectFolder = host.folder.getFolder().getChildFile ("Sound FX");
    const auto samples = projectFolder.getChildFile ("samples");
    ASSERT_TRUE (samples.createDirectory().wasOk());
    context.settings.setProperty (id_docFolder, projectFolder.getFullPathName(), nullptr);

    LoopPlayerProcessor player (context, context.settings, mixer, context.modalEvents);
    mixer.prepareToPlay (rate, blockFrames, 32);
    player.prepareToPlay (rate, blockFrames);
    mixer.sampleLoader.outputSampleRate = rate;
    mixer.sampleLoader.audioReady = true;

    // Two loops at other tempos and a one-shot, imported as a user would.
    SampleTools tools (context, mixer);
    const auto import = [&] (bool loop, int box, const juce::File& file)
    {
        bool done = false;
        tools.filesChosen (loop, box, { file }, [&done] (SampleFile) { done = true; });
        ASSERT_TRUE (pumpUntil ([&] { return done && ! mixer.sampleLoader.busy.load(); }));
    };

    import (true, 1, loopFile (samples, "groove_loop_100bpm.wav", 100));
    import (true, 2, loopFile (samples, "bass_loop_140bpm.wav", 140));
    import (false, 20, writeAudio (samples.getChildFile ("snare_hit.wav"), 2, rate, 4000, [] (int, int i) { return i < 3000 ? 0.5f : 0.0f; }));

    for (const int id : { 1, 2 })
        ASSERT_TRUE (BoxObjects::getFlag (BoxObjects::getBoxById (context.data, id), id_loop)) << "box " << id << " repeats";

    // Both loops are brought to the project tempo, as the page editor's conversion does.
    bool converted = false;
    ASSERT_TRUE (mixer.sampleLoader.updateBpm ({ 1, 2 }, projectTempo, [&converted] { converted = true; }));
    ASSERT_TRUE (pumpUntil ([&] { return converted && ! mixer.sampleLoader.busy.load(); }));

    // A beat box: it plays MIDI, so the render has nothing of it.
    auto* beat = BoxObjects::getBoxById (context.data, 30).getDynamicObject();
    beat->setProperty (id_type, (int) BoxType::beat);
    beat->setProperty (id_group, 1);

    // Loop 1 on bars 0 and 1 (repeating), loop 2 on bars 2 and 3, the hit on bars 1 and 4;
    // the end marker after bar 4 leaves the rows after it out.
    auto& rows = context.timelineParser;
    rows.createDefaultTimeline();
    context.updateTimes();
    const int group1 = (int) BoxObjects::getBoxById (context.data, 1)[id_group] - 1;
    const int group2 = (int) BoxObjects::getBoxById (context.data, 2)[id_group] - 1;
    ASSERT_NE (group1, group2);
    rows.dropLoop (0, group1, 1, 2);
    rows.dropLoop (2, group2, 2, 2);
    rows.dropSample (1, 8, 20, 100, 0.0f);
    rows.dropSample (4, 9, 20, 100, 0.0f);
    context.settings.setProperty (id_timelineEndActive, true, nullptr);
    context.settings.setProperty (id_timelineEnd, 5, nullptr);
    context.updateTimes();

    // Saved as a project file, a new project started, and the file opened again, through the
    // file commands with a stand-in for the choosers.
    ProjectFileHandler handler (host);
    const auto projectFile = projectFolder.getChildFile ("Song.vlm");
    handler.chooseFile = [&projectFile] (const juce::String&, const juce::File&, const juce::String&, int,
                                         std::function<void (const juce::File&)> done) { done (projectFile); };

    context.modalEvents.next (ModalTypes::fileSaveAs);
    ASSERT_TRUE (projectFile.existsAsFile());

    host.answers = { true };
    context.modalEvents.next (ModalTypes::fileNew);
    ASSERT_EQ (BoxObjects::getType (BoxObjects::getBoxById (context.data, 1)), 0);
    ASSERT_TRUE (context.sampleSlots.empty());
    context.settings.setProperty (id_bpm, 90, nullptr);

    host.answers = { true };
    context.modalEvents.next (ModalTypes::fileOpen);
    ASSERT_TRUE (pumpUntil ([&] { return ! handler.isReading(); }));
    ASSERT_TRUE (pumpUntil ([&] { return ! mixer.sampleLoader.busy.load(); }));
    mixer.loadingAllSamples.store (false); // the editor's timer does this once the loader is idle
    handler.checkLoad();

    ASSERT_TRUE (host.alerts.empty()) << host.alerts.front().title << ": " << host.alerts.front().text;
    EXPECT_EQ (host.setting (id_fileName), "Song.vlm");
    EXPECT_EQ ((int) context.settings.getProperty (id_bpm), projectTempo);
    EXPECT_EQ (BoxObjects::getType (BoxObjects::getBoxById (context.data, 30)), (int) BoxType::beat);
    EXPECT_EQ (BoxObjects::getBoxById (context.data, 1)[id_filePath].toString(), "samples/groove_loop_100bpm.wav");

    // Rendered through the Render request, as the menu posts it.
    OutputMute mute (context.muteOutput);
    ProjectRenderer renderer (context, player, mixer, mute);
    handler.renderProject = [&renderer] { renderer.renderProject(); };
    renderer.spoolFolder = out.get();
    const auto target = out / "song.wav";
    juce::StringArray alerts;
    renderer.hooks.alert = [&] (const juce::String& title, const juce::String& text) { alerts.add (title + ": " + text); };
    renderer.hooks.showSaveError = renderer.hooks.alert;
    renderer.hooks.openRenderDialog = [] (std::function<void (juce::String, int)> onRender) { onRender ("WAV", 256); };
    renderer.hooks.chooseSaveFile = [&] (const juce::String&, const juce::File&, const juce::String&,
                                         std::function<void (const juce::File&)> done) { done (target); };

    context.modalEvents.next (ModalTypes::fileRender);
    ASSERT_TRUE (alerts.isEmpty()) << alerts.joinIntoString ("\n");

    // sox: rate, depth, channels and exactly five bars.
    EXPECT_EQ (soxi (target, "-r"), "48000");
    EXPECT_EQ (soxi (target, "-b"), "24");
    EXPECT_EQ (soxi (target, "-c"), "2");
    EXPECT_EQ (soxi (target, "-s"), juce::String (5 * framesPerBar)) << "start to end marker, no padding";

    // Our own reader: every bar's first sound starts on its bar line. The loops' converted
    // audio begins one frame in (the stretcher's first frame is silent).
    const auto wav = readPcmWav (target);
    ASSERT_EQ ((int) wav.left.size(), 5 * framesPerBar);
    const auto found = onsets (wav.left, 1.0e-7f, 4 * blockFrames);
    ASSERT_EQ (found.size(), 5u) << "a hit on each of the five bars";

    for (int bar = 0; bar < 5; ++bar)
        EXPECT_NEAR (found[(size_t) bar], bar * framesPerBar, 1) << "bar " << bar;

    // Where a loop starts or repeats, the song carries the loop's own audio from its bar line:
    // the two line up best with no offset at all.
    for (const auto& [id, bar] : { std::pair { 1, 0 }, std::pair { 1, 1 }, std::pair { 2, 2 }, std::pair { 2, 3 } })
    {
        const juce::ScopedLock sl (context.sampleLock);
        const auto& audio = context.sampleBuffers[(size_t) context.getSample (id).bufferIndex].audio;
        int bestLag = 0;
        double best = -1.0;

        for (int lag = -64; lag <= 64; ++lag)
        {
            double sum = 0.0;

            for (int k = 64; k < 8000; ++k)
                sum += (double) wav.left[(size_t) (bar * framesPerBar + k + lag)] * audio.getSample (0, k);

            if (sum > best)
            {
                best = sum;
                bestLag = lag;
            }
        }

        EXPECT_EQ (bestLag, 0) << "box " << id << " on bar " << bar;
    }

    // After the last hit the song is silent up to the end marker, and nothing follows it.
    const auto last = std::find_if (wav.left.rbegin(), wav.left.rend(), [] (float v) { return std::abs (v) > 0.0f; });
    EXPECT_LT ((int) (wav.left.rend() - last), 4 * framesPerBar + 10000) << "only the hit's own sound after bar 4";
}

} // namespace

} // namespace render_end_to_end_test
