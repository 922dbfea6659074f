/*
 * Runs the JUCE unit test of the tools inside GoogleTest, so that a failed JUCE expectation also
 * fails this program, with its messages attached.
 */
#include "diagnostics/ToolsTest.h"

#include <gtest/gtest.h>

namespace
{
/** Keeps the runner's log for the failure message instead of printing it. */
class QuietRunner : public juce::UnitTestRunner
{
public:
    void logMessage (const juce::String& message) override    { log.add (message); }

    juce::StringArray log;
};

TEST (ToolsTest, IsRegisteredOnce)
{
    // Fetched before the list is walked, so that the instance is registered even if this call is
    // what creates it.
    const auto& registered = ToolsTest::getRegisteredInstance();
    int count = 0;

    for (auto* test : juce::UnitTest::getAllTests())
        if (test->getName() == "Modules/Tools testing")
            ++count;

    EXPECT_EQ (count, 1);
    EXPECT_EQ (registered.getName(), juce::String ("Modules/Tools testing"));
    EXPECT_TRUE (registered.getCategory().isEmpty());
}

TEST (ToolsTest, PassesUnderTheJuceRunner)
{
    auto& test = ToolsTest::getRegisteredInstance();

    QuietRunner runner;
    // A failed expectation is then only recorded in the result, where the loop below reads it, and
    // does not raise a JUCE assertion.
    runner.setAssertOnFailure (false);
    runner.setPassesAreLogged (false);
    runner.runTests ({ &test });

    // A JUCE runner adds one result for each beginTest() call.
    ASSERT_EQ (runner.getNumResults(), 3) << "three sections: getNoteName, getScaleNo, getNoteWithScale";

    int passes = 0;

    for (int i = 0; i < runner.getNumResults(); ++i)
    {
        const auto* result = runner.getResult (i);
        EXPECT_EQ (result->failures, 0) << result->subcategoryName << ": " << result->messages.joinIntoString ("\n");
        passes += result->passes;
    }

    EXPECT_EQ (passes, 13) << runner.log.joinIntoString ("\n");
}
} // namespace
