#pragma once

#include "diagnostics/SampleInfo.h"

#include <vector>

/** The reference table of the name analyser: 758 file paths with their expected
    type, tempo and key, in a fixed order.

    The table never changes once built, so one shared instance serves every reader.
*/
class TestLoops
{
public:
    /** Builds a table of its own from the reference rows. */
    TestLoops();

    /** The shared table, built on first use (thread-safe). */
    static const TestLoops& getInstance();

    std::vector<SampleInfo> loops;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestLoops)
};
