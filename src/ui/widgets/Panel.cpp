/*
 * Draws a rounded panel from the current theme's record, which paint looks up again once the theme
 * id differs from the remembered one.
 */
#include "ui/widgets/Panel.h"

namespace kv
{

Panel::Panel (Theme::PanelVariant v)
    : themes (&Themes::getInstance()),
      variant (v),
      props (&themes->getCurrent().panels[v])
{
}

void Panel::updateThemeIfNeeded()
{
    auto& t = themes->getCurrent();

    if (t.themeId == lastThemeId)
        return;

    lastThemeId = t.themeId;
    props = &t.panels[variant];
}

void Panel::setVariant (Theme::PanelVariant newVariant)
{
    // The record is fetched at once, because an unchanged theme id would skip the lookup in paint.
    variant = newVariant;
    props = &themes->getCurrent().panels[variant];
    repaint();
}

void Panel::paint (juce::Graphics& g)
{
    updateThemeIfNeeded();
    drawPanelLook (g, *props, 0.0f, 0.0f, (float) getWidth(), (float) getHeight());
}

} // namespace kv
