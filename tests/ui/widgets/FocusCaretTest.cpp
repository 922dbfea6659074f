#include "ui/widgets/FocusCaret.h"

#include "support/MessagePump.h"
#include "support/OwnDisplay.h"

#include <gtest/gtest.h>

namespace
{

kv::FocusCaret* caretOf (juce::Component& c)
{
    if (auto* caret = dynamic_cast<kv::FocusCaret*> (&c))
        return caret;

    for (auto* child : c.getChildren())
        if (auto* caret = caretOf (*child))
            return caret;

    return nullptr;
}

// Two fields on screen: only the focused one's caret blinks; the other's timer stays stopped, and
// moving the focus stops the first and hides its caret.
TEST (FocusCaret, BlinksOnlyInTheFocusedEditor)
{
    kv::FocusCaretLookAndFeel lookAndFeel;
    juce::Component window;
    juce::TextEditor first, second;
    window.setLookAndFeel (&lookAndFeel);
    window.setSize (300, 100);
    first.setBounds (10, 10, 200, 24);
    second.setBounds (10, 50, 200, 24);
    window.addAndMakeVisible (first);
    window.addAndMakeVisible (second);

    // The editors make their carets anew when their place in the hierarchy changes.
    const auto blinking = [] (juce::TextEditor& e) { auto* c = caretOf (e); return c != nullptr && c->isBlinking(); };
    const auto shown = [] (juce::TextEditor& e) { auto* c = caretOf (e); return c != nullptr && c->isVisible(); };

    ASSERT_NE (caretOf (first), nullptr);
    ASSERT_NE (caretOf (second), nullptr);
    first.setText ("tempo");
    second.setText ("name");
    EXPECT_FALSE (blinking (first)) << "no timer without the focus";
    EXPECT_FALSE (blinking (second));

    if (! velmor::test::onOwnDisplay())
    {
        window.setLookAndFeel (nullptr);
        return;
    }

    window.addToDesktop (0);
    window.setVisible (true);

    const auto focus = [] (juce::TextEditor& e)
    {
        return velmor::test::pumpMessagesUntil ([&]
        {
            e.grabKeyboardFocus();
            return e.hasKeyboardFocus (false);
        });
    };

    EXPECT_FALSE (blinking (first));
    EXPECT_FALSE (blinking (second));

    ASSERT_TRUE (focus (first));
    EXPECT_TRUE (blinking (first));
    EXPECT_TRUE (shown (first));
    EXPECT_FALSE (blinking (second));

    // It blinks: hidden and shown again by the timer.
    EXPECT_TRUE (velmor::test::pumpMessagesUntil ([&] { return ! shown (first); }));
    EXPECT_TRUE (velmor::test::pumpMessagesUntil ([&] { return shown (first); }));

    ASSERT_TRUE (focus (second));
    EXPECT_FALSE (blinking (first));
    EXPECT_FALSE (shown (first));
    EXPECT_TRUE (blinking (second));
    EXPECT_TRUE (shown (second));

    window.removeFromDesktop();
    window.setLookAndFeel (nullptr);
}

} // namespace
