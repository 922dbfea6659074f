#pragma once

#include "analysis/SampleNameTools.h"

#include <gtest/gtest.h>

#include <vector>

namespace analysis_test
{
/** One analyser for all tests of a program; it never changes after construction. */
inline const SampleNameTools& sharedTools()
{
    static const SampleNameTools instance;
    return instance;
}

/** Runs `check` on every row of a table of cases. Each row carries a `what` text that
    says what it shows; a failing expectation inside `check` reports it. */
template <typename Row, typename Check>
void forEachRow (const std::vector<Row>& rows, Check&& check)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        check (row);
    }
}
} // namespace analysis_test
