#pragma once

#include "ui/legacy/MyButtons.h"

#include <juce_gui_extra/juce_gui_extra.h>

/** The frame of the older modal dialogs: dims the whole area, draws a panel with a title bar
    above and a button bar below, with "Close" and an optional action button. Dialogs derive
    from it, set the title, panel bounds and labels, and override show, hide, close and action. */
class MyModal : public juce::Component, public Shapes
{
public:
    MyModal();

    void paint (juce::Graphics& g) override { paintModal (g); }

    virtual void show() { setVisible (true); }
    virtual void hide() { setVisible (false); }
    virtual void close() { hide(); }
    virtual void action() {}

    /** Places the buttons under the panel and binds them; call after setting the panel bounds. */
    void initAction();

    /** Return's button: the action button while it is shown and enabled, Close in a dialog
        without one. */
    void pressDefaultButton();

    /** Covers the parent (when there is one) and centres the panel in the covered area. */
    void coverParentAndCentrePanel();

    /** Dim layer, frame, panel and title; dialogs that paint call it first. */
    void paintModal (juce::Graphics& g);

    /** A code editor that shows JSON text on the panel: its token colours, and the panel's
        colour behind them in either theme. */
    void styleJsonView (juce::CodeEditorComponent& view) const;

    /** The token colours of the JSON views. */
    static juce::CodeEditorComponent::ColourScheme jsonColourScheme();

    juce::Colour dimColour { 0x7f000000u };
    float frameBorderWidth = 2.0f;
    float frameCornerRadius = 5.0f;
    juce::Colour frameFill { 0xff5c666bu };
    juce::Colour frameBorder { 0xff000000u };
    int titleBarHeight = 26;
    int frameMargin = 6;
    float panelBorderWidth = 1.0f;
    float panelCornerRadius = 3.0f;
    juce::Colour panelFill { 0xff202528u };
    juce::Colour panelBorder { 0xff908d8du };
    juce::Colour titleColour { 0xff1c2326u };
    float titleFontSize = 16.0f;
    juce::Font titleFont;
    int buttonBarHeight = 32;
    int buttonWidth = 110;
    juce::String closeLabel { "Close" };
    bool hasAction = false;
    juce::String actionLabel { "Ok" };
    int buttonGap = 5;
    juce::String title;
    int panelX = 0, panelY = 0, panelWidth = 450, panelHeight = 400;
    int areaHeight = 0, areaWidth = 0;
    ThemesOld old;
    MyButton closeButton;
    MyButton actionButton;
};

/** The style of a MyPanel. */
struct PanelTheme
{
    juce::Colour titleColour;
    float titleHeight = 0;
    int titleX = 0;
    int reserved = 0;
    juce::Colour borderColour;
    float borderWidth = 0;
    float cornerRadius = 0;
    juce::Colour fillColour;
};

extern const PanelTheme defaultPanelTheme;

/** A background panel with an optional title cut into its top edge. */
class MyPanel : public juce::Component, public Shapes, public PanelTheme
{
public:
    MyPanel() : PanelTheme (defaultPanelTheme) {}

    void paint (juce::Graphics& g) override;

    juce::String title;
    bool showTitle = false;
};
