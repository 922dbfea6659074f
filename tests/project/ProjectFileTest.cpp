/*
 * Saves project text to disk through ProjectFile, reads it back, and checks that damaged, foreign
 * or oversized input is refused without harming what is already there. A save turns the text into
 * a ZIP archive with one signed entry; reading returns that text with the signature still
 * attached, and withoutSignature takes it off before the comparison. The helpers at the top build
 * archives by hand, so the reader also meets files that write would not produce. Tests that touch
 * the disk each work in a temporary folder of their own. Two of them lower the file size limit to
 * force a write to fail, and they judge the outcome only after that limit is lifted. The first
 * test also needs the unzip command on the machine.
 */
#include "project/StateText.h"
#include "project/ProjectFile.h"
#include "state/Encryption.h"
#include "state/ProgramData.h"
#include "state/WholeFileWrite.h"
#include "support/FileSizeLimit.h"
#include "support/TestHome.h"
#include "support/WrittenFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <cstring>
#include <sys/resource.h>

using velmor::test::ScopedTempFolder;

namespace
{
// The line ends are already CR LF, so a save leaves this text as it is and the test can compare it
// directly with what is read back. A bare line feed here would come back as CR LF and break that
// comparison.
const juce::String stateText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<saveData data=\"{}\" fileName=\"Caf\xc3\xa9.vlm\"/>\r\n");

// Returns what the command printed. If it cannot be started, exitCode is left untouched, so
// callers should preset it to a value that does not mean success.
juce::String run (const juce::StringArray& command, int* exitCode = nullptr)
{
    juce::ChildProcess process;

    if (! process.start (command))
        return "(not started)";

    // Output is drained before waiting, because a child that fills its pipe would block and never
    // exit while nobody reads.
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);

    if (exitCode != nullptr)
        *exitCode = (int) process.getExitCode();

    return output;
}

// A ZIP archive at `file` with the given entries (name, text), written the way other tools would.
void writeZip (const juce::File& file, std::initializer_list<std::pair<juce::String, juce::String>> entries)
{
    juce::ZipFile::Builder builder;

    for (const auto& [name, text] : entries)
    {
        const auto utf8 = text.toUTF8();
        // sizeInBytes counts the terminating zero, so one is subtracted to keep it out of the
        // entry. The stream takes its own copy of the bytes, since the builder reads them only
        // later, in writeToStream. The builder owns the stream and deletes it.
        builder.addEntry (new juce::MemoryInputStream (utf8.getAddress(), utf8.sizeInBytes() - 1, true), 9, name,
                          juce::Time::getCurrentTime());
    }

    // FileOutputStream continues at the end of an existing file, so an older file has to go first
    // or its bytes would stay in front of the archive.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // A failed ASSERT leaves only this helper, not the test that called it; the test carries on
    // with whatever is on disk.
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
}

// Makes the archive's directory claim that its first entry inflates to `size` bytes.
void claimUncompressedSize (const juce::File& file, juce::uint32 size)
{
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    auto* bytes = static_cast<char*> (data.getData());

    // The bound keeps the four size bytes, at offsets 24 to 27 from the signature, inside the
    // data. An archive too short for that falls through to the failure at the end.
    for (size_t i = 0; i + 28 <= data.getSize(); ++i)
    {
        if (std::memcmp (bytes + i, "PK\x01\x02", 4) == 0)
        {
            // ZIP stores numbers with the lowest byte first, so 0x7fffffff is written as ff ff ff
            // 7f. The compressed data and the entry's local header keep their true values.
            for (int b = 0; b < 4; ++b)
                bytes[i + 24 + (size_t) b] = (char) ((size >> (8 * b)) & 0xff);

            ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
            return;
        }
    }

    FAIL() << "no directory entry";
}

// Text in the form a saved entry has: the content followed directly by its signature, with no
// separator.
juce::String signedText (const juce::String& text)
{
    return text + Encryption().getHashFromStr (text);
}
} // namespace

TEST (ProjectFile, SavedFileIsAValidZipWithOneSignedEntryThatReadsBackAsWritten)
{
    ScopedTempFolder temp;
    const auto file = temp.getFolder().getChildFile ("Song.vlm");
    // juce::Time counts months from zero. The final true means local time, which is also what
    // getHours and its siblings report further down.
    const juce::Time savedAt (2026, 2, 14, 12, 34, 57, 0, true);

    ASSERT_TRUE (ProjectFile::write (file, stateText, Encryption(), savedAt).wasOk());

    // Starts at -1 so that a missing unzip command cannot pass for a clean exit.
    int exitCode = -1;
    const auto test = run ({ "unzip", "-t", file.getFullPathName() }, &exitCode);
    EXPECT_EQ (exitCode, 0) << test;
    EXPECT_TRUE (test.contains ("No errors detected")) << test;

    const auto listing = run ({ "unzip", "-v", file.getFullPathName() });
    // unzip prints "Defl:" for a deflated entry and "Stored" for an uncompressed one, so this
    // proves that the text really was compressed.
    EXPECT_TRUE (listing.contains ("Defl:")) << listing;
    EXPECT_TRUE (listing.contains ("1 file")) << listing;

    juce::ZipFile zip (file);
    ASSERT_EQ (zip.getNumEntries(), 1);
    EXPECT_EQ (zip.getEntry (0)->filename, "velmor.file");

    // DOS time counts in steps of two seconds: 12:34:57 is stored as 12:34:56.
    const auto entryTime = zip.getEntry (0)->fileTime;
    EXPECT_EQ (entryTime.getHours(), 12);
    EXPECT_EQ (entryTime.getMinutes(), 34);
    EXPECT_EQ (entryTime.getSeconds(), 56);

    juce::String text;
    ASSERT_TRUE (ProjectFile::read (file, text).wasOk());
    // read hands back the signature together with the text, which is why the check can run on its
    // result and why the next line has to strip it.
    EXPECT_TRUE (Encryption().checkSignature (text));
    EXPECT_EQ (ProjectFile::withoutSignature (text), stateText);
}

TEST (ProjectFile, BareLineFeedsAreStoredAsCrLfAndStillPassTheCheck)
{
    ScopedTempFolder temp;
    const auto file = temp.getFolder().getChildFile ("Lines.vlm");

    // One string covers each kind of line end: a lone line feed gains a carriage return, an
    // existing CR LF is not doubled, and a lone carriage return stays alone.
    ASSERT_TRUE (ProjectFile::write (file, "a\nb\r\nc\rd\n", Encryption()).wasOk());

    juce::String text;
    ASSERT_TRUE (ProjectFile::read (file, text).wasOk());
    EXPECT_EQ (ProjectFile::withoutSignature (text), "a\r\nb\r\nc\rd\r\n");
    // The signature has to match the text as stored, with its converted line ends, not the text
    // that was passed in.
    EXPECT_TRUE (Encryption().checkSignature (text));
}

TEST (ProjectFile, SavingTwiceLeavesOneArchiveWithTheSecondText)
{
    ScopedTempFolder temp;
    const auto file = temp.getFolder().getChildFile ("Twice.vlm");

    ASSERT_TRUE (ProjectFile::write (file, "first", Encryption()).wasOk());
    ASSERT_TRUE (ProjectFile::write (file, "second", Encryption()).wasOk());

    juce::ZipFile zip (file);
    // Two entries here would mean that the second save had added to the archive instead of
    // replacing it.
    EXPECT_EQ (zip.getNumEntries(), 1);

    juce::String text;
    ASSERT_TRUE (ProjectFile::read (file, text).wasOk());
    EXPECT_EQ (ProjectFile::withoutSignature (text), "second");

    // Nothing but the project is left in the folder.
    EXPECT_EQ (temp.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counts hidden files as well, so a dot-named temporary left by a save would show up here
    // though the count above skips it.
    EXPECT_EQ (temp.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (ProjectFile, TheEntryCapIsAGenerousMultipleOfTheLargestProject)
{
    // Every box full: a beat of 32 tracks with every cell of every step set, long texts and
    // every box key; 999 arrangement rows with every cell used.
    juce::Array<juce::var> tracks;

    // 32 tracks of 64 numbers each. DynamicObject is reference counted, so wrapping the raw
    // pointer in a var makes the var its owner.
    for (int t = 0; t < 32; ++t)
    {
        juce::Array<juce::var> cells;

        for (int c = 0; c < 64; ++c)
            cells.add (c % 2 == 0 ? 127 : 99);

        auto* track = new juce::DynamicObject();
        track->setProperty ("n", 35 + t);
        track->setProperty ("d", cells);
        tracks.add (juce::var (track));
    }

    auto* beat = new juce::DynamicObject();
    beat->setProperty ("g", tracks);
    beat->setProperty ("s", 32);
    const juce::var fullBeat (beat);
    auto model = ProgramData::createDefault();

    for (auto& page : *model["pages"].getArray())
    {
        // The loops take references, so assigning to box at the end replaces the box inside the
        // model itself. A copy would leave the default model unfilled and the measured text far
        // too small.
        for (auto& box : *page.getArray())
        {
            auto* object = new juce::DynamicObject();
            // clone makes a deep copy, so each box has a beat of its own rather than sharing one
            // object.
            object->setProperty ("data", fullBeat.clone());

            // The phrase has 23 characters, so each of these texts is 230 long.
            for (const auto* key : { "name", "filePath", "fileName", "description" })
                object->setProperty (key, juce::String::repeatedString ("Funky Drum Loop 96 BPM ", 10));

            // Only the length of the printed number matters here, not whether the value makes
            // sense for its key.
            for (const auto* key : { "type", "icon", "color", "group", "output", "obpm", "length", "key", "instrument",
                                     "transpose", "tempoRatio", "stretch", "lpf", "hpf", "vol", "pan", "choke" })
                object->setProperty (key, 123.456789);

            box = juce::var (object);
        }
    }

    juce::Array<juce::var> rows;

    for (int row = 0; row < 999; ++row)
    {
        auto* object = new juce::DynamicObject();
        juce::Array<juce::var> loops, samples;

        for (int i = 0; i < 8; ++i)
            loops.add (row * 8 + i % 512 + 1);

        for (int i = 0; i < 4; ++i)
        {
            auto* cell = new juce::DynamicObject();
            cell->setProperty ("i", 512 - i);
            cell->setProperty ("v", 127);
            // A long fraction for the same reason as above: it makes the cell's text longer than a
            // short number would.
            cell->setProperty ("s", 0.123456789);
            samples.add (juce::var (cell));
        }

        object->setProperty ("l", loops);
        object->setProperty ("s", samples);
        rows.add (juce::var (object));
    }

    model.getDynamicObject()->setProperty ("timeline", rows);
    const auto text = StateText::write (model, juce::ValueTree ("settings"), {});
    const auto bytes = (juce::int64) text.getNumBytesAsUTF8();
    std::cout << "the largest project's text: " << bytes / 1024 << " KB\n";

    // The cap must lie between 4 and 16 times the measured size: a text of 10 MB would allow 40 to
    // 160 MB. When a new field makes projects larger, the lower bound is the one that fails first,
    // and the cap has to grow with it.
    EXPECT_GE (ProjectFile::maxEntryBytes, 4 * bytes) << "room to spare for any real project";
    EXPECT_LE (ProjectFile::maxEntryBytes, 16 * bytes) << "no room for an archive that only inflates";
}

TEST (ProjectFile, WhatASaveCutShortLeftIsGoneAfterTheNextSave)
{
    ScopedTempFolder temp;
    const auto file = temp.getFolder().getChildFile ("Song.vlm");

    // A save killed while writing leaves its hidden file beside the project.
    ASSERT_TRUE (temp.getFolder().getChildFile (".Song.vlm.tmp").replaceWithText ("half an archive"));
    // The save must succeed although the hidden name is already taken, and must not leave the old
    // bytes behind.
    ASSERT_TRUE (ProjectFile::write (file, "state", Encryption()).wasOk());

    // Without the ignoreHiddenFiles flag the listing includes dot files, so a surviving leftover
    // would make the size 2.
    const auto left = temp.getFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    ASSERT_EQ (left.size(), 1);
    EXPECT_EQ (left[0], file);
}

TEST (ProjectFile, ReadingFindsOnlyAnEntryNamedExactlyVelmorFile)
{
    ScopedTempFolder temp;
    const auto folder = temp.getFolder();
    const auto good = signedText ("state");

    // make puts the file under test at the path it is given, or does nothing for a missing file.
    // Where error stays null, only the failure itself is checked, not its wording.
    struct Case { const char* what; std::function<void (const juce::File&)> make; bool readable; const char* error = nullptr; };

    const std::vector<Case> cases {
        { "a path that does not exist", [] (const juce::File&) {}, false },
        { "an empty file", [] (const juce::File& f) { f.create(); }, false },
        { "a text file given the extension", [] (const juce::File& f) { f.replaceWithText ("hello"); }, false },
        { "the entry name in upper case", [good] (const juce::File& f) { writeZip (f, { { "VELMOR.FILE", good } }); }, false },
        { "the entry inside a folder", [good] (const juce::File& f) { writeZip (f, { { "dir/velmor.file", good } }); }, false },
        { "an entry whose directory claims 2 GB", [good] (const juce::File& f) { writeZip (f, { { "velmor.file", good } });
                                                                                   claimUncompressedSize (f, 0x7fffffffu); },
          false, "The project in the file is too large." },
        { "other entries around the entry", [good] (const juce::File& f) { writeZip (f, { { "readme.txt", "x" }, { "velmor.file", good }, { "z", "y" } }); }, true },
    };

    for (const auto& c : cases)
    {
        // The description becomes the file name, as in "an_empty_file.vlm", so descriptions must
        // be unique and free of slashes or one case would disturb another.
        const auto file = folder.getChildFile (juce::String (c.what).replaceCharacter (' ', '_') + ".vlm");
        c.make (file);

        juce::String text;
        const auto result = ProjectFile::read (file, text);
        EXPECT_EQ (result.wasOk(), c.readable) << c.what;

        if (c.error != nullptr)
        {
            EXPECT_EQ (result.getErrorMessage(), c.error) << c.what;
        }

        // A refused file must leave the text empty, and a readable one must give the entry
        // complete with its signature.
        EXPECT_EQ (text, c.readable ? good : juce::String()) << c.what;
    }
}

TEST (ProjectFile, AFolderAtTheTargetIsNotTouched)
{
    ScopedTempFolder temp;
    const auto target = temp.getFolder().getChildFile ("Folder.vlm");
    ASSERT_TRUE (target.createDirectory().wasOk());
    target.getChildFile ("inside").replaceWithText ("kept");

    // Replacing the target would destroy the folder's contents, so write has to refuse, and its
    // message must say that a folder is in the way.
    const auto result = ProjectFile::write (target, "state", Encryption());

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("folder"));
    EXPECT_EQ (target.getChildFile ("inside").loadFileAsString(), "kept");
    // A target whose parent folder does not exist is a failure too.
    EXPECT_TRUE (ProjectFile::write (temp.getFolder().getChildFile ("missing/x.vlm"), "state", Encryption()).failed());
}

TEST (ProjectFile, AFailedWriteKeepsThePreviousFile)
{
    ScopedTempFolder temp;
    const auto file = temp.getFolder().getChildFile ("Keep.vlm");
    ASSERT_TRUE (ProjectFile::write (file, "the old project", Encryption()).wasOk());
    const auto before = file.getSize();

    // A file size limit makes the next write fail half way, like a full disk.
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit (RLIMIT_FSIZE, &old);
    rlimit limited = old;
    // Only the soft limit is lowered. An unprivileged process cannot raise its hard limit again,
    // so touching that would make the restore fail. SIGXFSZ is ignored beforehand because its
    // default action ends the process; ignored, the write returns an error instead.
    limited.rlim_cur = 4096;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    // The fixed seed gives the same text on each run. Random letters carry about 4.7 bits each, so
    // 200,000 of them still need well over 100 KB when compressed, far beyond the 4096 bytes
    // allowed. A repetitive text could shrink below the limit and be saved.
    juce::Random random (7);
    juce::MemoryBlock letters (200000);

    for (size_t i = 0; i < letters.getSize(); ++i)
        letters[i] = (char) ('a' + random.nextInt (26));

    // The block has no terminating zero, so the length must be passed along.
    const juce::String big (static_cast<const char*> (letters.getData()), letters.getSize());

    const auto result = ProjectFile::write (file, big, Encryption());

    // The limit holds for the whole process, so it is lifted before any check can write output or
    // leave the test early. The signal handler comes back last, once no write can exceed the
    // limit.
    setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (file.getSize(), before);

    juce::String text;
    ASSERT_TRUE (ProjectFile::read (file, text).wasOk());
    EXPECT_EQ (ProjectFile::withoutSignature (text), "the old project");
    EXPECT_EQ (temp.getFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 1); // no temporary left
}

// A project whose archive fits in the stream's buffer reaches the disk in one write when the
// file is closed: a disk that fills anywhere in it used to leave a cut archive in the project's
// place, reported as saved.
TEST (ProjectFile, ASaveTheDiskCutsShortInItsLastBytesKeepsTheOlderProject)
{
    ScopedTempFolder temp;
    const auto file = temp / "Song.vlm";
    ASSERT_TRUE (ProjectFile::write (file, "the old project", Encryption()).wasOk());
    const auto before = velmor::test::fileBytes (file);

    // Many boxes and a long arrangement: about 24 KB once compressed.
    const auto text = velmor::test::randomLetters (40000, 3);
    const auto measured = temp / "measured.vlm";
    // A trial save with no limit gives the archive's size, from which the limits below are worked
    // out.
    ASSERT_TRUE (ProjectFile::write (measured, text, Encryption()).wasOk());
    const auto size = (rlim_t) measured.getSize();
    // Removed so that the folder listing in the loop finds nothing but the project.
    ASSERT_TRUE (measured.deleteFile());
    // Above 20,000 bytes the limits in the loop stay distinct and in rising order: a size of
    // 24,000 gives 1, 4096, 12,000, 19,904 and 23,999.
    ASSERT_GT (size, (rlim_t) 20000);
    ASSERT_LT (size, (rlim_t) ProjectFile::outputBufferSize) << "the whole archive waits in the buffer";

    // The cuts run from almost nothing written to a single missing byte, which is the case most
    // easily mistaken for a complete save.
    for (const auto limit : { (rlim_t) 1, (rlim_t) 4096, size / 2, size - 4096, size - 1 })
    {
        SCOPED_TRACE ((juce::int64) limit);
        juce::Result result = juce::Result::ok();
        {
            // The inner braces end the limit's lifetime before the checks run; result is declared
            // outside them so that it survives.
            velmor::test::FileSizeLimit full (limit);
            ASSERT_TRUE (full.active);
            result = ProjectFile::write (file, text, Encryption());
        }

        // EFBIG is the error the system gives for a write past the file size limit. Matching the
        // full message shows that the save failed for this reason and not for another.
        EXPECT_EQ (result.getErrorMessage(), "Writing the file failed: " + WholeFileWrite::describeError (EFBIG));
        EXPECT_TRUE (velmor::test::fileBytes (file) == before) << "the older project is kept byte for byte";
        EXPECT_EQ (velmor::test::folderListing (temp.get()), juce::StringArray ("Song.vlm")) << "no temporary is left";
    }

    // With room the same save goes through and reads back.
    ASSERT_TRUE (ProjectFile::write (file, text, Encryption()).wasOk());
    juce::String back;
    ASSERT_TRUE (ProjectFile::read (file, back).wasOk());
    EXPECT_EQ (ProjectFile::withoutSignature (back), text);
}

// The cut goes by position alone: 23 characters leave the first 3, exactly 20 leave nothing, and a
// shorter text gives an empty string rather than an error.
TEST (ProjectFile, SignatureIsTheLastTwentyCharacters)
{
    EXPECT_EQ (ProjectFile::withoutSignature ("abc" + juce::String::repeatedString ("1", 20)), "abc");
    EXPECT_EQ (ProjectFile::withoutSignature (juce::String::repeatedString ("1", 20)), "");
    EXPECT_EQ (ProjectFile::withoutSignature ("short"), "");
}

TEST (ProjectFile, StateCheckRefusesWhatCannotReplaceTheProject)
{
    const auto model = juce::JSON::toString (ProgramData::createDefault());
    // Building the element through XmlElement escapes the quotes in the JSON, so any data can be
    // tried. The element has no children and closes with "/>", which cases below replace to put
    // content inside it.
    auto stateWith = [] (const juce::String& data)
    {
        juce::XmlElement xml ("saveData");
        xml.setAttribute ("data", data);
        return xml.toString();
    };

    // 300,000 characters of opening tags with no closing one. The check has to return a failure
    // here; following each level by recursion could exhaust the stack.
    const auto deepXml = juce::String::repeatedString ("<a>", 100000);

    // ok is the expected verdict. The last case must pass: a ">" or "/>" inside quotes does not
    // end a tag, so a scan of the markup has to skip quoted values.
    struct Case { const char* what; juce::String text; bool ok; };
    const std::vector<Case> cases {
        { "a saved state", stateWith (model), true },
        { "empty text", "", false },
        { "not XML", "hello {", false },
        { "no data", "<saveData fileName=\"x.vlm\"/>", false },
        { "data that is not JSON", stateWith ("{\"pages\": [1,"), false },
        { "data nested without end", stateWith (juce::String::repeatedString ("[", 5000)), false },
        { "a model of 7 pages", stateWith ("{\"pages\":[[],[],[],[],[],[],[]]}"), false },
        { "elements nested 100,000 deep", deepXml, false },
        { "a processing instruction before text, on which JUCE's parser loops for ever", "<a><?x?>b</a>", false },
        { "the same inside a saved state", stateWith (model).replace ("/>", "><?x?>b</saveData>"), false },
        { "a document type whose entity holds one", "<!DOCTYPE s [<!ENTITY e \"<a><?x?>b</a>\">]>" + stateWith (model).replace ("/>", ">&e;</saveData>"), false },
        { "quoted '>' and '/>' in attributes", "<saveData x=\"a/>b\" y='>' data=\"" + stateWith (model).fromFirstOccurrenceOf ("data=\"", false, false), true },
    };

    // The check runs a second time to put its reason into the failure message.
    for (const auto& c : cases)
        EXPECT_EQ (ProjectFile::checkState (c.text).wasOk(), c.ok) << c.what << ": " << ProjectFile::checkState (c.text).getErrorMessage();

    // The list above only tells accepted from refused; this pins the reason. The refusal has to
    // come before JUCE's parser sees the text, or the call would not return.
    EXPECT_EQ (ProjectFile::checkState ("<a><?x?>b</a>").getErrorMessage(),
               "The project data is not readable: it holds a processing instruction or a declaration.");
}
