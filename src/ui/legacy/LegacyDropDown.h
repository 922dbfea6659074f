#pragma once

#include "ui/legacy/Shapes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Horizontal placement of a grid popup under its field; 2 centres it. */
enum AlignmentType
{
    alignLeft = 0,
    alignDefault = 1,
    alignCentred = 2
};

/** What the legacy drop-downs and pickers share: a field that opens its popup inside its own
    component (which grows to hold it and stays on top while open), the 10 ms focus guard, and
    Escape. The popup is a hidden child kept always on top. */
class LegacyDropDown : public juce::Component, public juce::KeyListener, public Shapes, public juce::Timer
{
public:
    LegacyDropDown (int fieldWidth, int fieldHeight);
    ~LegacyDropDown() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void timerCallback() override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    using juce::Component::keyPressed;

    /** Shows the popup and takes the open bounds. */
    void openPopup();

    /** Hides the popup and goes back to the field bounds. */
    void closePopup();

    /** The field bounds, where the component sits while closed. */
    juce::Rectangle<int> fieldBounds() const noexcept { return { x, y, width, height }; }

    /** Which look of a record applies: disabled, then open (active), hover, normal. */
    template <typename Record>
    const auto& look (const Record& r) const noexcept
    {
        return disabled ? r.disabled : open ? r.active : hover ? r.hover : r.normal;
    }

    bool hover = false;
    bool open = false;
    bool disabled = false;
    int x = 0, y = 0, width = 0, height = 0;
    bool focusGuard = false;
    int popupOffset = 0;                     // how far a grid popup's left edge lies left of the field's
    AlignmentType alignment = alignDefault;
    std::function<void (int)> onChange;
    std::function<void (int, int, int, int)> onToggle;

protected:
    /** Makes `popup` the hidden, always-on-top child that opening shows. */
    void adoptPopup (juce::Component& popup);

    virtual juce::Rectangle<int> openBounds() const = 0;

    /** Stores the field's place and width; the centred alignment centres a popup `popupWidth`
        wide under the field. Applies the field bounds. */
    void placeField (int newX, int newY, int fieldWidth, int popupWidth, AlignmentType align);

    /** Open bounds with a popup of this size hanging under the field, `popupOffset` to its left;
        the field keeps its place on screen. */
    juce::Rectangle<int> hangingBounds (int popupWidth, int popupHeight) const;

    /** Called after opening (the icon picker scrolls to its selection). */
    virtual void opened() {}

    /** True when a disabled field should ignore clicks and focus. */
    virtual bool disabledIgnoresMouse() const { return false; }

    /** True when a focus loss should be ignored because the pointer is on the popup's scrollbar. */
    virtual bool pointerOnPopupScrollbar() const { return false; }

    /** Draws the arrow glyph at the right of the field. */
    void paintArrow (juce::Graphics&, int x0, const juce::String& glyph, float size, int rightMargin,
                     juce::Colour colour) const;

private:
    juce::Component* popupComponent = nullptr;
};

/** Index of the first entry whose value is `value`, 0 when none is; -1 when there are none. */
template <typename Items, typename ValueOf>
int legacySelectIndex (const Items& items, int value, ValueOf valueOf)
{
    int index = 0;

    for (size_t i = 0; i < items.size(); ++i)
    {
        if (valueOf (items[i]) == value)
        {
            index = (int) i;
            break;
        }
    }

    return juce::jlimit (-1, (int) items.size() - 1, items.empty() ? -1 : index);
}

inline int legacySelectIndex (const std::vector<int>& values, int value)
{
    return legacySelectIndex (values, value, [] (int v) { return v; });
}
