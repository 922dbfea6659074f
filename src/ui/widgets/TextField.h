#pragma once

#include "ui/widgets/KVLookAndFeel.h"

namespace kv
{

/** A single-line text input: a juce::TextEditor child that draws only text, caret and selection,
    on a rounded background painted from the TextFieldProps of (variant, state). Forwards the
    editor's text change, Return, Escape and focus loss to its own callbacks.

    Owners use `editor` directly. To disable the field, disable the editor, set `state` to 1 and
    call updateThemeIfNeeded (true); enabling sets `state` 0 the same way. */
class TextField : public juce::Component, public KvGraphics
{
public:
    explicit TextField (Theme::TextFieldVariant variant);
    ~TextField() override;

    /** Takes the record and restyles the editor when forced or when the theme changed. */
    void updateThemeIfNeeded (bool force);

    /** Places the editor and applies the record's font and colours to all of its text. */
    void updateTextEditor();

    /** Puts `text` in the editor without a change notification and forgets the editor's own undo
        history, even when the text is the one it shows (setText keeps the history then). */
    void showText (const juce::String& text);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (const juce::String&)> onTextChange;
    std::function<void()> onFocusLost;
    std::function<void()> onReturnKey;
    std::function<void()> onEscapeKey;
    juce::int32 lastThemeId = 0;
    Themes* themes;
    Theme* theme;
    const Theme::TextFieldVariant variant;
    Theme::TextFieldState state = 0;
    const Theme::TextFieldProps* props;
    juce::TextEditor editor;
    KVLookAndFeel lookAndFeel;
    juce::int32 backgroundIndex = 0;
    bool fillBackground = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextField)
};

} // namespace kv
