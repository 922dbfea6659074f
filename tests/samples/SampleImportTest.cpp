/*
 * Follows an import from the chosen files or folder to the filled boxes. The loader works on a
 * thread of its own and answers through a callback on the message thread, so the tests start an
 * import, pump messages until the answer comes and then read the boxes in the context. Other tests
 * call the box writer directly, or take SampleTools through what happens once a dialog closes:
 * remembering the folder, answering a cancelled choice and handing back a refused import.
 */
#include "SampleFixtures.h"

#include "engine/SamplePlayerProcessor.h"
#include "samples/SampleTools.h"
#include "state/Ids.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace sample_import_test
{

namespace
{

constexpr double rate = 8000.0;

// `name` may include a subfolder, which has to exist already because writeAudio() does not create
// it.
juce::File audioFile (const TempFolder& folder, const juce::String& name, double seconds)
{
    return writeAudio (folder / name, 1, rate, (int) (seconds * rate), sine (200.0, rate), {}, 16);
}

// Sets the type and nothing else, which is enough for the search for free boxes to pass this one
// over. The var refers to a shared object, so the change reaches the context's data.
void occupy (Context& context, int id, BoxType type = BoxType::note)
{
    BoxObjects::getBoxById (context.data, id).getDynamicObject()->setProperty (id_type, (int) type);
}

// Makes the imports look synchronous: each helper starts one and returns what its callback
// delivered.
struct ImportRig : LoaderRig
{
    struct Result
    {
        bool called = false;
        SampleFile record;
        juce::Array<int> ids;
    };

    Result importSamples (int box, const juce::Array<juce::File>& list)
    {
        Result result;
        // The callback writes into a local, so the wait below has to see it run before this
        // function returns. Pumping is also what lets the posted callback run.
        loader.openSampleFile (box, list, [&result] (SampleFile r, juce::Array<int> ids) { result = { true, r, ids }; });
        EXPECT_TRUE (pumpUntil ([&] { return result.called; }));
        return result;
    }

    Result importLoops (int box, const juce::Array<juce::File>& list)
    {
        Result result;
        // The loop callback delivers a record without box ids, so `ids` stays empty.
        loader.openLoopFile (box, list, [&result] (SampleFile r) { result = { true, r, {} }; });
        EXPECT_TRUE (pumpUntil ([&] { return result.called; }));
        return result;
    }

    // The tests compare this with plain numbers: 1 is a note, 5 a sample, 6 a loop and 0 a box
    // that was not filled.
    int type (int id) { return BoxObjects::getType (BoxObjects::getBoxById (context.data, id)); }
    juce::String path (int id) { return BoxObjects::getBoxById (context.data, id)[id_filePath].toString(); }
};

} // namespace

TEST (FileImport, SamplesFillTheChosenBoxThenTheNextFreeOnes)
{
    ImportRig rig;
    occupy (rig.context, 11);
    occupy (rig.context, 12);
    occupy (rig.context, 10, BoxType::loop);
    const juce::Array<juce::File> files { audioFile (rig.files, "a.wav", 1), audioFile (rig.files, "b.wav", 1),
                                          audioFile (rig.files, "c.wav", 1) };

    const auto result = rig.importSamples (10, files);

    // Box 10 was chosen and is taken although it held a loop. Boxes 11 and 12 are notes, so the
    // second and third files go to 13 and 14.
    EXPECT_EQ (result.ids, (juce::Array<int> { 10, 13, 14 }));
    EXPECT_EQ (result.record.path, files[0].getFullPathName());
    EXPECT_EQ (rig.type (10), 5) << "the chosen box is replaced whatever it held";
    EXPECT_EQ (rig.path (13), files[1].getFullPathName());
    EXPECT_EQ (rig.path (14), files[2].getFullPathName());
    EXPECT_EQ (rig.type (11), 1);
    EXPECT_EQ ((int) BoxObjects::getBoxById (rig.context.data, 13)[id_vol], 100);
    // The loader must already be free when the callback has run, so that a following import can
    // start.
    EXPECT_FALSE (rig.loader.busy.load());
}

TEST (FileImport, LongFilesAreSkippedAndTheNextFileTakesTheirBox)
{
    ImportRig rig;
    const juce::Array<juce::File> files { audioFile (rig.files, "one.wav", 1), audioFile (rig.files, "long one.wav", 40),
                                          audioFile (rig.files, "three.wav", 1) };

    const auto samples = rig.importSamples (20, files);
    // The 40-second file uses up no box: the third file lands in 21, right after the first.
    EXPECT_EQ (samples.ids, (juce::Array<int> { 20, 21 }));
    EXPECT_EQ (rig.path (21), files[2].getFullPathName());
    EXPECT_EQ (rig.loader.getSkippedFiles(), juce::StringArray ("long one"));

    const auto loops = rig.importLoops (100, files);
    EXPECT_EQ (loops.record.path, files[0].getFullPathName());
    EXPECT_EQ (rig.type (100), 6);
    EXPECT_EQ (rig.path (101), files[2].getFullPathName());
    EXPECT_EQ (rig.type (102), 0);
    // Still one entry after two imports that each skipped the file, so the list starts afresh with
    // every import.
    EXPECT_EQ (rig.loader.getSkippedFiles(), juce::StringArray ("long one"));
}

TEST (FileImport, AFileThatCannotBeUsedLeavesTheBoxPlayingItsOwnSound)
{
    ImportRig rig;
    const auto own = audioFile (rig.files, "own.wav", 1);
    const auto long40 = audioFile (rig.files, "long.wav", 40);
    auto broken = rig.files / "broken.wav";
    // The extension suggests audio but the contents cannot be decoded, so this fails on reading,
    // whereas the long file fails on its duration.
    broken.replaceWithText ("not audio");
    const auto good = audioFile (rig.files, "good.wav", 1);

    // Box 30 already plays its own file.
    auto box = BoxObjects::getBoxById (rig.context.data, 30);
    box.getDynamicObject()->setProperty (id_type, 5);
    box.getDynamicObject()->setProperty (id_id, 30);
    box.getDynamicObject()->setProperty (id_filePath, own.getFullPathName());
    box.getDynamicObject()->setProperty (id_name, "mine");
    ASSERT_TRUE (rig.loader.loadBox (box));
    // Kept to show below that the slot still points at the same pool entry.
    const auto ownBuffer = rig.context.getSample (30).bufferIndex;

    const auto samples = rig.importSamples (30, { long40, broken });
    EXPECT_FALSE (samples.record.filled) << "nothing filled the chosen box";
    EXPECT_TRUE (samples.ids.isEmpty());
    EXPECT_EQ (rig.path (30), own.getFullPathName());
    EXPECT_EQ (box[id_name].toString(), "mine");
    EXPECT_EQ (rig.context.getSample (30).bufferIndex, ownBuffer) << "its slot was never touched";
    // The index alone would not prove it, since a pool entry can be refilled in place with another
    // file.
    EXPECT_EQ (rig.context.sampleBuffers[(size_t) ownBuffer].path, own.getFullPathName());

    // An unreadable first file: the sample import moves on to the next free box, the loop
    // import tries the next file in the same box.
    const auto moved = rig.importSamples (30, { broken, good });
    EXPECT_EQ (moved.ids, (juce::Array<int> { 31 }));
    // The record speaks for the chosen box. It stays unfilled here even though the import did fill
    // box 31.
    EXPECT_FALSE (moved.record.filled);
    EXPECT_EQ (rig.path (30), own.getFullPathName());

    const auto stayed = rig.importLoops (40, { broken, good });
    EXPECT_EQ (stayed.record.path, good.getFullPathName());
    EXPECT_EQ (rig.path (40), good.getFullPathName());
}

TEST (FileImport, FoldersImportTheirWholeTreeAndMissingFoldersPostNothing)
{
    ImportRig rig;
    auto sub = rig.files / "kit/deep";
    // Creates both levels, which must exist before the files are written.
    sub.createDirectory();
    audioFile (rig.files, "kit/a.wav", 1);
    audioFile (rig.files, "kit/deep/b.wav", 1);
    (rig.files / "kit/readme.txt").replaceWithText ("x");

    ImportRig::Result result;
    rig.loader.openSampleFolder (200, (rig.files / "kit").getFullPathName(),
                                 [&] (SampleFile r, juce::Array<int> ids) { result = { true, r, ids }; });
    ASSERT_TRUE (pumpUntil ([&] { return result.called; }));
    // Two and not three: the file in the nested folder counts, the text file does not.
    EXPECT_EQ (result.ids.size(), 2);

    bool called = false;
    rig.loader.openLoopFolder (300, (rig.files / "nope").getFullPathName(), [&] (SampleFile) { called = true; });
    // No callback is expected, so the end of the task is read from the busy flag.
    ASSERT_TRUE (pumpUntil ([&] { return ! rig.loader.busy.load(); }));
    // Keeps pumping for 50 ms after the task, so a callback posted late would still arrive and be
    // noticed. The wait ends by timing out, and its result is of no interest.
    pumpUntil ([] { return false; }, 50);
    EXPECT_FALSE (called);
}

TEST (BoxWriter, FullAndKeepingWrites)
{
    LoaderRig rig;
    SampleHelpers helpers (rig.context);
    SampleFile file (7, "/music/loop.wav", "loop", ".wav", "Loop", 10, "10 B", 100, 2.0, 120, 110, 1, 0, 3, 9,
                     kv::Icon::blank, true, false, 4, 0);

    auto box = BoxObjects::getBoxById (rig.context.data, 7);
    auto* object = box.getDynamicObject();
    // Gives the box an earlier life as a note with a key and an error mark, to show which
    // properties a write replaces, keeps or removes.
    object->setProperty (id_type, 1);
    object->setProperty ("note", 60);
    object->setProperty (id_key, 14);
    object->setProperty (id_error, true);

    // Ids wrap after 512, so 519 reaches box 7. The last argument asks for a full write, which
    // takes the record's values over.
    helpers.updateSBox (7 + 512, file, BoxType::loop, false);
    EXPECT_EQ ((int) box[id_type], 6);
    EXPECT_EQ ((int) box["note"], 60) << "properties of the earlier kind stay";
    EXPECT_EQ ((int) box[id_key], 14) << "a record without a key keeps the box's";
    EXPECT_FALSE (box.hasProperty (id_error));
    EXPECT_EQ ((int) box[id_obpm], 110);
    EXPECT_EQ ((int) box[id_group], 3);

    object->setProperty (id_name, "Mine");
    object->setProperty (id_filePath, "");
    file.error = true;
    file.key = 20;
    // A keeping write leaves the name and key of the box alone: the key stays 14 although the
    // record now has 20. The type and the error mark still follow the call.
    helpers.updateSBox (7, file, BoxType::sample, true);
    EXPECT_EQ (box[id_name].toString(), "Mine");
    EXPECT_EQ (box[id_filePath].toString(), "/music/loop.wav") << "an empty path takes the record's";
    EXPECT_EQ ((int) box[id_key], 14);
    EXPECT_TRUE ((bool) box[id_error]);
    EXPECT_EQ ((int) box[id_type], 5);

    occupy (rig.context, 65);
    // The search starts after the given id: 64 is followed by the occupied 65, so 66 is the
    // answer.
    EXPECT_EQ (helpers.getNextFreeId (64), 66) << "the search crosses pages";
    EXPECT_EQ (helpers.getNextFreeId (511), 512);
    // 512 is the last box, so nothing follows it. 0 stands for no box, both as an answer and as a
    // start.
    EXPECT_EQ (helpers.getNextFreeId (512), 0);
    EXPECT_EQ (helpers.getNextFreeId (0), 0);

    rig.context.settings.setProperty (id_relativePaths, true, nullptr);
    rig.context.settings.setProperty (id_docFolder, "/music/project", nullptr);
    // Made after both properties are set, so the paths below are worked out against
    // /music/project.
    const auto settings = SampleSettings::of (rig.context.settings);
    EXPECT_EQ (settings.relOrAbsFilePath ("/music/loops/a.wav"), "../loops/a.wav");
    EXPECT_EQ (helpers.getFileFullPath ("../loops/a.wav"), "/music/loops/a.wav");
    // A path that is already relative passes through unchanged, so converting twice does no harm.
    EXPECT_EQ (settings.relOrAbsFilePath ("../loops/a.wav"), "../loops/a.wav");

    // One bar of four beats at 120 bpm lasts 4 x 60 / 120 = 2 seconds. A millisecond more is
    // refused, and so is a tempo of 0, for which no bar length exists.
    EXPECT_TRUE (settings.isLoopOK (120.0, 1, 2.0));
    EXPECT_FALSE (settings.isLoopOK (120.0, 1, 2.001));
    EXPECT_FALSE (settings.isLoopOK (0.0, 1, 2.0));
}

TEST (ImportDialogs, RememberTheLastFolderAndAnswerACancelledDialog)
{
    TempFolder files, cache;
    Context context;
    context.config.cacheFolder = cache.get();
    SamplePlayerProcessor player (context);
    SampleTools tools (context, player);

    // From a list the first file decides, and the folder that holds it is stored.
    tools.setLastLoopFolder (juce::Array<juce::File> { juce::File ("/a/b/c.wav"), juce::File ("/a/d/e.wav") });
    EXPECT_EQ (context.settings[id_lastLoopFolder].toString(), "/a/b");
    // A single File stores its parent, so passing a folder remembers the one above it.
    tools.setLastLoopFolder (juce::File ("/a/b"));
    EXPECT_EQ (context.settings[id_lastLoopFolder].toString(), "/a");

    EXPECT_EQ (tools.getLastLoopFolder(), juce::File()) << "a folder that no longer exists";
    context.settings.setProperty (id_lastLoopFolder, files.get().getFullPathName(), nullptr);
    EXPECT_EQ (tools.getLastLoopFolder(), files.get());
    context.settings.setProperty (id_lastLoopFolder, "C:\\Samples", nullptr);
    const auto documents = tools.getLastLoopFolder();
    // Whether a documents folder exists depends on the machine, so both outcomes are accepted and
    // each is checked against what was stored.
    if (documents != juce::File())
    {
        EXPECT_EQ (context.settings[id_lastLoopFolder].toString(), documents.getFullPathName()) << "the documents folder is stored";
    }
    else
        EXPECT_EQ (context.settings[id_lastLoopFolder].toString(), "C:\\Samples") << "no documents folder: nothing is stored";

    int calls = 0;
    tools.filesChosen (false, 1, {}, [&] (SampleFile r) { ++calls; EXPECT_FALSE (r.filled); });
    tools.folderChosen (true, 1, files / "missing", [&] (SampleFile r, juce::Array<int> ids) { ++calls; EXPECT_FALSE (r.filled); EXPECT_TRUE (ids.isEmpty()); });
    // Both answers came without pumping messages: an empty choice and a missing folder are
    // answered within the call itself.
    EXPECT_EQ (calls, 2);

    const auto file = writeAudio (files / "x.wav", 1, rate, 800, sine (200.0, rate), {}, 16);
    bool done = false;
    tools.filesChosen (true, 5, { file }, [&] (SampleFile r) { done = true; EXPECT_EQ (r.path, file.getFullPathName()); });
    ASSERT_TRUE (pumpUntil ([&] { return done; }));
    EXPECT_EQ (context.settings[id_lastLoopFolder].toString(), files.get().getFullPathName());
}

TEST (ImportDialogs, FolderPathsKeepTheirBackslashes)
{
    TempFolder files, cache;
    Context context;
    context.config.cacheFolder = cache.get();
    SamplePlayerProcessor player (context);
    SampleTools tools (context, player);

    // On this system a backslash is an ordinary character of a file name.
    const auto odd = files / "drums\\live";
    ASSERT_TRUE (odd.createDirectory());
    const auto inside = odd.getChildFile ("kit");
    ASSERT_TRUE (inside.createDirectory());

    context.settings.setProperty (id_lastLoopFolder, odd.getFullPathName(), nullptr);
    EXPECT_EQ (tools.getLastLoopFolder(), odd) << "a stored folder with a backslash is used";

    // The parent is the folder named drums\live. Turning the backslash into a slash would store a
    // path with two levels that does not exist.
    tools.setLastLoopFolder (inside);
    EXPECT_EQ (context.settings[id_lastLoopFolder].toString(), odd.getFullPathName()) << "the parent keeps its name";
    // a.wav is not created, so the folder is taken from the path without looking for the file.
    tools.setLastLoopFolder (juce::Array<juce::File> { inside.getChildFile ("a.wav") });
    EXPECT_EQ (context.settings[id_lastLoopFolder].toString(), inside.getFullPathName());
}

TEST (ImportDialogs, ARefusedImportIsHandedBackForALaterTry)
{
    ImportRig rig;
    SamplePlayerProcessor player (rig.context);
    // The tools import through the player's loader, so `busy` is set on player.sampleLoader and
    // not on the rig's own loader.
    SampleTools tools (rig.context, player);
    const auto file = audioFile (rig.files, "a.wav", 1);

    std::function<bool()> again;
    // Keeps the request for later. Calling it repeats the import and tells whether it could start,
    // so a refused call can be made again.
    tools.onImportRefused = [&] (std::function<bool()> request) { again = std::move (request); };

    // The loader is busy (as while another task runs): the import is refused, not dropped.
    player.sampleLoader.busy = true;

    bool done = false;
    EXPECT_FALSE (tools.filesChosen (true, 5, { file }, [&] (SampleFile r) { done = r.path == file.getFullPathName(); }));
    ASSERT_TRUE (again != nullptr);
    EXPECT_EQ (rig.context.settings[id_lastLoopFolder].toString(), rig.files.get().getFullPathName())
        << "the chosen folder is remembered at once";

    EXPECT_FALSE (again()) << "still busy";
    player.sampleLoader.busy = false;
    EXPECT_TRUE (again());
    ASSERT_TRUE (pumpUntil ([&] { return done; }));
    // Type 6 shows that the retry kept the original request: a loop into box 5.
    EXPECT_EQ (rig.type (5), 6);
}

TEST (FileImport, FolderImportsFollowNoLinkCycles)
{
    ImportRig rig;
    auto kit = rig.files / "kit";
    kit.createDirectory();
    audioFile (rig.files, "kit/a.wav", 1);

    // kit/loop points back at kit: followed without cycles the tree holds one file.
    ASSERT_TRUE (kit.createSymbolicLink (kit.getChildFile ("loop"), true));

    ImportRig::Result result;
    rig.loader.openSampleFolder (200, kit.getFullPathName(), [&] (SampleFile r, juce::Array<int> ids) { result = { true, r, ids }; });
    ASSERT_TRUE (pumpUntil ([&] { return result.called; }));
    // If the link were followed, a.wav would turn up again as kit/loop/a.wav, and so on with each
    // round.
    EXPECT_EQ (result.ids.size(), 1);
}

} // namespace sample_import_test
