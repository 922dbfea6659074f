/*
 * Checks the filter state apart from the bar that edits it. The state's apply takes files and
 * analysis records in matching order and gives back the indices it keeps. The bar holds such a
 * state and passes it to onFilterChanged after an edit; the fixture collects what arrives, so the
 * number of notifications is checked as well as their content. Buttons report during the call,
 * text fields by a posted message, hence the message pumping before their results are read.
 */
#include "ui/explorer/MediaExplorerFilter.h"

#include "analysis/Instruments.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// Group 1 is the default, so a record passes a filter for group 2 only when a case asks for it.
MediaExplorerFileData analysed (bool loop, int bpm = 0, int type = 0, const char* key = "", int group = 1)
{
    MediaExplorerFileData d;
    d.parsed = true;
    d.isLoop = loop;
    d.bpm = bpm;
    d.type = type;
    d.key = key;
    d.group = group;
    return d;
}

constexpr int kickType = 3;   // a sample type whose instrument is "Kick"

TEST (MediaExplorerFilterState, Table)
{
    // The table's kick rows rest on this type; checking it first keeps a changed instrument table
    // from looking like a filter failure.
    ASSERT_EQ (getInstrumentDisplayName (getInstrumentForType (kickType)), "Kick");

    const std::vector<juce::File> files { juce::File ("/m/808 Kick Hard.wav"), juce::File ("/m/punchy 808.wav"),
                                          juce::File ("/m/kick 909.wav"), juce::File ("/m/loop 119.wav"),
                                          juce::File ("/m/loop 120.wav"), juce::File ("/m/hit.wav"),
                                          juce::File ("/m/raw.wav") };
    // Runs parallel to `files`. Entries 0 and 6 are not analysed, 1, 2 and 5 are one-shots, 3 and
    // 4 are loops.
    const std::vector<MediaExplorerFileData> records { {}, analysed (false, 0, kickType), analysed (false),
                                                       analysed (true, 119, 0, "Am", 2), analysed (true, 120, 0, "C"),
                                                       analysed (false, 130), {} };

    struct Row
    {
        const char* what;
        MediaExplorerFilterState state;
        std::vector<int> kept;
    };

    const auto state = [] (auto setup) { MediaExplorerFilterState s; setup (s); return s; };

    // Each word may match the name or the analysed instrument, but all must match: punchy 808
    // passes "kick 808" through its instrument, while kick 909 has no 808. Tempo limits bind
    // analysed loops alone, so the one-shot at 130 passes bpmMax 119. Files without analysis pass
    // the key, instrument, group and loop filters but fail oneShots when it is set on its own.
    const Row rows[] {
        { "empty keeps all", {}, { 0, 1, 2, 3, 4, 5, 6 } },
        { "\"kick 808\" keeps the name and the analysed kick, drops kick 909",
          state ([] (auto& s) { s.text = "kick 808"; }), { 0, 1 } },
        { "blank words match every file", state ([] (auto& s) { s.text = "   "; }), { 0, 1, 2, 3, 4, 5, 6 } },
        { "words are lower-cased", state ([] (auto& s) { s.text = "HARD"; }), { 0 } },
        { "bpmMin 120 drops the analysed loop at 119 only",
          state ([] (auto& s) { s.bpmMin = 120; }), { 0, 1, 2, 4, 5, 6 } },
        { "bpmMax 119 keeps 119, drops 120", state ([] (auto& s) { s.bpmMax = 119; }), { 0, 1, 2, 3, 5, 6 } },
        { "one-shots only drop unanalysed files", state ([] (auto& s) { s.oneShots = true; }), { 1, 2, 5 } },
        { "loops only keep unanalysed files", state ([] (auto& s) { s.loops = true; }), { 0, 3, 4, 6 } },
        { "both loops and one-shots keep all", state ([] (auto& s) { s.loops = s.oneShots = true; }), { 0, 1, 2, 3, 4, 5, 6 } },
        { "key is exact and ignores unanalysed files", state ([] (auto& s) { s.key = "Am"; }), { 0, 3, 6 } },
        { "key is case-sensitive", state ([] (auto& s) { s.key = "am"; }), { 0, 6 } },
        { "instrument code", state ([] (auto& s) { s.instrument = 1; }), { 0, 1, 6 } },
        { "group", state ([] (auto& s) { s.group = 2; }), { 0, 3, 6 } },
    };

    for (const auto& row : rows)
        EXPECT_EQ (row.state.apply (files, records), row.kept) << row.what;
}

TEST (MediaExplorerFilterState, ActiveCount)
{
    MediaExplorerFilterState s;
    EXPECT_EQ (s.getActiveFilterCount(), 0);
    s.text = "a";
    s.key = "C";
    EXPECT_EQ (s.getActiveFilterCount(), 2);
    s.bpmMin = 1;
    s.bpmMax = 2;
    s.loops = s.oneShots = true;
    s.instrument = 1;
    s.group = 3;
    // Eight fields are set by now, yet the count is 6: it counts filters, not fields.
    EXPECT_EQ (s.getActiveFilterCount(), 6);
    EXPECT_FALSE (s.isEmpty());
}

struct FilterBar : ::testing::Test
{
    FilterBar()
    {
        bar.setSize (460, 54);
        bar.onFilterChanged = [this] (const MediaExplorerFilterState& s) { changes.push_back (s); };
    }

    MediaExplorerFilter bar;
    std::vector<MediaExplorerFilterState> changes;
};

TEST_F (FilterBar, LoopAndOneShotAreExclusive)
{
    // Calling onClick runs the handler at once. Turning loops on must switch one-shots off within
    // the same notification, so two clicks give two changes.
    bar.oneShotButton.onClick();
    bar.loopButton.onClick();

    EXPECT_TRUE (bar.loopButton.on);
    EXPECT_FALSE (bar.oneShotButton.on);
    EXPECT_TRUE (bar.state.loops);
    EXPECT_FALSE (bar.state.oneShots);
    EXPECT_EQ (bar.state.getActiveFilterCount(), 1);
    EXPECT_EQ (changes.size(), 2u);
}

TEST_F (FilterBar, TypingATempoSendsEveryChange)
{
    // The editor reports a change once its posted message arrives.
    for (const auto* text : { "1", "12", "120" })
    {
        bar.bpmFromField.editor.setText (text, true);
        // Pumping inside the loop lets the bar read each text before the next one replaces it;
        // unfinished numbers such as 1 are sent too.
        velmor::test::pumpMessages (20);
    }

    ASSERT_EQ (changes.size(), 3u);
    EXPECT_EQ (changes[0].bpmMin, 1);
    EXPECT_EQ (changes[1].bpmMin, 12);
    EXPECT_EQ (changes[2].bpmMin, 120);
}

TEST_F (FilterBar, ClearSendsOneChangeAndHidesItself)
{
    bar.searchField.editor.setText ("kick", true);
    bar.bpmToField.editor.setText ("90", true);
    velmor::test::pumpMessages (20);
    bar.keySelect.selectItem (1, true);
    ASSERT_EQ (bar.state.key, "C");
    EXPECT_TRUE (bar.clearButton.isVisible());

    // Drops the reports of the set-up, so the count below covers the click alone.
    changes.clear();
    bar.clearButton.onClick();

    // Emptied text fields could still have messages on the way; waiting shows that they add no
    // second change.
    velmor::test::pumpMessages (20);
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_TRUE (changes[0].isEmpty());
    EXPECT_TRUE (bar.searchField.editor.getText().isEmpty());
    EXPECT_TRUE (bar.bpmToField.editor.getText().isEmpty());
    EXPECT_EQ (bar.keySelect.selectedValue, 0);
    EXPECT_FALSE (bar.clearButton.isVisible());
}

TEST_F (FilterBar, BusyHidesSearchAndClear)
{
    bar.searchField.editor.setText ("x", true);
    velmor::test::pumpMessages (20);
    bar.setBusy (true);
    EXPECT_FALSE (bar.searchField.isVisible());
    EXPECT_FALSE (bar.filtersButton.isVisible());
    EXPECT_FALSE (bar.clearButton.isVisible());

    bar.setBusy (false);
    // The text x is still set, so the clear button comes back with the rest.
    EXPECT_TRUE (bar.clearButton.isVisible());
}

TEST_F (FilterBar, DetailsToggleShowsTheSecondRowWithoutAFilterChange)
{
    int toggled = 0;
    bar.onDetailsToggled = [&toggled] { ++toggled; };
    bar.filtersButton.onClick();

    EXPECT_TRUE (bar.detailsVisible);
    EXPECT_TRUE (bar.keySelect.isVisible());
    EXPECT_EQ (toggled, 1);
    EXPECT_TRUE (changes.empty());

    // Item 0 is the choice without a key, so the state's key ends up empty.
    bar.keySelect.selectItem (0, true);
    EXPECT_TRUE (bar.state.key.isEmpty());
}
} // namespace
