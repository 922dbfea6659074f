/*
 * Checks that the instrument panel's combos show the project settings and write the user's choice
 * back to them. The tests call each combo's onChange directly, as a choice in the menu would, and
 * then read the settings or the published grid events.
 */
#include "ui/main/InstrumentPanelEditor.h"

#include "MainScreenFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace velmor::test;

TEST (InstrumentPanel, FieldsShowAndWriteTheSettings)
{
    ZBAudioProcessor processor;
    InstrumentPanelEditor panel (processor);
    auto& s = processor.settings;

    EXPECT_EQ (panel.panelTypeCombo.getBounds().getPosition(), juce::Point<int> (10, 10));
    EXPECT_EQ (panel.panelTypeCombo.width, 150);
    EXPECT_EQ (panel.channelCombo.x, 230);
    EXPECT_EQ (panel.groupCombo.x, 345);

    // Group 0 in the settings means all groups. It is shown as "All", and choosing the allGroups
    // entry writes 0 again, so the menu value never ends up in the settings.
    s.setProperty (id_groupNo, 0, nullptr);
    s.setProperty (id_channelNo, 7, nullptr);
    panel.showSettings();
    EXPECT_EQ (panel.groupCombo.label, "All");
    EXPECT_EQ (panel.channelCombo.label, "7");
    EXPECT_EQ ((int) s[id_groupNo], 0) << "showing writes the same values back";

    panel.groupCombo.onChange (3);
    EXPECT_EQ ((int) s[id_groupNo], 3);
    panel.groupCombo.onChange (InstrumentPanelEditor::allGroups);
    EXPECT_EQ ((int) s[id_groupNo], 0);
    panel.channelCombo.onChange (16);
    EXPECT_EQ ((int) s[id_channelNo], 16);
}

TEST (InstrumentPanel, PanelChoiceAlwaysAsksForARedraw)
{
    ZBAudioProcessor processor;
    InstrumentPanelEditor panel (processor);
    GridEventRecorder events (processor.context);

    panel.panelTypeCombo.onChange (1);   // unchanged
    panel.panelTypeCombo.onChange (2);

    EXPECT_EQ ((int) processor.settings[id_panelType], 2);
    // Two equal events for two choices show that the panel does not compare with the old value
    // before it publishes.
    EXPECT_EQ (events.events, (std::vector<std::array<int, 4>> { { 16, 0, 0, 0 }, { 16, 0, 0, 0 } }));
}
}
