/*
 * Checks that a sample row gives up its texts when moved, and that the reference table keeps its
 * size, order and end rows. Rows are read both through the shared instance and through tables
 * built on the spot, so the two ways of getting a table are compared with each other. The row
 * count of 758 is pinned in two tests, so a change to the table has to be followed in both.
 */
#include "diagnostics/TestLoops.h"

#include <gtest/gtest.h>

namespace
{
TEST (SampleInfo, MoveTakesTheTextsAndLeavesTheSourceEmpty)
{
    SampleInfo source (17, 134, "D:\\x\\Bass Loop_Bbm_134bpm_1.aif", "Bbm");
    source.extra.add ("note");

    SampleInfo moved (std::move (source));

    EXPECT_EQ (moved.type, 17);
    EXPECT_EQ (moved.bpm, 134);
    EXPECT_EQ (moved.path, juce::String ("D:\\x\\Bass Loop_Bbm_134bpm_1.aif"));
    EXPECT_EQ (moved.key, juce::String ("Bbm"));
    EXPECT_EQ (moved.extra, juce::StringArray ("note"));

    // NOLINTBEGIN(bugprone-use-after-move): the moved-from state is what is tested.
    EXPECT_EQ (source.type, 17) << "numbers are copied";
    EXPECT_EQ (source.bpm, 134);
    EXPECT_TRUE (source.path.isEmpty());
    EXPECT_TRUE (source.key.isEmpty());
    EXPECT_TRUE (source.extra.isEmpty());
    // isEmpty() would also hold for a list that kept its capacity, so the raw pointer is checked
    // as well.
    EXPECT_EQ (source.extra.strings.getRawDataPointer(), nullptr) << "the list owns no storage";

    SampleInfo target (1, 2, "old path", "C");
    target = std::move (moved);
    EXPECT_EQ (target.path, juce::String ("D:\\x\\Bass Loop_Bbm_134bpm_1.aif"));
    EXPECT_TRUE (moved.path.isEmpty()) << "move assignment leaves no old text behind";
    EXPECT_TRUE (moved.key.isEmpty());
    EXPECT_TRUE (moved.extra.isEmpty());
    // NOLINTEND(bugprone-use-after-move)
}

TEST (TestLoops, TableHoldsTheReferenceRowsInOrder)
{
    const auto& loops = TestLoops::getInstance().loops;
    // A wrong size ends the test here, because front() and back() on an empty table would be
    // undefined.
    ASSERT_EQ (loops.size(), 758u);

    EXPECT_EQ (loops.front().type, 1);
    EXPECT_EQ (loops.front().bpm, 122);
    EXPECT_TRUE (loops.front().key.isEmpty());
    EXPECT_EQ (loops.front().path, juce::String ("D:\\media\\Loops\\loopcloud\\various\\ABT_122_Drums_1_Full_V1.wav"));

    EXPECT_EQ (loops.back().type, 93);
    EXPECT_EQ (loops.back().bpm, 126);
    EXPECT_EQ (loops.back().key, juce::String ("C"));
    EXPECT_EQ (loops.back().path, juce::String ("D:\\media\\testing\\new_types\\SYN_126_C_Sub_Bass_Deep_01.wav"));

    for (const auto& row : loops)
        EXPECT_TRUE (row.extra.isEmpty());
}

TEST (TestLoops, OwnTablesAreIndependent)
{
    // Held by pointer so that it can be destroyed while the second table is still in use: rows
    // that leaned on the first table would fail the reads after reset().
    auto first = std::make_unique<TestLoops>();
    TestLoops second;

    ASSERT_EQ (first->loops.size(), second.loops.size());
    EXPECT_EQ (first->loops[100].path, second.loops[100].path);

    first.reset();
    EXPECT_EQ (second.loops.size(), 758u);
    EXPECT_EQ (second.loops[100].path, TestLoops::getInstance().loops[100].path);
}
} // namespace
