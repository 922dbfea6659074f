#pragma once

#include "support/MessagePump.h"
#include "support/StubProcessor.h"
#include "ui/widgets/KVLookAndFeel.h"
#include "ui/widgets/Overlay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::test
{

/** A mouse event at `pos` on `c`, pressed at `downPos` (default: `pos`). */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, int clicks = 1,
                                 std::optional<juce::Point<float>> downPos = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), pos, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, downPos.value_or (pos), now, clicks, false };
}

/** A press and release at `pos`, with the enter that comes first. */
inline void click (juce::Component& c, juce::Point<float> pos)
{
    c.mouseEnter (mouseAt (c, pos));
    c.mouseDown (mouseAt (c, pos));
    c.mouseUp (mouseAt (c, pos));
}

/** A key pressed with the focus on `target`: it goes up from there until a component takes it,
    as the window hands it on. */
inline bool pressOn (juce::Component& target, const juce::KeyPress& key)
{
    for (auto* c = &target; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            return true;

    return false;
}

/** The component and its children painted into an image of its size. */
inline juce::Image paintToImage (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

/** Colours equal to within `tolerance` per channel (image pixels round through premultiplied
    alpha and edge coverage). */
inline bool closeColours (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    const auto near = [tolerance] (int x, int y) { return std::abs (x - y) <= tolerance; };
    return near (a.getAlpha(), b.getAlpha()) && near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen())
        && near (a.getBlue(), b.getBlue());
}

/** Selects a theme for the test's duration and the dark one afterwards. */
struct ScopedTheme
{
    explicit ScopedTheme (const char* name) : theme (kv::Themes::getInstance().select (name)) {}
    ~ScopedTheme() { kv::Themes::getInstance().select ("Dark"); }

    kv::Theme& theme;
};

/** The application's look-and-feel made the default for the test's duration, as the editor makes
    it: texts take its typeface. Made after the theme is selected. */
struct ScopedAppLook
{
    ScopedAppLook() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~ScopedAppLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    kv::KVLookAndFeel look;
};

/** An editor stacked as the application's is: content, dialog overlay, widget overlay, alert
    overlay, all at full size, with the component IDs the drop-down fields look for. */
struct OverlayEditor : juce::AudioProcessorEditor
{
    explicit OverlayEditor (juce::AudioProcessor& p, int w = 800, int h = 600)
        : juce::AudioProcessorEditor (p)
    {
        const std::pair<kv::Overlay*, const char*> layers[] = {
            { &dialogOverlay, "DialogOverlay" }, { &widgetOverlay, "WidgetOverlay" }, { &alertOverlay, "AlertOverlay" } };

        addAndMakeVisible (content);

        for (auto [layer, id] : layers)
        {
            layer->setName (id);
            layer->setComponentID (id);
            addChildComponent (*layer);
        }

        alertOverlay.closeOnClick = false;
        const auto& dialog = kv::Themes::getInstance().getCurrent().dialogs[0];
        alertOverlay.contentBounds.setSize (dialog.alertWidth, dialog.alertHeight);
        setSize (w, h);
    }

    ~OverlayEditor() override
    {
        content.deleteAllChildren();
    }

    void resized() override
    {
        content.setBounds (getLocalBounds());

        for (auto* layer : { (kv::Overlay*) &widgetOverlay, (kv::Overlay*) &dialogOverlay, (kv::Overlay*) &alertOverlay })
            layer->setBounds (getLocalBounds());
    }

    /** Adds `c` to the content layer at `bounds`; the editor deletes it. */
    template <typename C>
    C& place (std::unique_ptr<C> c, juce::Rectangle<int> bounds)
    {
        c->setBounds (bounds);
        content.addAndMakeVisible (*c);
        return *c.release();
    }

    juce::Component content;
    kv::DialogOverlay dialogOverlay;
    kv::WidgetOverlay widgetOverlay;
    kv::AlertOverlay alertOverlay;
};

} // namespace velmor::test
