/*
 * Fills and lays out three small text dialogs, each with a Close button that wireClose ties to the
 * dialog's own onClose. The about text is composed by makeAboutText when refresh runs and is then
 * drawn by paint. The generic dialog gets its text through show and leaves the drawing to a
 * read-only editor, while the example dialog draws a fixed sentence itself.
 */
#include "ui/dialogs/TextDialogs.h"

#include "app/AppInfo.h"
#include "app/PluginProcessor.h"
#include "ui/dialogs/DialogContent.h"

namespace
{
// Keeps a reference to the caller's onClose instead of a copy, so a function assigned after
// construction is still found and an empty one is skipped. The referenced function must outlive
// the button's callback; here both are members of the same dialog.
void wireClose (kv::Button& button, std::function<void()>& onClose)
{
    button.setText ("Close");
    button.onClick = [&onClose] {
        if (onClose)
            onClose();
    };
}
} // namespace

//==============================================================================
AboutContent::AboutContent (ZBAudioProcessor& p)
    : processor (p), themes (kv::Themes::getInstance()), version (AppInfo::versionText)
{
    wireClose (closeBtn, onClose);
    addAndMakeVisible (closeBtn);
}

AboutContent::~AboutContent() = default;

juce::String AboutContent::makeAboutText (const juce::String& versionText, bool sandboxed,
                                          const juce::String& buildDate, const juce::String& buildTime)
{
    // The compiler pads a day below 10 with a blank ("Apr  6 2026").
    juce::StringArray words;
    // Splitting "Apr  6 2026" at blanks leaves an empty word between the two blanks. With it
    // removed, joining gives "Apr 6 2026".
    words.addTokens (buildDate, " ", "");
    words.removeEmptyStrings();

    juce::String text = AppInfo::name + " ver " + versionText;

    if (sandboxed)
        text << " (Sandboxed!) ";

    text << "\nBuilt: " << words.joinIntoString (" ") << " " << buildTime;

    // Game-icons.net's icons are licensed CC BY 3.0, which asks for their authors to be named.
    text << "\n\nIcons: Material Icons and Material Design Icons (Apache 2.0), Tabler Icons (MIT), "
            "game-icons.net by Lorc, Delapouite and others (CC BY 3.0).";
    return text;
}

void AboutContent::refresh()
{
    // The two macros hold the moment this source file was compiled, so the shown time moves only
    // when this file is compiled again.
    aboutText = makeAboutText (version, processor.context.appSandboxed, __DATE__, __TIME__);
    repaint();
}

void AboutContent::paint (juce::Graphics& g)
{
    DialogContent::paintBackground (g, getLocalBounds());
    g.setFont (themes.getCurrent().fontRegular.withHeight (12.0f));
    // The 20 is the baseline of the first line, not its top. The width leaves 10 pixels free on
    // both sides.
    g.drawMultiLineText (aboutText, 10, 20, getWidth() - 20);
}

void AboutContent::resized()
{
    const int h = DialogContent::buttonHeight (closeBtn);
    // Centred horizontally: a dialog 300 wide puts the 80 pixel button at x = 110.
    closeBtn.setBounds ((getWidth() - 80) / 2, getHeight() - h - 5, 80, h);
}

//==============================================================================
GenericTextContent::GenericTextContent() : themes (kv::Themes::getInstance())
{
    // The second argument turns on word wrap, so long lines need no horizontal scrolling.
    textField.editor.setMultiLine (true, true);
    textField.editor.setReadOnly (true);
    textField.editor.setScrollbarsShown (true);
    wireClose (closeBtn, onClose);
    addAndMakeVisible (textField);
    addAndMakeVisible (closeBtn);
}

GenericTextContent::~GenericTextContent() = default;

void GenericTextContent::show (const juce::String& newTitle, const juce::String& text, int width, int height)
{
    // The size is only noted for whoever shows the dialog; this component does not resize itself
    // here. The editor takes the text without sending a change message, and being read-only does
    // not block text set from code.
    title = newTitle;
    dialogWidth = (float) width;
    dialogHeight = (float) height;
    textField.editor.setText (text, false);
}

void GenericTextContent::resized()
{
    const int w = getWidth(), h = getHeight();

    // At a height of 35 the text field would have no height left, so in a dialog this small the
    // children keep their earlier bounds.
    if (w <= 5 || h <= 35)
        return;

    const int buttonH = DialogContent::buttonHeight (closeBtn);
    textField.setBounds (5, 5, w - 10, h - 35);
    closeBtn.setBounds (w - 85, h - buttonH, 80, buttonH);
}

//==============================================================================
ExampleDialogContent::ExampleDialogContent()
    : themes (kv::Themes::getInstance()), theme (&themes.getCurrent())
{
    wireClose (closeBtn, onClose);
    addAndMakeVisible (closeBtn);
}

ExampleDialogContent::~ExampleDialogContent() = default;

void ExampleDialogContent::paint (juce::Graphics& g)
{
    g.fillAll (theme->windowBackgroundColour);
    g.setFont (theme->fontRegular);
    g.setColour (theme->textColour);
    g.drawMultiLineText ("Hello, this is some example dialog", 10, 30, getWidth() - 20);
}

void ExampleDialogContent::resized()
{
    // Without a size, the offsets from the right and bottom edges would put the button at negative
    // coordinates.
    if (getWidth() == 0 || getHeight() == 0)
        return;

    const int h = DialogContent::buttonHeight (closeBtn);
    closeBtn.setBounds (getWidth() - 90, getHeight() - h - 3, 80, h);
}
