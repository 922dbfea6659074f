/*
 * Checks the text field and the panel: how editor events become callbacks, how style records
 * follow state and theme, and what is painted. Most tests run without a window, sending keys
 * straight to the inner editor and pumping messages before reading the log. Style tests paint into
 * an image and compare the record in use with the theme's own. They start from the dark theme,
 * which the scoped light theme restores when it ends. Only the last test needs a real window and
 * keyboard focus.
 */
#include "ui/widgets/Panel.h"
#include "ui/widgets/TextField.h"

#include "support/OwnDisplay.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using velmor::test::pumpMessages;

/** A text field that records its four callbacks. */
struct TextFieldFixture
{
    explicit TextFieldFixture (int variant = 0) : field (variant)
    {
        field.setBounds (0, 0, 200, 24);
        // All callbacks write to one log, so comparing it whole checks order and count as well as
        // content, and an extra call fails too.
        field.onTextChange = [this] (const juce::String& t) { log.add ("change " + t); };
        field.onReturnKey = [this] { log.add ("return"); };
        field.onEscapeKey = [this] { log.add ("escape"); };
        field.onFocusLost = [this] { log.add ("focus lost"); };
    }

    // Printable keys need the character as text, because that is what the editor inserts; return
    // and escape are recognised by key code alone.
    void type (juce::juce_wchar c)   { field.editor.keyPressed (juce::KeyPress (c, 0, c)); }
    void press (int keyCode)         { field.editor.keyPressed (juce::KeyPress (keyCode)); }

    kv::TextField field;
    juce::StringArray log;
};

TEST (TextField, ForwardsOneCallbackPerKey)
{
    TextFieldFixture f;
    f.type ('k');
    // Pumped after each key because the change is announced by a posted message. With both keys
    // typed first, the first report could already carry "ki".
    pumpMessages();
    f.type ('i');
    pumpMessages();
    EXPECT_EQ (f.log, juce::StringArray ({ "change k", "change ki" })) << "one change per key, with the whole text";

    f.log.clear();
    f.press (juce::KeyPress::returnKey);
    pumpMessages();
    EXPECT_EQ (f.log, juce::StringArray ({ "return" }));
    EXPECT_EQ (f.field.editor.getText(), "ki") << "a single-line field inserts no line";

    f.log.clear();
    f.press (juce::KeyPress::escapeKey);
    pumpMessages();
    EXPECT_EQ (f.log, juce::StringArray ({ "escape" }));

    kv::TextField bare (0);
    bare.setBounds (0, 0, 100, 20);
    bare.editor.keyPressed (juce::KeyPress ('x', 0, 'x'));
    bare.editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();   // no callbacks set: nothing to call
    EXPECT_EQ (bare.editor.getText(), "x");
}

TEST (TextField, EditorBoundsFollowTheRecord)
{
    TextFieldFixture f;
    const auto& p = *f.field.props;
    // The doubled padding is truncated after the multiplication, not before: a paddingX of 2.5
    // would move the editor by 2 but take 5 from its width.
    EXPECT_EQ (f.field.editor.getBounds(),
               juce::Rectangle<int> ((int) p.paddingX, (int) p.paddingTop, 200 - (int) (2.0f * p.paddingX),
                                     24 - (int) (p.paddingTop - p.paddingBottom)));
}

TEST (TextField, DisablingRestylesAtOnceAndPlainRefreshesDoNothing)
{
    auto& theme = kv::Themes::getInstance().getCurrent();
    TextFieldFixture f;
    velmor::test::paintToImage (f.field);
    EXPECT_EQ (f.field.props, &theme.textFields[0][0]);

    // Setting the state alone restyles nothing; the new record is picked up only by a refresh that
    // is forced or follows a theme switch.
    f.field.state = 1;
    f.field.updateThemeIfNeeded (false);
    EXPECT_EQ (f.field.props, &theme.textFields[0][0]) << "no theme switch, no force: nothing";

    f.field.editor.setEnabled (false);
    f.field.updateThemeIfNeeded (true);
    EXPECT_EQ (f.field.props, &theme.textFields[0][1]);
    // The colour is read back from the inner editor, since switching the record would not be
    // enough if its values were not passed on.
    EXPECT_EQ (f.field.editor.findColour (juce::TextEditor::textColourId), theme.textFields[0][1].textColour);
}

TEST (TextField, ThemeSwitchKeepsTheTextWithTheNewStyle)
{
    TextFieldFixture f;
    // A first paint under the dark theme, so that the paint after the switch has an earlier style
    // to replace.
    velmor::test::paintToImage (f.field);
    f.type ('a');
    f.type ('b');
    // Put between the two letters so that position 2 afterwards shows the restyling moved the
    // caret, not that it was there all along.
    f.field.editor.setCaretPosition (1);

    velmor::test::ScopedTheme light ("Light");
    velmor::test::paintToImage (f.field);
    const auto& p = light.theme.textFields[0][0];
    EXPECT_EQ (f.field.editor.getText(), "ab");
    EXPECT_EQ (f.field.editor.getCaretPosition(), 2) << "the caret ends after the last character";
    EXPECT_EQ (f.field.editor.findColour (juce::TextEditor::textColourId), p.textColour);
    EXPECT_EQ (f.field.editor.findColour (juce::CaretComponent::caretColourId), p.caretColour);
    EXPECT_FLOAT_EQ (f.field.editor.getFont().getHeight(), p.fontSize);
}

TEST (TextField, BackgroundFillAndDrawBackground)
{
    auto& theme = kv::Themes::getInstance().getCurrent();
    // The transparency checks mean something only if this variant's record turns the background
    // off, so a changed theme stops the test here.
    ASSERT_FALSE (theme.textFields[1][0].drawBackground);

    kv::TextField plain (1);
    plain.setBounds (0, 0, 120, 24);
    const auto empty = velmor::test::paintToImage (plain);
    EXPECT_EQ (empty.getPixelAt (60, 12).getAlpha(), 0) << "variant 1 paints no background and no border";
    EXPECT_EQ (empty.getPixelAt (0, 12).getAlpha(), 0);

    plain.fillBackground = true;
    // Valid indexes are 0 to 7; 9 falls back to background 0 and does not read past the array.
    plain.backgroundIndex = 9;   // outside the eight backgrounds
    const auto filled = velmor::test::paintToImage (plain);
    EXPECT_TRUE (velmor::test::closeColours (filled.getPixelAt (60, 12), theme.backgrounds[0]));
}

TEST (Panel, PaintsItsRecordAndFollowsTheTheme)
{
    kv::Panel panel (0);
    panel.setBounds (0, 0, 60, 40);
    const auto darkImage = velmor::test::paintToImage (panel);
    const auto& dark = kv::Themes::getInstance().dark.panels[0];
    // The point (30, 20) is the middle of the 60 x 40 panel, so a gradient face is half way
    // between its top and bottom colours there. The wider tolerance of 8 allows for the gradient's
    // own steps.
    EXPECT_TRUE (velmor::test::closeColours (darkImage.getPixelAt (30, 20), dark.faceGradient ? dark.faceGradientTop.interpolatedWith (dark.faceGradientBottom, 0.5f) : dark.faceColour, 8));

    velmor::test::ScopedTheme light ("Light");
    velmor::test::paintToImage (panel);
    EXPECT_EQ (panel.props, &light.theme.panels[0]);
}

TEST (TextFieldOnScreen, ClickingElsewhereCallsOnFocusLost)
{
    // Keyboard focus comes from the window system, so without a display of its own the test ends
    // here and counts as passed.
    if (! velmor::test::onOwnDisplay())
        return;

    juce::Component window;
    TextFieldFixture f;
    juce::TextEditor other;
    window.setSize (300, 100);
    f.field.setBounds (10, 10, 200, 24);
    other.setBounds (10, 50, 200, 24);
    window.addAndMakeVisible (f.field);
    window.addAndMakeVisible (other);
    window.addToDesktop (0);
    window.setVisible (true);

    // Focus may arrive only some time after the window appears, so the request is repeated with
    // messages pumped between tries, and the loop gives up after 200.
    for (int i = 0; i < 200 && ! f.field.editor.hasKeyboardFocus (false); ++i)
    {
        f.field.editor.grabKeyboardFocus();
        pumpMessages (10);
    }

    ASSERT_TRUE (f.field.editor.hasKeyboardFocus (false));
    EXPECT_TRUE (f.log.isEmpty());

    // A real press through the window's peer, as X delivers it.
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // The other editor is a direct child of the window, so its bounds already are the peer's
    // coordinates: the centre is (110, 62).
    const auto at = other.getBounds().getCentre().toFloat();
    const auto now = juce::Time::getMillisecondCounter();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, 0.0f, now);
    // The release is the same event with no button held, stamped 10 ms later, which completes an
    // ordinary click.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, 0.0f, now + 10);

    // Ends at the first log entry, or after 100 rounds so that a missing callback fails the checks
    // below instead of hanging.
    for (int i = 0; i < 100 && f.log.isEmpty(); ++i)
        pumpMessages (10);

    EXPECT_TRUE (other.hasKeyboardFocus (false));
    EXPECT_EQ (f.log, juce::StringArray ({ "focus lost" }));
    window.removeFromDesktop();
}

} // namespace
