#pragma once

#include "engine/AtomicArray.h"
#include "state/EventBus.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <vector>

/** One pad of the shown page, flattened for drawing and dispatch. Only the block of the
    record's own kind is filled; every other field keeps its default. */
struct BoxContent
{
    int type = 0;                 // 1 note, 2 beat, 3 stop, 5 sample, 6 loop, 7 tempo; 0 otherwise
    int stopGroup = 1;
    int noteGroup = 0;
    int noteColor = 0;
    int notePreset = 0;
    int noteNo = 0;
    bool noteHasIcon = false;
    int noteIcon = 0;
    juce::String noteName;
    int sampleColor = 0;
    int sampleOut = 0;
    juce::String sampleName;
    int sampleIcon = 0;
    int loopGroup = 0;
    int loopColor = 0;
    juce::String loopName;
    int loopIcon = 0;
    bool loopRepeat = true;
    int loopBpm = 100;
    bool loopWarning = false;
    int beatGroup = 0;
    int beatColor = 0;
    bool beatRepeat = true;
    juce::String beatName;
    int programColor = 0;
    bool programRepeat = false;
    juce::String programName;
    int tempoBpm = 120;
    bool stopActive = false;
    bool error = false;
};

/**
    The grid model: a ready-to-draw copy of the 64 boxes of the shown page plus the display
    state of the controller's buttons and pads.

    The model does not know which page it holds; whoever refills it passes the page. It is
    refilled and read on both the message thread and the audio thread: a refill holds
    `getLock()` while it rewrites the records, and readers that copy records (strings
    included) from another thread should do so through `getBox` or under the same lock.
    The display flags and button values (`flashing`, `pulsing`, `topColors`, `sideColors`,
    `stopStates`) are single values that any thread may read or write at any time: each is
    an atomic of its own.
*/
class LaunchpadData
{
public:
    static constexpr int numPads = 64;
    static constexpr int numGroups = 8;

    using Subscriber = EventBus<>::Subscriber;

    explicit LaunchpadData (juce::ValueTree& settings);

    /** Refills every record and flag from a page (an array of 64 box objects), then calls
        the subscribers. Missing entries, or a page that is not an array, give empty pads. */
    void parsePageAndUpdateGrid (const juce::var* page);

    /** Copies a record over pad `index` (0 to 63); the flag is not used. */
    void updateBox (int index, const BoxContent& record, bool redraw = false);

    /** A copy of pad `index`, taken under the lock; a default record for an index outside 0 to 63. */
    BoxContent getBox (int index) const;

    /** Ascending indexes of the pads whose flashing (pulsing) flag is set. */
    std::vector<int> getFlashValues() const;
    std::vector<int> getPulseValues() const;

    /** Adds a callback called after every refill and reset; returns its id (0, 1, 2, ...). */
    int subscribe (std::function<void()> callback);

    /** Removes every subscriber with this id; an unknown id changes nothing. */
    void unsubscribe (int id);

    /** Calls every subscriber, in order, on the calling thread. */
    void callSubscribers() const;

    /** Makes all 64 records default, sets topColors and sideColors to 0 and calls the subscribers. */
    void reset();

    /** The stopStates entry of a group 1 to 8; 0 (idle) for a group outside that range. */
    int getStopState (int group) const noexcept;

    /** Sets the stopStates entry of a group 1 to 8; a group outside that range is ignored. */
    void setStopState (int group, int state) noexcept;

    /** Programmer-mode note of a pad: 81..88 on the top row, 11..18 on the bottom row. */
    static constexpr int padNote (int pad) noexcept { return 10 * (8 - pad / 8) + pad % 8 + 1; }

    /** True for the groups 1 to 8 that index the group tables. */
    static bool isGroup (int group) noexcept { return group >= 1 && group <= numGroups; }

    /** Held by refills and record copies; hold it only to copy, never while calling other modules. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    AtomicArray<int, numGroups> topColors;       // palette index per top-row button; 0 and -1 are off
    AtomicArray<int, numGroups> sideColors;      // palette index per side button (0 = page 1); 0 and -1 are off
    AtomicArray<int, numGroups> stopStates;      // per group: 0 idle, 1 running, 2 stop pending
    std::array<BoxContent, numPads> boxes;       // index = row * 8 + column, row 0 at the top; under getLock()
    std::array<juce::String, numPads> padNoteNames; // written once, at construction
    AtomicArray<bool, numPads> flashing;
    AtomicArray<bool, numPads> pulsing;

private:
    static BoxContent readBox (const juce::var& box);

    [[maybe_unused]] juce::ValueTree& settings;
    juce::CriticalSection lock;
    EventBus<> subscribers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaunchpadData)
};
