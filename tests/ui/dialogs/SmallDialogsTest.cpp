/*
 * Exercises the small dialogs of one dialog host: render, project info, update check, about,
 * generic text and the example. Each test opens a dialog, changes or reads its controls, and
 * checks what is stored, handed to a callback or shown. The host keeps one content object per
 * dialog and reuses it, so several tests open the same dialog twice to show that nothing is left
 * over from the first time. Clicking a button and calling onClose are the two ways the tests leave
 * a dialog.
 */
#include "state/Ids.h"
#include "ui/dialogs/DialogTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace velmor::test;

TEST (RenderContent, OpensOnTheStoredChoicesAndRenderStoresAndHandsThemOn)
{
    DialogRig rig;
    auto& settings = rig.processor.settings;
    auto& render = rig.host->renderContent;
    juce::StringArray rendered;
    // Format and bit rate are joined into one string, so a single comparison checks both values
    // and the number of calls.
    const auto callback = [&rendered] (juce::String format, int bitrate) { rendered.add (format + " " + juce::String (bitrate)); };

    // Nothing stored: WAV, the bit rate hidden with 256 chosen; the loader's rate before the device.
    rig.host->openRenderDialog (callback);
    EXPECT_EQ (render.formatCombo.selectedValue, 1);
    EXPECT_FALSE (render.bitrateCombo.isVisible());
    EXPECT_EQ (render.bitrateCombo.selectedValue, 256);
    EXPECT_EQ (render.sampleRateText, "44.1 kHz");

    // MP3 shows the bit rate at once, WAV hides it again; MP3 at 320 then renders.
    render.formatCombo.selectItem (3, true);
    EXPECT_TRUE (render.bitrateCombo.isVisible());
    render.formatCombo.selectItem (1, true);
    EXPECT_FALSE (render.bitrateCombo.isVisible());
    render.formatCombo.selectItem (3, true);
    render.bitrateCombo.selectItem (320, true);
    click (render.renderBtn, { 5.0f, 5.0f });

    EXPECT_EQ (rendered, juce::StringArray ("MP3 320"));
    EXPECT_EQ ((int) settings[id_renderFormat], 3);
    EXPECT_EQ ((int) settings[id_renderBitrate], 320);
    EXPECT_FALSE (rig.overlay.isVisible()) << "the dialog closes before the render";

    // The next opening shows them; Cancel after changes stores nothing and calls nothing.
    rig.processor.samplePlayer.sampleLoader.outputSampleRate = 96000.0;
    rig.host->openRenderDialog (callback);
    EXPECT_EQ (render.formatCombo.selectedValue, 3);
    EXPECT_EQ (render.bitrateCombo.selectedValue, 320);
    EXPECT_EQ (render.sampleRateText, "96.0 kHz");
    render.formatCombo.selectItem (2, true);
    render.bitrateCombo.selectItem (128, true);
    click (render.cancelBtn, { 5.0f, 5.0f });
    EXPECT_EQ ((int) settings[id_renderFormat], 3);
    EXPECT_EQ ((int) settings[id_renderBitrate], 320);
    EXPECT_EQ (rendered.size(), 1);

    // AIF: the callback still gets the dialog's bit rate, which is stored too.
    rig.host->openRenderDialog (callback);
    render.formatCombo.selectItem (2, true);
    click (render.renderBtn, { 5.0f, 5.0f });
    // Index 1 is the second render, because the cancelled dialog added no entry. Only the format
    // was changed this time, so 320 comes from the settings.
    EXPECT_EQ (rendered[1], "AIF 320");
}

TEST (RenderContent, StoredValuesTheDialogDoesNotOfferShowAndRenderAsWav256)
{
    // The formats lie below and above the offered 1 to 3, and the bit rates are not in the list.
    // Each pair has to fall back to format 1 and 256 in the combos, and the callback must get the
    // same.
    for (auto [format, bitrate] : { std::pair { 0, 100 }, std::pair { 4, 1000 }, std::pair { -1, 0 } })
    {
        DialogRig rig;
        auto& render = rig.host->renderContent;
        rig.processor.settings.setProperty (id_renderFormat, format, nullptr);
        rig.processor.settings.setProperty (id_renderBitrate, bitrate, nullptr);
        juce::String rendered;

        rig.host->openRenderDialog ([&rendered] (juce::String f, int b) { rendered = f + " " + juce::String (b); });
        EXPECT_EQ (render.formatCombo.selectedValue, 1) << format;
        EXPECT_EQ (render.bitrateCombo.selectedValue, 256) << bitrate;
        click (render.renderBtn, { 5.0f, 5.0f });
        EXPECT_EQ (rendered, "WAV 256");
    }
}

TEST (ProjectInfoContent, SaveStoresTheNotesAndCloseDropsTheEdits)
{
    DialogRig rig;
    auto& settings = rig.processor.settings;
    auto& notes = rig.host->projectInfoContent;
    // Removes the property itself, so the first opening has to cope with a missing value.
    settings.removeProperty (id_projectNotes, nullptr);

    rig.host->openProjectInfoDialog();
    EXPECT_EQ (notes.notesEditor.getText(), "") << "no notes: an empty editor";

    notes.notesEditor.setText ("Chorus twice\nthen the break", false);
    click (notes.saveBtn, { 5.0f, 5.0f });
    EXPECT_EQ (settings[id_projectNotes].toString(), "Chorus twice\nthen the break");
    EXPECT_FALSE (rig.overlay.isVisible());

    rig.host->openProjectInfoDialog();
    notes.notesEditor.setText ("lost", false);
    click (notes.closeBtn, { 5.0f, 5.0f });
    EXPECT_EQ (settings[id_projectNotes].toString(), "Chorus twice\nthen the break");

    rig.host->openProjectInfoDialog();
    EXPECT_EQ (notes.notesEditor.getText(), "Chorus twice\nthen the break");
    // The caret stands after the last character and nothing is selected, so typing adds to the
    // notes instead of replacing them.
    EXPECT_EQ (notes.notesEditor.getCaretPosition(), notes.notesEditor.getTotalNumChars());
    EXPECT_TRUE (notes.notesEditor.getHighlightedRegion().isEmpty());
}

TEST (ProjectInfoContent, TheEditorTakesTheColoursOfTheThemeThatIsCurrent)
{
    DialogRig rig;
    auto& notes = rig.host->projectInfoContent;

    for (const auto* name : { "Light", "Dark" })
    {
        // The content was built with the rig, before this theme was chosen, so the colours have to
        // be taken over when the dialog opens. The scope ends the choice with each pass.
        ScopedTheme theme (name);
        notes.notesEditor.setText ("kept", false);
        rig.host->openProjectInfoDialog();
        EXPECT_EQ (notes.themeIdSeen, theme.theme.themeId);
        EXPECT_EQ (notes.notesEditor.findColour (juce::TextEditor::backgroundColourId), theme.theme.panelBackgroundColour) << name;
        // 0x4c is 76 of 255, about 30 percent opaque, so selected text stays readable through the
        // highlight.
        EXPECT_EQ (notes.notesEditor.findColour (juce::TextEditor::highlightColourId).getAlpha(), 0x4c);
        // Closes the dialog so that the next pass opens it anew under the other theme.
        notes.onClose();
    }
}

TEST (ProjectInfoContent, LayoutLeavesNoNegativeSizes)
{
    DialogRig rig;
    auto& notes = rig.host->projectInfoContent;

    // The editor keeps 16 pixels on the left, right and top, and 56 below: 500 x 400 gives 500 -
    // 32 = 468 by 400 - 72 = 328. At 32 x 72 the margins use up everything and the editor is
    // exactly 0 x 0.
    for (auto [w, h, editor] : { std::tuple { 500, 400, juce::Rectangle<int> (16, 16, 468, 328) },
                                 std::tuple { 32, 72, juce::Rectangle<int> (16, 16, 0, 0) } })
    {
        notes.setSize (w, h);
        EXPECT_EQ (notes.notesEditor.getBounds(), editor);
    }
}

TEST (CheckForUpdatesContent, DownloadShowsOnlyWithAnAddressAndLeavesTheDialogOpen)
{
    DialogRig rig;
    auto& update = rig.host->checkForUpdatesContent;
    juce::StringArray opened;
    // Stands in for opening a browser, so the test can record the address and nothing is launched.
    update.openUrl = [&opened] (const juce::String& url) { opened.add (url); };

    // An empty address means there is nothing to download, so the button is hidden. The second
    // opening has to show it again on the same content object.
    rig.processor.modals.openCheckForUpdatesDialog ("Velmor is Up to Date", "You have the newest version.", "");
    EXPECT_FALSE (update.downloadBtn.isVisible());
    EXPECT_EQ (update.messageField.editor.getText(), "You have the newest version.");
    EXPECT_TRUE (update.messageField.editor.isReadOnly());
    update.onClose();

    rig.processor.modals.openCheckForUpdatesDialog ("Update Available", "Version 2 is out.", "https://velmor.app/downloads");
    EXPECT_EQ (rig.overlay.dialog.title, "Update Available");
    ASSERT_TRUE (update.downloadBtn.isVisible());
    click (update.downloadBtn, { 5.0f, 5.0f });
    EXPECT_EQ (opened, juce::StringArray ("https://velmor.app/downloads"));
    EXPECT_TRUE (rig.overlay.isVisible());
}

TEST (AboutContent, TheTextNamesTheVersionTheBuildAndTheIconAuthors)
{
    // The compiler's date pads a day below 10 with a second space, "Apr  6"; the text is expected
    // with one. The second case has a two-digit day and needs no change.
    const auto text = AboutContent::makeAboutText ("1.2.0", false, "Apr  6 2026", "14:25:20");
    EXPECT_TRUE (text.startsWith ("Velmor ver 1.2.0\nBuilt: Apr 6 2026 14:25:20\n")) << text;
    EXPECT_TRUE (text.contains ("Lorc, Delapouite")) << "CC BY 3.0 asks for the authors";
    EXPECT_TRUE (AboutContent::makeAboutText ("1.2.0", true, "Apr 26 2026", "14:25:20")
                     .startsWith ("Velmor ver 1.2.0 (Sandboxed!) \nBuilt: Apr 26 2026 14:25:20"));

    DialogRig rig;
    rig.host->openAboutDialog();
    const auto first = rig.host->aboutContent.aboutText;
    rig.host->aboutContent.onClose();
    rig.host->openAboutDialog();
    EXPECT_EQ (rig.host->aboutContent.aboutText, first) << "rebuilt, not appended";
    // The version is written out here, so this line has to change together with the program's
    // version.
    EXPECT_TRUE (first.startsWith ("Velmor ver 1.2.0\nBuilt: "));
}

TEST (GenericTextContent, EachOpeningShowsItsTitleTextAndSizeReadOnly)
{
    DialogRig rig;
    auto& text = rig.host->genericTextContent;
    rig.host->openGenericTextDialog ("One", "first", 500, 400);
    text.onClose();
    // 200 repeats of 12 characters make 2400, far more than the small dialog can show at once, and
    // both sizes differ from the first opening.
    rig.host->openGenericTextDialog ("Two", juce::String::repeatedString ("a long line ", 200), 320, 180);

    EXPECT_EQ (rig.overlay.dialog.title, "Two");
    EXPECT_EQ (text.title, "Two");
    EXPECT_EQ (text.getBounds().getWidth(), 320);
    EXPECT_EQ (text.getBounds().getHeight(), 180);
    EXPECT_TRUE (text.textField.editor.isReadOnly());
    EXPECT_TRUE (text.textField.editor.isMultiLine());
    // The field has 5 pixels around it on three sides, 5 + 310 + 5 = 320 across, and ends at 150,
    // which leaves 30 of the 180 below it.
    EXPECT_EQ (text.textField.getBounds(), juce::Rectangle<int> (5, 5, 310, 145));
}

TEST (ExampleDialogContent, KeepsTheThemeItWasBuiltWith)
{
    DialogRig rig;   // the processor selects the theme its settings name
    auto* built = rig.host->exampleDialogContent.theme;
    // Chooses whichever theme the content was not built with, so the test works with either one in
    // the settings.
    ScopedTheme other (built->name == "Dark" ? "Light" : "Dark");
    // If the theme had not really changed, the last check would hold without showing anything, so
    // the test stops here.
    ASSERT_NE (&kv::Themes::getInstance().getCurrent(), built);

    rig.host->openExampleDialog();
    EXPECT_EQ (rig.host->exampleDialogContent.theme, built);
}
} // namespace
