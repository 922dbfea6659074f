#include "engine/LaunchpadFunctions.h"

#include "state/Ids.h"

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
    cancelPendingUpdate();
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
    if (message.getRawDataSize() < 3)
        return { LaunchpadEvent::none, 0, 0, samplePosition };

    const auto* data = message.getRawData();
    const int status = data[0];
    const int number = data[1];
    const int value = data[2];
    const bool down = value >= 1;

    if (isNoteMessage (status))
    {
        const int code = lookUp (noteTable, number);

        if (code >= 0 && code < 64)
            return { isNoteOnStatus (status) && down ? LaunchpadEvent::padPress : LaunchpadEvent::padRelease,
                     code, value, samplePosition };

        if (inRange (code, topCode))
            return { down ? LaunchpadEvent::topPress : LaunchpadEvent::topRelease, code - topCode, 0, samplePosition };

        if (inRange (code, sideCode))
            return { down ? LaunchpadEvent::sidePress : LaunchpadEvent::sideRelease, code - sideCode, 0, samplePosition };

        return { LaunchpadEvent::none, code, value, samplePosition };
    }

    if (isControllerMessage (status))
    {
        const int code = lookUp (ccTable, number);

        if (inRange (code, topCode))
            return { down ? LaunchpadEvent::topPress : LaunchpadEvent::topRelease, code - topCode, 0, samplePosition };

        if (inRange (code, sideCode))
            return { down ? LaunchpadEvent::sidePress : LaunchpadEvent::sideRelease, code - sideCode, 0, samplePosition };

        return { LaunchpadEvent::none, code, 0, samplePosition };
    }

    return { LaunchpadEvent::none, 0, 0, samplePosition };
}

LaunchpadEvent LaunchpadFunctions::getKeyboardEvent (const juce::MidiMessage& message, int samplePosition)
{
    if (message.getRawDataSize() < 3 || ! isNoteMessage (message.getRawData()[0]))
        return { LaunchpadEvent::none, 0, 0, samplePosition };

    const auto* data = message.getRawData();
    const int status = data[0];
    const int value = data[2];
    const bool down = value >= 1;
    const int code = lookUp (keyboardTable, data[1]);

    if (code >= 0 && code < topCode)
    {
        // A stored part other than 0 or 1 would point past the grid: no event.
        const int pad = keyboardPart.load (std::memory_order_relaxed) * 32 + code;

        if (pad < 0 || pad >= 64)
            return { LaunchpadEvent::none, code, value, samplePosition };

        return { isNoteOnStatus (status) && down ? LaunchpadEvent::padPress : LaunchpadEvent::padRelease,
                 pad, value, samplePosition };
    }

    if (inRange (code, topCode))
        return { down ? LaunchpadEvent::topPress : LaunchpadEvent::topRelease, code - topCode, value, samplePosition };

    if (inRange (code, sideCode))
        return { down ? LaunchpadEvent::sidePress : LaunchpadEvent::sideRelease, code - sideCode, value, samplePosition };

    if (code >= keyboardPartCode)
    {
        setKeyboardPart (code - keyboardPartCode);
        return { LaunchpadEvent::keyboardPart, code, value, samplePosition };
    }

    return { LaunchpadEvent::none, code, value, samplePosition };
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

    // Off the message thread: the settings tree is written there.
    pendingKeyboardPart.store (part);
    triggerAsyncUpdate();
}

void LaunchpadFunctions::handleAsyncUpdate()
{
    const int part = pendingKeyboardPart.exchange (-1);

    if (part >= 0)
        settings.setProperty (id_kbdPartNo, part, nullptr);
}

void LaunchpadFunctions::reloadSettings()
{
    launchpadType.store (static_cast<int> (settings.getProperty (id_launchpadType, 1)));
    keyboardPart.store (static_cast<int> (settings.getProperty (id_kbdPartNo, 0)));
}

void LaunchpadFunctions::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != settings)
        return;

    if (property == id_launchpadType)
        launchpadType.store (static_cast<int> (settings.getProperty (id_launchpadType, 1)));
    else if (property == id_kbdPartNo)
        keyboardPart.store (static_cast<int> (settings.getProperty (id_kbdPartNo, 0)));
}

void LaunchpadFunctions::valueTreeRedirected (juce::ValueTree&)
{
    reloadSettings();
}
