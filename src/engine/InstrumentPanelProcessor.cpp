#include "engine/InstrumentPanelProcessor.h"

#include "engine/NoteMessages.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "state/MidiEvents.h"
#include "state/SafeJson.h"

namespace
{
    // Bytes one three-byte event takes in a MidiBuffer: its time, its size and its data.
    constexpr int bytesPerNote = (int) (sizeof (juce::int32) + sizeof (juce::uint16) + 3);
}

InstrumentPanelProcessor::InstrumentPanelProcessor (Context& c)
    : context (c), settings (c.settings)
{
    pendingMidi.ensureSize ((size_t) (maxPendingNotes * bytesPerNote));

    for (const auto& id : { id_panelType, id_groupNo, id_channelNo })
        readSetting (id);

    settings.addListener (this);
    midiEventsId = MidiEvents::subscribe ([this] (int position, bool on, int note, int velocity, int group)
    {
        handleNote (position, on, note, velocity, group);
    });
}

InstrumentPanelProcessor::~InstrumentPanelProcessor()
{
    if (midiEventsId != -1)
        MidiEvents::unsubscribe (midiEventsId);

    midiEventsId = -1;
    settings.removeListener (this);
}

void InstrumentPanelProcessor::readSetting (const juce::Identifier& property)
{
    if (property == id_panelType)
        panelType = settings.hasProperty (property) ? SafeJson::toInt (settings[property]) : 1;
    else if (property == id_groupNo)
        groupNo = settings.hasProperty (property) ? SafeJson::toInt (settings[property]) : 1;
    else if (property == id_channelNo)
        channelNo = settings.hasProperty (property) ? SafeJson::toInt (settings[property]) : 10;
}

void InstrumentPanelProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == settings)
        readSetting (property);
}

void InstrumentPanelProcessor::handleNote (int samplePosition, bool noteOn, int note, int velocity, int group)
{
    if (panelType.load() != 2)
        return;

    const int wanted = groupNo.load();

    if (wanted != 0 && group != 0 && group != wanted)
        return;

    const auto message = makeNoteMessage (noteOn, channelNo.load(), note, juce::jmin (velocity & 0xFF, 127));

    const juce::ScopedLock sl (pendingLock);

    if (pendingCount >= maxPendingNotes)
        return;

    pendingMidi.addEvent (message, juce::jmax (0, samplePosition));
    ++pendingCount;
}

void InstrumentPanelProcessor::takePendingMidi (juce::MidiBuffer& midi)
{
    midi.clear();
    midi.ensureSize ((size_t) (maxPendingNotes * bytesPerNote)); // grows once, then a no-op

    const juce::ScopedTryLock sl (pendingLock);

    if (! sl.isLocked())
        return;

    midi.addEvents (pendingMidi, 0, -1, 0);
    pendingMidi.clear();
    pendingCount = 0;
}
