/*
 * Draws a panel with four icon buttons in a row and passes a click on to a callback that the host
 * fills in. The constructor wires the buttons, showBox records which box is meant, and paint
 * writes that box's id below the two lines of text.
 */
#include "ui/boxes/EmptyBoxEditor.h"

#include "state/BoxObjects.h"
#include "ui/boxes/BoxPanelParts.h"
#include "ui/resources/IconIds.h"

EmptyBoxEditor::EmptyBoxEditor()
{
    setOpaque (true);
    setWantsKeyboardFocus (true);

    // Each row holds the address of a callback member, not its value, so the host can set or
    // replace onNewNote and the others after construction and a click still finds the current one.
    const std::tuple<kv::Button*, const char*, kv::Icon, std::function<void()>*> buttons[] {
        { &noteBtn, "Note", kv::Icon::musicNotes2, &onNewNote },
        { &sampleBtn, "Sample", kv::Icon::wav, &onNewSample },
        { &loopBtn, "Loop", kv::Icon::loop, &onNewLoop },
        { &beatBtn, "Beat", kv::Icon::musicNotes1, &onNewBeat },
    };

    for (const auto& [button, text, icon, callback] : buttons)
    {
        button->setText (text);
        button->setIcon (icon);
        button->resizeIcon();
        button->onClick = [callback = callback]
        {
            if (*callback)
                (*callback)();
        };
        addAndMakeVisible (*button);
    }
}

void EmptyBoxEditor::showBox (int pad, int page)
{
    padIndex = pad;
    pageNumber = page;
    boxId = BoxObjects::boxId (page, pad);

    for (auto* button : { &noteBtn, &sampleBtn, &loopBtn, &beatBtn })
        button->setVisible (true);

    repaint();
}

void EmptyBoxEditor::resized()
{
    // The update comes before props is read, since the side of the square buttons is the props'
    // height plus both vertical margins. Null props give a side of 0. With the step of 68 the
    // buttons start at x 99, 167, 235 and 303.
    sampleBtn.updateThemeIfNeeded();
    const auto* props = sampleBtn.props;
    const int side = props != nullptr ? kv::roundHalfAway (props->height + 2.0f * props->marginY) : 0;
    int x = 99;

    for (auto* button : { &noteBtn, &sampleBtn, &loopBtn, &beatBtn })
    {
        button->setBounds (x, 240, side, side);
        x += 68;
    }
}

void EmptyBoxEditor::paint (juce::Graphics& g)
{
    const auto& theme = kv::Themes::getInstance().getCurrent();

    BoxPanelParts::paintSection (g, *this, 30.0f, 14.0f);

    g.setColour (theme.textColour);
    g.setFont (theme.fontRegular.withHeight (15.4f));
    g.drawText ("THE BOX IS EMPTY", 0, 180, getWidth(), 30, juce::Justification::centred, true);
    g.drawText ("What would you like to add?", 0, 200, getWidth(), 30, juce::Justification::centred, true);

    g.setFont (theme.fontRegular.withHeight (theme.fontSize));
    g.drawText ("Box ID: " + juce::String (boxId), 10, 584, getWidth(), 30, juce::Justification::centredLeft, true);
}
