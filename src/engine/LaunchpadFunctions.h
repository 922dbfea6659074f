#pragma once

#include "state/LaunchpadInEvents.h"
#include "state/WakeSignal.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

/**
    Turns one incoming MIDI message into a LaunchpadEvent through the mapping tables of the
    selected controller layout ("launchpadType": 2 and 3 Launchpad X/Pro/MK3, 4 keyboard,
    anything else no controller).

    Called on the audio thread. The settings it needs ("launchpadType", "kbdPartNo") are
    mirrored into atomics by a settings listener, so decoding never touches the settings tree;
    a keyboard-part change made on the audio thread is left in an atomic, and a WakeSignal
    has the message thread write it into the settings tree (posting a message from the
    audio thread could allocate).
*/
class LaunchpadFunctions : private juce::ValueTree::Listener
{
public:
    static constexpr int tableSize = 127;

    // Table codes.
    static constexpr int noCode = -1;
    static constexpr int topCode = 100;        // 100..107: top-row button 0..7
    static constexpr int sideCode = 200;       // 200..207: side button 0..7
    static constexpr int keyboardPartCode = 300; // 300, 301: keyboard part 0, 1

    explicit LaunchpadFunctions (juce::ValueTree& settings);
    ~LaunchpadFunctions() override;

    /** Decodes by the current "launchpadType"; messages that are no event give type 1. */
    LaunchpadEvent getLaunchpadEvent (const juce::MidiMessage& message, int samplePosition);

    /** The Launchpad X/Pro/MK3 decoding. */
    LaunchpadEvent getLaunchpadXAndMK2Event (const juce::MidiMessage& message, int samplePosition) const;

    /** Codes per note or controller number 0 to 126; built once. */
    std::array<int, tableSize> keyboardTable {};
    std::array<int, tableSize> noteTable {};
    std::array<int, tableSize> ccTable {};

private:
    LaunchpadEvent getKeyboardEvent (const juce::MidiMessage& message, int samplePosition);
    void setKeyboardPart (int part);
    void reloadSettings();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    void applyPendingPart();

    juce::ValueTree& settings;
    std::atomic<int> launchpadType { 1 };
    std::atomic<int> keyboardPart { 0 };
    std::atomic<int> pendingKeyboardPart { -1 };
    WakeSignal pendingPartWake { [this] { applyPendingPart(); } };
    bool writingPart = false; // message thread: the audio thread's part is being written

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaunchpadFunctions)
};
