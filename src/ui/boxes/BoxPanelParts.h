#pragma once

#include "state/Context.h"
#include "ui/legacy/LegacyLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What the small box panels share: their background, their legacy text fields, the redraw
    event and the box as JSON text. */
namespace BoxPanelParts
{
    /** Fills the whole component with the current theme's panel background. */
    void fillBackground (juce::Graphics&, const juce::Component&);

    /** Fills the panel's background and draws its rounded section, from `top` down to
        `bottomGap` pixels above the panel's bottom edge. */
    void paintSection (juce::Graphics&, const juce::Component& panel, float top, float bottomGap);

    /** Makes `field` a visible child of `parent` at `bounds`, drawn with `look` in its font
        and text colour. The owner detaches the look-and-feel before the field goes. */
    void initField (juce::Component& parent, juce::TextEditor& field, MyLookAndFeel& look, juce::Rectangle<int> bounds);

    /** Changes the box object through Context::changeBox: `change` edits a copy, whose
        properties the box then takes; those who hold the box see the change. */
    void changeBox (Context&, const juce::var& box, const std::function<void (const juce::var& box)>& change);

    /** Sets one property of the box, as changeBox does. */
    void setProperty (Context&, const juce::var& box, const juce::Identifier& key, const juce::var& value);

    /** The colour of the panels' captions: the theme's text colour at `alpha`, so they read on
        the light and the dark panel background alike. */
    juce::Colour captionColour (juce::uint8 alpha);

    /** True while the current theme's panels are dark. */
    bool panelsAreDark();

    /** `colour`, a light one made for the dark panels, while the current theme's panels are
        dark; on light panels, where it would not read, the theme's text colour. */
    juce::Colour onPanel (juce::Colour colour);

    /** Reads the page the grid shows ("pageNo") into the grid model again. */
    void reparseShownPage (Context&);

    /** Publishes the redraw event {16, 0, 0, 0} on the Context's LaunchpadInEvents. */
    void publishRedraw (Context&);

    /** Posts the box as multi-line JSON text (ModalTypes::textModalShow), which opens the text view. */
    void showAsJson (Context&, const juce::var& box);
}
