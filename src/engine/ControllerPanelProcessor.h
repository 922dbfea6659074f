#pragma once

#include "engine/AtomicArray.h"
#include "engine/LaunchpadFunctions.h"
#include "engine/LaunchpadOut.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

class Context;

/**
    The controller panel's side of the engine: it owns the controller decoder and the LED
    output, the queue of outgoing note messages that the audio callback sends, the LED step's
    counters and the stop-pad lists, and keeps the controller's stop pads and top-row buttons in
    line with the grid model's group stop states.

    Dispatching pad presses by box kind is added to this class by the dispatcher; what is here is
    what the audio callback drives.
*/
class ControllerPanelProcessor
{
public:
    static constexpr int numPages = 8;
    static constexpr int numPads = 64;
    static constexpr int noteQueueCapacity = 1024;

    explicit ControllerPanelProcessor (Context& context);
    ~ControllerPanelProcessor();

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
    Context& context;

    juce::CriticalSection queueLock;
    std::vector<juce::MidiMessage> noteQueue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerPanelProcessor)
};
