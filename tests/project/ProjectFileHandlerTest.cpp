/*
 * Drives the project commands New, Open, Save, Save As and Revert, and files handed over from
 * outside, and checks what reaches the host: alerts, questions, loads and posted requests. The
 * fixture swaps the file chooser for a recorder, so a test plays the user by filling the host's
 * answers and calling a recorded completion. Opening a file finishes later through the message
 * loop, so a test has to settle before it looks at the result. Most failure tests compare the open
 * project with its state before the command, since a refused, declined or failed step must not
 * change it. The last tests cover load progress, the host's tempo, foreign paths and a New given
 * during a running conversion.
 */
#include "engine/LoopPlayerProcessor.h"
#include "project/ProjectFileHandler.h"
#include "samples/SampleFixtures.h"
#include "samples/SampleHelpers.h"
#include "samples/SampleTools.h"
#include "state/WholeFileWrite.h"
#include "support/FileSizeLimit.h"
#include "support/MessagePump.h"
#include "support/ProjectFixture.h"
#include "support/WrittenFiles.h"

#include "ProjectTestHost.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <thread>

using velmor::test::ProjectTestHost;
using velmor::test::setBox;
using velmor::test::addLoadedSlot;

namespace
{
// One request for a file chooser. Calling `done` answers it: a file means the user chose it, an
// empty one that the user cancelled.
struct ChooserCall
{
    juce::String title;
    juce::File initial;
    juce::String pattern;
    int flags = 0;
    std::function<void (const juce::File&)> done;
};

class ProjectFileHandlerTest : public ::testing::Test
{
protected:
    ProjectFileHandlerTest()
    {
        // No dialog opens in these tests; each request is only stored, and nothing goes on until
        // the test calls its completion.
        handler.chooseFile = [this] (const juce::String& title, const juce::File& initial, const juce::String& pattern,
                                     int flags, std::function<void (const juce::File&)> done)
        {
            choosers.push_back ({ title, initial, pattern, flags, std::move (done) });
        };
    }

    juce::File folder() const { return host.folder.getFolder(); }
    // Looks the box up in the current model on each call, so it also shows the right project after
    // the data was replaced.
    juce::var box (int id) const { return BoxObjects::getBoxById (host.context.data, id); }

    // Saves the open project into `file` as Save As would, with no file there yet.
    void saveAs (const juce::File& file)
    {
        // With a file already there the handler would ask about overwriting first, which is why
        // callers pass a new path.
        handler.saveAsChosen (file);
        ASSERT_TRUE (file.existsAsFile());
    }

    // Writes `text` (signed as the program signs) as the project file `name`.
    juce::File projectFileWith (const juce::String& name, const juce::String& text)
    {
        // The signature is valid whatever the text holds, so a test can offer a broken state
        // without also setting off the signature question.
        const auto file = folder().getChildFile (name);
        EXPECT_TRUE (ProjectFile::write (file, text, host.context.encryption).wasOk());
        return file;
    }

    juce::String title (size_t i) const { return host.alerts.at (i).title; }

    // Waits until a file being read has been read and its result handled.
    void settle()
    {
        // Returns at once when nothing is being read. The handler's reading flag drops only with
        // the message loop running, so a plain wait would not do.
        ASSERT_TRUE (velmor::test::pumpMessagesUntil ([this] { return ! handler.isReading(); }, 20000));
    }

    // The window titles posted since the last look, then forgets every request.
    std::vector<juce::String> takeWindowTitles()
    {
        std::vector<juce::String> titles;

        // Requests and payloads are parallel lists, and taking the requests empties both, so the
        // titles are copied out first.
        for (size_t i = 0; i < host.requests.size(); ++i)
            if (host.requests[i] == (int) ModalTypes::windowTitle)
                titles.push_back (host.payloads[i].toString());

        host.takeRequests();
        return titles;
    }

    // The handler works on the host, so the host is declared before it and destroyed after it.
    ProjectTestHost host;
    ProjectFileHandler handler { host };
    std::vector<ChooserCall> choosers;
};

const juce::String discardQuestion ("Are you sure you want to discard your changes?");
} // namespace

TEST_F (ProjectFileHandlerTest, SaveAsThenOpenBringsBackTheProjectAndNamesTheOpenedFile)
{
    setBox (host.context, 3, { { id_type, 5 }, { id_name, "Kick" }, { id_filePath, "/samples/Kick.wav" } });
    const auto file = folder().getChildFile ("Song.vlm");
    saveAs (file);

    EXPECT_EQ (host.setting (id_fileName), "Song.vlm");
    EXPECT_EQ (host.setting (id_docFolder), folder().getFullPathName());
    EXPECT_TRUE (host.alerts.empty());

    // Another project is open, then the saved one comes back.
    host.context.replaceData (ProgramData::createDefault());
    host.context.settings.setProperty (id_fileName, "Other.vlm", nullptr);
    host.takeRequests();

    handler.openChosen (file);
    settle();

    ASSERT_EQ (host.loads.size(), 1u);
    EXPECT_EQ (host.loads[0].folder, folder().getFullPathName());
    EXPECT_EQ (box (3)[id_name].toString(), "Kick");
    EXPECT_EQ (host.setting (id_fileName), "Song.vlm");
    EXPECT_TRUE (host.questions.empty());
    // Nothing in this test loads the samples to the end, so the flag stays set until the test
    // clears it further down.
    EXPECT_TRUE (host.player.loadingAllSamples.load());

    // The load monitor's timer may already have shown the loader's progress while the read settled.
    auto posted = host.takeRequests();

    // Drops spinner requests at the end beyond the first four, as their number depends on timing.
    // Any other extra request stays in the list and fails the comparison.
    while (posted.size() > 4 && posted.back() == (int) ModalTypes::spinnerShow)
        posted.pop_back();

    EXPECT_EQ (posted, (std::vector<int> { 21, 20, 34, 15 }));

    // The load monitor follows the loader until the loading flag drops.
    handler.checkLoad();
    // While the flag is set, each check posts the progress once and nothing else.
    EXPECT_EQ (host.takeRequests(), (std::vector<int> { 20 }));

    // With the flag cleared, the next check ends the load: it posts the closing requests and
    // reports the loading result once.
    host.player.loadingAllSamples.store (false);
    handler.checkLoad();
    EXPECT_EQ (host.takeRequests(), (std::vector<int> { 21, 15, 27 }));
    EXPECT_EQ (host.loadingReports, 1);
}

TEST_F (ProjectFileHandlerTest, ATamperedFileAsksFirstAndADeclineKeepsTheProjectPlaying)
{
    const auto file = folder().getChildFile ("Tampered.vlm");
    setBox (host.context, 1, { { id_type, 5 }, { id_name, "Old" }, { id_filePath, "/s/a.wav" } });
    saveAs (file);

    // The entry is edited and zipped again without a new signature.
    juce::String text;
    ASSERT_TRUE (ProjectFile::read (file, text).wasOk());
    // The text still carries the signature made for Old, so after this edit the two no longer
    // match.
    text = text.replace ("Old", "New");
    // A file output stream appends to an existing file, so the old archive has to go first.
    file.deleteFile();
    {
        const auto utf8 = text.toUTF8();
        juce::ZipFile::Builder builder;
        // The byte count of a UTF-8 string includes its terminating zero, which must not become
        // part of the entry; hence the minus one. The stream keeps its own copy of the text.
        builder.addEntry (new juce::MemoryInputStream (utf8.getAddress(), utf8.sizeInBytes() - 1, true), 9, "velmor.file", {});
        juce::FileOutputStream out (file);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    // Three names tell the outcomes apart: Playing is the open project, Old the signed content and
    // New the edited content.
    setBox (host.context, 1, { { id_name, "Playing" } });
    addLoadedSlot (host.context, 1, 100);
    host.context.settings.setProperty (id_fileName, "Playing.vlm", nullptr);

    host.answers = { false };
    handler.openChosen (file);
    settle();

    ASSERT_EQ (host.questions.size(), 1u);
    EXPECT_EQ (host.questions[0].title, "File signature error");
    EXPECT_EQ (host.questions[0].text, "The file 'Tampered.vlm' seem to be corrupted. Are you sure you want to open this file?");
    EXPECT_EQ (host.questions[0].button, "OK");
    EXPECT_TRUE (host.loads.empty());
    EXPECT_EQ (box (1)[id_name].toString(), "Playing");
    EXPECT_EQ (host.context.sampleSlots.size(), 1u);
    EXPECT_EQ (host.setting (id_fileName), "Playing.vlm");

    // The same file once more, now accepted: the edited content is loaded, the voices of the old
    // project are gone and the project takes the file's name.
    host.answers = { true };
    handler.openChosen (file);
    settle();

    EXPECT_EQ (box (1)[id_name].toString(), "New");
    EXPECT_TRUE (host.context.sampleSlots.empty());
    EXPECT_EQ (host.setting (id_fileName), "Tampered.vlm");
}

TEST_F (ProjectFileHandlerTest, UnreadableOrDamagedFilesAreReportedAndChangeNothing)
{
    const auto validModel = juce::JSON::toString (ProgramData::createDefault());
    // Wraps model text in the XML a project file holds. The inner file name is there to show that
    // a refused state does not pass its name on.
    auto stateWith = [] (const juce::String& data)
    {
        juce::XmlElement xml ("saveData");
        xml.setAttribute ("data", data);
        xml.setAttribute ("fileName", "Inner.vlm");
        return xml.toString();
    };

    folder().getChildFile ("text.vlm").replaceWithText ("not a zip");
    folder().getChildFile ("empty.vlm").create();

    struct Case { const char* what; juce::File file; juce::String alertText; };
    // The first three never yield a state, so the general loading error appears. The other three
    // are correctly signed and fail only when the state itself is checked, which gives the message
    // about damage.
    const std::vector<Case> cases {
        { "a file that is not a ZIP", folder().getChildFile ("text.vlm"), "Apologies! We encountered an error while loading the file" },
        { "an empty file", folder().getChildFile ("empty.vlm"), "Apologies! We encountered an error while loading the file" },
        { "a path that does not exist", folder().getChildFile ("gone.vlm"), "Apologies! We encountered an error while loading the file" },
        { "a signed state that is not XML", projectFileWith ("notxml.vlm", "garbage"), "is damaged" },
        { "a signed state of 7 pages", projectFileWith ("pages.vlm", stateWith ("{\"pages\":[[],[],[],[],[],[],[]]}")), "is damaged" },
        { "a signed state without data", projectFileWith ("nodata.vlm", "<saveData fileName=\"x.vlm\"/>"), "is damaged" },
    };

    // A project with a sounding voice is open during all the cases, so each of them can show that
    // box, slot and name survive.
    setBox (host.context, 1, { { id_type, 5 }, { id_name, "Playing" } });
    addLoadedSlot (host.context, 1, 100);

    for (const auto& c : cases)
    {
        host.alerts.clear();
        host.takeRequests();
        handler.openChosen (c.file);
        settle();

        ASSERT_EQ (host.alerts.size(), 1u) << c.what;
        EXPECT_EQ (host.alerts[0].title, "File Loading Error") << c.what;
        EXPECT_TRUE (host.alerts[0].text.contains (c.alertText)) << c.what << ": " << host.alerts[0].text;
        // The hide request has to be the last one posted; a spinner shown after it would stay on
        // the screen behind the alert.
        EXPECT_EQ (host.takeRequests().back(), 21) << c.what << ": the spinner goes before the alert";
        EXPECT_EQ (box (1)[id_name].toString(), "Playing") << c.what;
        EXPECT_EQ (host.context.sampleSlots.size(), 1u) << c.what;
        EXPECT_EQ (host.setting (id_fileName), "New Project.vlm") << c.what;
        EXPECT_FALSE (host.player.loadingAllSamples.load()) << c.what;
    }

    // A state the processor itself refuses is reported the same way, under no new name.
    host.refuseLoads = true;
    host.alerts.clear();
    handler.openChosen (projectFileWith ("refused.vlm", stateWith (validModel)));
    settle();
    ASSERT_EQ (host.alerts.size(), 1u);
    EXPECT_TRUE (host.alerts[0].text.contains ("is damaged"));
    EXPECT_EQ (host.setting (id_fileName), "New Project.vlm");
}

TEST_F (ProjectFileHandlerTest, AnEmptyPathOnlyHidesTheSpinner)
{
    // The loaded slot shows that an empty path does not clear the voices either.
    addLoadedSlot (host.context, 1, 100);
    handler.openChosen ({});
    settle();

    EXPECT_EQ (host.takeRequests(), (std::vector<int> { 21 }));
    EXPECT_TRUE (host.alerts.empty());
    EXPECT_EQ (host.context.sampleSlots.size(), 1u);
}

TEST_F (ProjectFileHandlerTest, OpenShowsTheChooserAndACancelHidesItsSpinner)
{
    // The agreement to discard the open project; without it no chooser appears.
    host.answers = { true };
    host.context.modalEvents.next (ModalTypes::fileOpen);

    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].title, "Open file");
    EXPECT_EQ (choosers[0].initial, folder());
    EXPECT_EQ (choosers[0].pattern, "*.vlm");
    EXPECT_EQ (host.windowsClosed, 1);

    // Forgets what opening the chooser posted, so the single request left after the cancel is the
    // one that hides the spinner.
    host.takeRequests();
    choosers[0].done ({});
    EXPECT_EQ (host.takeRequests(), (std::vector<int> { 21 }));
}

// The project choosers start in "docFolder" while it is there, else in the home folder: the
// default ~/Documents is missing on a fresh account.
TEST_F (ProjectFileHandlerTest, ChoosersStartInAFolderThatExists)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    struct Row { const char* what; juce::String docFolder; juce::File start; };
    const std::vector<Row> rows {
        { "the project's folder", folder().getFullPathName(), folder() },
        { "a folder that is not there", folder().getChildFile ("Documents").getFullPathName(), home },
        { "no folder", {}, home },
    };

    for (const auto& row : rows)
    {
        host.context.settings.setProperty (id_docFolder, row.docFolder, nullptr);
        choosers.clear();

        host.answers = { true };

        for (auto command : { ModalTypes::fileOpen, ModalTypes::fileSaveAs, ModalTypes::fileExport })
            host.context.modalEvents.next (command);

        ASSERT_EQ (choosers.size(), 3u) << row.what;
        EXPECT_EQ (choosers[0].initial, row.start) << row.what << ": Open";
        // Save As also suggests the current file name, so its start is a file inside the folder,
        // while Open and Export start at the folder itself.
        EXPECT_EQ (choosers[1].initial, row.start.getChildFile ("New Project.vlm")) << row.what << ": Save As";
        EXPECT_EQ (choosers[2].initial, row.start) << row.what << ": Export";
    }
}

TEST_F (ProjectFileHandlerTest, SaveAsDeclinedOverwriteChangesNothing)
{
    // Relative paths, so a moved project would rewrite its box paths too.
    const auto samples = folder().getChildFile ("samples");
    setBox (host.context, 2, { { id_type, 6 }, { id_filePath, samples.getChildFile ("Loop.wav").getFullPathName() } });
    host.context.settings.setProperty (id_relativePaths, true, nullptr);
    // Turns the absolute path into one relative to the document folder, giving samples/Loop.wav,
    // the form a moved project has to rewrite.
    host.context.convertToRelPaths();
    const auto storedPath = box (2)[id_filePath].toString();
    EXPECT_EQ (storedPath, "samples/Loop.wav");

    // A folder one level below the current one, so the same sample needs a different relative path
    // from there.
    const auto other = folder().getChildFile ("elsewhere");
    ASSERT_TRUE (other.createDirectory().wasOk());
    const auto existing = other.getChildFile ("Taken.vlm");
    existing.replaceWithText ("someone else's file");

    host.answers = { false };
    handler.saveAsChosen (existing);

    ASSERT_EQ (host.questions.size(), 1u);
    EXPECT_EQ (host.questions[0].title, "Warning");
    EXPECT_EQ (host.questions[0].text, "The file 'Taken.vlm' already Exists. \nAre you sure you want to overwrite it?");
    EXPECT_EQ (existing.loadFileAsString(), "someone else's file");
    EXPECT_EQ (host.setting (id_docFolder), folder().getFullPathName());
    EXPECT_EQ (host.setting (id_fileName), "New Project.vlm");
    // The paths must not be converted before the user has answered, or a decline would leave them
    // pointing from the wrong folder.
    EXPECT_EQ (box (2)[id_filePath].toString(), storedPath);

    // Agreeing moves the project and its relative paths to the new folder.
    host.answers = { true };
    handler.saveAsChosen (existing);

    EXPECT_EQ (host.setting (id_docFolder), other.getFullPathName());
    EXPECT_EQ (host.setting (id_fileName), "Taken.vlm");
    // Seen from the subfolder, the sample lies one level up, so the path gains a leading step and
    // still names the same file.
    EXPECT_EQ (box (2)[id_filePath].toString(), "../samples/Loop.wav");
    juce::String text;
    EXPECT_TRUE (ProjectFile::read (existing, text).wasOk());
}

TEST_F (ProjectFileHandlerTest, AFailedSaveAsIsReportedAndKeepsTheProjectWhereItWas)
{
    host.context.settings.setProperty (id_relativePaths, true, nullptr);
    setBox (host.context, 2, { { id_type, 6 }, { id_filePath, "samples/Loop.wav" } });

    // A regular file stands where the target's folder would have to be, so the save cannot succeed
    // whatever rights the test runs with.
    const auto blocker = folder().getChildFile ("file-not-folder");
    blocker.replaceWithText ("x");
    handler.saveAsChosen (blocker.getChildFile ("Song.vlm"));

    ASSERT_EQ (host.alerts.size(), 1u);
    EXPECT_EQ (host.alerts[0].title, "File Saving Error");
    EXPECT_EQ (host.setting (id_docFolder), folder().getFullPathName());
    EXPECT_EQ (host.setting (id_fileName), "New Project.vlm");
    // Folder and relative path belong together: since the folder stayed, the path has to read as
    // before.
    EXPECT_EQ (box (2)[id_filePath].toString(), "samples/Loop.wav");
}

TEST_F (ProjectFileHandlerTest, SaveGoesToSaveAsUntilTheProjectHasAFile)
{
    // Right after start-up (or New) the project has never been saved, even when a file
    // of the default name exists.
    folder().getChildFile ("New Project.vlm").replaceWithText ("not ours");
    // The file of the default name is there, but the project was never saved to it, so Save must
    // ask and not write over it.
    host.context.modalEvents.next (ModalTypes::fileSave);

    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].title, "Save project as");
    EXPECT_EQ (choosers[0].initial, folder().getChildFile ("New Project.vlm"));
    EXPECT_EQ (choosers[0].pattern, "*.vlm");
    EXPECT_EQ (folder().getChildFile ("New Project.vlm").loadFileAsString(), "not ours");

    // After Save As, Save writes in place without a chooser.
    const auto file = folder().getChildFile ("Song.vlm");
    // Answers the chooser as a user who picked this file, which gives the project its file.
    choosers[0].done (file);
    const auto firstSave = file.getLastModificationTime();
    // Changed after the first save, so finding 140 in the file proves that the second save wrote
    // it again.
    setBox (host.context, 5, { { id_type, 7 }, { id_bpm, 140 } });

    host.context.modalEvents.next (ModalTypes::fileSave);
    EXPECT_EQ (choosers.size(), 1u);
    juce::String text;
    ASSERT_TRUE (ProjectFile::read (file, text).wasOk());
    EXPECT_TRUE (text.contains ("140"));
    juce::ignoreUnused (firstSave);

    // Once the file is gone, Save asks again.
    file.deleteFile();
    host.context.modalEvents.next (ModalTypes::fileSave);
    EXPECT_EQ (choosers.size(), 2u);
}

// Save and Save As on a disk that fills while the project is written: the project of about
// 24 KB that used to be cut short and reported as saved.
TEST_F (ProjectFileHandlerTest, ASaveTheDiskCutsShortSaysSoKeepsTheFileAndTheNextSaveWorks)
{
    const auto file = folder().getChildFile ("Song.vlm");
    saveAs (file);
    // The bytes of the good save, against which the file is compared after the failed ones.
    const auto saved = velmor::test::fileBytes (file);
    // Forgets the title posted by the first save, so that any title found later would come from a
    // save that failed.
    takeWindowTitles();

    // Random letters compress poorly, so 40000 of them keep the packed project well above the
    // limit of 8192 bytes set below.
    const auto notes = velmor::test::randomLetters (40000, 5);
    host.context.settings.setProperty (id_projectNotes, notes, nullptr);
    const auto disk = WholeFileWrite::describeError (EFBIG);
    const auto listing = velmor::test::folderListing (folder());

    {
        velmor::test::FileSizeLimit full (8192);
        ASSERT_TRUE (full.active);

        // Save and Save As both run under the limit, so two alerts are expected: one for the
        // existing file and one for the new name.
        host.context.modalEvents.next (ModalTypes::fileSave);
        handler.saveAsChosen (folder().getChildFile ("Other.vlm"));
    }

    ASSERT_EQ (host.alerts.size(), 2u);

    for (const auto& alert : host.alerts)
    {
        EXPECT_EQ (alert.title, "File Saving Error");
        EXPECT_TRUE (alert.text.startsWith ("The project could not be saved.\n")) << alert.text;
        EXPECT_TRUE (alert.text.endsWith (disk)) << alert.text;
    }

    EXPECT_TRUE (velmor::test::fileBytes (file) == saved) << "the saved project is kept byte for byte";
    EXPECT_EQ (velmor::test::folderListing (folder()), listing) << "no temporary and no Other.vlm";
    EXPECT_EQ (host.setting (id_fileName), "Song.vlm") << "the project stays where it was";
    EXPECT_TRUE (takeWindowTitles().empty());

    // With room again, Save writes in place without a chooser.
    host.alerts.clear();
    host.context.modalEvents.next (ModalTypes::fileSave);
    EXPECT_TRUE (host.alerts.empty());
    EXPECT_TRUE (choosers.empty());

    juce::String text;
    ASSERT_TRUE (ProjectFile::read (file, text).wasOk());
    EXPECT_TRUE (text.contains (notes));
    // Together these two lines show which case was tested: the file is larger than the limit but
    // smaller than the output buffer, so the error could come as late as the final flush.
    EXPECT_GT (file.getSize(), 8192) << "the limit fell inside the new file";
    EXPECT_LT (file.getSize(), ProjectFile::outputBufferSize) << "which fitted in the buffer";
}

TEST_F (ProjectFileHandlerTest, NewClosesTheEditorsAndStartsTheDefaultProject)
{
    setBox (host.context, 9, { { id_type, 5 }, { id_filePath, "/s/a.wav" } });
    addLoadedSlot (host.context, 9, 100);
    auto& settings = host.context.settings;

    // Switches on what New has to close or reset, so that the checks below do not pass merely
    // because the flags were off from the start.
    for (const auto& id : { id_timelineActive, id_pageEdited, id_boxEdited, id_timelineStartActive, id_timelineEndActive })
        settings.setProperty (id, true, nullptr);

    settings.setProperty (id_pageNo, 3, nullptr);
    settings.setProperty (id_fileName, "Song.vlm", nullptr);
    int startups = 0;
    // Counts only start-up events: the comparison adds 1 for those and 0 for the others.
    const auto sub = host.context.launchpadInEvents.subscribe ([&startups] (LaunchpadEvent& e) { startups += e.type == LaunchpadEvent::startup; });

    // Declined first: the box must keep its type 5 before the same command is accepted.
    host.answers = { false };
    host.context.modalEvents.next (ModalTypes::fileNew);
    EXPECT_EQ (host.questions.back().text, discardQuestion);
    EXPECT_EQ (BoxObjects::getType (box (9)), 5);

    host.takeRequests();
    host.answers = { true };
    host.context.modalEvents.next (ModalTypes::fileNew);

    const auto posted = host.takeRequests();
    // The order is part of the check, not just the set of requests.
    EXPECT_EQ (posted, (std::vector<int> { 35, 27, 25, 23, 34, 15 }));
    EXPECT_EQ (BoxObjects::getType (box (9)), 0);
    EXPECT_TRUE (host.context.sampleSlots.empty());
    EXPECT_FALSE ((bool) settings.getProperty (id_timelineStartActive));
    EXPECT_FALSE ((bool) settings.getProperty (id_timelineEndActive));
    EXPECT_EQ ((int) settings.getProperty (id_pageNo), 0);
    EXPECT_EQ (host.setting (id_fileName), "New Project.vlm");
    EXPECT_EQ (host.setting (id_newProjectName), "New Project");
    // New resets the name but keeps the folder, so the next chooser still starts where the user
    // was working.
    EXPECT_EQ (host.setting (id_docFolder), folder().getFullPathName());
    EXPECT_EQ (host.settingsResets, 1) << "the project's settings start from their defaults";
    EXPECT_EQ (startups, 1);

    // The callback refers to a local counter that ends with this test, while the context lives on
    // in the fixture.
    host.context.launchpadInEvents.unsubscribe (sub);
}

TEST_F (ProjectFileHandlerTest, RevertReopensTheFileOrSaysItIsMissing)
{
    // The project has never been saved and no file of the default name exists, so Revert has
    // nothing to read.
    host.answers = { true };
    host.context.modalEvents.next (ModalTypes::fileRevert);
    settle();

    ASSERT_EQ (host.alerts.size(), 1u);
    EXPECT_EQ (title (0), "File Not Found");
    EXPECT_EQ (host.alerts[0].text, "The file 'New Project.vlm' could not be found.");

    setBox (host.context, 4, { { id_type, 7 }, { id_bpm, 90 } });
    saveAs (folder().getChildFile ("Song.vlm"));
    // The file holds 90 and the open project 150; getting 90 back shows that the file was read
    // again. The alert count stays at 1, the one from the missing file.
    setBox (host.context, 4, { { id_bpm, 150 } });

    host.answers = { true };
    host.context.modalEvents.next (ModalTypes::fileRevert);
    settle();
    EXPECT_EQ ((int) box (4)[id_bpm], 90);
    EXPECT_EQ (host.alerts.size(), 1u);
}

// Open, and a file handed over to the running app by a later launch, give the open project up
// only once the user agreed to discard it; declined, nothing of it changes. A file named as the
// app starts asks nothing.
TEST_F (ProjectFileHandlerTest, OpenAndAHandedOverFileAskBeforeTheProjectIsGivenUp)
{
    setBox (host.context, 5, { { id_type, 7 }, { id_bpm, 90 } });
    const auto other = folder().getChildFile ("Other.vlm");
    saveAs (other);

    // The path travels in the context and the command only says that it is there. The path is
    // consumed even when the user declines, so it is set anew on each call. The payload `true`
    // marks a file named as the app starts; an empty one means a later launch.
    const auto handOver = [this, &other] (juce::var atStart)
    {
        host.context.pendingOpenPath = other.getFullPathName();
        host.context.modalEvents.next (ModalTypes::fileOpenExternal, atStart);
    };

    // `request` is the number under which the host records the command itself.
    struct Row { const char* how; std::function<void()> open; int request; bool asks; };
    const std::vector<Row> rows {
        { "File > Open Project", [this] { host.context.modalEvents.next (ModalTypes::fileOpen); }, 36, true },
        { "a file handed over by a later launch", [&handOver] { handOver ({}); }, 41, true },
        { "a file named as the app starts", [&handOver] { handOver (true); }, 41, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.how);

        // The project is changed after it was saved.
        setBox (host.context, 5, { { id_bpm, 133 } });
        // The box, the setting and the file name all differ from the saved file, so both a partial
        // load and a lost change would show.
        host.context.settings.setProperty (id_bpm, 133, nullptr);
        host.context.settings.setProperty (id_fileName, "Changed.vlm", nullptr);
        host.questions.clear();
        host.loads.clear();
        choosers.clear();
        host.takeRequests();
        // The counter is never reset between rows, so each row compares with its value at the
        // start.
        const auto closed = host.windowsClosed;

        if (row.asks)
        {
            host.answers = { false };
            row.open();
            settle();

            ASSERT_EQ (host.questions.size(), 1u);
            EXPECT_EQ (host.questions[0].title, "Warning");
            EXPECT_EQ (host.questions[0].text, discardQuestion);
            EXPECT_EQ (host.questions[0].button, "OK");

            // Declined: no chooser, no spinner, no read; the project and its windows stay.
            EXPECT_TRUE (choosers.empty());
            EXPECT_TRUE (host.loads.empty());
            // The command's own entry and nothing more: a spinner or a title posted before the
            // answer would appear here.
            EXPECT_EQ (host.takeRequests(), (std::vector<int> { row.request }));
            EXPECT_EQ (host.windowsClosed, closed);
            EXPECT_EQ ((int) box (5)[id_bpm], 133);
            EXPECT_EQ ((int) host.context.settings.getProperty (id_bpm), 133);
            EXPECT_EQ (host.setting (id_fileName), "Changed.vlm");
            EXPECT_TRUE (host.context.pendingOpenPath.isEmpty());
        }

        host.answers = { true };
        row.open();

        // Only the menu row opens a chooser; a handed over file already has its path.
        if (! choosers.empty())
            choosers.back().done (other);

        settle();

        // One question for the declined attempt and one for the accepted one; at start there is
        // neither attempt nor question.
        EXPECT_EQ (host.questions.size(), row.asks ? 2u : 0u);
        EXPECT_EQ (host.loads.size(), 1u);
        EXPECT_EQ ((int) box (5)[id_bpm], 90);
        EXPECT_EQ (host.setting (id_fileName), "Other.vlm");
        EXPECT_EQ (host.windowsClosed, closed + 1);
    }
}

// A loop plays while the user is asked whether to give the project up: Open and a file handed
// over by a later launch stop the transport only once the user agreed, so a declined one leaves the
// loop sounding and the transport running. The mixer and the sequencer are run a block at a time,
// as the audio callback runs them.
TEST_F (ProjectFileHandlerTest, ADeclinedOpenKeepsTheLoopsPlaying)
{
    constexpr double rate = 44100.0;
    // 88200 / 512 rounds down to 172, so a run of blocksPerBar is 88064 frames, a little less than
    // one bar.
    constexpr int blockFrames = 512, blocksPerBar = 2 * 44100 / blockFrames;
    auto& context = host.context;
    context.settings.setProperty (id_bpm, 120, nullptr);
    LoopPlayerProcessor loops { context, context.settings, host.player, context.modalEvents };
    host.player.prepareToPlay (rate, blockFrames, 2);
    loops.prepareToPlay (rate, blockFrames);
    juce::AudioBuffer<float> output (2, blockFrames);

    // Blocks sounding of the `count` run.
    const auto sounding = [&] (int count)
    {
        // Counts blocks in which either output channel is not silent. The mixer runs before the
        // sequencer, so what the sequencer starts in one block can be heard from the next one at
        // the earliest.
        int sounded = 0;

        for (int i = 0; i < count; ++i)
        {
            output.clear();
            host.player.processBlock (output);
            loops.processBlock (blockFrames);
            sounded += output.getMagnitude (0, blockFrames) > 0.0f;
        }

        return sounded;
    };

    // A one-bar loop box of group 1, playing from the next bar.
    setBox (context, 1, { { id_type, 6 }, { id_id, 1 }, { id_group, 1 }, { id_length, 1 }, { id_bpm, 120 },
                          { id_loop, true }, { id_name, "Loop" } });
    const auto other = folder().getChildFile ("Other.vlm");
    // Saved with the loop box already in it, so the box is still there after the handed over file
    // has been opened.
    saveAs (other);
    addLoadedSlot (context, 1, 2 * 44100);

    const auto play = [&]
    {
        // The first run gives the click time to take effect and is not checked; in the second each
        // of the 172 blocks has to sound.
        loops.handleLoopClick (box (1));
        sounding (blocksPerBar);
        ASSERT_EQ (sounding (blocksPerBar), blocksPerBar) << "the loop sounds";
    };

    struct Row { const char* how; std::function<void()> open; };
    const std::vector<Row> rows {
        { "File > Open Project", [&context] { context.modalEvents.next (ModalTypes::fileOpen); } },
        { "a file handed over by a later launch", [&context, &other]
          {
              context.pendingOpenPath = other.getFullPathName();
              context.modalEvents.next (ModalTypes::fileOpenExternal);
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.how);
        play();

        host.answers = { false };
        row.open();
        settle();

        ASSERT_EQ (host.questions.back().text, discardQuestion);
        EXPECT_TRUE (loops.getTransport().running) << "declined, the transport runs on";
        EXPECT_EQ (loops.getCurrentAction (1).state, GroupAction::play);
        // A gap of even one silent block would lower the count, so this also catches a loop that
        // stopped and started again.
        EXPECT_EQ (sounding (blocksPerBar), blocksPerBar) << "declined, the loop sounds on";
        EXPECT_TRUE (loops.getTransport().running);

        // Agreed: the transport stops before the project is given up, and the loop fades out.
        host.answers = { true };
        row.open();
        // Checked before the chooser is answered: agreeing is what stops the transport, not the
        // choice of a file.
        EXPECT_FALSE (loops.getTransport().running) << "agreed, the transport stops";

        // Cancels the chooser, so in the menu row no project is read and the loop is silent just
        // because the user agreed.
        if (! choosers.empty())
            choosers.back().done ({});

        settle();
        // Leaves about a bar for the fade to run out; only the run after it has to be fully
        // silent.
        sounding (blocksPerBar);
        EXPECT_EQ (sounding (blocksPerBar), 0) << "agreed, the loop is silent";
        choosers.clear();
    }

    EXPECT_EQ ((int) box (1)[id_type], 6);
}

TEST_F (ProjectFileHandlerTest, AHandedOverFileOpensOnlyWhenItIsAnExistingProjectFile)
{
    setBox (host.context, 6, { { id_type, 7 }, { id_bpm, 77 } });
    const auto upper = folder().getChildFile ("Upper.VLM");
    saveAs (upper);
    // Replaces the project just saved, so that finding 77 at the end proves the file was read.
    host.context.replaceData (ProgramData::createDefault());
    folder().getChildFile ("song.wav").replaceWithText ("x");

    // One path for each reason to refuse: empty, relative, missing, a folder, and a file with
    // another extension. All are dropped without an alert, and the pending path is cleared each
    // time.
    for (const auto& path : { juce::String(), juce::String ("relative/Song.vlm"), folder().getChildFile ("gone.vlm").getFullPathName(),
                              folder().getFullPathName(), folder().getChildFile ("song.wav").getFullPathName() })
    {
        host.context.pendingOpenPath = path;
        host.context.modalEvents.next (ModalTypes::fileOpenExternal);
        settle();
        EXPECT_TRUE (host.context.pendingOpenPath.isEmpty());
        EXPECT_TRUE (host.loads.empty()) << path;
        EXPECT_TRUE (host.alerts.empty()) << path;
    }

    host.answers = { true };
    // The upper-case extension shows that the check for a project file ignores case.
    host.context.pendingOpenPath = upper.getFullPathName();
    host.context.modalEvents.next (ModalTypes::fileOpenExternal);
    settle();
    EXPECT_EQ ((int) box (6)[id_bpm], 77);
    EXPECT_EQ (host.setting (id_fileName), "Upper.VLM");
}

TEST_F (ProjectFileHandlerTest, TheWindowIsNamedAfterTheProjectFileOpenedOrSaved)
{
    struct Row { const char* fileName; const char* projectName; const char* title; };
    // Only the last extension is cut, in any case, so Live.Set.VLM becomes Live.Set. A file called
    // just .vlm has no name left, and the title falls back to the whole file name.
    const Row rows[] { { "Live Set.vlm", "Live Set", "Live Set" }, { "Live.Set.VLM", "Live.Set", "Live.Set" },
                       { ".vlm", "", ".vlm" } };

    // Settings without any properties, as before a project has a name.
    EXPECT_EQ (ProjectFileHandler::windowTitle (juce::ValueTree ("settings")), "New Project");

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.fileName);
        const auto file = folder().getChildFile (row.fileName);
        const std::vector<juce::String> named { row.title }, unnamed { "New Project" };

        saveAs (file);
        EXPECT_EQ (host.setting (id_newProjectName), row.projectName);
        // Comparing whole lists also shows that the title is posted exactly once for each save or
        // open.
        EXPECT_EQ (takeWindowTitles(), named);

        // Opened from the menu, handed over by a later launch, reverted: each after a New.
        for (auto open : std::vector<std::function<void()>> {
                 [&] { handler.openChosen (file); settle(); },
                 [&] { host.answers = { true }; host.context.pendingOpenPath = file.getFullPathName();
                       host.context.modalEvents.next (ModalTypes::fileOpenExternal); settle(); },
                 [&] { host.context.settings.setProperty (id_fileName, row.fileName, nullptr);
                       // Revert goes by the file name in the settings, which the New before it has
                       // reset, so the name is put back first.
                       host.answers = { true }; host.context.modalEvents.next (ModalTypes::fileRevert); settle(); } })
        {
            // A New before each way of opening sets the title back, so the title seen afterwards
            // has to come from that opening.
            host.answers = { true };
            host.context.modalEvents.next (ModalTypes::fileNew);
            EXPECT_EQ (takeWindowTitles(), unnamed);

            open();
            EXPECT_EQ (host.setting (id_fileName), row.fileName);
            EXPECT_EQ (host.setting (id_newProjectName), row.projectName);
            EXPECT_EQ (ProjectFileHandler::windowTitle (host.context.settings), row.title);
            EXPECT_EQ (takeWindowTitles(), named);
        }
    }

    // A file that does not open leaves the name as it was.
    const auto name = host.setting (id_newProjectName);
    // Signed correctly but no project state, so it fails after the signature check, and by then
    // the name must still be untouched.
    handler.openChosen (projectFileWith ("Broken.vlm", "not a project"));
    settle();
    EXPECT_EQ (host.setting (id_newProjectName), name);
    EXPECT_TRUE (takeWindowTitles().empty());
}

TEST_F (ProjectFileHandlerTest, TheSpinnerFollowsTheLoaderWithLongMessagesCut)
{
    auto& loader = host.player.sampleLoader;
    // Progress is posted only while this flag is set.
    host.player.loadingAllSamples.store (true);

    const juce::String longest53 = juce::String::repeatedString ("x", 53);
    const juce::String with54 = juce::String::repeatedString ("y", 54);

    // 53 characters are shown whole. With 54 the message is cut to its first 50 plus three dots,
    // which makes 53 again, so the text shown never exceeds that length.
    for (const auto& [message, shown] : { std::pair { longest53, longest53 },
                                           std::pair { with54, juce::String::repeatedString ("y", 50) + "..." } })
    {
        loader.setTitle ("Loading file");
        loader.setMessage (message);
        host.takeRequests();
        handler.checkLoad();

        ASSERT_EQ (host.payloads.size(), 1u);
        const auto payload = juce::JSON::parse (host.payloads[0].toString());
        EXPECT_EQ (payload["title"].toString(), "Loading file");
        EXPECT_EQ (payload["message"].toString(), shown);
    }
}

TEST_F (ProjectFileHandlerTest, HostTempoIsTakenOnlyWhenHosted)
{
    // Lies exactly between two whole tempos. The 128 expected below fits both rounding up and
    // rounding to the even neighbour, so this value does not tell the two apart.
    host.hostTempo = 127.5;
    host.context.settings.setProperty (id_bpm, 100, nullptr);

    handler.checkLoad();
    EXPECT_EQ ((int) host.context.settings.getProperty (id_bpm), 100); // standalone

    // The same host tempo is now taken over; until here it was ignored because the program ran on
    // its own.
    host.context.standalone = false;
    host.takeRequests();
    handler.checkLoad();
    EXPECT_EQ ((int) host.context.settings.getProperty (id_bpm), 128);
    // Copied and not taken, because taking the requests would also empty the payloads, and the
    // next check needs the one at the same index as request 28.
    const auto posted = host.requests;
    ASSERT_EQ (posted, (std::vector<int> { 21, 15, 28, 27 }));
    EXPECT_EQ ((int) host.payloads[2]["msg"], 11);

    // Now the host reports 250 while the timeline is active. The tempo stays at 128, and one
    // different request replaces the two posted before.
    host.hostTempo = 250.0;
    host.context.settings.setProperty (id_timelineActive, true, nullptr);
    host.takeRequests();
    handler.checkLoad();
    EXPECT_EQ ((int) host.context.settings.getProperty (id_bpm), 128);
    EXPECT_EQ (host.takeRequests(), (std::vector<int> { 21, 15, 26 }));
}

TEST_F (ProjectFileHandlerTest, DriveLetterPathsAreLeftAloneAndNeverResolved)
{
    host.context.settings.setProperty (id_relativePaths, true, nullptr);
    setBox (host.context, 1, { { id_type, 5 }, { id_id, 1 }, { id_filePath, "C:/Samples/Kick.wav" } });
    setBox (host.context, 2, { { id_type, 6 }, { id_filePath, "D:\\Loops\\Beat.wav" } });
    // Unescaped, this is a network path with two leading backslashes, the second form of absolute
    // path from another system.
    setBox (host.context, 3, { { id_type, 5 }, { id_filePath, "\\\\server\\share\\Snare.wav" } });

    // Two rounds there and back: a path taken for a relative one would get the document folder in
    // front, and the damage would show after the round trip.
    for (int round = 0; round < 2; ++round)
    {
        host.context.convertToRelPaths();
        host.context.convertToAbsPaths();
    }

    SampleHelpers helpers (host.context);
    EXPECT_EQ (box (1)[id_filePath].toString(), "C:/Samples/Kick.wav");
    EXPECT_EQ (box (2)[id_filePath].toString(), "D:\\Loops\\Beat.wav");
    EXPECT_EQ (box (3)[id_filePath].toString(), "\\\\server\\share\\Snare.wav");
    EXPECT_EQ (helpers.getFileFullPath ("C:/Samples/Kick.wav"), "C:/Samples/Kick.wav");
    // A path starting with a slash is native here, and a colon further inside a name does not make
    // a drive letter.
    EXPECT_FALSE (Context::isForeignAbsolutePath ("/home/a.wav"));
    EXPECT_FALSE (Context::isForeignAbsolutePath ("loops/a:b.wav"));

    // Loading reports them as missing files.
    EXPECT_FALSE (host.player.sampleLoader.loadBox (box (1)));
    // The load fails without looking elsewhere, and the log names the file so the user can tell
    // which one is missing.
    EXPECT_TRUE (host.player.sampleLoader.getErrorLog().contains ("Kick.wav"));
}

TEST_F (ProjectFileHandlerTest, NewDuringALoopConversionStopsItBeforeThePoolIsFreed)
{
    // The conversion decodes the box's file into its voice and then reads that buffer outside
    // the sample lock. New is given the moment the voice has its buffer, again and again: the
    // pool may be emptied only once the worker has been stopped and joined (a freed buffer
    // under it is a use-after-free that ASan reports), and the stopped run changes nothing
    // in the new project.
    constexpr double rate = 22050.0;
    // Keeps the converted files inside the test's own folder.
    host.context.config.cacheFolder = folder().getChildFile ("cache");
    host.player.sampleLoader.outputSampleRate = rate;
    // Twenty seconds of stereo are 441000 frames, enough work for New to arrive while the
    // conversion is still running. The channels differ slightly in frequency.
    const auto file = velmor::test::writeAudio (folder().getChildFile ("thing.wav"), 2, rate, (int) (rate * 20),
                                                [] (int ch, int i) { return 0.4f * (float) std::sin (i * (0.01 + ch * 0.003)); });
    ASSERT_TRUE (file.existsAsFile());

    SampleTools tools (host.context, host.player);
    auto& context = host.context;

    auto voiceHasBuffer = [&context]
    {
        // The worker changes slots and pool at the same time, so both are read under the lock. An
        // unknown id yields the shared dummy slot, which must not count as the box's voice.
        const juce::ScopedLock sl (context.sampleLock);
        const auto& slot = context.getSample (1);
        return &slot != &context.dummySlot && SampleBufferPool::contains (context.sampleBuffers, slot.bufferIndex);
    };

    // Each run meets the worker at a slightly different point, so repeating makes it likelier that
    // a wrong order shows up.
    for (int run = 0; run < 12; ++run)
    {
        setBox (context, 1, { { id_type, (int) BoxType::sample }, { id_filePath, file.getFullPathName() } });
        int done = 0;
        tools.autoConvertToLoopsAsync ({ 1 }, [&done] { ++done; });

        // Waits for the voice to get its buffer, but stops as well when the conversion has ended
        // or the count runs out, so the test cannot hang here.
        for (int i = 0; i < 2000000 && context.isLoading() && ! voiceHasBuffer(); ++i)
            std::this_thread::yield();

        host.answers = { true };
        context.modalEvents.next (ModalTypes::fileNew);

        // Checked straight after New returns, before any message is handled: the worker has to be
        // finished by then.
        EXPECT_FALSE (context.isLoading()) << "run " << run;
        EXPECT_TRUE (context.sampleSlots.empty()) << "run " << run;

        // The completion is called for a stopped run too, through the message loop. It writes to a
        // local counter, so it has to arrive before this run ends.
        ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&done] { return done > 0; }, 20000)) << "run " << run;
        // Lets late messages of the stopped run be delivered, so the checks below would see
        // anything they change in the new project.
        velmor::test::pumpMessages (20);
        EXPECT_EQ (BoxObjects::getType (box (1)), 0) << "run " << run;
        EXPECT_TRUE (context.sampleSlots.empty()) << "run " << run;
        EXPECT_FALSE (tools.running.load());
    }
}
