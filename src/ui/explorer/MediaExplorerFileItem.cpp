/*
 * Paints one row of the file list from its file's record and a few state flags; it takes no mouse
 * input itself. The paint method picks one of three layouts: analysed, analysed with an error, or
 * not yet analysed. The helpers supply the preview icon, the thumbnail colours, the duration text
 * and a name cut to the space left. Nothing here changes the record or the flags, so a row shows
 * new state only after they are set elsewhere and it is repainted.
 */
#include "ui/explorer/MediaExplorerFileItem.h"

#include "ui/explorer/ExplorerLook.h"

#include <cmath>

using ExplorerLook::withAlpha;

MediaExplorerFileItem::MediaExplorerFileItem()
{
    setOpaque (false);
    // Clicks and hovering pass through to the component behind, so the hover, selection and
    // preview flags must be set from outside.
    setInterceptsMouseClicks (false, false);
}

MediaExplorerFileItem::~MediaExplorerFileItem() = default;

juce::Colour MediaExplorerFileItem::getThumbnailColor (int colourClass)
{
    static const juce::Colour colours[16] {
        juce::Colour (0xff641eb4), juce::Colour (0xff7823c8), juce::Colour (0xff9628d2), juce::Colour (0xffb42dc8),
        juce::Colour (0xffd22daa), juce::Colour (0xffe63778), juce::Colour (0xffe64141), juce::Colour (0xffeb6e23),
        juce::Colour (0xfff09b19), juce::Colour (0xffe6c319), juce::Colour (0xffc3d723), juce::Colour (0xff78d237),
        juce::Colour (0xff28c869), juce::Colour (0xff23c8be), juce::Colour (0xff41b9e6), juce::Colour (0xff69aff5)
    };

    // The mask keeps any int inside the table: 16 wraps to 0 and -1 to 15.
    return colours[colourClass & 15];
}

juce::String MediaExplorerFileItem::durationText (double seconds)
{
    // Written as a negated test so that NaN gets the dash too, along with zero and negative
    // lengths.
    if (! (seconds > 0.0))
        return "-";

    if (seconds < 10.0)
        return juce::String (seconds, 1);

    if (seconds < 60.0)
        return juce::String ((int) seconds) + "s";

    // Whole minutes, rounded down: 119 seconds gives "1m".
    return juce::String ((juce::int64) (seconds / 60.0)) + "m";
}

juce::String MediaExplorerFileItem::getDisplayFileName (const juce::Font& font, int maxWidth) const
{
    // Narrow rows reach this with a negative width, since paint subtracts fixed column widths from
    // the row width.
    if (maxWidth <= 0)
        return {};

    if (ExplorerLook::textWidth (displayName, font) <= maxWidth)
        return displayName;

    if (ExplorerLook::textWidth ("...", font) >= maxWidth)
        return "...";

    const auto tail = ExplorerLook::shortenedName (displayName, font, maxWidth);
    return tail.isNotEmpty() ? tail : juce::String ("...");
}

void MediaExplorerFileItem::paintPreviewIcon (juce::Graphics& g, const kv::Theme& t, int height)
{
    const juce::Rectangle<float> box (9.0f, (float) ((height - 14) / 2), 14.0f, 14.0f);

    // Waiting is tested before playing, so a row with both flags set blinks the play icon.
    if (isPreviewWaiting)
        ExplorerLook::paintIcon (g, kv::Icon::play, box, withAlpha (t.textColour, blinkOn ? 0xd9 : 0x33));
    else if (isPreviewPlaying)
        ExplorerLook::paintIcon (g, kv::Icon::stop, box, withAlpha (t.textColour, 0xbf));
    else
        ExplorerLook::paintIcon (g, kv::Icon::play, box, withAlpha (t.textColour, 0x80));
}

void MediaExplorerFileItem::paint (juce::Graphics& g)
{
    const auto& t = ExplorerLook::theme();
    const int W = getWidth(), H = getHeight();
    const auto& d = fileData;

    if (isSelected)
        g.fillAll (t.fileRowSelectedColour);
    else if (isHovered)
        g.fillAll (withAlpha (t.textColour, 0x1a));

    if (W > 0)
    {
        g.setColour (withAlpha (t.textColour, 0x14));
        g.fillRect (0, H - 1, W, 1);
    }

    const juce::Rectangle<float> iconBox (37.0f, (float) ((H - 14) / 2), 14.0f, 14.0f);
    const auto nameFont = t.fontRegular.withHeight (11.0f);

    if (d.parsed)
    {
        // An error row gets no preview icon, colour box, thumbnail or loop icon, but its text
        // columns are still drawn below.
        if (d.error)
        {
            ExplorerLook::paintIcon (g, kv::Icon::warning, iconBox, juce::Colour (0xd9c8a028));
        }
        else
        {
            paintPreviewIcon (g, t, H);

            g.setColour (ExplorerLook::padColour (d.color));
            g.fillRoundedRectangle (31.0f, 2.0f, 26.0f, (float) (H - 4), 3.0f);
            ExplorerLook::paintIcon (g, ExplorerLook::boxIcon (d.icon), iconBox, juce::Colours::black.withAlpha ((juce::uint8) 0x99));

            g.setColour (t.fileRowColour);
            g.fillRect (66, 4, 62, H - 8);

            for (int i = 0; i < MediaExplorerFileData::overviewSize; ++i)
            {
                const auto v = d.overview[(size_t) i];

                // The high four bits hold the bar height, so values below 16 have no height to
                // draw.
                if (v < 16)
                    continue;

                // Scales 0 to 15 onto the strip's height. With H = 24 and v = 0x85, the height is
                // 8 * 16 / 15, about 8.5 pixels, in colour 5.
                const float h = (float) (v >> 4) * (float) (H - 8) / 15.0f;
                g.setColour (getThumbnailColor (v & 15));
                // Bars grow up from the strip's bottom edge at H - 4. The step is 62 / 128 pixel,
                // so neighbouring one-pixel bars overlap and later ones cover earlier ones.
                g.fillRect (66.0f + (float) i * 0.484375f, (float) (H - 4) - h, 1.0f, h);
            }

            ExplorerLook::paintIcon (g, kv::Icon (d.isLoop ? 18 : 17), { 136.0f, (float) ((H - 16) / 2), 16.0f, 16.0f },
                                     withAlpha (t.textColour, 0x80));
        }

        g.setFont (t.fontRegular.withHeight (10.0f));
        // A tempo shows only for loops with a positive value; otherwise a fainter dash takes its
        // place.
        const bool hasTempo = d.isLoop && d.bpm > 0;
        g.setColour (withAlpha (t.textColour, hasTempo ? 0xcc : 0x4c));
        g.drawText (hasTempo ? juce::String (d.bpm) : juce::String ("-"), 158, 0, 24, H, juce::Justification::centred, false);
        g.setColour (withAlpha (t.textColour, 0xcc));
        g.drawText (d.key.isEmpty() ? juce::String ("-") : d.key, 183, 0, 24, H, juce::Justification::centred, false);
        g.setColour (withAlpha (t.textColour, 0x8c));
        g.drawText (durationText (d.seconds), 207, 0, 28, H, juce::Justification::centred, false);

        g.setColour (t.textColour);
        g.setFont (nameFont);
        // The name starts at 239 and ends at W - 28, clear of the info icon at W - 20. The
        // unanalysed layout ends at the same place: 63 + W - 91.
        g.drawText (getDisplayFileName (nameFont, W - 267), 239, 0, W - 267, H, juce::Justification::centredLeft, true);
    }
    else
    {
        paintPreviewIcon (g, t, H);
        ExplorerLook::paintIcon (g, kv::Icon::sample, iconBox, withAlpha (t.textColour, 0x99));
        g.setColour (t.textColour);
        g.setFont (nameFont);
        g.drawText (getDisplayFileName (nameFont, W - 91), 63, 0, W - 91, H, juce::Justification::centredLeft, true);
    }

    // Separate from the background choice above, so a selected row still shows the info icon while
    // hovered.
    if (isHovered)
        ExplorerLook::paintIcon (g, kv::Icon::info, { (float) (W - 20), (float) ((H - 12) / 2), 12.0f, 12.0f },
                                 withAlpha (t.textColour, 0x66));
}
