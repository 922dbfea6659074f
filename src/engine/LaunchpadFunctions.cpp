#include "engine/LaunchpadFunctions.h"

#include "state/Ids.h"
#include "state/SafeJson.h"

namespace
{

bool isNoteMessage (int status) noexcept { return status >= 0x80 && status <= 0x9F; }
bool isControllerMessage (int status) noexcept { return status >= 0xB0 && status <= 0xBF; }
bool isNoteOnStatus (int status) noexcept { return (status & 0xF0) == 0x90; }

int lookUp (const std::array<int, LaunchpadFunctions::tableSize>& table, int number) noexcept
{
    // Number 127 lies beyond the tables: no event.
    return number >= 0 && number < LaunchpadFunctions::tableSize ? table[static_cast<size_t> (number)]
                                                                 : LaunchpadFunctions::noCode;
}

bool inRange (int code, int first) noexcept { return code >= first && code < first + 8; }

// "kbdPartNo" as the decoder keeps it: 0 or 1, anything else -1 (no pads), so the pad
// arithmetic never sees a huge number.
int keyboardPartOf (const juce::var& stored) noexcept
{
    const int part = SafeJson::toInt (stored);
    return part == 0 || part == 1 ? part : -1;
}

// Status, number and value of a three-byte message; `complete` is false for anything shorter.
struct Bytes
{
    bool complete = false;
    int status = 0, number = 0, value = 0;

    explicit Bytes (const juce::MidiMessage& message) noexcept
    {
        if (message.getRawDataSize() < 3)
            return;

        const auto* data = message.getRawData();
        complete = true;
        status = data[0];
        number = data[1];
        value = data[2];
    }

    bool down() const noexcept { return value >= 1; }

    // A pad press needs a note on with a velocity; everything else on a pad releases it.
    LaunchpadEvent padEvent (int pad, int samplePosition) const noexcept
    {
        return { isNoteOnStatus (status) && down() ? LaunchpadEvent::padPress : LaunchpadEvent::padRelease,
                 pad, value, samplePosition };
    }
};

// A top-row or side-button code becomes a press or release by the third byte alone, whatever
// the status. Returns false for any other code.
bool buttonEvent (int code, bool down, int velocity, int samplePosition, LaunchpadEvent& event) noexcept
{
    if (inRange (code, LaunchpadFunctions::topCode))
        event = { down ? LaunchpadEvent::topPress : LaunchpadEvent::topRelease,
                  code - LaunchpadFunctions::topCode, velocity, samplePosition };
    else if (inRange (code, LaunchpadFunctions::sideCode))
        event = { down ? LaunchpadEvent::sidePress : LaunchpadEvent::sideRelease,
                  code - LaunchpadFunctions::sideCode, velocity, samplePosition };
    else
        return false;

    return true;
}

} // namespace

LaunchpadFunctions::LaunchpadFunctions (juce::ValueTree& settingsTree)
    : settings (settingsTree)
{
    keyboardTable.fill (noCode);
    noteTable.fill (noCode);
    ccTable.fill (noCode);

    // Programmer mode: note 10 * r + c, r and c 1..8 from the bottom left; column 9 is the side buttons.
    for (int r = 1; r <= 8; ++r)
    {
        for (int c = 1; c <= 8; ++c)
            noteTable[static_cast<size_t> (10 * r + c)] = (8 - r) * 8 + (c - 1);

        noteTable[static_cast<size_t> (10 * r + 9)] = sideCode + (8 - r);
        ccTable[static_cast<size_t> (10 * r + 9)] = sideCode + (8 - r);
    }

    // Top row: controllers 91..98 (X, MK3) and 104..111 (Pro).
    for (int i = 0; i < 8; ++i)
    {
        ccTable[static_cast<size_t> (91 + i)] = topCode + i;
        ccTable[static_cast<size_t> (104 + i)] = topCode + i;
    }

    // Keyboard layout: white keys 36..89 play the pads of the current part.
    int pad = 0;
    for (int note = 36; note <= 89; ++note)
    {
        const int pitch = note % 12;
        if (pitch == 0 || pitch == 2 || pitch == 4 || pitch == 5 || pitch == 7 || pitch == 9 || pitch == 11)
            keyboardTable[static_cast<size_t> (note)] = pad++;
    }

    for (int octave : { 36, 60, 84 })
    {
        keyboardTable[static_cast<size_t> (octave + 1)] = keyboardPartCode;
        keyboardTable[static_cast<size_t> (octave + 3)] = keyboardPartCode + 1;
    }

    const int topKeys[] { 42, 44, 46, 49, 51, 54, 56, 58 };
    const int sideKeys[] { 66, 68, 70, 73, 75, 78, 80, 82 };

    for (int i = 0; i < 8; ++i)
    {
        keyboardTable[static_cast<size_t> (topKeys[i])] = topCode + i;
        keyboardTable[static_cast<size_t> (sideKeys[i])] = sideCode + i;
    }

    reloadSettings();
    settings.addListener (this);
}

LaunchpadFunctions::~LaunchpadFunctions()
{
    settings.removeListener (this);
}

LaunchpadEvent LaunchpadFunctions::getLaunchpadEvent (const juce::MidiMessage& message, int samplePosition)
{
    switch (launchpadType.load (std::memory_order_relaxed))
    {
        case 2:
        case 3:  return getLaunchpadXAndMK2Event (message, samplePosition);
        case 4:  return getKeyboardEvent (message, samplePosition);
        default: return { LaunchpadEvent::none, 0, 0, samplePosition };
    }
}

LaunchpadEvent LaunchpadFunctions::getLaunchpadXAndMK2Event (const juce::MidiMessage& message, int samplePosition) const
{
    const Bytes m (message);
    LaunchpadEvent event { LaunchpadEvent::none, 0, 0, samplePosition };

    if (m.complete && isNoteMessage (m.status))
    {
        const int code = lookUp (noteTable, m.number);

        if (code >= 0 && code < 64)
            return m.padEvent (code, samplePosition);

        if (! buttonEvent (code, m.down(), 0, samplePosition, event))
            event = { LaunchpadEvent::none, code, m.value, samplePosition };
    }
    else if (m.complete && isControllerMessage (m.status))
    {
        const int code = lookUp (ccTable, m.number);

        if (! buttonEvent (code, m.down(), 0, samplePosition, event))
            event = { LaunchpadEvent::none, code, 0, samplePosition };
    }

    return event;
}

LaunchpadEvent LaunchpadFunctions::getKeyboardEvent (const juce::MidiMessage& message, int samplePosition)
{
    const Bytes m (message);
    LaunchpadEvent event { LaunchpadEvent::none, 0, 0, samplePosition };

    if (! m.complete || ! isNoteMessage (m.status))
        return event;

    const int code = lookUp (keyboardTable, m.number);

    if (code >= 0 && code < topCode)
    {
        // A stored part other than 0 or 1 would point past the grid: no event.
        const int pad = keyboardPart.load (std::memory_order_relaxed) * 32 + code;

        if (pad < 0 || pad >= 64)
            return { LaunchpadEvent::none, code, m.value, samplePosition };

        return m.padEvent (pad, samplePosition);
    }

    if (buttonEvent (code, m.down(), m.value, samplePosition, event))
        return event;

    if (code >= keyboardPartCode)
    {
        setKeyboardPart (code - keyboardPartCode);
        return { LaunchpadEvent::keyboardPart, code, m.value, samplePosition };
    }

    return { LaunchpadEvent::none, code, m.value, samplePosition };
}

void LaunchpadFunctions::setKeyboardPart (int part)
{
    keyboardPart.store (part);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        pendingKeyboardPart.store (-1);
        settings.setProperty (id_kbdPartNo, part, nullptr);
        return;
    }

    // Off the message thread: the message thread, woken, writes the settings tree.
    if (pendingKeyboardPart.exchange (part) != part)
        pendingPartWake.signal();
}

void LaunchpadFunctions::applyPendingPart()
{
    const int part = pendingKeyboardPart.exchange (-1);

    if (part < 0)
        return;

    // Our own write comes back through the listener; by then the audio thread may have decoded
    // a newer part, which that echo must not overwrite.
    const juce::ScopedValueSetter<bool> echo (writingPart, true);
    settings.setProperty (id_kbdPartNo, part, nullptr);
}

void LaunchpadFunctions::reloadSettings()
{
    launchpadType.store (SafeJson::toInt (settings.getProperty (id_launchpadType, 1)));
    keyboardPart.store (keyboardPartOf (settings.getProperty (id_kbdPartNo, 0)));
}

void LaunchpadFunctions::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != settings)
        return;

    if (property == id_launchpadType)
        launchpadType.store (SafeJson::toInt (settings.getProperty (id_launchpadType, 1)));
    else if (property == id_kbdPartNo && ! writingPart)
        keyboardPart.store (keyboardPartOf (settings.getProperty (id_kbdPartNo, 0)));
}

void LaunchpadFunctions::valueTreeRedirected (juce::ValueTree&)
{
    reloadSettings();
}
