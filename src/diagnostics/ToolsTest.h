#pragma once

#include <juce_core/juce_core.h>

/** Unit test of the note-name functions of Tools ("Modules/Tools testing").

    One instance registers itself in JUCE's list of unit tests at start-up;
    run it with a juce::UnitTestRunner.
*/
class ToolsTest : public juce::UnitTest
{
public:
    ToolsTest();

    void runTest() override;

    /** The registered instance. */
    static ToolsTest& getRegisteredInstance();
};
