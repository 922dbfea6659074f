/*
 * Runs the sample-name analyser over the 758 reference loops and compares type, tempo and key with
 * the expected values of each row. Rows where the word rules give another type or key are listed
 * by number with the reading they do give, so a change in rule order shows up in either direction.
 * Paths are first rewritten with "/" separators, because the folder rules read those. A second
 * pass uses the paths as written, to separate what comes from the file name from what comes from
 * the folders.
 */
#include "analysis/SampleNameTools.h"
#include "diagnostics/TestLoops.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/** What the word rules give for a reference row whose expectation they do not meet,
    and which rule decides. Tempos always agree; the expected tempo is checked too. */
struct RuleReading
{
    // Holds the exact result expected from the rules, not a tolerance. An empty key means that no
    // key may be found, and the reason is used only in failure messages.
    int type;
    const char* key;
    const char* why;
};

// Rows are numbered from 1 in table order.
const std::map<int, RuleReading> rowsTheRulesReadDifferently {
    { 61, { 104, "", "the ambience word 'texture' is tested before 'fx'" } },
    { 193, { 104, "", "the ambience word 'atmos' is tested before 'fx'" } },
    { 305, { 97, "", "'impact' gives the impact type; the row expects none" } },
    { 318, { 102, "", "'glitch' is tested before 'perc'" } },
    { 368, { 0, "", "no type word in 'ASS009_19_Text' nor in its folders; 'text' is no effect word" } },
    { 392, { 103, "", "'hit' beside 'orch' is skipped, and 'tape' is tested before 'orch_hit'" } },
    { 399, { 103, "", "'tape' is tested before 'click'" } },
    { 428, { 103, "", "'tape' is tested before 'timpani'" } },
    { 429, { 103, "", "'tape' is tested before 'timp'" } },
    { 436, { 101, "", "'revers' gives the reverse type; folders ('Reverse Crash') count only for no type, drums or percussion" } },
    { 466, { 103, "", "'vinyl' is tested before 'perc'" } },
    { 469, { 5, "", "'chat' marks a hi-hat, and the hi-hat rule finds no closed word ('close', 'clsd', 'cl') in it" } },
    { 470, { 0, "", "no type word in the name, its folders or its last two folders" } },
    { 477, { 48, "D#", "key names are searched in list order: 'D#' comes before 'Gm'; the second search finds 'F', not longer" } },
    { 512, { 1, "D", "'full' marks drums; '8' and 'testing' give nothing and 'bass_vs_kick' is passed over" } },
    { 517, { 1, "", "with a tempo, 'drum' marks a drum loop before the hi-hat words" } },
    { 518, { 1, "", "with a tempo, 'drum' marks a drum loop before the hi-hat words" } },
    { 520, { 1, "", "with a tempo and no key, 'break' marks a drum loop" } },
    { 533, { 3, "F", "no type word in the name or its folders; the last two folders 'bass_vs_kick_8' hold 'kick' beside 'bass'" } },
    { 558, { 1, "", "'full' marks drums, and the folder 'CT2_DRUM_LOOPS' keeps them drums" } },
    { 560, { 1, "", "'full' marks drums, and the folder 'CT2_DRUM_LOOPS' keeps them drums" } },
    { 562, { 1, "", "'full' marks drums, and the folder 'CT2_DRUM_LOOPS' keeps them drums" } },
    { 563, { 4, "", "'snare' is tested before 'kick'" } },
    { 565, { 1, "", "no type word in the name; the folder 'CT2_DRUM_LOOPS' gives drums" } },
    { 587, { 91, "", "'scratch' is tested before 'bass'" } },
    { 590, { 1, "", "no type word in the name; the folder 'DI1_DRUM_LPS' gives drums" } },
    { 591, { 1, "", "with a tempo, 'drum' marks a drum loop before 'kick'" } },
    { 592, { 1, "", "no type word in the name; the folder 'DI1_DRUM_LPS' gives drums" } },
    { 593, { 1, "", "no type word in the name; the folder 'DI1_DRUM_LPS' gives drums" } },
    { 595, { 1, "", "no type word in the name; the folder 'DI1_DRUM_LPS' gives drums" } },
    { 616, { 88, "G#", "'noise' gives the noise type; the bass folder counts only for no type, drums or percussion" } },
    { 669, { 23, "Ebm", "the vocal words are tested before 'fx'" } },
    { 670, { 94, "Cm", "'chord' together with 'syn' gives the synth-stab type" } },
    { 671, { 23, "Dm", "the vocal words are tested before 'fx'" } },
    { 676, { 94, "Fm", "'chord' together with 'syn' gives the synth-stab type" } },
    { 682, { 94, "Fm", "'chord' together with 'syn' gives the synth-stab type" } },
    { 683, { 94, "Gm", "'chord' together with 'syn' gives the synth-stab type" } },
    { 685, { 50, "A", "'pad' gives the pad type" } },
    { 687, { 3, "", "no type word in the name or its folders; the last two folders 'bass_vs_kick_LOOPS' read as a kick" } },
    { 688, { 32, "C#", "'rhode' gives the Rhodes type" } },
    { 689, { 21, "C", "'pian' gives the piano type" } },
    { 694, { 3, "G", "no type word in the name or its folders; the last two folders 'bass_vs_kick_LOOPS' read as a kick" } },
    { 695, { 48, "G", "'arp' gives the arpeggio type" } },
    { 697, { 48, "G", "'arp' gives the arpeggio type" } },
    { 699, { 45, "", "'rid' gives the ride type" } },
    { 700, { 1, "", "with a tempo and no key, 'break' marks a drum loop" } },
    { 701, { 1, "", "with a tempo and no key, 'break' marks a drum loop" } },
    { 702, { 1, "", "with a tempo and no key, 'break' marks a drum loop" } },
    { 703, { 1, "F", "'full' marks drums" } },
    { 709, { 1, "", "with a tempo and no key, 'fill' marks a drum loop" } },
    { 720, { 97, "", "'hit' gives the impact type" } },
    { 721, { 22, "C#", "no type word in the name; the folder 'SOUNDS_AND_FX' gives the effect type" } },
    { 722, { 52, "", "'bell' gives the bell type" } },
    { 723, { 97, "F#", "'hit' gives the impact type" } },
    { 742, { 23, "", "the vocal words are tested before 'revers'" } },
    { 751, { 23, "Am", "the vocal words decide first ('vox_chop' is a vocal), so no rule reaches the vocal-chop type" } },
    { 758, { 16, "C", "the bass rule sees 'syn' (in the prefix 'SYN') and gives synth bass before 'sub' is tested" } },
};

/** The rows were written on a machine with drive letters and backslashes; on this
    system the same files have "/"-separated paths, which the folder rules read. */
juce::String asSeenHere (const juce::String& writtenPath)
{
    // Turns "D:\Loops\Kick.wav" into "/Volumes/D/Loops/Kick.wav". The first part takes the text
    // before the first colon and the second the text after it, where the backslashes are replaced.
    // A path without a colon would go whole into the first part and keep its backslashes.
    return "/Volumes/" + writtenPath.upToFirstOccurrenceOf (":", false, false)
         + writtenPath.fromFirstOccurrenceOf (":", false, false).replaceCharacter ('\\', '/');
}

juce::String describe (int row, const SampleInfo& loop, const NameInfo& info)
{
    // The expected values are those of the reference table, even for a listed row; the reading
    // from the list is checked separately.
    return "row " + juce::String (row) + " " + loop.path + ": got type " + juce::String ((int) info.type) + " bpm "
         + juce::String (info.bpm) + " key '" + info.key + "', expected type " + juce::String (loop.type) + " bpm "
         + juce::String (loop.bpm) + " key '" + loop.key + "'";
}

TEST (ReferenceRows, AnalyserReadsEveryRowAsExpectedOrAsTheRulesSay)
{
    const SampleNameTools tools;
    const auto& loops = TestLoops::getInstance().loops;
    // Stops the test when the row count changes, since an inserted or removed row would shift the
    // numbers that the list above relies on.
    ASSERT_EQ (loops.size(), 758u);
    int row = 0;

    for (const auto& loop : loops)
    {
        // Incremented before use, so the first loop is row 1, as in the list.
        ++row;
        const auto info = tools.getNameInfo (asSeenHere (loop.path), 100);
        const auto what = describe (row, loop, info);
        // Stands before the branch because the tempo must match for listed rows too.
        EXPECT_EQ (info.bpm, loop.bpm) << what;

        if (const auto known = rowsTheRulesReadDifferently.find (row); known != rowsTheRulesReadDifferently.end())
        {
            const auto& reading = known->second;
            EXPECT_EQ ((int) info.type, reading.type) << what << " (" << reading.why << ")";
            EXPECT_EQ (info.key, juce::String (reading.key)) << what << " (" << reading.why << ")";
            // A listed row has to differ in type or key. When a rule change makes both match the
            // table, this fails, so the list cannot keep entries that are no longer exceptions.
            // The two checks before it fail if the reading changes in some other way.
            EXPECT_FALSE ((int) info.type == loop.type && info.key == loop.key) << what << ": now matches, take it off the list";
        }
        else
        {
            EXPECT_EQ ((int) info.type, loop.type) << what;
            EXPECT_EQ (info.key, loop.key) << what;
        }
    }

    // An entry numbered past the end would never be looked up by the loop above, so it would go
    // unnoticed without this check.
    for (const auto& [listed, reading] : rowsTheRulesReadDifferently)
        EXPECT_LE (listed, (int) loops.size()) << reading.why;
}

TEST (ReferenceRows, WrittenFormReadsTheFileNameAndNoFolders)
{
    // With backslashes only the file name is read: its key and its own tempo, no folder tempo.
    const SampleNameTools tools;

    for (const auto& loop : TestLoops::getInstance().loops)
    {
        // Takes the text after the last backslash, or the whole path if there is none.
        const auto fileName = loop.path.fromLastOccurrenceOf ("\\", false, false);
        const auto written = tools.getNameInfo (loop.path, 100);

        // Both forms must give the same key, which shows that folder names add nothing to it.
        EXPECT_EQ (written.key, tools.getNameInfo (asSeenHere (loop.path), 100).key) << loop.path;
        // Compared with the tempo of the bare file name, not with the "/" form, since that one may
        // take its tempo from a folder. Both calls pass the same 100, so they work from equal
        // input.
        EXPECT_EQ (written.bpm, tools.getBpmFromName (fileName, 100)) << loop.path;
        // The leading "/" makes the bare name a path without any named folder, so the type can
        // come only from words in the file name. A row such as 565, whose type comes from the
        // folder 'CT2_DRUM_LOOPS', therefore need not have the same type here as in the first
        // test.
        EXPECT_EQ (written.type, tools.getNameInfo ("/" + fileName, 100).type) << loop.path;
    }
}
} // namespace
