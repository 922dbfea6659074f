#pragma once

#include "app/PluginProcessor.h"
#include "ui/dialogs/ModalsEditor.h"

#include "support/MessagePump.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <memory>

namespace velmor::test
{

/** A processor and a dialog host over an overlay in an 800 x 600 area, as the editor has them. */
struct DialogRig
{
    DialogRig()
    {
        area.setSize (800, 600);
        area.addChildComponent (overlay);
        overlay.setBounds (area.getLocalBounds());
        host = std::make_unique<ModalsEditor> (processor, overlay);
    }

    ~DialogRig()
    {
        host.reset();
        pumpMessages (5);
    }

    /** The processor's confirmations are answered with `answer`; the questions are kept. */
    void answerConfirmations (bool answer)
    {
        processor.confirm = [this, answer] (const juce::String& title, const juce::String&, const juce::String&,
                                            std::function<void (bool)> done) {
            questions.add (title);
            done (answer);
        };
    }

    ZBAudioProcessor processor;
    juce::Component area;
    kv::DialogOverlay overlay;
    std::unique_ptr<ModalsEditor> host;
    juce::StringArray questions;
};

/** Text typed into a field: the editor tells its listeners later, so the test tells them now. */
inline void type (kv::TextField& field, const juce::String& text)
{
    field.editor.setText (text, false);
    field.onTextChange (text);
}

/** True when `content` is the overlay's one content, visible at `bounds`. */
inline bool showsOnly (const kv::DialogOverlay& overlay, const juce::Component& content)
{
    int contents = 0;

    for (auto* child : overlay.getChildren())
        if (child != &overlay.dialog)
            ++contents;

    return overlay.isVisible() && overlay.content == &content && content.getParentComponent() == &overlay
        && content.isVisible() && contents == 1;
}

} // namespace velmor::test
