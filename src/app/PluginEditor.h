#pragma once

#include "app/PluginProcessor.h"
#include "project/ProjectFileHandler.h"
#include "project/ProjectRenderer.h"
#include "ui/main/ControllerPanelEditor.h"
#include "ui/main/InstrumentPanelEditor.h"
#include "ui/dialogs/ModalsEditor.h"
#include "ui/dialogs/ModalsOld.h"
#include "ui/widgets/KVLookAndFeel.h"
#include "ui/widgets/Overlay.h"
#include "ui/widgets/Spinner.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A call made once after a delay, on the message thread; it never outlives its owner. */
class DelayedCall : private juce::Timer
{
public:
    ~DelayedCall() override { stopTimer(); }

    void callAfter (int ms, std::function<void()> function)
    {
        call = std::move (function);
        startTimer (ms);
    }

private:
    void timerCallback() override
    {
        stopTimer();
        if (call)
            call();
    }

    std::function<void()> call;
};

/**
    The one component of the main window: shows the main panel ("panelType" 1) or the instrument
    panel (2) with the legacy modal layer, the dialog and widget overlays, the busy spinner and
    the alert overlay above it, in this order from back to front (an alert or a question that
    comes while the spinner shows is answered with the mouse), applies the window zoom
    "windowScale", finishes start-up with a 100 ms timer (stopped while no start-up load runs)
    and installs the processor's alert and confirmation hooks while it lives. Message thread
    only.
*/
class ZBAudioProcessorEditor : public juce::AudioProcessorEditor,
                               public juce::ValueTree::Listener,
                               public juce::Timer,
                               private juce::FocusChangeListener
{
public:
    static constexpr int minWindowScale = 7500, maxWindowScale = 50000;
    static constexpr int startupTimerMs = 100;

    explicit ZBAudioProcessorEditor (ZBAudioProcessor&);
    ~ZBAudioProcessorEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void setScaleFactor (float scale) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void timerCallback() override;

    /** When the window gets the focus back (after a menu or a file chooser), an alert or a
        dialog that showed meanwhile takes it. */
    void focusOfChildComponentChanged (FocusChangeType) override;

    /** The same when the focus comes back to the window itself (a file chooser that closes
        leaves it there), which no child of the editor hears of. */
    void globalFocusChanged (juce::Component* focused) override;

    /** Rebuilds the children for the current "panelType" and sizes the editor; a type with no
        panel of its own keeps the panel that was shown. */
    void showPanel();

    /** Moves the window down when its title bar would lie above the top of the screen, and
        back onto the screen's usable area when it runs past its right or bottom edge. */
    void fixWindowPositionIfNeeded();

    /** Moves the window `window` for a frame top `frameTop` at the zoom `scale`. */
    static void fixWindowPosition (juce::Component& window, int frameTop, float scale);

    /** The top-left position for a window whose inside lies at `window`, with the frame
        `frame` around it, on the usable screen area `area`: moved left when the frame runs
        past the area's right edge and up when past its bottom, never so far that the frame
        passes the area's left or top edge. A window inside the area keeps its position. */
    static juce::Point<int> positionOnScreen (juce::Rectangle<int> window, juce::BorderSize<int> frame,
                                              juce::Rectangle<int> area);

    /** "windowScale" / 10000, with "windowScale" held to 7500..50000 first. */
    float getZoom() const;

    void subscribeEvents();
    void initAlertAndConfirm();

    kv::WidgetOverlay widgetOverlay;
    kv::DialogOverlay dialogOverlay;
    kv::AlertOverlay alertOverlay;
    Context* context;
    ZBAudioProcessor& processor;
    juce::ValueTree* settings;
    ControllerPanelEditor controllerPanelEditor;
    InstrumentPanelEditor instrumentPanelEditor;
    ModalsOld modalsOld { processor };
    kv::Spinner spinner;
    bool spinnerVisible = false;
    ProjectRenderer renderer { processor.context, processor.loopPlayer, processor.samplePlayer, processor.outputMute };
    ProjectFileHandler projectFileHandler { processor };   // carries out the file commands; never shown
    kv::KVLookAndFeel lookAndFeel;
    int modalEventsId = -1;
    ModalsEditor modalsEditor;
    DelayedCall titleCall, windowFixCall;

private:
    void handleModalEvent (ModalTypes type, const juce::var& payload);
    void stopSampleLoader();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZBAudioProcessorEditor)
};
