#pragma once

#include "state/Context.h"
#include "ui/boxes/BeatBoxEditor.h"
#include "ui/boxes/EmptyBoxEditor.h"
#include "ui/boxes/LoopBoxEditor.h"
#include "ui/boxes/NoteBoxEditor.h"
#include "ui/boxes/SampleBoxEditor.h"
#include "ui/boxes/StopBoxEditor.h"
#include "ui/boxes/TempoBoxEditor.h"
#include "ui/main/GridInbox.h"
#include "ui/main/GridServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ZBAudioProcessor;
class SampleTools;

/**
    The box editor: the right-hand panel that edits one box. While it is open, a pad press
    picks the box of that pad on the shown page, and the host shows the panel of the box's kind
    (empty, note, beat, stop, sample, loop or tempo; none for a program box), tearing the
    previous one down first. It gives the panels their actions: new boxes from the last-used
    templates, clearing a box, and converting between sample and loop boxes, a conversion that
    may wait for the sample loader under the spinner.

    Threads. Everything runs on the message thread. Pad presses published on another thread
    (the controller's, on the audio thread) are only queued in a GridInbox, which the host's
    100 ms timer drains. Presses on the message thread are applied right after their publish.
    After the project model was replaced (undo, redo, a project opened), the redraw or start-up
    event makes the host read its box again before anything writes to it.
*/
class BoxEditor : public juce::Component,
                  private juce::Timer,
                  private juce::AsyncUpdater
{
    // First: the panels are built with them.
    ZBAudioProcessor& processor;
    Context& context;
    juce::ValueTree& settings;
    std::unique_ptr<SampleTools> ownTools;
    std::unique_ptr<GridLoader> ownLoader;
    GridLoader& loader;

public:
    static constexpr int noPanel = 100;
    static constexpr int timerMs = 100;
    static constexpr int retryTicks = 300;   // 30 s of timer ticks for a refused reload

    /** `loader` stands in for the processor's sample loader when set; it must outlive the host. */
    explicit BoxEditor (ZBAudioProcessor& processor, GridLoader* loader = nullptr);
    ~BoxEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** The box editor opens: the page selection is cleared and pad presses are followed. */
    void subscribeEvents();

    /** The box editor closes (or the media explorer replaces it): presses are no longer
        followed, the panel is torn down and "NOTHING SELECTED" shows at the next opening. */
    void destruct();

    /** A pad press while the box editor is open: picks the pad's box on the shown page. */
    void pickPad (int pad);

    /** Shows and fills the panel of the box at (pageNumber, padIndex). */
    void initPanel();

    /** Tears the panel shown down. */
    void destructPrevPanel();

    /** Ends a sample-to-loop conversion: spinner hidden, grid redrawn, ModalTypes::conversionFinished
        posted, panel rebuilt. */
    void finishConversion();

    /** One timer tick: presses queued by other threads, and a conversion's wait. */
    void tick();

    //==============================================================================
    // The actions of the panels.

    /** Silences the edited box's voice and idles its loop group when the group plays it. */
    void stopCurrentBox();

    /** Make the edited box a fresh loop or sample box from "lastLoop" or "lastSample". */
    void setBoxToLastLoop();
    void setBoxToLastSample();

    /** Empties the edited sample or loop box and shows the empty panel. */
    void clearBox();

    /** Convert the edited box to a sample box, or to a loop box (which may reload it). */
    void convertToSample();
    void convertToLoop();

    /** The empty panel's buttons: the edited box becomes a new box of that kind. */
    void newBox (BoxType type);

    bool isConverting() const noexcept { return converting; }

    //==============================================================================
    bool panelBuilt = false;   // a box was picked since the editor opened
    int padIndex = 0;
    int pageNumber = 0;
    int panelKind = noPanel;   // the "type" whose panel is up
    juce::var page;            // pages[pageNumber] of the project model
    juce::var box;             // the edited box object, void when the pad holds none
    int subscriptionId = -1;

    EmptyBoxEditor emptyBoxEditor;
    StopBoxEditor stopBoxEditor;
    TempoBoxEditor tempoBoxEditor;
    NoteBoxEditor noteBoxEditor;
    BeatBoxEditor beatBoxEditor;
    LoopBoxEditor loopBoxEditor;
    SampleBoxEditor sampleBoxEditor;

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void applyEvent (const LaunchpadEvent& event);

    /** Shows the panel again when the model no longer holds the edited box object. */
    void followModel();

    /** Redraw event, grid model re-read, panel shown again. */
    void refresh();
    void convertToLoopFallBack();
    void startReload();

    std::shared_ptr<GridInbox> inbox;
    LoaderRetry retry;
    bool converting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoxEditor)
};
