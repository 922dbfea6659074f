/*
 * Lays out four number fields and keeps an integer beside each one, updated as the user types. OK
 * passes on those integers rather than reading the fields, so setValues has to set both.
 */
#include "ui/boxes/PositionComponent.h"

#include "ui/boxes/BoxPanelParts.h"

PositionComponent::PositionComponent (int x, int y) : xValue (x), yValue (y)
{
    // Fields, values and places are matched by index, so the three orders must stay the same.
    const std::pair<juce::TextEditor*, int*> fields[] { { &xField, &xValue }, { &yField, &yValue },
                                                        { &wField, &wValue }, { &hField, &hValue } };
    const juce::Point<int> places[] { { 22, 5 }, { 90, 5 }, { 22, 35 }, { 90, 35 } };

    for (size_t i = 0; i < 4; ++i)
    {
        auto& [field, value] = fields[i];
        BoxPanelParts::initField (*this, *field, look, { places[i].x, places[i].y, 45, 25 });
        field->setInputRestrictions (4, "0123456789");
        // The pointers are copied into the handler under their own names, since they must outlive
        // this loop. An emptied field reads as 0.
        field->onTextChange = [field = field, value = value] { *value = field->getText().getIntValue(); };
    }

    addAndMakeVisible (okButton);
    okButton.onClick = [this]
    {
        if (onPositionChange)
            onPositionChange (xValue, yValue, wValue, hValue);
    };

    setBounds (x, y, panelWidth, panelHeight);
}

PositionComponent::~PositionComponent()
{
    // The fields let go of `look` while it certainly still exists.
    for (auto* field : { &xField, &yField, &wField, &hField })
        field->setLookAndFeel (nullptr);
}

void PositionComponent::setValues (int x, int y, int w, int h)
{
    // The fields report their changes later (posted); the values are taken now.
    xField.setText (juce::String (xValue = x), false);
    yField.setText (juce::String (yValue = y), false);
    wField.setText (juce::String (wValue = w), false);
    hField.setText (juce::String (hValue = h), false);
}

void PositionComponent::paint (juce::Graphics& g)
{
    if (backgroundColour != juce::Colour (0xffffffff))
        g.fillAll (backgroundColour);

    g.setColour (BoxPanelParts::captionColour (0xcc));
    g.setFont (15.0f);

    // The captions start 3 px below the top of their fields: 8 against 5, and 38 against 35.
    const std::pair<const char*, juce::Point<int>> labels[] { { "x: ", { 2, 8 } }, { "y: ", { 68, 8 } },
                                                              { "w: ", { 2, 38 } }, { "h: ", { 68, 38 } } };

    for (const auto& [text, at] : labels)
        g.drawFittedText (text, at.x, at.y, 15, 15, juce::Justification::right, 1);
}
