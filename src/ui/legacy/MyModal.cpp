/*
 * Lays out and paints the frame of a modal dialog, and paints a plain panel with an optional
 * title. coverParentAndCentrePanel works out the panel position, initAction then places the
 * buttons from it, and paintModal draws from the same fields, so a dialog sets its panel size,
 * labels and hasAction first. Button clicks end in the virtual close and action.
 */
#include "ui/legacy/MyModal.h"

#include "ui/resources/Fonts.h"

// The values bind to PanelTheme's fields by position, so both orders must match.
const PanelTheme defaultPanelTheme { juce::Colour (0xffffffffu), 13.0f, 0, 0, juce::Colour (0xffffffffu),
                                     0.0f, 6.0f, juce::Colour (0xff222121u) };

// The buttons take their style from old, which must stay declared before them, as members are
// built in declaration order.
MyModal::MyModal()
    : titleFont (kv::Fonts::lato700),
      closeButton (old.modalButton, "Close", 0, 0, 60),
      actionButton (old.modalButton, "Ok", 0, 0, 60)
{
}

void MyModal::initAction()
{
    addAndMakeVisible (closeButton);
    const auto buttonsY = panelY + panelHeight + 3;
    const auto centreX = panelX + panelWidth / 2;
    // With panelX 100 and the default sizes, centreX is 325 and a lone Close starts at 270. Beside
    // an action button, which spans 210 to 320, Close starts at 330.
    int closeX = centreX - buttonWidth / 2;

    if (hasAction)
    {
        addAndMakeVisible (actionButton);
        actionButton.place (centreX - (buttonWidth + buttonGap), buttonsY, buttonWidth);
        actionButton.onClick = [this] { action(); };
        actionButton.label = actionLabel;
        closeX = centreX + buttonGap;
    }

    closeButton.place (closeX, buttonsY, buttonWidth);
    closeButton.onClick = [this] { close(); };
    closeButton.label = closeLabel;
}

void MyModal::pressDefaultButton()
{
    // With a disabled action button this does nothing; it doesn't fall back to Close.
    if (! hasAction)
        close();
    else if (! actionButton.disabled)
        action();
}

void MyModal::coverParentAndCentrePanel()
{
    // The bounds come first because the centring reads the new size; without a parent the current
    // size is used.
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());

    areaWidth = getWidth();
    areaHeight = getHeight();
    panelX = (areaWidth - panelWidth) / 2;
    panelY = (areaHeight - panelHeight) / 2;
}

juce::CodeEditorComponent::ColourScheme MyModal::jsonColourScheme()
{
    // Colours for a dark panel, each 4.5:1 or more on it.
    juce::CodeEditorComponent::ColourScheme scheme;

    // The editor uses a token's type number as an index into the scheme, and set appends each new
    // name, so this order must match the tokeniser's type numbers.
    for (const auto& [name, argb] : { std::pair { "Error", 0xffff5c5cu }, { "Comment", 0xff72d20cu },
                                      { "Keyword", 0xffee6f6fu }, { "Operator", 0xffc4eb19u },
                                      { "Identifier", 0xffcfcfcfu }, { "Integer", 0xff42c8c4u },
                                      { "Float", 0xffe0a040u }, { "String", 0xffd27fefu },
                                      { "Bracket", 0xff3fbf3fu }, { "Punctuation", 0xffcfbeffu },
                                      { "Preprocessor Text", 0xfff8f631u } })
        scheme.set (name, juce::Colour (argb));

    return scheme;
}

void MyModal::styleJsonView (juce::CodeEditorComponent& view) const
{
    view.setColourScheme (jsonColourScheme());

    // The panel's colour in both themes: the theme's text field colour took the light theme's
    // white, or the dark theme's mid grey, behind colours made for a dark ground.
    view.setColour (juce::CodeEditorComponent::backgroundColourId, panelFill);
    view.setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colour (0xffcfcfcfu));
    view.setColour (juce::CodeEditorComponent::lineNumberBackgroundId, panelFill);
    view.setColour (juce::CodeEditorComponent::lineNumberTextId, juce::Colour (0xff9aa0a3u));
    view.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffcfcfcfu));
}

void MyModal::paintModal (juce::Graphics& g)
{
    g.setColour (dimColour);
    g.fillRect (0, 0, areaWidth, areaHeight);

    // The frame is built outward from the panel: with the default sizes it starts 26 above it and
    // is 26 + 400 + 32 = 458 high.
    standardRect (g, (float) (panelX - frameMargin), (float) (panelY - titleBarHeight),
                  (float) (panelWidth + 2 * frameMargin), (float) (titleBarHeight + panelHeight + buttonBarHeight),
                  frameBorderWidth, frameCornerRadius, frameFill, frameBorder);
    standardRect (g, (float) panelX, (float) panelY, (float) panelWidth, (float) panelHeight, panelBorderWidth,
                  panelCornerRadius, panelFill, panelBorder);

    if (title.isEmpty())
        return;

    g.setFont (titleFont);
    g.setFont (titleFontSize);
    const auto tx = panelX;
    const auto ty = panelY - titleBarHeight + (int) frameBorderWidth;
    const auto th = (int) ((float) titleBarHeight - panelBorderWidth);

    // A light shadow one pixel down and right, then the title itself.
    g.setColour (juce::Colour (0x33ffffffu));
    g.drawText (title, tx + 1, ty + 1, panelWidth, th, juce::Justification::centred, true);
    g.setColour (titleColour);
    g.drawText (title, tx, ty, panelWidth, th, juce::Justification::centred, true);
}

void MyPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Starting the body at half the title height makes the title straddle its top edge: 13 gives
    // 6.5.
    const auto top = showTitle ? titleHeight * 0.5f : 0.0f;
    auto body = juce::Rectangle<float> (0.0f, top, w, h - top);

    if (borderWidth > 0.0f)
    {
        // The outline is centred on the edge, so without this inset half of it would fall outside
        // the component.
        body = body.reduced (borderWidth / 2);
        g.setColour (fillColour);
        g.fillRoundedRectangle (body, cornerRadius);
        g.setColour (borderColour);
        g.drawRoundedRectangle (body, cornerRadius, borderWidth);
    }
    else
    {
        g.setColour (fillColour);
        g.fillRoundedRectangle (body, cornerRadius);
    }

    if (! showTitle)
        return;

    const auto tw = title.isEmpty() ? 0 : g.getCurrentFont().getStringWidth (title);
    g.setFont (titleHeight);
    g.setColour (fillColour);
    // Hides the border behind the title, so it must come before the text.
    g.fillRect (titleX, 0, tw, (int) titleHeight);
    g.setColour (titleColour);
    g.drawFittedText (title, titleX, 0, tw, (int) titleHeight, juce::Justification::centred, 0, 0.0f);
}
