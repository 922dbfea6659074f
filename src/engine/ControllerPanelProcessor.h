#pragma once

#include "engine/AtomicArray.h"
#include "engine/LaunchpadFunctions.h"
#include "engine/LaunchpadOut.h"
#include "state/WakeSignal.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <vector>

class BeatPlayerProcessor;
class Context;
class LoopPlayerProcessor;
class MidiMappings;
class SamplePlayerProcessor;

/**
    The controller panel: turns grid events into actions, owns the controller decoder and the
    LED output, the queue of outgoing note messages that the audio callback sends, the LED step's
    counters and the stop-pad lists, and keeps the controller's stop pads, top-row and side
    buttons in line with the grid model.

    It listens to the Context's LaunchpadInEvents. A pad press is dispatched by the kind of the
    box under it on the current page: note boxes queue MIDI notes on their group's channel, beat
    boxes are queued on their beat group for the next bar, stop boxes stop their group at the
    bar, sample boxes start and stop their voice, loop boxes go to the loop sequencer and tempo
    boxes ask for the next tempo. Top-row presses stop a group, side presses change the page.

    Threads: presses from the controller arrive on the audio thread, mouse presses on the
    message thread. Pad and top-row presses are handled where they arrive and allocate nothing.
    Page changes, the start-up refresh and redraws touch the settings tree, the grid model's
    texts and its subscribers (components), so on any other thread they are left as flags for
    the message thread, which is woken for them: the start-up, the latest page asked for, a
    redraw. So is a press on a box marked with a failed load, one flag a box: the loader looks
    at its file there, and loads it when the file has changed since. However many presses come
    meanwhile, each box is looked at once and nothing else is crowded out. A change of a box on
    the page shown, from any edit of the model, redraws it.
*/
class ControllerPanelProcessor : private juce::ValueTree::Listener
{
public:
    static constexpr int numPages = 8;
    static constexpr int numPads = 64;
    static constexpr int noteQueueCapacity = 1024;

    /** The modules a press reaches. Any may be null: presses for a missing one do nothing. */
    struct Players
    {
        SamplePlayerProcessor* samplePlayer = nullptr;
        BeatPlayerProcessor* beatPlayer = nullptr;
        LoopPlayerProcessor* loopPlayer = nullptr;
        MidiMappings* midiMappings = nullptr;
    };

    ControllerPanelProcessor (Context& context, Players players);
    explicit ControllerPanelProcessor (Context& context);
    ~ControllerPanelProcessor() override;

    /** The LaunchpadInEvents handler: presses, releases, page changes and internal notices. */
    void handleLaunchpadEvent (const LaunchpadEvent& event);

    /** A pad press or release, by the kind of the box under the pad on the page "pageNo". */
    void handleGridEvent (const LaunchpadEvent& event);

    /** The MidiEvents handler: a note from the note box editor, sent while the controller
        panel is shown exactly as a note box of that group would send it. */
    void handleEditorNote (bool noteOn, int note, int velocity, int group);

    /** Marks the current page's side button, refreshes the grid model from the project model
        and repaints the controller (message thread). */
    void redrawLaunchpad();

    /** The start-up notice: puts the controller in programmer mode and redraws all of it from a
        fresh grid model, then rebuilds the key maps and the arrangement cache (message thread). */
    void reinitialiseController();

    /** The MIDI channel (1 to 16) of a note box of this group; 4 for a group outside 1 to 8 and
        while "notePreview" is set. */
    int noteChannelFor (int group) const noexcept;

    /** Appends a note message for the audio callback (any thread). Refused, returning false,
        when the queue is full: the audio thread never makes it grow. */
    bool queueNote (const juce::MidiMessage& message);

    /** Audio thread: when the queue's lock is free, moves every queued message into `midiOut`
        at sample 0, oldest first, and empties the queue. A busy lock leaves them for the next block. */
    void drainNoteQueue (juce::MidiBuffer& midiOut);

    /** Brings the stop pads of the current page and the top-row buttons in line with the grid
        model's stop states; stop pads of a group whose stop is pending join the page's
        pendingStopPads, which the LED step makes flash. */
    void updateStopStatuses();

    LaunchpadFunctions decoder;
    LaunchpadOut ledOut;

    double ledPeriodTime = 0.05;              // seconds between LED steps
    int ledPeriodBlocks = 10;                 // the same in blocks, set by prepareToPlay
    juce::int64 ledBlockCounter = 0;          // audio thread
    std::atomic<int> currentPage { 0 };       // page shown on the controller, 0 to 7

    /** Per page, the stop pads whose group has a stop pending. */
    std::array<AtomicArray<bool, numPads>, numPages> pendingStopPads;

private:
    void handleOnMessageThread (const LaunchpadEvent& event);
    void changePage (int page);
    void stopGroupFromTopRow (int column);
    void lightTopRow();
    void readSetting (const juce::Identifier& property);
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void handleDeferredWork();
    void lookAtMarkedBox (int boxId);                    // any thread
    void lookAtMarkedBoxes (const std::vector<int>& ids); // message thread
    void boxesChanged (const std::vector<int>& ids);     // message thread

    Context& context;
    juce::ValueTree settings;
    Players players;

    juce::CriticalSection queueLock;
    std::vector<juce::MidiMessage> noteQueue;

    // Work for the message thread, left by another thread: each kind waits once however often
    // it was asked for, so presses never crowd out a page change.
    static constexpr int noPage = -1;
    std::atomic<bool> startupWanted { false }, redrawWanted { false };
    std::atomic<int> pageWanted { noPage };
    std::array<std::atomic<bool>, (size_t) (numPages * numPads)> lookWanted {}; // by box id - 1
    std::atomic<bool> anyLookWanted { false };
    WakeSignal deferredWake { [this] { handleDeferredWork(); } };

    // Settings a press reads, kept by the settings listener so any thread may read them.
    std::atomic<bool> boxEdited { false };
    std::atomic<bool> notePreview { false };
    std::atomic<int> pageShown { 0 };   // "pageNo"
    std::array<std::atomic<int>, 8> groupChannels;

    int launchpadInId = -1;
    int midiEventsId = -1;
    int boxChangesId = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerPanelProcessor)
};
