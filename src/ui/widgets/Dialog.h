#pragma once

#include "ui/widgets/Button.h"

namespace kv
{

/** The frame around a dialog's content: body with border and rounded corners, and a title bar
    with the title while the title is not empty. Sized and placed by DialogOverlay::showDialog. */
class Dialog : public juce::Component, public KvGraphics
{
public:
    Dialog();

    void paint (juce::Graphics&) override;

    /** Frame size for the content size in `width` and `height` under the record `p`. */
    void updateOuterSize (const Theme::DialogProps& p);

    const Theme::DialogProps* props;
    juce::int32 lastThemeId = 0;
    Themes* themes;
    Theme* theme;
    const Theme::DialogVariant variant = 0;
    float width = 0.0f, height = 0.0f;
    float outerWidth = 0.0f, outerHeight = 0.0f;
    juce::String title;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dialog)
};

/** Paints a dialog or alert body of size (w, h) from `p`: fill and border. */
void paintDialogBody (juce::Graphics& g, const Theme::DialogProps& p, float w, float h);

/** A small message box: title, read-only message and one button ("Close") or two (a
    confirmation button and "Cancel"). Either button runs onClose first, then, in a
    confirmation, onConfirm with true or false. Escape acts as "Close" or "Cancel", Return as
    the default button ("Close", or the confirmation button). */
class Alert : public juce::Component, public KvGraphics
{
public:
    Alert();

    /** One-button message. */
    void alert (const juce::String& title, const juce::String& message);

    /** Two-button confirmation; `callback` receives true for the confirmation button. */
    void confirm (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                  std::function<void (bool)> callback);

    /** Takes the record and lays the alert out when the theme or the size changed. */
    void updateThemeIfNeeded();

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    std::function<void()> onClose;
    const Theme::DialogProps* props = nullptr;
    std::function<void (bool)> onConfirm;
    bool isConfirmation = false;
    float buttonWidth = 0.0f;
    juce::int32 lastThemeId = 0;
    float buttonHeight = 0.0f, margin = 0.0f, buttonY = 0.0f;
    /** When not empty, the buttons take its width, height and top instead of the theme's. */
    juce::Rectangle<int> fixedButtons;
    juce::Rectangle<int> messageArea;
    juce::Rectangle<int> titleArea;
    Themes* themes;
    Theme* theme;
    const Theme::DialogVariant variant = 0;
    Button closeButton { 0 };
    Button confirmButton { 1 };
    juce::String title, message;
    juce::TextEditor messageEditor;

private:
    void answer (bool confirmed);
    void placeButtons();

    juce::Rectangle<int> laidOutSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Alert)
};

} // namespace kv
