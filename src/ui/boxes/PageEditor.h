#pragma once

#include "state/Context.h"
#include "ui/main/GridServices.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

class ZBAudioProcessor;
class SampleTools;

namespace PageSelection
{
    /** The boxes of the selection on the current page, column by column, as (box id, box):
        empty without a usable selection or when "pageNo" names no page (0 to 7). Pads that
        the page lacks are left out. */
    std::vector<std::pair<int, juce::var>> boxes (const Context& context);
}

/**
    The page editor: a toolbar of twelve buttons in four groups ("Edit", "Convert", "Actions",
    "File") that acts on the pads selected on the current page and on the undo history, with
    the clipboard keys. The selection commands go to the pad grid as edit messages; undo and
    redo, the conversions between sample and loop boxes, writing tags into the boxes' files and
    opening the "Edit Box Content" and "Convert Loop Tempo" dialogs are done here.

    The buttons follow the selection, the clipboard and the history: every project change
    (ModalTypes::projectChanged) re-evaluates them shortly after. A conversion to loops that reloads boxes
    keeps the spinner up and a 200 ms timer running until the loader is idle; a request the
    busy loader refuses is tried again on each tick. Message thread only.
*/
class PageEditor : public juce::Component, public KvGraphics, private juce::Timer
{
public:
    static constexpr const char* tipText = "Tip: Right-click and drag to select multiple boxes.";
    static constexpr int timerMs = 200;

    /** `hooks` are the processor's user-interface hooks; a test passes its own loader. */
    PageEditor (ZBAudioProcessor& processor, GridHooks& hooks, GridLoader* standIn = nullptr);
    ~PageEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** The opening after the main panel emptied the clipboard and the history. */
    void open();

    /** Binds the edit button's action (at every opening). */
    void initArrangeBoxes();

    /** Enables the buttons from the selection, the clipboard and the history. */
    void updateButtonStatuses();

    /** The end of a conversion to loops: hides the spinner and redraws. */
    void finishConversion();

    void undo();
    void redo();
    void convertToSample();
    void convertToLoop();
    void saveMetadata();

    /** The square side of a toolbar button in the current theme. */
    int buttonSide() const;

    bool isConverting() const noexcept { return isTimerRunning(); }

    kv::Panel editPanel { 7 }, convertPanel { 7 }, actionsPanel { 7 }, filePanel { 7 };
    kv::Button editBtn { 11 }, copyBtn { 11 }, pasteBtn { 11 }, cutBtn { 11 }, delBtn { 11 };
    kv::Button toSampleBtn { 11 }, toLoopBtn { 11 }, tempoBtn { 11 };
    kv::Button deselectBtn { 11 }, undoBtn { 11 }, redoBtn { 11 };
    kv::Button saveMetaBtn { 11 };

private:
    void timerCallback() override;
    void subscribeEvents();
    void initButton (kv::Button&, const juce::String& text, kv::Icon icon, std::function<void()> onClick);
    void post (EditMessage message);
    void afterHistoryStep();
    bool isWritable (const juce::var& box);
    juce::String fullPath (const juce::var& box);
    void publishRedraw();
    static void invokeIfEnabled (kv::Button&);

    ZBAudioProcessor& processor;
    Context& context;
    juce::ValueTree& settings;
    GridHooks& hooks;
    std::unique_ptr<SampleTools> ownTools;
    std::unique_ptr<GridLoader> ownLoader;
    GridLoader& loader;
    LoaderRetry retry;
    int modalSubscriptionId = -1;

    /** Re-evaluates the buttons once, shortly after a project change; it goes with the editor. */
    struct StatusRefresh : juce::Timer
    {
        explicit StatusRefresh (PageEditor& e) : editor (e) {}
        void timerCallback() override { stopTimer(); editor.updateButtonStatuses(); }
        PageEditor& editor;
    };

    StatusRefresh statusRefresh { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (PageEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageEditor)
};
