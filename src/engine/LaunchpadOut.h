#pragma once

#include "engine/LaunchpadData.h"
#include "state/ModalEvents.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <memory>
#include <utility>

/**
    Drives the lights of a Launchpad X, Pro or MK3 in programmer mode.

    Pad requests become Note On messages (channel 1 steady, 2 flashing, 3 pulsing, velocity =
    controller palette index). The output remembers what each pad and button shows and sends
    only changes. Messages wait in a bounded queue of 4096 slots (at most 4095 messages) that
    the audio callback drains into the block's MIDI output; nothing is sent unless
    "launchpadType" is 3.

    Writers (any thread) serialise on one recursive lock, which also guards the remembered
    state; the audio callback reads the queue without it. Slots hold raw bytes, so neither
    writing nor draining allocates or frees memory.

    When a message does not fit into the queue, the light it was for is marked stale; the next
    drain that finds room queues that light's remembered state again, so a full queue never
    leaves a light wrong.
*/
class LaunchpadOut
{
public:
    static constexpr int queueSize = 4096;
    static constexpr int numPads = 64;
    static constexpr int maxMessageBytes = 16;

    // Pad channels: steady light, flashing, pulsing.
    static constexpr int steadyChannel = 1;
    static constexpr int flashChannel = 2;
    static constexpr int pulseChannel = 3;

    LaunchpadOut (LaunchpadData& gridModel, ModalEvents& modalEvents, juce::ValueTree& settings);
    ~LaunchpadOut();

    /** Queues a Note On for a pad on channel 1 to 16; nothing unless "launchpadType" is 3. */
    void sendToDevice (int channel, int pad, int velocity);

    /** Lights a pad steadily in `colour` (a controller palette index); -1 is the remembered colour. */
    void boxOn (int pad, int colour);

    /** Makes a pad flash or pulse in its remembered colour. */
    void boxFlash (int pad);
    void boxPulse (int pad);

    /** Turns every pad off on all three channels (192 messages) and remembers them dark. */
    void clearLaunchpad();

    /** Lights every pad of the grid model in its box colour. */
    void updateGrid();

    /** Brings the side buttons in line with the grid model's sideColors. */
    void updateCtrl2();

    /** Appends one message (at most 16 bytes) to the queue, ahead of any batch still open on this
        thread; dropped when the queue is full. */
    void addMessageToQueue (const juce::MidiMessage& message);

    /** Batches: messages sent while a batch is open enter the queue together when it ends.
        startBatch takes the writer lock, endBatch releases it; batches may nest on one thread. */
    void startBatch();
    void writeBatchToFifo();
    void endBatch();

    struct ScopedBatch
    {
        explicit ScopedBatch (LaunchpadOut& o) : out (o) { out.startBatch(); }
        ~ScopedBatch() { out.endBatch(); }

        LaunchpadOut& out;
        JUCE_DECLARE_NON_COPYABLE (ScopedBatch)
    };

    /** Audio thread, single reader: appends every waiting message to `midiOut` at sample 0,
        oldest first, then requeues stale lights if the writer lock is free. */
    void drainQueue (juce::MidiBuffer& midiOut);

    /** Messages waiting in the queue. */
    int getNumQueued() const noexcept;

    /** Reads "launchpadType" from the settings tree (message thread). */
    void reloadLaunchpadType();

    /** Forgets what the controller shows: colours -1, no pad lit, flashing or pulsing, buttons -1. */
    void resetLedStates();

    /** The writer lock; hold it while changing the remembered state from outside. */
    const juce::CriticalSection& getLock() const noexcept { return fifoLock; }

    std::array<int, numPads> ledColors;      // remembered colour per pad, -1 unknown
    std::array<bool, numPads> flashing {};   // last told to flash (channel 2)
    std::array<bool, numPads> pulsing {};    // last told to pulse (channel 3)
    std::array<bool, numPads> lit {};        // last told to light steadily (channel 1)
    std::array<int, numPads> padNotes;       // controller note per pad: 81..88 at the top, 11..18 at the bottom
    std::array<int, 8> topStates;            // velocity last sent per top-row button, -1 unknown
    std::array<bool, 8> topFlashing {};      // top-row button told to flash
    std::array<int, 8> sideStates;           // velocity last sent per side button, -1 unknown
    std::atomic<int> launchpadType { -1 };   // copy of the settings property

    static const juce::uint8 enterProgrammerMode[9];
    static const juce::uint8 leaveProgrammerMode[9];

private:
    struct Slot
    {
        std::array<juce::uint8, maxMessageBytes> bytes {};
        int size = 0;
    };

    bool isSending() const noexcept { return launchpadType.load (std::memory_order_relaxed) == 3; }
    void sendPad (int channel, int pad, int velocity);
    std::array<bool, numPads>& shownOn (int channel) noexcept;
    void darken (int pad, int channel);
    void showRemembered (int pad, int channel);
    // Pad messages join an open batch; side buttons and addMessageToQueue go straight to the queue.
    enum class Route { batchWhenOpen, queue };

    void queueNote (int status, int note, int velocity, Route route = Route::batchWhenOpen);
    void queueBytes (const juce::uint8* data, int size, Route route = Route::batchWhenOpen);
    void pushToQueue (const Slot* slots, int count);
    void markDropped (const Slot& slot);
    void resendStaleLights();
    int rememberedColour (int pad) const noexcept;

    LaunchpadData& grid;
    ModalEvents& modal;
    juce::ValueTree& settings;
    int modalSubscription = -1;

    juce::CriticalSection fifoLock;
    juce::AbstractFifo fifo { queueSize };
    std::unique_ptr<Slot[]> queue;

    int batchDepth = 0;
    bool batching = false;
    int batchCount = 0;
    std::unique_ptr<Slot[]> batch;

    // Lights whose last message was dropped; guarded by fifoLock.
    std::array<bool, numPads> stalePads {};
    std::array<bool, 8> staleTop {};
    std::array<bool, 8> staleSide {};
    bool staleProgrammerMode = false;
    std::atomic<bool> resendPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaunchpadOut)
};
