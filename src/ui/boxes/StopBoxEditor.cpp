/*
 * Shows one stop box and writes the chosen group back into it. The box is not held directly: box()
 * looks it up in page at padIndex, so both must be set before anything reads or writes it. showBox
 * sets them and then selects the stored group, which ends in groupChosen, the same path a user's
 * choice takes. Merely showing a box therefore also writes settings and asks for a grid redraw.
 */
#include "ui/boxes/StopBoxEditor.h"

#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/boxes/BoxPanelParts.h"
#include "ui/resources/Mui.h"

StopBoxEditor::StopBoxEditor (Context& c)
    : importBtn (old.iconButton, kv::Mui::_import_export, {}, 140, 10, 25), context (c)
{
    setOpaque (true);
    setWantsKeyboardFocus (true);

    for (int g = 1; g <= 8; ++g)
        groupCombo.grid.addItem (juce::String (g), g);

    // Added after 1 to 8, so it is listed last although its value is 0.
    groupCombo.grid.addItem ("All", 0);
    groupCombo.setSize (70, 10, 60, 90, 3, alignDefault);
    groupCombo.onChange = [this] (int value) { groupChosen (value); };
    addAndMakeVisible (groupCombo);

    importBtn.setTooltip ("Import/export loop");
    importBtn.onClick = [this] { BoxPanelParts::showAsJson (context, box()); };
    addAndMakeVisible (importBtn);
}

juce::var StopBoxEditor::box() const
{
    return page[padIndex];
}

void StopBoxEditor::showBox (int pad, int pageNo, const juce::var& pageArray)
{
    padIndex = pad;
    pageNumber = pageNo;
    page = pageArray;
    // Reads through box(), so it relies on the pad and page assigned just above.
    group = SafeJson::toInt (box()[id_group]);

    // Selecting reports the group, so the box and "last_stop_group" take it.
    groupCombo.select (group, true);
    repaint();
}

void StopBoxEditor::groupChosen (int value)
{
    group = value;
    context.settings.setProperty (id_last_stop_group, value, nullptr);
    BoxPanelParts::setProperty (context, box(), id_group, value);
    BoxPanelParts::publishRedraw (context);
}

void StopBoxEditor::paint (juce::Graphics& g)
{
    BoxPanelParts::fillBackground (g, *this);
    g.setColour (BoxPanelParts::captionColour (0xb0));
    g.setFont (juce::Font (14.0f));

    const int w = getWidth();
    g.drawFittedText ("Stop Box ", getLocalBounds(), juce::Justification::centred, 1);
    g.drawFittedText ("Box No. " + juce::String (padIndex), 10, 40, w, 25, juce::Justification::left, 1);
    g.drawFittedText ("Page No. " + juce::String (pageNumber), 10, 70, w, 25, juce::Justification::left, 1);
    g.drawFittedText ("GROUP:", 10, 6, 60, 30, juce::Justification::left, 1);
}
