/*
 * Opens a generated project of four loops through the project file handler, then checks that each
 * loop is converted to the length at which it restarts, and that its box holds the same properties
 * as a loop imported by hand. The fixture ties the mixer, its loader, the loop player and the
 * handler to one context and waits in its constructor for reading and loading, so a test can go
 * straight to the boxes and voices.
 */
#include "support/LoopProject.h"

#include "engine/LoopPlayerProcessor.h"
#include "engine/SamplePlayerProcessor.h"
#include "project/ProjectFileHandler.h"
#include "samples/SampleFixtures.h"
#include "samples/SampleTools.h"
#include "state/Context.h"
#include "state/Ids.h"

#include "ProjectTestHost.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <vector>

namespace loop_project_test
{

namespace
{

using namespace velmor::test;

constexpr int loops = 4;
constexpr int blockFrames = 512;

// The project of loops that the measuring scripts load, opened as a user opens a project, with
// the players prepared at the files' rate.
class ToolLoopProject : public ::testing::Test
{
protected:
    // Uses EXPECT throughout, because a fatal ASSERT returns from a void function and cannot stand
    // in a constructor. A failed set-up is therefore reported but does not stop here.
    ToolLoopProject()
    {
        context.config.cacheFolder = cache.get();
        context.sampleOverallVol = 100.0f;
        mixer.prepareToPlay (LoopProject::fileRate, blockFrames, 32);
        player.prepareToPlay (LoopProject::fileRate, blockFrames);
        // Set before the project is opened, so the loader already has its output rate when the
        // files are loaded.
        mixer.sampleLoader.outputSampleRate = LoopProject::fileRate;
        mixer.sampleLoader.audioReady = true;

        const auto result = LoopProject::write (project, loops);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

        // Takes the place of the file dialog and hands over the project within the call, so
        // opening runs on without a user.
        handler.chooseFile = [this] (const juce::String&, const juce::File&, const juce::String&, int,
                                     std::function<void (const juce::File&)> done) { done (project); };
        host.answers = { true };
        context.modalEvents.next (ModalTypes::fileOpen);
        // Reading is waited for first: the loader may still be idle while the project is read, and
        // its busy flag alone could then pass too early.
        EXPECT_TRUE (pumpUntil ([this] { return ! handler.isReading(); }));
        EXPECT_TRUE (pumpUntil ([this] { return ! mixer.sampleLoader.busy.load(); }));
        // The streamed message is evaluated only when the check fails, and then the list has an
        // entry, so front() is not called on an empty one.
        EXPECT_TRUE (host.alerts.empty()) << host.alerts.front().title << ": " << host.alerts.front().text;
    }

    juce::var box (int id) const { return BoxObjects::getBoxById (context.data, id); }

    // Returns a copy taken under the lock, so its fields belong to one moment and can be compared
    // after the lock is released.
    SampleData slot (int id)
    {
        const juce::ScopedLock sl (context.sampleLock);
        return context.getSample (id);
    }

    // Returns -1 for a slot whose index is not in the pool, which cannot be mistaken for a length.
    int bufferFrames (int id)
    {
        const juce::ScopedLock sl (context.sampleLock);
        const int index = context.getSample (id).bufferIndex;
        return SampleBufferPool::contains (context.sampleBuffers, index) ? context.sampleBuffers[(size_t) index].length : -1;
    }

    TempFolder cache;
    // Has to be declared before the references below, which are bound to its members, and before
    // player and handler, which are built from them.
    LoadingHost host;
    Context& context = host.context;
    SamplePlayerProcessor& mixer = host.player;
    LoopPlayerProcessor player { context, context.settings, mixer, context.modalEvents };
    ProjectFileHandler handler { host };
    juce::File project = host.folder.getFolder().getChildFile ("Loops.vlm");
};

TEST_F (ToolLoopProject, EachLoopIsConvertedToTheLengthItRestartsAt)
{
    ASSERT_EQ ((int) context.settings[id_bpm], LoopProject::projectTempo);

    // Every loop pressed at once: they start on the same bar line and play on.
    for (int id = 1; id <= loops; ++id)
        player.handleLoopClick (box (id));

    // The output frames at which each voice starts from its first frame again.
    std::array<std::vector<juce::int64>, loops + 1> starts;
    std::array<int, loops + 1> last;
    // INT_MAX makes the first sighting of a playing voice count as a start, since its position is
    // below it. Entry 0 stays unused, as the ids run from 1.
    last.fill (INT_MAX);
    juce::AudioBuffer<float> output (mixer.outputChannels, blockFrames);
    juce::int64 frame = 0;

    // Eight file lengths hold about 8 / 1.2 = 6.7 runs of the converted loop, enough for the three
    // starts asked for below.
    for (int block = 0; block < 8 * LoopProject::fileFrames / blockFrames; ++block)
    {
        output.clear();
        // The mixer runs first and the loop player second, so a start set by the player belongs to
        // the next block. That is why frame is advanced before the voices are read: after four
        // blocks it is 2048, and a startOffset of 100 then means a start at 2148.
        mixer.processBlock (output);
        player.processBlock (blockFrames);
        frame += blockFrames;

        for (int id = 1; id <= loops; ++id)
        {
            const auto voice = slot (id);

            // The position grows while a voice plays on, so a smaller one than at the last look
            // means that it began again.
            if (voice.playing && voice.position < last[(size_t) id])
                starts[(size_t) id].push_back (frame + voice.startOffset);

            last[(size_t) id] = voice.position;
        }
    }

    for (int id = 1; id <= loops; ++id)
    {
        SCOPED_TRACE ("loop " + juce::String (id));
        const int length = bufferFrames (id);
        // The slower tempo lengthens the file by 120 / 100 = 1.2; one frame is allowed for
        // rounding.
        EXPECT_NEAR (length, LoopProject::fileFrames * 1.2, 1) << "converted from 120 to 100 BPM";

        const auto& at = starts[(size_t) id];
        ASSERT_GE (at.size(), 3u);

        for (size_t k = 1; k < at.size(); ++k)
            EXPECT_NEAR ((double) (at[k] - at[k - 1]), length, 1) << "each run plays the whole converted file, start " << k;
    }
}

TEST_F (ToolLoopProject, TheBoxesHoldWhatTheImportAndTheConversionWrite)
{
    // The same file imported by the user into an empty box and brought to the project tempo.
    constexpr int imported = 20;
    SampleTools tools (context, mixer);
    bool done = false;
    ASSERT_TRUE (tools.filesChosen (true, imported, { LoopProject::loopFile (project, 1) }, [&done] (SampleFile) { done = true; }));
    // Waits for the callback and for the idle loader, so that the conversion below starts from a
    // finished import.
    ASSERT_TRUE (pumpUntil ([&] { return done && ! mixer.sampleLoader.busy.load(); }));

    bool converted = false;
    ASSERT_TRUE (mixer.sampleLoader.updateBpm ({ imported }, LoopProject::projectTempo, [&converted] { converted = true; }));
    ASSERT_TRUE (pumpUntil ([&] { return converted && ! mixer.sampleLoader.busy.load(); }));

    const auto keys = [] (const juce::var& object)
    {
        juce::StringArray names;

        for (const auto& property : object.getDynamicObject()->getProperties())
            names.add (property.name.toString());

        // Properties are kept in the order they were set, so without sorting two boxes with the
        // same names written in another order would differ.
        names.sort (false);
        return names.joinIntoString (" ");
    };

    const auto reference = box (imported);
    ASSERT_TRUE (BoxObjects::isType (reference, BoxType::loop));

    for (int id = 1; id <= loops; ++id)
    {
        SCOPED_TRACE ("loop " + juce::String (id));
        EXPECT_EQ (keys (box (id)), keys (reference));

        // Values are compared as text, so one check serves numbers and strings alike. The loop
        // runs over pointers because an initialiser list cannot hold references.
        for (const auto* key : { &id_type, &id_obpm, &id_bpm, &id_tempoRatio, &id_length, &id_loop, &id_vol, &id_pan, &id_out })
            EXPECT_EQ (box (id)[*key].toString(), reference[*key].toString()) << key->toString();
    }
}

} // namespace

} // namespace loop_project_test
