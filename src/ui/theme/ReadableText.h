#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Text colours that stand out from the ground they are drawn on. A text reads when its colour,
    laid over its ground, has a contrast ratio (WCAG 2: 1 for none to 21 for black on white) of
    3 or more with the ground; a colour chosen here has 4.5 or more.
*/
namespace kv
{
    /** The contrast ratio of two opaque colours. */
    double contrastRatio (juce::Colour a, juce::Colour b);

    /** The colour a pixel that `text` covers takes on an opaque `ground`, as JUCE's software
        renderer blends it: where `text` is translucent, a step short of the exact mix. */
    juce::Colour drawnOn (juce::Colour ground, juce::Colour text);

    /** `text` where it reads on `ground`; otherwise black or white, whichever stands out more
        from the ground's lightness. */
    juce::Colour textColourOn (juce::Colour ground, juce::Colour text);

    /** `text` with its alpha multiplied by `opacity` where that reads on `ground`. Otherwise
        `text` faded only as far as keeps 4.5:1, or black or white where even the full colour
        does not reach that. Measured at the strokes of small text, which a dark colour does not
        fully cover. */
    juce::Colour fadedTextOn (juce::Colour ground, juce::Colour text, float opacity);
}
