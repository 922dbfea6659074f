#pragma once

#include "ui/widgets/Select.h"

/** What the dialog contents of the dialog layer share: their look (the current theme's window
    background, labels in its regular font at the base size and its text colour) and the natural
    heights of their fields and buttons. */
namespace DialogContent
{
    /** A button's style height plus twice its vertical margin, to the nearest pixel. */
    int buttonHeight (const kv::Button& button);

    /** A drop-down field's style height to the nearest pixel; 0 before it has a style. */
    int selectHeight (const kv::Select& select);

    /** Fills `area` with the current theme's window background and readies `g` for labels. */
    void paintBackground (juce::Graphics& g, juce::Rectangle<int> area);

    /** One label, left-justified and vertically centred, cut with an ellipsis when too long. */
    void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area);
}
