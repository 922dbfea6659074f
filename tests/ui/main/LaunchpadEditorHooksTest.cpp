#include "GridTestRig.h"

#include "samples/SampleFixtures.h"
#include "state/BoxObjects.h"
#include "support/ProjectFixture.h"
#include "ui/main/LaunchpadEditor.h"

#include <gtest/gtest.h>

// The grid with its page commands, loop conversion and file drops hooked in, over a loader
// that records what it is asked.

using namespace velmor::test;

namespace
{

// The grid is declared last because it uses the context, loader and log: it is built after them
// and destroyed before them. Unlike GridRig, the constructor does not activate it; tests that need
// the bus or the timer do so themselves.
struct HookedGrid
{
    // The project tempo that a loop conversion is expected to ask for as its target.
    HookedGrid() { context.settings.setProperty (id_bpm, 120, nullptr); }
    ~HookedGrid() { grid.deactivate(); }

    // Sends a command as the grid receives it: an editCommand on the modal bus, with the number of
    // the message under id_msg.
    void edit (EditMessage message)
    {
        auto* payload = new juce::DynamicObject();
        payload->setProperty (id_msg, (int) message);
        context.modalEvents.next (ModalTypes::editCommand, juce::var (payload));
    }

    int typeOf (int boxId) const { return BoxObjects::getType (BoxObjects::getBoxById (context.data, boxId)); }

    // An offset of 30 pixels is the centre of a 61-pixel pad, well away from the gaps.
    static juce::Point<int> padPoint (int pad) { return GridGeometry::cellOrigin (pad) + juce::Point<int> (30, 30); }

    Context context;
    FakeGridLoader loader;
    HookLog log;
    LaunchpadEditor grid { GridEngine { context, nullptr, {}, log.hooks, nullptr, &loader } };
};

} // namespace

TEST (LaunchpadEditorHooks, EditCommandsOnTheBusReachThePageCommandsOnlyWhileActive)
{
    HookedGrid t;
    setBox (t.context, 3, { { id_type, 1 } });
    // Column 2 of row 0 is pad 2 and therefore box id 3, the box filled above. Delete acts on the
    // selection, so both have to match.
    selectCells (t.context, 2, 0, 2, 0);

    t.edit (EditMessage::editDelete);
    EXPECT_EQ (t.typeOf (3), 1) << "not subscribed before activation";

    t.grid.activate();
    t.grid.activate();
    t.edit (EditMessage::editDelete);
    EXPECT_EQ (t.typeOf (3), 0);

    // The box was deleted by the command before, so it is filled and selected again; otherwise the
    // last check would prove nothing.
    setBox (t.context, 3, { { id_type, 1 } });
    selectCells (t.context, 2, 0, 2, 0);
    t.grid.deactivate();
    t.edit (EditMessage::editDelete);
    EXPECT_EQ (t.typeOf (3), 1) << "unsubscribed again";
}

TEST (LaunchpadEditorHooks, ConversionStartedOnTheBusIsCarriedOnByTheGridTimer)
{
    HookedGrid t;
    setBox (t.context, 5, { { id_type, 6 }, { id_id, 5 }, { id_bpm, 90 }, { id_filePath, "a.wav" } });
    t.grid.activate();
    // The second activation is deliberate: with two handlers on the bus, the single command below
    // would make two requests and not one.
    t.grid.activate();

    // The command makes request 1, which is refused, and the tick makes request 2, which is
    // accepted. The spinner is already shown after the refusal, since the job is still pending.
    t.loader.refusals = 1;
    t.edit (EditMessage::editApplyProjectTempo);
    EXPECT_EQ (t.loader.bpmRequests, 1) << "one handler on the bus";
    EXPECT_TRUE (t.log.lines.contains (juce::String ("spinner ") + LoopTempoConverter::spinnerTitle));

    t.grid.tick();
    EXPECT_EQ (t.loader.bpmRequests, 2) << "the refused job is tried again at the tick";
    EXPECT_EQ (t.loader.bpmIds, juce::Array<int> { 5 });
    EXPECT_EQ (t.loader.bpmTarget, 120);
    EXPECT_EQ (t.log.spinnerUpdates, 1);

    ASSERT_TRUE (t.loader.bpmDone != nullptr);
    // The callback only marks the job as done. The finish hook runs at the next tick, so there is
    // no "finish" line yet.
    t.loader.bpmDone();
    EXPECT_FALSE (t.log.lines.contains ("finish"));
    t.grid.tick();
    EXPECT_TRUE (t.log.lines.contains ("finish")) << "the tick after the job hides the spinner";
    EXPECT_FALSE (t.grid.commands.converter.conversionRunning);
}

TEST (LaunchpadEditorHooks, DesktopDropsUseTheGridsCells)
{
    struct Row
    {
        const char* what;
        int page;
        juce::Point<int> point;
        juce::StringArray paths;
        int firstBox;   // 0: nothing imported
        int editedBox;
    };

    const auto pad = HookedGrid::padPoint;
    // The box id is page * 64 + pad + 1: pad 10 gives 11 on page index 0 and 139 on page index 2.
    // The paths do not exist, so these rows rest on the extension, whose case does not matter
    // ("b.AIFF").
    const std::vector<Row> rows {
        { "an empty pad of page 1", 0, pad (10), { "/x/a.wav", "/x/b.AIFF" }, 11, 10 },
        { "an empty pad of page 3", 2, pad (10), { "/x/a.wav" }, 2 * 64 + 11, 10 },
        { "an occupied pad", 0, pad (3), { "/x/a.wav" }, 0, 3 },
        { "the gap between two columns", 0, { 69, 100 }, { "/x/a.wav" }, 0, -1 },
        { "nothing importable", 0, pad (10), { "/x/notes.txt" }, 0, 10 },
    };

    for (const auto& row : rows)
    {
        HookedGrid t;
        // Box id 4 lies on pad 3 of the first page and makes it the occupied pad of the third row.
        setBox (t.context, 4, { { id_type, 5 } });
        t.context.settings.setProperty (id_pageNo, row.page, nullptr);

        t.grid.filesDropped (row.paths, row.point.x, row.point.y);

        EXPECT_EQ (t.loader.importFirst, row.firstBox) << row.what;
        // The pad under the drop is marked even when nothing is imported; only a drop in a gap
        // gives -1.
        EXPECT_EQ (t.grid.editedBox, row.editedBox) << row.what;

        if (row.firstBox != 0)
        {
            EXPECT_EQ (t.loader.importFiles.size(), row.paths.size()) << row.what;
            EXPECT_TRUE (t.log.lines.contains (juce::String ("spinner ") + PadFileDrop::loadingTitle)) << row.what;
        }
    }
}

// Whatever a drop does not import is said in the "Samples Skipped" report: files of another type,
// folders without audio, and a drop on a pad that is taken (a program box looks like an empty
// pad), which names each file it turned away.
TEST (LaunchpadEditorHooks, DropsThatImportNothingSayWhy)
{
    struct Row
    {
        const char* what;
        int pad;
        juce::StringArray paths;
        juce::String alert;   // empty: no message
    };

    // Folders have to exist on disk because the drop looks inside them for audio. Docs holds only
    // a text file, while Drums has audio on two levels.
    TempFolder folder;
    (folder / "Docs").createDirectory();
    (folder / "Docs/readme.txt").replaceWithText ("x");
    const auto docs = (folder / "Docs").getFullPathName();
    (folder / "Drums/Kicks").createDirectory();
    (folder / "Drums/Kicks/kick.wav").replaceWithText ("x");
    (folder / "Drums/snare.wav").replaceWithText ("x");
    const auto drums = (folder / "Drums").getFullPathName();
    const juce::String refused ("alert Samples Skipped|Nothing was imported: ");
    const juce::String otherType ("The following files are not WAV, AIFF, MP3, Ogg or CAF files and were skipped:\n\n- notes.txt\n");

    // When a taken pad turns audio away, files of another type are still listed under their own
    // reason, after the audio. A folder with audio is named as it was dropped ("Drums") and not by
    // the files in it. Text alone on a taken pad gets only the file-type reason.
    const std::vector<Row> rows {
        { "a file of another type on an empty pad", 10, { "/x/take.voc" },
          "alert Samples Skipped|The following files are not WAV, AIFF, MP3, Ogg or CAF files and were skipped:\n\n- take.voc\n" },
        { "a folder without audio and a text file", 10, { docs, "/x/notes.txt" },
          "alert Samples Skipped|The following files are not WAV, AIFF, MP3, Ogg or CAF files and were skipped:\n\n- notes.txt\n\n"
          "The following folders hold no WAV, AIFF, MP3, Ogg or CAF files and were skipped:\n\n- Docs\n" },
        { "audio on a program box", 5, { "/x/a.wav" },
          refused + "the pad holds a program box. Drop these files on an empty pad:\n\n- a.wav\n" },
        { "audio and a text file on a program box: the text file keeps its own reason", 5,
          { "/x/a.wav", "/x/notes.txt", "/x/b.MP3" },
          refused + "the pad holds a program box. Drop these files on an empty pad:\n\n- a.wav\n- b.MP3\n\n" + otherType },
        { "four files on a loop pad, each named", 7, { "/x/1.wav", "/x/2.ogg", "/x/3.aif", "/x/4.caf" },
          refused + "the pad holds a loop box. Drop these files on an empty pad:\n\n- 1.wav\n- 2.ogg\n- 3.aif\n- 4.caf\n" },
        { "a folder of audio on a loop pad, named as dropped", 7, { drums },
          refused + "the pad holds a loop box. Drop these files on an empty pad:\n\n- Drums\n" },
        { "a text file alone on a loop pad", 7, { "/x/notes.txt" }, "alert Samples Skipped|" + otherType },
        { "audio on a sample box", 3, { "/x/a.wav" },
          refused + "the pad holds a sample box. Drop these files on an empty pad:\n\n- a.wav\n" },
        { "audio on a box without a kind", 8, { "/x/a.wav" },
          refused + "the pad is not empty. Drop these files on an empty pad:\n\n- a.wav\n" },
    };

    for (const auto& row : rows)
    {
        HookedGrid t;
        // Box ids are one above the pad numbers in the rows: box 4 is the sample on pad 3, box 6
        // the program on pad 5, box 8 the loop on pad 7 and box 9 the box on pad 8.
        setBox (t.context, 4, { { id_type, 5 } });
        setBox (t.context, 6, { { id_type, 4 } });
        setBox (t.context, 8, { { id_type, 6 }, { id_id, 8 }, { id_group, 1 } });
        setBox (t.context, 9, { { id_name, "no kind" } });
        // Index 8 on the first page is box 9. Without its type it counts as taken, but the report
        // cannot name a kind and says "the pad is not empty".
        t.context.data[id_pages][0][8].getDynamicObject()->removeProperty (id_type);
        const auto point = HookedGrid::padPoint (row.pad);

        // The grid accepts the drag even when it holds nothing to import, since otherwise the drop
        // would never arrive and no reason could be given.
        ASSERT_TRUE (t.grid.isInterestedInFileDrag (row.paths)) << row.what;
        t.grid.filesDropped (row.paths, point.x, point.y);

        EXPECT_EQ (t.loader.importFirst, 0) << row.what;
        // The whole list is compared, so a refused drop gives exactly one alert and shows no
        // spinner.
        EXPECT_EQ (t.log.lines, row.alert.isEmpty() ? juce::StringArray() : juce::StringArray (row.alert)) << row.what;
    }
}

// Dropped together with audio, the files that are not imported are named after the import,
// beside the files the loader could not load.
TEST (LaunchpadEditorHooks, AMixedDropNamesEveryFileItDidNotImport)
{
    HookedGrid t;
    const auto point = HookedGrid::padPoint (0);

    t.grid.filesDropped ({ "/x/take.voc", "/x/Empty.wav", "/x/kick.wav" }, point.x, point.y);
    // The file of another type is taken out before the loader is asked; the other two keep their
    // order.
    EXPECT_EQ (t.loader.importFiles, (juce::Array<juce::File> { juce::File ("/x/Empty.wav"), juce::File ("/x/kick.wav") }));

    // The failed list is filled before the callbacks run, as the report is put together from it.
    // The expected alert is the last line, after the spinner line of the import.
    t.loader.failed = { "Empty.wav" };
    t.loader.importDone ({}, { 2 });
    t.loader.detectDone();

    EXPECT_EQ (t.log.lines.strings.getLast(),
               "alert Samples Skipped|The following files could not be loaded and were skipped:\n\n- Empty.wav\n\n"
               "The following files are not WAV, AIFF, MP3, Ogg or CAF files and were skipped:\n\n- take.voc\n");
}

TEST (LaunchpadEditorHooks, RefusedImportIsRetriedAtTheTickAndItsResultComesBack)
{
    HookedGrid t;
    // Declared after t, so it unsubscribes before the context is destroyed.
    BusLog bus (t.context);
    t.loader.refusals = 1;

    t.grid.filesDropped ({ "/x/a.wav" }, HookedGrid::padPoint (0).x, HookedGrid::padPoint (0).y);
    // The loader refused, so nothing is stored. The grid has to keep the files and the first box
    // itself until the tick repeats the request.
    EXPECT_EQ (t.loader.importFirst, 0);
    t.grid.tick();
    EXPECT_EQ (t.loader.importFirst, 1);

    ASSERT_TRUE (t.loader.importDone != nullptr);
    // The ids in the second list are passed on to detectLoops. The import is complete only when
    // that has answered as well.
    t.loader.importDone ({}, { 1 });
    EXPECT_EQ (t.loader.detectIds, juce::Array<int> { 1 });

    ASSERT_TRUE (t.loader.detectDone != nullptr);
    t.loader.detectDone();
    // One hide and one modelChanged for the whole chain of import and detection; a second
    // modelChanged would make listeners read the page again for nothing.
    EXPECT_EQ (bus.count (bus.modal, (int) ModalTypes::spinnerHide), 1);
    EXPECT_EQ (bus.count (bus.pad, LaunchpadEvent::modelChanged), 1);
}

TEST (LaunchpadEditorHooks, ExplorerDropsTakeExistingAudioFilesOnAnEmptyPad)
{
    HookedGrid t;
    TempFolder folder;
    const auto audio = folder / "kick.wav";
    const auto text = folder / "notes.txt";
    audio.replaceWithText ("x");
    text.replaceWithText ("x");
    (folder / "sub.wav").createDirectory();

    using Details = juce::DragAndDropTarget::SourceDetails;
    const juce::var empty { juce::Array<juce::var>() };
    EXPECT_FALSE (t.grid.isInterestedInDragSource (Details (empty, nullptr, {})));

    // Of these five items only kick.wav can be imported. The others are a text file, a folder with
    // an audio extension, a path that does not exist and an empty string. One usable file is
    // enough for the grid to take the drag.
    juce::Array<juce::var> items { audio.getFullPathName(), text.getFullPathName(), (folder / "sub.wav").getFullPathName(),
                                   (folder / "missing.wav").getFullPathName(), "" };
    const juce::var description { items };
    EXPECT_TRUE (t.grid.isInterestedInDragSource (Details (description, nullptr, {})));

    // Entering does not mark a cell yet; the first move does. Moving over a gap removes the mark
    // again.
    t.grid.itemDragEnter (Details (description, nullptr, HookedGrid::padPoint (12)));
    EXPECT_EQ (t.grid.dragOverCell, -1);
    t.grid.itemDragMove (Details (description, nullptr, HookedGrid::padPoint (12)));
    EXPECT_EQ (t.grid.dragOverCell, 12);
    t.grid.itemDragMove (Details (description, nullptr, { 69, 100 }));
    EXPECT_EQ (t.grid.dragOverCell, -1);
    // The cell is marked once more so that the check after the drop can show that dropping clears
    // it.
    t.grid.itemDragMove (Details (description, nullptr, HookedGrid::padPoint (12)));

    t.grid.itemDropped (Details (description, nullptr, HookedGrid::padPoint (12)));
    EXPECT_EQ (t.grid.dragOverCell, -1);
    // Pad 12 on the first page is box 13.
    EXPECT_EQ (t.loader.importFirst, 13);
    EXPECT_EQ (t.loader.importFiles, juce::Array<juce::File> { audio });

    // On a loop pad nothing is imported, and the report names every item.
    HookedGrid taken;
    // Box 13 is the pad used above, now taken by a loop. The report sorts the items by reason:
    // kick.wav was turned away by the pad, missing.wav could not be loaded, and the folder sub.wav
    // is listed with the files of another type. The empty string adds no entry.
    setBox (taken.context, 13, { { id_type, 6 }, { id_id, 13 }, { id_group, 1 } });
    taken.grid.itemDropped (Details (description, nullptr, HookedGrid::padPoint (12)));
    EXPECT_EQ (taken.loader.importFirst, 0);
    EXPECT_EQ (taken.log.lines, juce::StringArray ("alert Samples Skipped|Nothing was imported: the pad holds a loop box. "
                                                   "Drop these files on an empty pad:\n\n- kick.wav\n\n"
                                                   "The following files could not be loaded and were skipped:\n\n- missing.wav\n\n"
                                                   "The following files are not WAV, AIFF, MP3, Ogg or CAF files and were skipped:\n\n"
                                                   "- notes.txt\n- sub.wav\n"));
}
