/*
 * Checks which start folder existingOrHome picks: a stored path counts when it is the absolute
 * path of an existing directory, and the user's home folder stands in for the other cases in the
 * table.
 */
#include "state/ChooserFolder.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

TEST (ChooserFolder, AFolderThatIsNotThereGivesWayToTheHomeFolder)
{
    velmor::test::ScopedTempFolder temp;
    const auto folder = temp.getFolder();
    const auto file = folder.getChildFile ("song.vlm");
    ASSERT_TRUE (file.replaceWithText ("x"));
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    struct Row { const char* what; juce::String stored; juce::File start; };
    const Row rows[] {
        { "an existing folder", folder.getFullPathName(), folder },
        { "a missing folder", folder.getChildFile ("Documents").getFullPathName(), home },
        { "a file, not a folder", file.getFullPathName(), home },
        { "a relative path", "Documents", home },
        { "nothing", {}, home },
    };

    for (const auto& row : rows)
        EXPECT_EQ (ChooserFolder::existingOrHome (row.stored), row.start) << row.what;

    // The juce::File overload has to agree with the text one; a default File has an empty path and
    // so names no directory.
    EXPECT_EQ (ChooserFolder::existingOrHome (juce::File()), home);
    EXPECT_EQ (ChooserFolder::existingOrHome (folder), folder);
}
