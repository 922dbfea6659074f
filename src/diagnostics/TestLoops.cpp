/*
 * Copies the constant reference rows into a vector of SampleInfo objects, one for each row, in the
 * same order.
 */
#include "diagnostics/TestLoops.h"

#include "diagnostics/TestLoopRows.h"

TestLoops::TestLoops()
{
    // Reserved up front, so growth never moves rows already built.
    loops.reserve (TestLoopRows::numRows);

    for (std::size_t i = 0; i < TestLoopRows::numRows; ++i)
    {
        const auto& row = TestLoopRows::rows[i];
        loops.emplace_back (row.type, row.bpm, juce::String (row.path), juce::String (row.key));
    }
}

const TestLoops& TestLoops::getInstance()
{
    static const TestLoops instance;
    return instance;
}
