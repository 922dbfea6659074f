#pragma once

#include "ui/legacy/Shapes.h"
#include "ui/legacy/ThemesOld.h"
#include "ui/widgets/FocusCaret.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Text editors of the older box editors: the legacy text-editor colours, no outline. */
class MyLookAndFeel : public kv::FocusCaretLookAndFeel, public Shapes
{
public:
    MyLookAndFeel();

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    ThemesOld old;
    TextEditorTheme textEditorTheme;
};

/** Path fields of the loop and sample box editors: a flat background, no outline. */
class PathLookAndFeel : public kv::FocusCaretLookAndFeel, public Shapes
{
public:
    PathLookAndFeel();

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    juce::Colour backgroundColour { 0xff353a3du };
    ThemesOld old;
    TextEditorTheme textEditorTheme;
};

/** The arrangement editor's fields: text editors and labels get no background or outline. */
class TimeEditorLookAndFeel : public kv::FocusCaretLookAndFeel, public Shapes
{
public:
    void fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) override {}
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
    void drawLabel (juce::Graphics&, juce::Label&) override {}

    ThemesOld old;
};

/** Tooltips of the controller panel: light grey text on black. */
class TooltipLookAndFeel : public kv::FocusCaretLookAndFeel
{
public:
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
};
