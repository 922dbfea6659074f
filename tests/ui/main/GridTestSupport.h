#pragma once

#include "engine/LoopPlayerProcessor.h"
#include "engine/SamplePlayerProcessor.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "support/ProjectFixture.h"
#include "ui/main/LaunchpadEditor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace velmor::test
{

/** Colours equal to within `tolerance` per channel. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    const auto close = [tolerance] (int x, int y) { return std::abs (x - y) <= tolerance; };
    return close (a.getAlpha(), b.getAlpha()) && close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen())
        && close (a.getBlue(), b.getBlue());
}

/** A mouse event on `c` at `pos`, pressed at `down`, with modifiers. */
inline juce::MouseEvent mouseOn (juce::Component& c, juce::Point<int> pos, juce::Point<int> down,
                                 juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, down.toFloat(), now, 1, false };
}

/** A Context with a loop player and a grid that records every grid event it sees. */
struct GridRig
{
    explicit GridRig (GridHooks gridHooks = {}) : hooks (std::move (gridHooks))
    {
        recorder = context.launchpadInEvents.subscribe ([this] (LaunchpadEvent& e)
        {
            events.push_back (e);

            // What the pad-press dispatcher does after boxes moved: re-read the page.
            if (e.type == LaunchpadEvent::modelChanged)
                parsePage();
        });
        modalRecorder = context.modalEvents.subscribe ([this] (ModalTypes t, juce::var) { modals.push_back (t); });
        grid.activate();
    }

    ~GridRig()
    {
        grid.deactivate();
        context.launchpadInEvents.unsubscribe (recorder);
        context.modalEvents.unsubscribe (modalRecorder);
    }

    void parsePage()
    {
        const int page = (int) context.settings.getProperty (id_pageNo, 0);
        const auto pageVar = context.data[id_pages][page];
        context.launchpadData.parsePageAndUpdateGrid (&pageVar);
    }

    /** Events seen of one type, as {index, velocity}. */
    std::vector<std::pair<int, int>> seen (int type) const
    {
        std::vector<std::pair<int, int>> result;
        for (const auto& e : events)
            if (e.type == type)
                result.emplace_back (e.index, e.velocity);
        return result;
    }

    int countModals (ModalTypes type) const
    {
        return (int) std::count (modals.begin(), modals.end(), type);
    }

    /** Pixel centre of pad `pad` plus an offset. */
    static juce::Point<int> padPoint (int pad, int dx = 30, int dy = 30)
    {
        return GridGeometry::cellOrigin (pad) + juce::Point<int> (dx, dy);
    }

    /** One block of the mixer, which publishes the voice states the grid reads. */
    void mixBlock()
    {
        juce::AudioBuffer<float> out (32, 64);
        out.clear();
        mixer.processBlock (out);
    }

    void move (juce::Point<int> p) { grid.mouseMove (mouseOn (grid, p, p)); }

    void press (juce::Point<int> p, juce::ModifierKeys mods = {})
    {
        move (p);
        downAt = p;
        grid.mouseDown (mouseOn (grid, p, p, mods));
    }

    void drag (juce::Point<int> p, juce::ModifierKeys mods = {}) { grid.mouseDrag (mouseOn (grid, p, downAt, mods)); }
    void release (juce::Point<int> p) { grid.mouseUp (mouseOn (grid, p, downAt)); }

    void click (int pad, juce::ModifierKeys mods = {})
    {
        press (padPoint (pad), mods);
        release (padPoint (pad));
    }

    Context context;
    SamplePlayerProcessor mixer { context };
    LoopPlayerProcessor player { context, context.settings, mixer, context.modalEvents };
    GridHooks hooks;   // the processor's spinner and alerts, as the test gives them
    LaunchpadEditor grid { GridEngine { context, &player, [] { return 4; }, hooks, &mixer } };
    std::vector<LaunchpadEvent> events;
    std::vector<ModalTypes> modals;
    juce::Point<int> downAt;
    int recorder = -1, modalRecorder = -1;
};

} // namespace velmor::test
