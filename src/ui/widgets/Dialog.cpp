/*
 * Draws the dialog frame and runs the message box that sits on the same body. Dialog and Alert
 * each keep a pointer to the current theme's dialog record and take it again when the theme id
 * differs from the last one seen. For Alert, alert() and confirm() store the texts and the mode,
 * updateThemeIfNeeded() derives the geometry from the record and the size, and placeButtons()
 * applies it to the buttons. Both buttons and both handled keys end in answer(), which closes the
 * box and then reports the choice.
 */
#include "ui/widgets/Dialog.h"

namespace kv
{

// The stroke is centred on its rectangle, so insetting by half the border keeps its outer edge
// inside the area. With w = 100 and a border of 2, the fill spans x 1 to 99, and the stroke, drawn
// on 1 to 98.5, covers 0 to 99.5.
void paintDialogBody (juce::Graphics& g, const Theme::DialogProps& p, float w, float h)
{
    const auto bw = p.borderWidth;
    g.setColour (p.fillColour);
    g.fillRoundedRectangle (bw / 2.0f, bw / 2.0f, w - bw, h - bw, p.radius);
    g.setColour (p.borderColour);
    g.drawRoundedRectangle (bw / 2.0f, bw / 2.0f, w - bw - 0.5f, h - bw - 0.5f, p.radius, bw);
}

Dialog::Dialog()
    : themes (&Themes::getInstance()),
      theme (&themes->getCurrent())
{
    props = &theme->dialogs[variant];
}

// The radius is added once, to the height only. A 300 x 200 content with border 2, radius 8 and a
// title bar of 30 gives 304 x 242.
void Dialog::updateOuterSize (const Theme::DialogProps& p)
{
    const auto bw = p.borderWidth;
    outerWidth = width + 2.0f * bw;
    outerHeight = height + 2.0f * bw + p.radius;

    if (p.hasTitleBar)
        outerHeight += p.titleBarHeight;
    if (p.hasBottomBar)
        outerHeight += p.bottomBarHeight;
}

void Dialog::paint (juce::Graphics& g)
{
    theme = &themes->getCurrent();

    // The outer size is recomputed here only on a theme change, so code that changes width or
    // height later has to call updateOuterSize() itself.
    if (theme->themeId != lastThemeId)
    {
        lastThemeId = theme->themeId;
        props = &theme->dialogs[variant];

        // Zero means that no size was given. The minimum is stored in the field, so it also stays
        // in force under later themes.
        if (width == 0.0f)
            width = props->minWidth;
        if (height == 0.0f)
            height = props->minHeight;

        updateOuterSize (*props);
    }

    const auto& p = *props;
    const auto bw = p.borderWidth;
    const auto r = p.radius;
    const auto w = outerWidth;
    paintDialogBody (g, p, w, outerHeight);

    if (! p.hasTitleBar || title.isEmpty())
        return;

    const auto tH = p.titleBarHeight;
    // Rounded top corners, square bottom ones. Only the right edge varies: the border-coloured
    // pass reaches half a unit further than the title fill drawn over it, which leaves a thin rim
    // on the right.
    const auto titleBarPath = [&] (float right)
    {
        juce::Path path;
        path.startNewSubPath (bw, tH - bw);
        path.lineTo (bw, bw + r);
        path.quadraticTo (bw, bw, bw + r, bw);
        path.lineTo (w - bw - r, bw);
        path.quadraticTo (right, bw, right, bw + r);
        path.lineTo (right, tH - bw);
        path.closeSubPath();
        return path;
    };

    g.setColour (p.borderColour);
    g.fillPath (titleBarPath (w - bw));

    if (p.titleGradient)
        g.setGradientFill (juce::ColourGradient (p.titleGradientTop, bw, bw, p.titleGradientBottom, bw, tH - bw, false));
    else
        g.setColour (p.titleColour);

    g.fillPath (titleBarPath (w - bw - 0.5f));

    juce::Path line;
    line.startNewSubPath (bw, tH);
    line.lineTo (w - 2.0f * bw, tH);
    g.setColour (p.titleLineColour);
    g.strokePath (line, juce::PathStrokeType (bw, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (p.titleTextColour);
    g.setFont (p.titleFont.withHeight (p.titleFontSize));
    g.drawText (title, juce::Rectangle<int> (0, 0, getWidth(), (int) tH), juce::Justification::centred, true);
}

Alert::Alert()
    : themes (&Themes::getInstance()),
      theme (&themes->getCurrent())
{
    closeButton.setText ("Cancel");
    confirmButton.setText ("OK");
    closeButton.onClick = [this] { answer (false); };
    confirmButton.onClick = [this] { answer (true); };

    messageEditor.setMultiLine (true, true);
    messageEditor.setReadOnly (true);
    messageEditor.setJustification (juce::Justification::centred);
    messageEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);

    addAndMakeVisible (closeButton);
    addAndMakeVisible (confirmButton);
    addAndMakeVisible (messageEditor);
    // Escape and Return reach keyPressed() through the keyboard focus.
    setWantsKeyboardFocus (true);
}

bool Alert::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        answer (false);
        return true;
    }

    if (key == juce::KeyPress::returnKey)
    {
        // In a one-button message this passes false, which answer() does not report to any
        // callback.
        answer (isConfirmation);
        return true;
    }

    return false;
}

// onClose runs before the callback, so a further alert shown by the callback is not closed by this
// answer. The mode is copied along with the callback because either call may change it.
void Alert::answer (bool confirmed)
{
    // A copy: the callback may show the next confirmation, which replaces onConfirm.
    const auto wasConfirmation = isConfirmation;
    const auto callback = onConfirm;

    if (onClose)
        onClose();

    if (wasConfirmation && callback)
        callback (confirmed);
}

// Text changes do not come through here, as alert() and confirm() write them to the editor
// directly. fixedButtons is read only past the check below, so it must be set before the resize or
// theme change that should use it.
void Alert::updateThemeIfNeeded()
{
    theme = &themes->getCurrent();

    if (theme->themeId == lastThemeId && laidOutSize == getLocalBounds())
        return;

    lastThemeId = theme->themeId;
    laidOutSize = getLocalBounds();

    auto& t = *theme;
    const auto& p = t.dialogs[variant];
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    props = &p;
    buttonWidth = p.alertButtonWidth;
    // Read without restyling the button: it lays its label out at its first paint, once placed.
    const auto& closeStyle = t.buttons[closeButton.variant][closeButton.state];
    buttonHeight = 2.0f * closeStyle.marginY + closeStyle.height;
    margin = p.alertMargin;
    buttonY = h - buttonHeight - margin;

    if (! fixedButtons.isEmpty())
    {
        buttonWidth = (float) fixedButtons.getWidth();
        buttonHeight = (float) fixedButtons.getHeight();
        buttonY = (float) fixedButtons.getY();
    }

    // With a height of 200, buttons 30 high, a margin of 10 and a title size of 16, buttonY is
    // 160. The message then starts at 24, is 120 high and ends at 144, 16 above the buttons.
    messageArea = { (int) margin, (int) (1.5f * t.titleFontSize), (int) (w - 2.0f * margin),
                    (int) (buttonY - 4.0f * margin) };
    titleArea = { (int) margin, (int) (1.5f * margin), (int) (w - 2.0f * margin), (int) t.titleFontSize };

    messageEditor.setFont (t.fontRegular.withHeight (t.fontSize));
    messageEditor.setColour (juce::TextEditor::textColourId, t.textColour);
    messageEditor.setColour (juce::TextEditor::backgroundColourId, t.windowBackgroundColour);
    // The editor applies its font and text colour to text inserted afterwards and ignores a
    // setText() with equal text, so the message is removed and inserted again.
    messageEditor.clear();
    messageEditor.setText (message, false);
    messageEditor.setBounds (messageArea);
    placeButtons();
}

void Alert::placeButtons()
{
    const auto w = getWidth();
    const auto y = (int) buttonY;
    const auto bw = (int) buttonWidth;
    const auto bh = (int) buttonHeight;

    if (isConfirmation)
    {
        // The pair is centred with a gap of 10. For a width of 300 and buttons of 80, the
        // confirmation button spans 65 to 145 and the other starts at 155.
        closeButton.setBounds (w / 2 + 5, y, bw, bh);
        confirmButton.setBounds ((int) ((float) w / 2.0f - buttonWidth - 5.0f), y, bw, bh);
    }
    else
    {
        closeButton.setBounds ((int) (((float) w - buttonWidth) * 0.5f), y, bw, bh);
    }

    confirmButton.setVisible (isConfirmation);
}

void Alert::alert (const juce::String& newTitle, const juce::String& newMessage)
{
    // An earlier onConfirm stays stored; this flag is what keeps answer() from calling it.
    isConfirmation = false;
    title = newTitle;
    message = newMessage;
    messageEditor.setText (message, false);
    closeButton.setText ("Close");
    placeButtons();
    repaint();
}

void Alert::confirm (const juce::String& newTitle, const juce::String& newMessage, const juce::String& buttonText,
                     std::function<void (bool)> callback)
{
    isConfirmation = true;
    onConfirm = std::move (callback);
    title = newTitle;
    message = newMessage;
    messageEditor.setText (message, false);
    closeButton.setText ("Cancel");
    confirmButton.setText (buttonText);
    // Uses the geometry of the last layout. Before the first one the sizes are still zero, and
    // updateThemeIfNeeded() places the buttons again.
    placeButtons();
    repaint();
}

void Alert::paint (juce::Graphics& g)
{
    // Must come first, because props is null until the first layout has taken the record.
    updateThemeIfNeeded();
    const auto& t = *theme;
    paintDialogBody (g, *props, (float) getWidth(), (float) getHeight());
    g.setColour (t.textColour);
    g.setFont (t.fontBold.withHeight (t.titleFontSize));
    g.drawText (title, titleArea, juce::Justification::centred, true);
}

void Alert::resized()
{
    updateThemeIfNeeded();
    messageEditor.setBounds (messageArea);
}

} // namespace kv
