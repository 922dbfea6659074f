#pragma once

#include "ui/widgets/ButtonBase.h"
#include "ui/widgets/KvGraphics.h"
#include "ui/widgets/Overlay.h"

namespace kv
{

// What the drop-down fields (drop-down, searchable drop-down, icon picker, colour picker) share.
// Their records name the fields alike.

/** The field state of a drop-down field: 2 disabled, 1 pointer over, 0 normal. */
inline int fieldStateOf (const ButtonBase& field) noexcept
{
    return field.disabled ? 2 : (field.isOver ? 1 : 0);
}

/** Closes `overlay` when it shows `popup`: hidden, popup removed, its close callback run. */
inline void closePopup (WidgetOverlay* overlay, juce::Component& popup)
{
    if (overlay != nullptr && overlay->content == &popup)
        overlay->close();
}

/** The body of a drop-down field: the 3D rounded rectangle over (0, 0, w, h) from the field's
    record (the select, searchable select, icon picker and colour picker records share the names). */
template <typename FieldProps>
void drawFieldBody (juce::Graphics& g, const FieldProps& p, float w, float h)
{
    if (! p.drawBackground)
        return;

    const auto faceTop = p.fillGradient ? p.fillTopColour : p.fillColour;
    const auto faceBottom = p.fillGradient ? p.fillBottomColour : p.fillColour;
    const auto rimTop = p.borderGradient ? p.borderTopColour : p.borderColour;
    const auto rimBottom = p.borderGradient ? p.borderBottomColour : p.borderColour;
    KvGraphics::draw3DRounderRectangle (g, 0.0f, 0.0f, w, h, faceTop, faceBottom,
                                        p.drawBorder ? p.borderWidth : 0.0f, p.cornerRadius, rimTop,
                                        rimBottom);
}

/** The first painting steps of a drop-down field: the background fill when set, then, when the
    field has an area, its body and its arrow icon in the text colour. Returns false without an
    area. */
template <typename FieldProps>
bool paintFieldBase (juce::Graphics& g, const ButtonBase& field, const FieldProps& p)
{
    if (field.fillBackground)
        fillThemeBackground (g, *field.theme, field.backgroundIndex, field.getLocalBounds());

    if (field.getWidth() <= 0 || field.getHeight() <= 0)
        return false;

    drawFieldBody (g, p, (float) field.getWidth(), (float) field.getHeight());
    g.setColour (p.textColour);
    g.fillPath (field.iconPath);
    return true;
}

/** The label font of a drop-down field: the theme's bold or regular font at the record's size,
    underlined when the record says so. */
template <typename FieldProps>
juce::Font fieldFont (const Theme& theme, const FieldProps& p, bool bold)
{
    auto font = (bold ? theme.fontBold : theme.fontRegular).withHeight (p.fontSize);

    if (p.underline)
        font.setUnderline (true);

    return font;
}

/** The label of a picker field, from `x` to the arrow and its gap, over the field's height. */
template <typename PickerProps>
void drawPickerLabel (juce::Graphics& g, const ButtonBase& field, const PickerProps& p, bool bold, int x)
{
    const auto width = std::max (0, (int) ((float) field.getWidth() - (float) x - p.paddingRight - p.arrowSize - p.arrowGap));
    g.setFont (fieldFont (*field.theme, p, bold));
    g.setColour (p.textColour);
    g.drawText (field.text, juce::Rectangle<int> (x, 0, width, field.getHeight()), juce::Justification (p.justification), true);
}

/** The arrow of a picker field: its icon fitted into the arrowSize square at the right, centred
    in the record's height. */
template <typename PickerProps>
juce::Path pickerArrow (const ButtonBase& field, const PickerProps& p)
{
    return field.icons->getIconBox (field.icon, (float) field.getWidth() - p.paddingRight - p.arrowSize,
                                    (p.height - p.arrowSize) / 2.0f, p.arrowSize, p.arrowSize);
}

/** Takes the record of (variant, state of `field`) from `records` without inserting; a miss
    keeps `props`. Returns the state. */
template <typename Records, typename Props>
int refreshFieldRecord (Records& records, int variant, const ButtonBase& field, const Props*& props)
{
    const auto state = fieldStateOf (field);

    if (auto* record = records.find (variant, state))
        props = record;

    return state;
}

} // namespace kv
