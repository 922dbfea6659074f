/*
 * Exports a project into a new folder and checks the written WAV files, the project file beside
 * them and that the open project is left as it was. The fixture fills a test host with boxes and
 * loaded audio, and the handler under test works on that host and reports through its list of
 * alerts. The exported project is read back with the same reading and signature checks the program
 * offers, then compared box by box. Further tests cover repeated exports, the master volume,
 * refused names, the folder chooser, a full disk and the rounding of converted tempos.
 */
#include "project/ProjectExport.h"
#include "project/ProjectFileHandler.h"
#include "state/WholeFileWrite.h"
#include "support/FileSizeLimit.h"
#include "support/MessagePump.h"
#include "support/ProjectFixture.h"
#include "support/WrittenFiles.h"

#include "ProjectTestHost.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

using velmor::test::ProjectTestHost;
using velmor::test::setBox;
using velmor::test::addLoadedSlot;

namespace
{
// A file that cannot be read gives an empty block, not an error.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// The reader takes over the stream, and the `true` has the stream deleted when no reader can be
// made. The result is null for a file that does not open as WAV.
std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

class ProjectExportTest : public ::testing::Test
{
protected:
    ProjectExportTest()
    {
        // Two sample boxes whose files share a name, a loop read from the conversion
        // cache at half tempo, and three boxes that have nothing to export.
        setBox (host.context, 1, { { id_type, 5 }, { id_name, "Kick" }, { id_filePath, "/library/a/Kick.wav" } });
        // Without its folder and extension this file is called Kick as well, so its export has to
        // become Kick_2.wav.
        setBox (host.context, 2, { { id_type, 5 }, { id_name, "Kick B" }, { id_filePath, "/library/b/Kick.aif" } });
        // Exported, this box should carry 120 / 0.5 = 240 bpm in both tempo fields and neither a
        // ratio nor a transposition.
        setBox (host.context, 3, { { id_type, 6 }, { id_name, "Groove" }, { id_filePath, "/library/loops/Groove.wav" },
                                   { id_obpm, 120 }, { id_bpm, 120 }, { id_tempoRatio, 0.5 }, { id_transpose, 2.0 } });
        // Each of these three lacks something else: box 4 has audio but no path, box 5 has audio
        // and a path but is marked as an error, and box 6 has a path but gets no audio below.
        setBox (host.context, 4, { { id_type, 5 }, { id_filePath, "" } });
        setBox (host.context, 5, { { id_type, 5 }, { id_filePath, "/library/Broken.wav" }, { id_error, true } });
        setBox (host.context, 6, { { id_type, 5 }, { id_filePath, "/library/NotLoaded.wav" } });

        addLoadedSlot (host.context, 1, 480, 48000.0, 0.5f, 2);
        addLoadedSlot (host.context, 2, 300, 44100.0, -0.25f, 1);
        const auto loop = addLoadedSlot (host.context, 3, 960, 48000.0, 0.125f, 2);
        host.context.sampleBuffers[(size_t) loop].fromCache = true;
        addLoadedSlot (host.context, 4, 100);
        addLoadedSlot (host.context, 5, 100);

        // A deep copy, taken once the boxes are complete, so that a change the export made to the
        // open model would show up as a difference.
        live = host.context.data.clone();
    }

    juce::File parent() const { return host.folder.getFolder(); }
    juce::File exported (const juce::String& path) const { return parent().getChildFile ("My Song").getChildFile (path); }

    // The exported project's model and state, read back through the reader.
    std::unique_ptr<juce::XmlElement> exportedState() const
    {
        // The signature is checked while it is still attached to the text and cut off only then,
        // because the state check and the XML parser work on the bare state. The checks are
        // EXPECTs since a method that returns a value cannot use ASSERT.
        juce::String text;
        EXPECT_TRUE (ProjectFile::read (exported ("My Song.vlm"), text).wasOk());
        EXPECT_TRUE (host.context.encryption.checkSignature (text));
        const auto state = ProjectFile::withoutSignature (text);
        EXPECT_TRUE (ProjectFile::checkState (state).wasOk());
        return juce::XmlDocument::parse (state);
    }

    // The handler keeps working on this host, so the host has to be declared first and outlive it.
    ProjectTestHost host;
    ProjectFileHandler handler { host };
    juce::var live;
};
} // namespace

TEST_F (ProjectExportTest, WritesTaggedWavFilesAndARelativeProjectWithoutTouchingTheOpenOne)
{
    handler.exportProject (parent(), "My Song");

    ASSERT_EQ (host.alerts.size(), 1u);
    EXPECT_EQ (host.alerts[0].title, "Export Complete");
    EXPECT_EQ (host.alerts[0].text, "Exported 3 file(s) to:\n" + parent().getChildFile ("My Song").getFullPathName());

    for (const auto* path : { "one-shots/Kick.wav", "one-shots/Kick_2.wav", "loops/Groove.wav" })
    {
        const auto file = exported (path);
        ASSERT_TRUE (file.existsAsFile()) << path;
        EXPECT_EQ (velmor::test::soxi (file, "-b"), "24") << path;
    }

    // Box 2 was loaded as mono at 44100 Hz, unlike its neighbours, so these lines show that
    // neither the channel count nor the rate is changed on the way out.
    EXPECT_EQ (velmor::test::soxi (exported ("one-shots/Kick_2.wav"), "-c"), "1");
    EXPECT_EQ (velmor::test::soxi (exported ("one-shots/Kick_2.wav"), "-r"), "44100");
    // INAM is the title entry of a WAV file's info tags.
    EXPECT_EQ (readerFor (exported ("one-shots/Kick.wav"))->metadataValues["INAM"], "Kick");
    // The two sample folders and the project file. The count does not go into subfolders, so a
    // stray file beside them would make it 4.
    EXPECT_EQ (parent().getChildFile ("My Song").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 3);

    const auto xml = exportedState();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("relativePaths"), "1");
    EXPECT_EQ (xml->getStringAttribute ("docFolder"), parent().getChildFile ("My Song").getFullPathName());

    const auto model = juce::JSON::parse (xml->getStringAttribute ("data"));
    auto saved = [&model] (int id) { return BoxObjects::getBoxById (model, id); };
    EXPECT_EQ (saved (1)[id_filePath].toString(), "one-shots/Kick.wav");
    EXPECT_EQ (saved (2)[id_filePath].toString(), "one-shots/Kick_2.wav");
    EXPECT_EQ (saved (3)[id_filePath].toString(), "loops/Groove.wav");
    // The stored 120 divided by the ratio 0.5. Ratio and transposition must go along with it, or
    // the exported loop would be converted once more when played.
    EXPECT_EQ ((int) saved (3)[id_obpm], 240);
    EXPECT_EQ ((int) saved (3)[id_bpm], 240);
    EXPECT_FALSE (BoxObjects::hasKey (saved (3), id_tempoRatio));
    EXPECT_FALSE (BoxObjects::hasKey (saved (3), id_transpose));
    // A box that was not exported still finds its file from the new folder.
    EXPECT_EQ (saved (6)[id_filePath].toString(),
               juce::File ("/library/NotLoaded.wav").getRelativePathFrom (parent().getChildFile ("My Song")));

    // The open project is exactly as it was.
    EXPECT_EQ (juce::JSON::toString (host.context.data), juce::JSON::toString (live));
    // The export writes its own folder and relative paths into the exported state only; the
    // settings of the open project keep their values.
    EXPECT_EQ (host.setting (id_docFolder), parent().getFullPathName());
    EXPECT_FALSE ((bool) host.context.settings.getProperty (id_relativePaths));
}

TEST_F (ProjectExportTest, ExportingAgainAddsNewFilesAndReplacesOnlyTheProjectFile)
{
    handler.exportProject (parent(), "My Song");
    // Kept from the first export, to show below that the second one left this file alone.
    const auto first = bytesOf (exported ("one-shots/Kick.wav"));

    handler.exportProject (parent(), "My Song");

    // Kick and Kick_2 are taken by the first export, so the two boxes move on to _3 and _4.
    // Numbering runs separately for each name, which is why Groove only reaches _2.
    for (const auto* path : { "one-shots/Kick_3.wav", "one-shots/Kick_4.wav", "loops/Groove_2.wav" })
        EXPECT_TRUE (exported (path).existsAsFile()) << path;

    EXPECT_EQ (bytesOf (exported ("one-shots/Kick.wav")), first);

    const auto model = juce::JSON::parse (exportedState()->getStringAttribute ("data"));
    EXPECT_EQ (BoxObjects::getBoxById (model, 1)[id_filePath].toString(), "one-shots/Kick_3.wav");
}

TEST_F (ProjectExportTest, MasterVolumeIsWrittenIntoTheAudioAndTheProjectPlaysAtFullVolume)
{
    // 80 percent of the box's level 0.5 is 0.4, the value expected in the file.
    host.context.settings.setProperty (id_sampleMasterVol, 80, nullptr);
    handler.exportProject (parent(), "My Song");

    auto reader = readerFor (exported ("one-shots/Kick.wav"));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> audio (2, 480);
    // The checks after this look at the first frame on the left and the last frame on the right,
    // so a gain applied to one channel or to part of the length would show.
    ASSERT_TRUE (reader->read (&audio, 0, 480, 0, true, true));
    EXPECT_NEAR (audio.getSample (0, 0), 0.4f, 1.0e-5f);
    EXPECT_NEAR (audio.getSample (1, 479), 0.4f, 1.0e-5f);

    // With the volume already in the audio, the exported project has to play at 100; at 80 the
    // sound would drop to 0.5 * 0.8 * 0.8 = 0.32.
    EXPECT_EQ (exportedState()->getStringAttribute ("sampleOverallVol"), "100");
    EXPECT_EQ ((int) host.context.settings.getProperty (id_sampleMasterVol), 80);
}

TEST_F (ProjectExportTest, ProjectNamesThatAreNoFolderNameAreRefused)
{
    for (const auto* name : { "..", ".", "a/b", "..\\x", "", "  " })
    {
        host.alerts.clear();
        handler.exportProject (parent(), name);

        ASSERT_EQ (host.alerts.size(), 1u) << name;
        EXPECT_EQ (host.alerts[0].title, "Export Error") << name;
    }

    // A refused name must leave nothing behind, neither in the chosen folder nor, for the name
    // that climbs out of it, beside it.
    EXPECT_EQ (parent().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
    EXPECT_FALSE (parent().getParentDirectory().getChildFile ("x").exists());
}

TEST_F (ProjectExportTest, TheChooserStartsInTheProjectFolderAndACancelDoesNothing)
{
    // Keeps the chooser's completion so the test can answer it later, and twice: first as a
    // cancel, then with a folder.
    std::function<void (const juce::File&)> done;
    handler.chooseFile = [&] (const juce::String& title, const juce::File& initial, const juce::String& pattern, int flags,
                              std::function<void (const juce::File&)> completion)
    {
        EXPECT_EQ (title, "Choose export folder");
        EXPECT_EQ (initial, parent());
        EXPECT_EQ (pattern, "");
        EXPECT_NE (flags & juce::FileBrowserComponent::canSelectDirectories, 0);
        done = std::move (completion);
    };

    host.context.modalEvents.next (ModalTypes::fileExport);
    ASSERT_TRUE (done != nullptr);

    // The name changes while the chooser is open. The export below still goes to New Project, so
    // the name is the one from when the command was given.
    host.context.settings.setProperty (id_newProjectName, "Renamed Meanwhile", nullptr);
    // An empty file stands for a cancelled chooser.
    done ({});
    EXPECT_TRUE (host.alerts.empty());

    done (parent());
    EXPECT_TRUE (exported ("My Song.vlm").existsAsFile() == false);
    EXPECT_TRUE (parent().getChildFile ("New Project").getChildFile ("New Project.vlm").existsAsFile());
}

TEST_F (ProjectExportTest, SourceFilesOfAReceivedProjectAreNeverWritten)
{
    // A real audio file that a received project points at.
    const auto received = parent().getChildFile ("received");
    ASSERT_TRUE (received.createDirectory().wasOk());
    const auto source = received.getChildFile ("Snare.wav");
    {
        juce::WavAudioFormat wav;
        // The writer owns the stream and finishes the file when it is destroyed, so the block has
        // to end before the bytes are read for comparison.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (source), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> audio (1, 64);
        audio.clear();
        writer->writeFromAudioSampleBuffer (audio, 0, 64);
    }
    const auto before = bytesOf (source);

    setBox (host.context, 7, { { id_type, 5 }, { id_name, "Snare" }, { id_filePath, source.getFullPathName() } });
    addLoadedSlot (host.context, 7, 64);

    // Saving and reopening from the other folder makes this a project whose box points at a real
    // file next to it.
    handler.saveAsChosen (received.getChildFile ("Received.vlm"));
    handler.openChosen (received.getChildFile ("Received.vlm"));
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return ! handler.isReading(); }, 20000));
    addLoadedSlot (host.context, 7, 64); // the open cleared the voices; the loader would reload them
    handler.exportProject (parent(), "My Song");

    EXPECT_TRUE (exported ("one-shots/Snare.wav").existsAsFile());
    EXPECT_EQ (bytesOf (source), before);
    // The name tag goes into the exported copy; the source must still have none.
    EXPECT_EQ (readerFor (source)->metadataValues["INAM"], "");
}

// A disk that fills while an exported sample is written, in the bytes the WAV writer holds until
// it is closed: the cut file used to stay in the export, counted as exported.
TEST (ProjectExportOnAFullDisk, AFileTheDiskCutsShortIsLeftOutAndNamedWithTheReason)
{
    ProjectTestHost host;
    ProjectFileHandler handler { host };
    setBox (host.context, 1, { { id_type, 5 }, { id_name, "Pad" }, { id_filePath, "/library/Pad.wav" } });
    addLoadedSlot (host.context, 1, 20000, 48000.0, 0.5f, 2);
    const auto parent = host.folder.getFolder();

    // The exported file before its tags: the same audio as a 24-bit WAV.
    juce::MemoryBlock wavBytes;
    {
        juce::AudioBuffer<float> audio (2, 20000);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (audio.getWritePointer (ch), 0.5f, 20000);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (wavBytes, false),
                                                                              48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, 20000));
    }
    // Read after the writer's block has ended, since the WAV is complete only then. 20000 frames
    // of 2 channels at 3 bytes are 120000 bytes of audio, plus the header.
    const auto size = (rlim_t) wavBytes.getSize();
    // EFBIG is the error a write gets when it would pass the process's file size limit, which
    // plays the full disk here.
    const auto disk = WholeFileWrite::describeError (EFBIG);
    const auto why = "\n\none-shots/Pad.wav: " + disk;

    struct Row { const char* shows; rlim_t limit; juce::String title, text; };
    // A limit one byte short and one 10000 bytes short both cut the sample but leave room for the
    // small project file, so the export completes with one error. At 100 bytes the project file
    // fails too and the whole export counts as failed.
    const Row rows[] {
        { "the last byte", size - 1, "Export Complete", "Exported 0 file(s) with 1 error(s) to:\n<folder>" + why },
        { "the last buffered bytes", size - 10000, "Export Complete", "Exported 0 file(s) with 1 error(s) to:\n<folder>" + why },
        { "the project file as well", 100, "Export Error",
          "The project file could not be saved.\nWriting the file failed: " + disk + why },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.shows);
        const juce::String name (row.shows);
        const auto folder = parent.getChildFile (name);
        host.alerts.clear();
        {
            // The limit holds for this inner block only, so the checks that follow run without it.
            velmor::test::FileSizeLimit full (row.limit);
            ASSERT_TRUE (full.active);
            handler.exportProject (parent, name);
        }

        ASSERT_EQ (host.alerts.size(), 1u);
        EXPECT_EQ (host.alerts[0].title, row.title);
        // The folder differs from row to row, so the table holds a placeholder that is filled in
        // here.
        EXPECT_EQ (host.alerts[0].text, row.text.replace ("<folder>", folder.getFullPathName()));
        EXPECT_TRUE (velmor::test::folderListing (folder.getChildFile ("one-shots")).isEmpty()) << "no cut file, no temporary";
        juce::StringArray expected { "loops", "one-shots" };

        if (row.title != "Export Error")
            expected.add (name + ".vlm");

        expected.sort (false);
        EXPECT_EQ (velmor::test::folderListing (folder), expected) << "the project file only when it could be written";
    }

    // With room the export goes through.
    host.alerts.clear();
    handler.exportProject (parent, "Whole");
    ASSERT_EQ (host.alerts.size(), 1u);
    EXPECT_EQ (host.alerts[0].title, "Export Complete");
    auto reader = readerFor (parent.getChildFile ("Whole").getChildFile ("one-shots/Pad.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 20000);
}

// Box tempos are whole numbers, so the quotient is rounded: 62.5 goes down to 62 and 63.5 up to
// 64, both even, while 100 / 3 = 33.3 simply goes to the nearest.
TEST (ProjectExportTempo, HalvesGoToTheEvenNeighbour)
{
    EXPECT_EQ (ProjectExport::convertedTempo (120, 0.5), 240);
    EXPECT_EQ (ProjectExport::convertedTempo (125, 2.0), 62);  // 62.5
    EXPECT_EQ (ProjectExport::convertedTempo (127, 2.0), 64);  // 63.5
    EXPECT_EQ (ProjectExport::convertedTempo (100, 3.0), 33);
}
