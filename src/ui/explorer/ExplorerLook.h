#pragma once

#include "analysis/MediaExplorerFileData.h"
#include "ui/widgets/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Look helpers the media explorer's panes share. Message thread. */
namespace ExplorerLook
{
    /** The current theme. */
    kv::Theme& theme();

    /** `colour` with its alpha byte replaced. */
    inline juce::Colour withAlpha (juce::Colour colour, juce::uint8 alpha)
    {
        return colour.withAlpha (alpha);
    }

    /** A button's natural width and height (style height plus twice its margin), rounded with
        halves away from zero. */
    int naturalWidth (kv::Button& button);
    int naturalHeight (const kv::Button& button);

    /** The pad colour of a record's colour index; index 17 for one outside the palette. */
    juce::Colour padColour (int colourIndex);

    /** A record's box icon; icon 17 ("Sample") for an index outside the icon table. */
    kv::Icon boxIcon (int iconIndex);

    /** Width of `text` in `font`, rounded up to whole pixels. */
    int textWidth (const juce::String& text, const juce::Font& font);

    /** "..." followed by `name` without its first k characters, for the smallest k from 1 that
        fits in `maxWidth`; empty when none does. */
    juce::String shortenedName (const juce::String& name, const juce::Font& font, int maxWidth);

    /** Fills icon `icon` fitted into the box in `colour`. */
    void paintIcon (juce::Graphics& g, kv::Icon icon, juce::Rectangle<float> box, juce::Colour colour);

    /** The image a drag of `count` files shows: a dark rounded label with the count and, for an
        analysed `record`, its pad colour square and box icon (else the grey "Sample" icon). */
    juce::Image dragImage (int count, const MediaExplorerFileData& record);

    /** The drag description: an array of the files' full paths. */
    juce::var dragDescription (const std::vector<juce::File>& files);
}
