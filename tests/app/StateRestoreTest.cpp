/*
 * Checks that a processor's settings and model come back from its saved state, and what happens
 * when that state is damaged, incomplete, out of range or set aside for a project named on the
 * command line. A typical test fills one processor, takes its state as a memory block or as text,
 * and gives it to a second one whose alerts are collected. Settings are compared as text, since a
 * value may return from XML with another type. The helpers produce settings that differ from the
 * defaults, so a value that was lost or left over shows up.
 */
#include "app/CustomStandalone.h"
#include "app/PluginProcessor.h"
#include "project/ProjectFile.h"
#include "project/ProjectFileHandler.h"
#include "state/Ids.h"
#include "support/MessagePump.h"
#include "support/ProjectFixture.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
// Goes through the same call a plugin host uses to save, so the block carries the closing zero
// byte as well as the text.
juce::MemoryBlock stateOf (ZBAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (ZBAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

void restoreText (ZBAudioProcessor& p, const juce::String& text)
{
    juce::MemoryBlock block;
    // writeString adds the closing zero byte. The stream is a temporary on purpose: it trims the
    // block to the written length when it is destroyed, which is at the end of this statement.
    juce::MemoryOutputStream (block, false).writeString (text);
    restore (p, block);
}

// Written on one line, so two models can be compared as plain strings.
juce::String modelJson (ZBAudioProcessor& p) { return juce::JSON::toString (p.context.data, true); }

/** A processor whose delayed calls never run and whose alerts are collected once posted. */
struct Restorable
{
    Restorable()
    {
        processor.callAfterDelay = [] (int, std::function<void()>) {};
        // The hook captures this object, so a Restorable must not be copied or moved once it is
        // built.
        processor.alert = [this] (const juce::String& title, const juce::String& text) { alerts.add (title + "|" + text); };
    }

    ZBAudioProcessor processor;
    juce::StringArray alerts;
};

/** A value unlike the default for each kind of saved setting. */
juce::var changedValue (const juce::Identifier& id, const juce::var& current)
{
    // The type decides how a value is changed, so that the result keeps its type and the restore
    // treats it like a real setting.
    if (current.isBool())
        return ! (bool) current;

    if (current.isDouble())
        return (double) current + 17.25;

    if (current.isInt() || current.isInt64())
        return (int) current + (id == id_pageNo ? 5 : 3);

    // The name of the setting is part of the text, so two text settings that were swapped would
    // not compare equal.
    return current.toString() + " changed " + id.toString();
}
/** The last project's settings in `p`: every saved setting unlike its default (solos and mutes
    all on among them), as a restore of such a project leaves them; returns them as text. */
std::map<juce::String, juce::String> giveChangedSettings (ZBAudioProcessor& p)
{
    ZBAudioProcessor source;
    source.callAfterDelay = [] (int, std::function<void()>) {};

    for (const auto& id : source.stateSettingIds)
        source.settings.setProperty (id, changedValue (id, source.settings[id]), nullptr);

    // Goes through a full restore instead of writing to the settings directly, so values derived
    // from them, such as which tracks play, are updated too.
    restore (p, stateOf (source));

    std::map<juce::String, juce::String> values;

    // Read back from the target and not from the source, so the result is what the restore really
    // left there.
    for (const auto& id : p.stateSettingIds)
        values[id.toString()] = p.settings[id].toString();

    return values;
}

/** The settings of a processor as construction leaves them, as text. */
std::map<juce::String, juce::String> defaultSettings()
{
    ZBAudioProcessor fresh;
    std::map<juce::String, juce::String> values;

    for (const auto& id : fresh.stateSettingIds)
        values[id.toString()] = fresh.settings[id].toString();

    return values;
}

// Picks the settings by the start of their names, so a mute or solo added to the saved list is
// covered without a change here.
std::vector<juce::Identifier> muteAndSoloIds()
{
    std::vector<juce::Identifier> ids;

    for (const auto& id : ZBAudioProcessor::getStateSettingIds())
        if (id.toString().startsWith ("mute") || id.toString().startsWith ("solo"))
            ids.push_back (id);

    return ids;
}
} // namespace

TEST (StateRestore, EverySavedSettingAndTheModelSurviveARoundTrip)
{
    ZBAudioProcessor source;
    source.callAfterDelay = [] (int, std::function<void()>) {};
    // Pins the number of saved settings, so one that is added or dropped is noticed here.
    ASSERT_EQ (source.stateSettingIds.size(), 44u);

    std::map<juce::String, juce::String> expected;

    for (const auto& id : source.stateSettingIds)
    {
        // A setting that is not there would read as a void value, and changedValue would quietly
        // turn it into text.
        ASSERT_TRUE (source.settings.hasProperty (id)) << id.toString();
        const auto value = changedValue (id, source.settings[id]);
        source.settings.setProperty (id, value, nullptr);
        // Booleans are spelled out as 1 and 0, the form in which they are compared after the
        // restore.
        expected[id.toString()] = value.isBool() ? juce::String ((bool) value ? "1" : "0") : value.toString();
    }

    velmor::test::setBox (source.context, 70, { { id_type, 6 }, { id_name, "Loop \"A\" <1>" }, { id_filePath, "/x/a.wav" } });

    const auto block = stateOf (source);
    const auto model = modelJson (source); // saving made the box paths relative, as "relativePaths" now asks
    const auto text = juce::String::fromUTF8 ((const char*) block.getData());
    // The window scale and the theme stay out of the state. The theme is looked for both as a JSON
    // key and as an XML attribute.
    EXPECT_FALSE (text.contains ("windowScale"));
    EXPECT_FALSE (text.contains ("\"theme\"") || text.contains (" theme="));
    EXPECT_EQ (text, source.getSaveData (true)) << "the holder's copy and a project file carry the same text";

    Restorable target;
    restore (target.processor, block);

    for (const auto& id : source.stateSettingIds)
        EXPECT_EQ (target.processor.settings[id].toString(), expected[id.toString()]) << id.toString();

    EXPECT_EQ (modelJson (target.processor), model);
    EXPECT_TRUE (model.contains ("../")) << "the path was stored relative";
    EXPECT_TRUE (target.alerts.isEmpty());
}

TEST (StateRestore, TheStateIsAppendedBehindBytesAlreadyInTheBlock)
{
    ZBAudioProcessor p;
    juce::MemoryBlock block ("abc", 3);
    p.getStateInformation (block);

    // Three bytes were there before and one closes the text, so more than four means that some
    // state was written between them.
    ASSERT_GT (block.getSize(), 4u);
    // The length is given because no zero byte follows the three letters.
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) block.getData(), 3), "abc");
    EXPECT_EQ (block[block.getSize() - 1], 0) << "the text ends in one zero byte";
    // Read without a length, from behind the old bytes up to the closing zero.
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) block.getData() + 3).startsWith ("<?xml"));
}

TEST (StateRestore, ADamagedStateIsRefusedWithAnAlertAndChangesNothing)
{
    auto sevenPages = ProgramData::createDefault();
    // Leaves seven pages of the default eight, so the data is valid JSON of the wrong shape.
    sevenPages[id_pages].getArray()->remove (0);

    // Wraps the data in a state that is otherwise complete. Its file name and page 4 differ from
    // the target's, so they would show if part of a refused state were applied.
    const auto stateWith = [] (const juce::String& data)
    {
        juce::ValueTree state ("saveData");
        state.setProperty (id_data, data, nullptr);
        state.setProperty (id_version, 1, nullptr);
        state.setProperty (id_fileName, "Other.vlm", nullptr);
        state.setProperty (id_pageNo, 4, nullptr);
        return state.toXmlString();
    };

    struct Case { const char* what; juce::String text; };
    const Case cases[] {
        { "not XML", "this is not a state" },
        { "no data", R"(<?xml version="1.0"?><saveData version="1" fileName="Other.vlm" pageNo="4"/>)" },
        { "data not JSON", stateWith ("{\"pages\":") },
        { "not 8 x 64", stateWith (juce::JSON::toString (sevenPages)) },
        { "a processing instruction before text, on which JUCE's parser loops for ever", "<a><?x?>b</a>" },
    };

    for (const auto& c : cases)
    {
        Restorable r;
        auto& p = r.processor;
        velmor::test::setBox (p.context, 1, { { id_type, 7 }, { id_name, "Mine" } });
        p.settings.setProperty (id_fileName, "Mine.vlm", nullptr);
        // Taken after the box is set, so the comparison below proves that the user's own content
        // stays.
        const auto before = modelJson (p);

        EXPECT_FALSE (p.loadData (c.text, {})) << c.what;
        // The same text goes in twice, first through loadData, which reports the refusal by its
        // result, then as a saved session. A single alert is expected for the two.
        restoreText (p, c.text);
        // The alert arrives through the message loop, not during the call, so it is waited for.
        velmor::test::pumpMessagesUntil ([&] { return ! r.alerts.isEmpty(); }, 2000);

        EXPECT_EQ (modelJson (p), before) << c.what;
        EXPECT_EQ (p.settings[id_fileName].toString(), "Mine.vlm") << c.what;
        EXPECT_EQ ((int) p.settings[id_pageNo], 0) << c.what;
        ASSERT_EQ (r.alerts.size(), 1) << c.what;
        EXPECT_TRUE (r.alerts[0].startsWith ("Project Not Loaded|The last session could not be loaded: ")) << r.alerts[0];
    }
}

TEST (StateRestore, DerivedValuesFollowTheRestoredSettings)
{
    struct Case { const char* fileName; const char* newProjectName; };
    // The new project name is the file name without its .vlm ending, and only that ending goes:
    // "Live.Set.vlm" keeps its inner dot. A name without the ending, or with nothing before it,
    // gives an empty name.
    const Case cases[] { { "Live.Set.vlm", "Live.Set" }, { "Song", "" }, { ".vlm", "" } };

    for (const auto& c : cases)
    {
        ZBAudioProcessor source;
        source.settings.setProperty (id_fileName, c.fileName, nullptr);
        source.settings.setProperty ("soloSample2", true, nullptr);

        Restorable target;
        restore (target.processor, stateOf (source));

        EXPECT_EQ (target.processor.settings[id_newProjectName].toString(), c.newProjectName) << c.fileName;

        const auto& plays = target.processor.context.trackPlays;
        // Stops the test here if the size is wrong, since the loop below reads twelve entries.
        ASSERT_EQ (plays.size(), 12);

        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (plays[i], i == 9) << c.fileName << " track " << i;
    }
}

TEST (StateRestore, RestoredSettingsAreHeldToTheirRanges)
{
    // The identifier is held by reference, so it has to be one of the lasting constants and not a
    // temporary.
    struct Case { const juce::Identifier& id; juce::var stored; juce::String restored; };

    // Two rounds, as each setting is stored once per project.
    const std::vector<std::vector<Case>> rounds {
        { { id_minTimelineLen, 100000, "999" }, { id_bpm, 1e9, "200" }, { id_timeSigNumerator, 0, "1" },
          { id_timeSigDenominator, -3, "1" }, { id_timelineStart, -1, "0" }, { id_timelineEnd, 1e300, "999" },
          { id_pageNo, 12, "7" }, { id_sampleMasterVol, 100000, "200" } },
        { { id_minTimelineLen, 1, "16" }, { id_bpm, 120, "120" }, { id_timeSigNumerator, 9999, "32" },
          { id_timeSigDenominator, 8, "8" }, { id_timelineStart, 5000, "998" }, { id_timelineEnd, "abc", "0" },
          { id_pageNo, 3, "3" }, { id_sampleMasterVol, -40, "0" } },
    };

    for (const auto& cases : rounds)
    {
        ZBAudioProcessor source;
        source.callAfterDelay = [] (int, std::function<void()>) {};
        // Takes the timeline out of the model, so the parser check at the end runs on a project
        // that brings none.
        source.context.data.getDynamicObject()->removeProperty (id_timeline);

        for (const auto& c : cases)
            source.settings.setProperty (c.id, c.stored, nullptr);

        Restorable target;
        restore (target.processor, stateOf (source));

        for (const auto& c : cases)
            EXPECT_EQ (target.processor.settings[c.id].toString(), c.restored) << c.id.toString() << " " << c.stored.toString();

        // Even a stored minimum length of 100000 may not make the parser produce more than 999
        // entries.
        EXPECT_LE (target.processor.context.timelineParser.parseTimeline (120).size(), 999);
    }
}

TEST (StateRestore, AnyVersionIsReadTheSameWay)
{
    ZBAudioProcessor source;
    source.settings.setProperty (id_pageNo, 6, nullptr);
    const auto text = source.getSaveData (false);

    // The closing quote in the search text matters: it matches the state's version="1" but not the
    // version="1.0" of the XML declaration.
    for (const auto& variant : { text.replace ("version=\"1\"", "version=\"2\""), text.replace ("version=\"1\"", "") })
    {
        Restorable target;
        ASSERT_TRUE (target.processor.loadData (variant, {}));
        EXPECT_EQ ((int) target.processor.settings[id_pageNo], 6);
    }
}

TEST (StateRestore, RelativePathsFollowTheFolderTheProjectLiesInNow)
{
    ZBAudioProcessor source;
    source.settings.setProperty (id_relativePaths, true, nullptr);
    source.settings.setProperty (id_docFolder, "/old/place", nullptr);
    const auto text = source.getSaveData (true);

    Restorable moved;
    // The second argument is the folder the project was opened from, and it takes the place of the
    // stored one.
    ASSERT_TRUE (moved.processor.loadData (text, "/new/place"));
    EXPECT_EQ (moved.processor.settings[id_docFolder].toString(), "/new/place");

    Restorable noFolder;
    // With no folder given, as when a session is restored, the stored one stays.
    ASSERT_TRUE (noFolder.processor.loadData (text, {}));
    EXPECT_EQ (noFolder.processor.settings[id_docFolder].toString(), "/old/place");
}

TEST (StateRestore, AProjectNamedOnTheCommandLineReplacesTheSavedState)
{
    velmor::test::ScopedTempFolder temp;
    const auto folder = temp.getFolder().getChildFile ("My Songs");
    ASSERT_TRUE (folder.createDirectory());

    ZBAudioProcessor author;
    author.settings.setProperty (id_fileName, "Name Inside.vlm", nullptr);
    author.settings.setProperty (id_pageNo, 2, nullptr);
    velmor::test::setBox (author.context, 5, { { id_type, 7 }, { id_name, "From file" } });
    // The capital ending shows that the check for a project file ignores case. The name differs
    // from the one stored inside, so it can be told which of them wins.
    const auto project = folder.getChildFile ("Live.Set.VLM");
    ASSERT_TRUE (ProjectFile::write (project, author.getSaveData (true), author.context.encryption).wasOk());

    ZBAudioProcessor session;
    session.settings.setProperty (id_pageNo, 7, nullptr);
    const auto saved = stateOf (session);

    Restorable r;
    // A flag, a folder and a file that does not exist are passed over, and the fourth argument is
    // the first that names an existing project.
    r.processor.launchArguments = { "--flag", folder.getFullPathName(), folder.getChildFile ("none.vlm").getFullPathName(),
                                    project.getFullPathName() };
    restore (r.processor, saved);

    EXPECT_TRUE (r.processor.commandLineProjectTaken);
    EXPECT_EQ (r.processor.settings[id_fileName].toString(), "Live.Set.VLM");
    EXPECT_EQ (r.processor.settings[id_newProjectName].toString(), "Live.Set");
    EXPECT_EQ ((int) r.processor.settings[id_pageNo], 2);
    // setBox counts boxes from 1, so box 5 lies at index 4 of the first page.
    EXPECT_EQ (r.processor.context.data[id_pages][0][4][id_name].toString(), "From file");

    // A file that is no project leaves the saved session in use, with a word to the user.
    const auto broken = folder.getChildFile ("Broken.vlm");
    ASSERT_TRUE (broken.replaceWithText ("not a zip archive"));

    Restorable fallback;
    // The readable project comes second on purpose: the first project file found settles the
    // matter even if it cannot be read.
    fallback.processor.launchArguments = { broken.getFullPathName(), project.getFullPathName() };
    restore (fallback.processor, saved);
    velmor::test::pumpMessagesUntil ([&] { return ! fallback.alerts.isEmpty(); }, 2000);

    // The argument counts as taken although the file failed, and the session's page 7 shows that
    // the saved state was used.
    EXPECT_TRUE (fallback.processor.commandLineProjectTaken);
    EXPECT_EQ ((int) fallback.processor.settings[id_pageNo], 7) << "the saved session, not a later argument";
    ASSERT_EQ (fallback.alerts.size(), 1);
    EXPECT_TRUE (fallback.alerts[0].startsWith ("Project Not Loaded|The file 'Broken.vlm' could not be loaded: "));
}

// Started from a project's folder, "Velmor Live.vlm" names the project as its full path does, and
// as the same words given to a later launch do.
TEST (StateRestore, ARelativeProjectPathIsReadAgainstTheWorkingFolder)
{
    velmor::test::ScopedTempFolder temp;
    const auto songs = temp.getFolder().getChildFile ("My Songs");
    // Creates "My Songs" as well, since createDirectory makes missing parent folders.
    ASSERT_TRUE (songs.getChildFile ("Drafts").createDirectory());

    ZBAudioProcessor author;
    velmor::test::setBox (author.context, 5, { { id_type, 7 }, { id_name, "From file" } });
    const auto project = songs.getChildFile ("Live.Set.VLM");
    ASSERT_TRUE (ProjectFile::write (project, author.getSaveData (true), author.context.encryption).wasOk());

    ZBAudioProcessor session;
    const auto saved = stateOf (session);

    struct Row { const char* shows; juce::File folder; juce::String argument; };
    const Row rows[] {
        { "a name in the working folder", songs, "Live.Set.VLM" },
        { "a path below it", temp.getFolder(), "My Songs/Live.Set.VLM" },
        { "a path through its parent", songs.getChildFile ("Drafts"), "../Live.Set.VLM" },
        { "a path from the folder itself", songs, "./Live.Set.VLM" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.shows);
        Restorable r;
        r.processor.launchArguments = { "--flag", row.argument };
        // Stands in for the folder the program was started from, so the test need not change the
        // working folder of the whole process.
        r.processor.launchFolder = row.folder;
        restore (r.processor, saved);

        EXPECT_TRUE (r.processor.commandLineProjectTaken);
        EXPECT_EQ (r.processor.settings[id_fileName].toString(), "Live.Set.VLM");
        EXPECT_EQ (r.processor.context.data[id_pages][0][4][id_name].toString(), "From file");
        EXPECT_TRUE (r.alerts.isEmpty());

        // A later launch from the same folder hands over the same file.
        const auto handedOver = juce::CustomStandaloneFilterApp::commandLineToHandOver ({ row.argument }, row.folder);
        // The space in "My Songs" calls for quotes around the path, and they are taken off before
        // the files are compared.
        EXPECT_EQ (juce::File (handedOver.unquoted()), project);
    }
}

// A file written by another tool, or before a setting was saved, lacks some settings: each takes
// its default, never the value the last project left (a solo of the last project silenced this
// one, in playback and in the render).
TEST (StateRestore, ASettingTheStateLacksTakesItsDefault)
{
    struct Row { const char* what; std::vector<juce::Identifier> lacking; };
    // Each row removes a group of settings that belong together. The last removes every saved
    // setting, which leaves the model alone.
    const std::vector<Row> rows {
        { "no mute or solo", muteAndSoloIds() },
        { "no markers and no loop", { id_timelineStartActive, id_timelineStart, id_timelineEndActive, id_timelineEnd, id_timelineLoop } },
        { "no length, tempo or metre", { id_minTimelineLen, id_bpm, id_timeSigNumerator, id_timeSigDenominator } },
        { "no notes, volume or page", { id_projectNotes, id_sampleMasterVol, id_pageNo, id_strictMode } },
        { "the model alone", ZBAudioProcessor::getStateSettingIds() },
    };
    const auto defaults = defaultSettings();

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Restorable target;
        auto& p = target.processor;
        // The target starts out with the last project's values, so a setting that is not reset
        // shows that old value instead of its default.
        const auto last = giveChangedSettings (p);

        // This project's file: the model and every setting but the lacking ones.
        ZBAudioProcessor author;
        author.callAfterDelay = [] (int, std::function<void()>) {};
        velmor::test::setBox (author.context, 9, { { id_type, 7 }, { id_name, "Mine" } });
        auto state = juce::parseXML (author.getSaveData (true));
        ASSERT_NE (state, nullptr);

        for (const auto& id : p.stateSettingIds)
            state->setAttribute (id, last.at (id.toString()));

        for (const auto& id : row.lacking)
            state->removeAttribute (id);

        ASSERT_TRUE (p.loadData (state->toString(), {}));
        EXPECT_EQ (p.context.data[id_pages][0][8][id_name].toString(), "Mine");

        for (const auto& id : p.stateSettingIds)
        {
            const bool lacking = std::find (row.lacking.begin(), row.lacking.end(), id) != row.lacking.end();
            // A lacking setting must equal the default and a stored one the last project's value.
            // The two differ for each setting, so one cannot pass for the other.
            const auto& expected = (lacking ? defaults : last).at (id.toString());
            EXPECT_EQ (p.settings[id].toString(), expected) << id.toString() << (lacking ? " (lacking)" : "");
        }

        // Every track sounds once no solo and no mute is left; with all of them on, none does.
        const bool noSolo = std::find (row.lacking.begin(), row.lacking.end(), juce::Identifier ("soloGroup6")) != row.lacking.end();
        ASSERT_EQ (p.context.trackPlays.size(), 12);

        for (int track = 0; track < 12; ++track)
            EXPECT_EQ (p.context.trackPlays[track], noSolo) << "track " << track;
    }
}

// File > New Project starts from the defaults; only the project's folder stays, so Save As opens
// where the last project lay.
TEST (StateRestore, ANewProjectStartsFromTheDefaults)
{
    Restorable r;
    auto& p = r.processor;
    // Answers yes at once, so the whole command runs inside the event call below and needs no
    // message loop.
    p.confirm = [] (const juce::String&, const juce::String&, const juce::String&, std::function<void (bool)> done) { done (true); };
    // Declared after the processor it works on, so it is destroyed first.
    ProjectFileHandler handler { p };
    const auto last = giveChangedSettings (p);
    const auto defaults = defaultSettings();
    // Makes sure that a solo is on beforehand. Otherwise the check that every track plays at the
    // end would prove nothing.
    ASSERT_EQ (last.at ("soloGroup6"), "1");

    p.context.modalEvents.next (ModalTypes::fileNew);

    for (const auto& id : p.stateSettingIds)
    {
        // The folder is the one setting expected to keep the last project's value.
        const auto& expected = (id == id_docFolder ? last : defaults).at (id.toString());
        EXPECT_EQ (p.settings[id].toString(), expected) << id.toString();
    }

    EXPECT_EQ (p.settings[id_newProjectName].toString(), "New Project");

    for (int track = 0; track < 12; ++track)
        EXPECT_TRUE (p.context.trackPlays[track]) << "track " << track;
}
