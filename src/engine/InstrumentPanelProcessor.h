#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

class Context;

/**
    The instrument panel's MIDI router: while the instrument panel is shown ("panelType" 2),
    notes that the note box editor plays (on MidiEvents) go to the MIDI output on the panel's
    channel ("channelNo"), filtered by its group ("groupNo", 0 = every group).

    Notes wait in a pending buffer that the audio callback takes as the block's MIDI output.
    Producers hold a lock for one append; the audio callback only tries it and leaves the notes
    for the next block when it is busy. The pending buffer holds at most maxPendingNotes notes,
    so the block's buffer grows once and the audio thread never allocates afterwards.
*/
class InstrumentPanelProcessor : private juce::ValueTree::Listener
{
public:
    static constexpr int maxPendingNotes = 512;

    explicit InstrumentPanelProcessor (Context& context);
    ~InstrumentPanelProcessor() override;

    /** The MidiEvents handler: a note on or off of a group (0 = none) at a sample position. */
    void handleNote (int samplePosition, bool noteOn, int note, int velocity, int group);

    /** Audio thread, with the instrument panel shown: replaces the block's MIDI (the incoming
        messages are dropped) by the pending notes and empties them. */
    void takePendingMidi (juce::MidiBuffer& midi);

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void readSetting (const juce::Identifier& property);

    Context& context;
    juce::ValueTree settings;
    juce::MidiBuffer pendingMidi;
    int pendingCount = 0;
    int midiEventsId = -1;
    juce::CriticalSection pendingLock;

    // The three settings a note reads, kept by the listener so any thread may read them.
    std::atomic<int> panelType { 1 }, groupNo { 1 }, channelNo { 10 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentPanelProcessor)
};
