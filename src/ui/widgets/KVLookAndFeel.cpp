/*
 * Dresses stock JUCE components in the current theme, partly by filling JUCE's colour ids and
 * partly by drawing some parts itself. updateLookAndFeel copies theme colours into the ids; the
 * popup menu and file row drawing reads them back through findColour, so those change only when it
 * runs again. Scrollbars and tree chevrons ask the theme directly at each paint. Tooltips take two
 * steps that share state: getTooltipBounds measures the text and builds the shadow, and
 * drawTooltip then paints that shadow under the box, so measuring has to come first.
 */
#include "ui/widgets/KVLookAndFeel.h"

namespace kv
{
namespace
{
    // A colour with zero alpha stands for "no outline": the id is still set, but nothing shows.
    // Leaving the id alone instead would keep the outline colour that the colour scheme gave it.
    juce::Colour outlineOrClear (bool drawn, juce::Colour colour)
    {
        return drawn ? colour : juce::Colour (0x00000000);
    }
} // namespace

KVLookAndFeel::KVLookAndFeel() : themes (&Themes::getInstance())
{
    auto& t = themes->getCurrent();

    if (t.themeId != lastThemeId)
    {
        lastThemeId = t.themeId;
        // A pointer into the theme's own record, not a copy, so that record has to stay alive for
        // as long as tooltips are measured and drawn.
        tooltipProps = &t.tooltip;
        updateLookAndFeel();
    }
}

void KVLookAndFeel::updateLookAndFeel()
{
    setDefaultSansSerifTypeface (Fonts::typefaceRoboto400.get());

    auto& t = themes->getCurrent();
    // The first index picks a variant, the second a state. b80 colours the resting rows of menus,
    // lists and trees, and b81 the highlighted ones, so a change to either record shows in all of
    // them.
    const auto& b00 = t.buttons[0][0];
    const auto& b80 = t.buttons[8][0];
    const auto& b81 = t.buttons[8][1];
    const auto& s = t.selects[0][0];
    const auto& f = t.textFields[0][0];
    const auto& d = t.dialogs[0];

    // Every colour id of JUCE's own components first (the file choosers, the audio settings), from
    // the theme, so none keeps a colour of the stock dark scheme; the ids below refine it.
    setColourScheme ({ t.windowBackgroundColour, f.backgroundColour, b80.fillColour, f.borderColour, t.textColour,
                       t.accentColour, b81.textColour, b81.fillColour, b80.textColour });

    // These calls have to stay after setColourScheme, which writes many of the same ids again and
    // would undo them.
    setColour (juce::ResizableWindow::backgroundColourId, t.windowBackgroundColour);
    setColour (juce::Label::textColourId, t.textColour);
    setColour (juce::TextButton::buttonColourId, b00.fillColour);
    setColour (juce::TextButton::textColourOffId, b00.textColour);
    // withAlpha with a byte replaces the alpha rather than scaling it: 0x40 is 64 of 255, about a
    // quarter opaque, whatever alpha the theme's fill has.
    setColour (juce::TextButton::buttonOnColourId, b00.fillColour.withAlpha ((juce::uint8) 0x40));
    setColour (juce::TextButton::textColourOnId, b00.textColour);
    setColour (juce::ComboBox::backgroundColourId, s.fillColour);
    setColour (juce::ComboBox::textColourId, s.textColour);
    setColour (juce::ComboBox::outlineColourId, outlineOrClear (s.drawBorder, s.borderColour));
    setColour (juce::ComboBox::buttonColourId, s.textColour);
    setColour (juce::ComboBox::arrowColourId, s.textColour);
    // The same colour as the unfocused outline, so this id adds no focus highlight of its own.
    setColour (juce::ComboBox::focusedOutlineColourId, outlineOrClear (s.drawBorder, s.borderColour));
    setColour (juce::PopupMenu::backgroundColourId, b80.fillColour);
    setColour (juce::PopupMenu::textColourId, b80.textColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, b81.fillColour);
    setColour (juce::PopupMenu::highlightedTextColourId, b81.textColour);
    setColour (juce::PopupMenu::headerTextColourId, b80.textColour);
    setColour (juce::ListBox::backgroundColourId, b80.fillColour);
    setColour (juce::ListBox::textColourId, b80.textColour);
    setColour (juce::ListBox::outlineColourId, outlineOrClear (b80.drawBorder, b80.borderColour));
    setColour (juce::ToggleButton::textColourId, b80.textColour);
    setColour (juce::ToggleButton::tickDisabledColourId, b80.textColour);
    setColour (juce::ToggleButton::tickColourId, t.accentColour);
    setColour (juce::TextEditor::textColourId, f.textColour);
    setColour (juce::TextEditor::backgroundColourId, f.backgroundColour);
    setColour (juce::TextEditor::highlightColourId, f.highlightColour);
    setColour (juce::TextEditor::highlightedTextColourId, f.highlightedTextColour);
    setColour (juce::CaretComponent::caretColourId, f.caretColour);

    // The file chooser: a dialog box around a list of names, a folder select and a name field.
    setColour (juce::AlertWindow::backgroundColourId, d.fillColour);
    setColour (juce::AlertWindow::textColourId, d.titleTextColour);
    setColour (juce::AlertWindow::outlineColourId, d.borderColour);
    setColour (juce::FileChooserDialogBox::titleTextColourId, d.titleTextColour);
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, b80.textColour);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, b81.fillColour);
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, b81.textColour);
    // JUCE's file browser copies these ids onto its path box and name field, so the ComboBox and
    // TextEditor colours above would not reach them.
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, s.fillColour);
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, s.textColour);
    setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, s.textColour);
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, f.backgroundColour);
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, f.textColour);
    setColour (juce::TreeView::backgroundColourId, b80.fillColour);
    setColour (juce::TreeView::selectedItemBackgroundColourId, b81.fillColour);
}

void KVLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File& file,
                                        const juce::String& filename, juce::Image* icon,
                                        const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                                        bool isDirectory, bool isItemSelected, int itemIndex,
                                        juce::DirectoryContentsDisplayComponent& list)
{
    // JUCE draws the size and date columns in a fixed dark grey, which the dark theme's list
    // hides; they take the row's own text colour, at JUCE's places.
    FocusCaretLookAndFeel::drawFileBrowserRow (g, width, height, file, filename, icon, {}, {}, isDirectory,
                                               isItemSelected, itemIndex, list);

    // The same condition under which JUCE shows the two columns. In a narrower row the base call
    // has given the name the full width, and text drawn here would run over it.
    if (width <= 450 || isDirectory)
        return;

    const auto id = isItemSelected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                   : juce::DirectoryContentsDisplayComponent::textColourId;
    // The list interface is not itself a Component, hence the cast. Asking the component first
    // respects colours set on that one list; otherwise the ids of this look-and-feel apply.
    auto* component = dynamic_cast<juce::Component*> (&list);
    // A row 600 wide puts the size column at 420 and the date column at 480. The size text then
    // gets 480 - 420 - 8 = 52 pixels and the date 600 - 8 - 480 = 112.
    const auto sizeX = juce::roundToInt ((float) width * 0.7f), dateX = juce::roundToInt ((float) width * 0.8f);

    g.setColour (component != nullptr ? component->findColour (id) : findColour (id));
    g.setFont ((float) height * 0.5f);
    g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight, 1);
    g.drawFittedText (fileTimeDescription, dateX, 0, width - 8 - dateX, height, juce::Justification::centredRight, 1);
}

void KVLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                   bool isVertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    // Pressed wins over hovered, because the mouse is normally over the bar while it is held down.
    const auto state = isMouseDown ? 2 : (isMouseOver ? 1 : 0);
    const auto& p = themes->getCurrent().scrollbars[0][state];

    if (p.drawTrack)
        standardRect (g, (float) x, (float) y, (float) width, (float) height, p.trackBorderWidth,
                      p.trackCornerRadius, p.trackColour, p.trackBorderColour);

    // Without a thumb there is nothing more to draw, but the track above has already been painted.
    if (thumbSize <= 0)
        return;

    const auto pad = p.padding;
    // The padding comes off both ends as well as both sides. With a padding of 2, a bar 10 wide
    // and a thumb 40 long give a drawn thumb of 6 by 36.
    const auto thumb = isVertical
                         ? juce::Rectangle<float> ((float) x + pad, (float) (y + thumbStart) + pad,
                                                   (float) width - 2.0f * pad, (float) thumbSize - 2.0f * pad)
                         : juce::Rectangle<float> ((float) (x + thumbStart) + pad, (float) y + pad,
                                                   (float) thumbSize - 2.0f * pad, (float) height - 2.0f * pad);
    standardRect (g, thumb.getX(), thumb.getY(), thumb.getWidth(), thumb.getHeight(), p.thumbBorderWidth,
                  p.thumbCornerRadius, p.thumbColour, p.thumbBorderColour);
}

int KVLookAndFeel::getScrollbarButtonSize (juce::ScrollBar&)
{
    // No arrow buttons, so the thumb can travel the whole length of the bar.
    return 0;
}

void KVLookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour,
                                              bool isOpen, bool isMouseOver)
{
    drawTreeviewPlusMinusBoxImpl (g, area, isOpen, isMouseOver);
}

void KVLookAndFeel::drawTreeviewPlusMinusBoxImpl (juce::Graphics& g, juce::Rectangle<float> area, bool isOpen,
                                                  bool isMouseOver)
{
    // Taking 0.4 off each side leaves the middle fifth: an area of 20 by 20 gives a chevron box of
    // 4 by 4. The smaller side is then used for both directions, which keeps the chevron's shape
    // in an area that is not square.
    const auto inner = area.reduced (0.4f * area.getWidth(), 0.4f * area.getHeight());
    const auto s = std::max (0.0f, std::min (inner.getWidth(), inner.getHeight()));
    const auto sx = inner.getCentreX() - s / 2.0f;
    const auto sy = inner.getCentreY() - s / 2.0f;
    auto& t = themes->getCurrent();

    juce::Path chevron;

    if (isOpen)
    {
        // Open: the tip is at the bottom centre, so the chevron points down. The closed one below
        // has its tip at the right edge.
        chevron.startNewSubPath (sx, sy + 0.2f * s);
        chevron.lineTo (sx + 0.5f * s, sy + s);
        chevron.lineTo (sx + s, sy + 0.2f * s);
    }
    else
    {
        chevron.startNewSubPath (sx + 0.18f * s, sy);
        chevron.lineTo (sx + s, sy + 0.5f * s);
        chevron.lineTo (sx + 0.18f * s, sy + s);
    }

    // 0xbf is 191 of 255, so a chevron at rest is about three quarters opaque.
    g.setColour (isMouseOver ? t.accentColour : t.textColour.withAlpha ((juce::uint8) 0xbf));
    g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void KVLookAndFeel::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) {}
void KVLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}
void KVLookAndFeel::drawMenuBarBackground (juce::Graphics&, int, int, bool, juce::MenuBarComponent&) {}

juce::Font KVLookAndFeel::getPopupMenuFont()
{
    return juce::Font (14.0f);
}

juce::Font KVLookAndFeel::getMenuBarFont (juce::MenuBarComponent& menuBar, int itemIndex, const juce::String& itemText)
{
    // Takes typeface and style from the base but fixes the height, which the base derives from the
    // height of the menu bar.
    return LookAndFeel_V2::getMenuBarFont (menuBar, itemIndex, itemText).withHeight (13.0f);
}

void KVLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                       const juce::String& text, const juce::String& shortcutKeyText,
                                       const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Leaves the one-pixel line in the middle: a separator 9 high drops round (4.5 - 0.5) = 4
        // rows, so the line is the fifth.
        r.removeFromTop (roundHalfAway ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x4c));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    // A colour given by the caller replaces the normal text colour only. A highlighted active item
    // takes the highlighted text colour below instead.
    const auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    // An inactive item gets no highlight under the mouse and stays at half opacity, which shows
    // that it cannot be chosen.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // Narrow menus get a smaller inset: 3 pixels for a width of 60, and the full 5 from a width of
    // 100 on.
    r.reduce (std::min (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // Keeps the text inside a low row. A row 20 high leaves 18 after the one-pixel border, and 18
    // / 1.3 is about 13.8, so the 14 high font shrinks slightly.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // This column is cut off whether or not there is an icon or a tick, so plain and ticked items
    // start their text at the same x. An item with an icon gets an extra gap of half that width.
    const auto iconArea = r.removeFromLeft (roundHalfAway (maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
        r.removeFromLeft (roundHalfAway (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        const auto box = iconArea.reduced (iconArea.getWidth() / 5.0f, 0.0f);
        g.fillPath (Icons::getInstance().getIconBox (Icon::check, box.getX(), box.getY(), box.getWidth(),
                                                     box.getHeight()));
    }

    if (hasSubMenu)
    {
        // Measured from the full-size menu font, not the one shrunk above, so the arrow keeps its
        // size in low rows.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        // Taking the arrow's column out of r here also keeps the item text and the shortcut clear
        // of it.
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto cy = (float) r.getCentreY();

        juce::Path arrow;
        arrow.startNewSubPath (x, cy - arrowH * 0.5f);
        arrow.lineTo (x + arrowH * 0.6f, cy);
        arrow.lineTo (x, cy + arrowH * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // A copy, made smaller and slightly narrower, so the item's own font stays as it is. The
        // shortcut shares r with the item text, one aligned right and the other left.
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Rectangle<int> KVLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                      juce::Rectangle<int> parentArea)
{
    const auto& r = *tooltipProps;
    const auto font = r.font.withHeight (r.fontSize);
    const auto tw = getTextWidth (tipText, font);
    // Text, a spare 6 pixels, then margin and padding on both sides. For example, a text 100 wide
    // with marginX 4 and paddingX 8 gives 106 + 8 + 16 = 130.
    const auto width = (float) (roundHalfAway (tw) + 6) + 2.0f * r.marginX + 2.0f * r.paddingX;
    const auto height = (float) roundHalfAway (font.getHeight()) + 2.0f * r.marginY + 2.0f * r.paddingY;

    // Kept in members for drawTooltip. They hold the shadow of the tip measured last, so the
    // bounds have to be asked for again whenever the text changes.
    if (r.hasShadow)
    {
        tooltipShape.clear();
        tooltipShape.addRoundedRectangle (r.marginX, r.marginY, width - 4.0f, height - 6.0f, r.radius);
        tooltipShadow = juce::DropShadow (r.shadowColour, (int) r.shadowRadius,
                                          { (int) r.shadowOffsetX, (int) r.shadowOffsetY });
    }

    const auto w = (int) width;
    const auto h = (int) height;
    // Opens towards the middle of the parent: a tip 130 wide at x 1000 in a parent from 0 to 1200
    // starts at 1000 - 142 = 858. The left half uses a gap of 24, which leaves room for the mouse
    // cursor.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6;
    // Moves the box back inside the parent, and cuts its size down if it is larger than the
    // parent.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void KVLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto& r = *tooltipProps;

    if (r.hasShadow)
        tooltipShadow.drawForPath (g, tooltipShape);

    // The margins stay unpainted around the box, so the shadow can show there.
    g.setColour (r.backgroundColour);
    g.fillRoundedRectangle (r.marginX, r.marginY, (float) width - 2.0f * r.marginX, (float) height - 2.0f * r.marginY,
                            r.radius);
    g.setColour (r.textColour);
    g.setFont (r.font.withHeight (r.fontSize));
    // Centred in the whole window, which is also the centre of the box because the margins are
    // equal on opposite sides. The text is kept to one line.
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1);
}

} // namespace kv
