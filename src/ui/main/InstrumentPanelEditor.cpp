/*
 * Builds the instrument panel's three selectors and ties them to the settings tree. User choices
 * flow from the combos' callbacks straight into the settings, and showSettings() carries the
 * stored values back into the combos. The constructor does not select anything, so showSettings()
 * has to run before the fields reflect the settings.
 */
#include "ui/main/InstrumentPanelEditor.h"

#include "app/PluginProcessor.h"
#include "state/Ids.h"
#include "state/SafeJson.h"

InstrumentPanelEditor::InstrumentPanelEditor (ZBAudioProcessor& p)
    : context (p.context), settings (p.context.settings)
{
    setWantsKeyboardFocus (true);

    panelTypeCombo.list.addItem ("Controller Panel", 1);
    panelTypeCombo.list.addItem ("Instruent Panel", 2);
    panelTypeCombo.list.addItem ("Dev Panel", 4);
    panelTypeCombo.onChange = [this] (int id) {
        // The new type is stored before the event goes out, so a subscriber that reads the
        // settings in response finds the new value.
        settings.setProperty (id_panelType, id, nullptr);
        context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::modelChanged, 0, 0, 0 });
    };
    panelTypeCombo.x = 10;
    panelTypeCombo.y = 10;
    panelTypeCombo.width = 150;
    panelTypeCombo.setBounds (panelTypeCombo.fieldBounds());
    panelTypeCombo.list.setSize (0, panelTypeCombo.height, panelTypeCombo.width);
    addAndMakeVisible (panelTypeCombo);

    for (int channel = 1; channel <= 16; ++channel)
        channelCombo.grid.addItem (juce::String (channel), channel);
    channelCombo.onChange = [this] (int id) { settings.setProperty (id_channelNo, id, nullptr); };
    channelCombo.setSize (230, 10, 60, 60, 2, alignDefault);
    addAndMakeVisible (channelCombo);

    for (int group = 1; group <= 8; ++group)
        groupCombo.grid.addItem (juce::String (group), group);
    groupCombo.grid.addItem ("All", allGroups);
    // The settings store "All" as 0 while the grid item has the id 99, so 99 is written as 0 and
    // group 3 as 3. showSettings() does the reverse; change both together.
    groupCombo.onChange = [this] (int id) { settings.setProperty (id_groupNo, id == allGroups ? 0 : id, nullptr); };
    groupCombo.setSize (345, 10, 60, 90, 3, alignDefault);
    addAndMakeVisible (groupCombo);
}

InstrumentPanelEditor::~InstrumentPanelEditor() = default;

void InstrumentPanelEditor::showSettings()
{
    // Selected silently, because the callback would publish modelChanged although the type has not
    // changed.
    panelTypeCombo.select (SafeJson::toInt (settings.getProperty (id_panelType, 1)), false);
    channelCombo.select (SafeJson::toInt (settings.getProperty (id_channelNo, 1)), true);
    const auto group = SafeJson::toInt (settings.getProperty (id_groupNo, 0));
    groupCombo.select (group == 0 ? allGroups : group, true);
}

void InstrumentPanelEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::white);
    g.setFont (15.0f);
    g.drawFittedText ("Hello instrument panel ID: " + juce::String (SafeJson::toInt (settings.getProperty (id_instanceId, 0))),
                      { 0, 30, width, 60 }, juce::Justification::centred, 1);
    g.setFont (12.0f);
    g.drawText ("CHANNEL:", juce::Rectangle<int> (170, 6, 60, 30), juce::Justification::centredLeft, true);
    g.drawText ("GROUP:", juce::Rectangle<int> (300, 6, 60, 30), juce::Justification::centredLeft, true);
}
