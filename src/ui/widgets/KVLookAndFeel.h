#pragma once

#include "ui/widgets/FocusCaret.h"
#include "ui/widgets/KvGraphics.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{

/** The application look-and-feel: pushes the current theme's colours into JUCE's colour ids so
    stock components match the theme, makes Roboto 400 the default sans-serif typeface, and draws
    scrollbars, tree-view boxes, popup menu items and tooltips in the theme's style. Text editor
    backgrounds and outlines and the menu bar background are left to the themed widgets.

    After a theme switch the owner calls updateLookAndFeel, sets the look-and-feel on its
    component again and repaints. The default typeface only reaches fonts through the default
    look-and-feel (juce::LookAndFeel::setDefaultLookAndFeel). Message thread only. */
class KVLookAndFeel : public FocusCaretLookAndFeel, public KvGraphics
{
public:
    KVLookAndFeel();

    /** Re-applies the current theme: default typeface and colour ids. */
    void updateLookAndFeel();

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    int getScrollbarButtonSize (juce::ScrollBar&) override;
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;

    void drawTreeviewPlusMinusBoxImpl (juce::Graphics&, juce::Rectangle<float> area, bool isOpen, bool isMouseOver);

    juce::int32 lastThemeId = 0;
    Themes* themes;
    const Theme::TooltipProps* tooltipProps = nullptr;
    juce::Path tooltipShape;
    juce::DropShadow tooltipShadow;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVLookAndFeel)
};

} // namespace kv
