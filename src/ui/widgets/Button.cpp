/*
 * Lays out and paints the themed button from the style record that ButtonBase keeps in props. A
 * resize computes the body size, from which themeChanged derives label bounds, shadow, colours and
 * font, while resizeIcon places the icon paths. Painting first lets updateThemeIfNeeded repeat
 * that work if the theme or state has moved on, then draws from the cached results.
 */
#include "ui/widgets/Button.h"

namespace kv
{

Button::Button (Theme::ButtonVariant v) : ButtonBase (v)
{
}

// Shared by themeChanged and getComponentWidth, so the label is measured with the font it is
// painted in. The changes go to a local copy and leave the theme's fonts as they are.
juce::Font Button::labelFont() const
{
    const auto& p = *props;
    juce::Font f = (p.boldFont || (p.boldWhenOn && on)) ? theme->fontBold : theme->fontRegular;
    f.setHeight (p.fontSize);

    if (p.underline)
        f.setUnderline (true);

    return f;
}

void Button::resized()
{
    // The body size must be known before themeChanged runs, which centres the label and builds the
    // shadow from it.
    bodyWidth = (float) getWidth() - 2.0f * props->marginX;
    bodyHeight = (float) getHeight() - 2.0f * props->marginY;

    // The label's place depends on the size: a style read before the bounds were set
    // would otherwise leave the label outside the body.
    themeChanged();
    resizeIcon();
}

void Button::resizeIcon()
{
    if (! hasIcon)
        return;

    const auto& p = *props;
    const auto size = iconSize();
    // Centres the icon in the record's height, not the component's: height 30 and size 16 give y =
    // 7, before the margin is added.
    auto y = (p.height - size) / 2.0f;
    float x;

    if (p.iconAbove)
    {
        x = ((float) getWidth() - size) / 2.0f;
        y += p.marginY;

        // Makes room for the label below, matching the iconAbove branch of themeChanged. With
        // height 60, icon 24, font 12, gap 4 and no margins or offsets, y goes from 18 to 10; the
        // label then starts at 38, 4 below the icon's lower edge at 34.
        if (text.isNotEmpty())
            y = y - (p.fontSize + p.iconGap) / 2.0f + p.iconTextGap;
    }
    else
    {
        x = p.paddingLeft + p.marginX;
        y += p.marginY;
    }

    if (icon != Icon::blank)
        iconPath = icons->getIconBox (icon, x, y, size, size);
    if (onIcon != Icon::blank)
        onIconPath = icons->getIconBox (onIcon, x, y, size, size);
    if (offIcon != Icon::blank)
        offIconPath = icons->getIconBox (offIcon, x, y, size, size);
}

void Button::themeChanged()
{
    const auto& p = *props;
    const auto size = iconSize();

    if (p.shadow)
    {
        shadowPath.clear();
        shadowPath.addRoundedRectangle (p.marginX, p.marginY, bodyWidth - 2.0f, bodyHeight, p.cornerRadius);
        // JUCE's DropShadow expects a positive radius, so smaller record values are raised to 1.
        shadow = juce::DropShadow (p.shadowColour, roundHalfAway (std::max (p.shadowRadius, 1.0f)),
                                   { roundHalfAway (p.shadowOffsetX), roundHalfAway (p.shadowOffsetY) });
    }

    if (p.iconAbove)
    {
        // The icon and its gap count as one row above the text, and the two are centred together.
        // Without an icon the row is 0 and the label is centred alone.
        const auto iconRow = hasIcon ? roundHalfAway (size + p.iconGap) : 0;
        const auto textHeight = roundHalfAway (p.fontSize);
        const auto top = roundHalfAway ((bodyHeight - (float) (textHeight + iconRow)) / 2.0f);
        auto y = top + roundHalfAway (p.marginY) + roundHalfAway (p.textOffsetY);

        if (hasIcon)
            y += roundHalfAway (p.iconTextGap) + iconRow;

        textBounds = { roundHalfAway (p.marginX + p.paddingLeft), y,
                       roundHalfAway (bodyWidth - p.paddingLeft - p.paddingRight + p.marginX), textHeight };
    }
    else if (hasIcon)
    {
        // The label starts after padding, icon and gap: 8 + 16 + 4 gives a lead of 28, and a body
        // 100 wide with 8 of right padding leaves 64. The width stops at 0 when the body is too
        // narrow.
        const auto lead = roundHalfAway (size + p.iconGap + p.paddingLeft);
        textBounds = { roundHalfAway (p.marginX) + lead, roundHalfAway (p.marginY + p.textOffsetY),
                       std::max (0, roundHalfAway (bodyWidth - (float) lead - p.paddingRight)),
                       roundHalfAway (bodyHeight) };
    }
    else
    {
        textBounds = { roundHalfAway (p.paddingLeft + p.marginX), roundHalfAway (p.textOffsetY + p.marginY),
                       roundHalfAway (bodyWidth - p.paddingLeft - p.paddingRight), roundHalfAway (bodyHeight) };
    }

    // Replaces the alpha with 128 of 255, so an inactive button shows its label and icon at about
    // half strength.
    currentTextColour = active ? p.textColour : p.textColour.withAlpha ((juce::uint8) 0x80);
    // A flat style puts the same colour at both ends, so paint can pass a top and a bottom colour
    // without asking whether there is a gradient.
    currentFillTop = p.fillGradient ? p.fillTopColour : p.fillColour;
    currentFillBottom = p.fillGradient ? p.fillBottomColour : p.fillColour;
    currentBorderTop = p.borderGradient ? p.borderTopColour : p.borderColour;
    currentBorderBottom = p.borderGradient ? p.borderBottomColour : p.borderColour;
    font = labelFont();
}

const juce::Path* Button::iconToPaint() const noexcept
{
    // juce::Path::isEmpty: no line or curve segment.
    const auto hasSegments = [] (const juce::Path& path) { return ! path.isEmpty(); };

    if (on && hasSegments (onIconPath))
        return &onIconPath;
    if (! on && hasSegments (offIconPath))
        return &offIconPath;
    if (hasSegments (iconPath))
        return &iconPath;
    return nullptr;
}

void Button::paint (juce::Graphics& g)
{
    updateThemeIfNeeded();
    // Bound after the update, because updateThemeIfNeeded may point props at another record.
    const auto& p = *props;

    if (fillBackground)
        fillThemeBackground (g, *theme, backgroundIndex, getLocalBounds());

    if (p.shadow)
        shadow.drawForPath (g, shadowPath);

    // The background and shadow are drawn even for a body this small; the body, icon and label are
    // not.
    if (bodyWidth < 1.0f || bodyHeight < 1.0f)
        return;

    if (p.drawBackground)
        draw3DRounderRectangle (g, p.marginX, p.marginY, bodyWidth, bodyHeight, currentFillTop, currentFillBottom,
                                p.drawBorder ? p.borderWidth : 0.0f, p.cornerRadius, currentBorderTop,
                                currentBorderBottom);

    g.setColour (currentTextColour);
    g.setFont (font);

    // The icon is filled with the text colour set above, so it fades with the label when the
    // button is inactive.
    if (hasIcon)
        if (const auto* path = iconToPaint())
            g.fillPath (*path);

    g.drawText (text, textBounds.toFloat(), juce::Justification (p.justification), true);
}

// Builds the font anew, since the cached one is not set until themeChanged has run. A label 40
// wide, paddings of 8, margins of 2 and an icon of 16 with gap 4 give 40 + 16 + 4 + 20 = 80.
float Button::getComponentWidth()
{
    if (text.isEmpty() && ! hasIcon)
        return 0.0f;

    const auto& p = *props;
    auto width = getTextWidth (text, labelFont()) + p.paddingLeft + p.paddingRight + 2.0f * p.marginX;

    if (hasIcon)
        width += iconSize() + p.iconGap;

    return width;
}

} // namespace kv
