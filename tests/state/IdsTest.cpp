#include "state/Ids.h"

#include <gtest/gtest.h>

namespace
{
// Built while the program starts, before main: the names it copies must already be built.
const juce::Identifier copiedAtStart[] { id_name, id_settings, id_closeBtnVisible };
} // namespace

TEST (Ids, StaticObjectsInOtherFilesSeeEveryNameBuilt)
{
    EXPECT_EQ (copiedAtStart[0].toString(), "name");
    EXPECT_EQ (copiedAtStart[1].toString(), "settings");
    EXPECT_EQ (copiedAtStart[2].toString(), "closeBtnVisible");
    EXPECT_EQ (copiedAtStart[0], juce::Identifier ("name")) << "one pooled string per name";
}
