#pragma once

#include "project/TimelineParser.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

namespace velmor::test
{

/** A Context whose "timeline" the test sets, with the arrangement editor's view of its rows:
    the parser's edit operations and each group's loop column as text. */
class TimelineEdit : public ::testing::Test
{
protected:
    void SetUp() override { parse(); }

    void parse() { context.timelineParser.parseTimeline (120); }

    // The loop column of a group, row by row; rows without a loop list read as "-".
    juce::String column (int group) const
    {
        juce::String text;

        for (const auto& row : *context.data[id_timeline].getArray())
        {
            const auto* list = row[id_l].getArray();
            text << (list == nullptr ? juce::String ("-") : list->getReference (group).toString()) << " ";
        }

        return text.trimEnd();
    }

    void setColumn (int group, std::initializer_list<int> values)
    {
        int row = 0;

        for (const int value : values)
            parser().getLoopArr (row++).getArray()->set (group, value);
    }

    TimelineParser& parser() { return context.timelineParser; }

    Context context;
};

} // namespace velmor::test
