#include "engine/LaunchpadData.h"

#include "analysis/Tools.h"
#include "state/BoxObjects.h"
#include "state/Ids.h"
#include "state/SafeJson.h"

namespace
{

int readInt (const juce::var& box, const juce::Identifier& id)
{
    return SafeJson::toInt (box.getProperty (id, juce::var()));
}

bool readFlag (const juce::var& box, const juce::Identifier& id, bool whenAbsent)
{
    return static_cast<bool> (box.getProperty (id, juce::var (whenAbsent)));
}

juce::String readString (const juce::var& box, const juce::Identifier& id)
{
    return box.getProperty (id, juce::var()).toString();
}

std::vector<int> indexesOfSet (const AtomicArray<bool, LaunchpadData::numPads>& flags)
{
    std::vector<int> result;

    for (int i = 0; i < LaunchpadData::numPads; ++i)
        if (flags[static_cast<size_t> (i)])
            result.push_back (i);

    return result;
}

} // namespace

LaunchpadData::LaunchpadData (juce::ValueTree& settingsTree)
    : settings (settingsTree)
{
    for (int i = 0; i < numPads; ++i)
        padNoteNames[static_cast<size_t> (i)] = Tools::getNoteWithScale (padNote (i));
}

BoxContent LaunchpadData::readBox (const juce::var& box)
{
    BoxContent r;

    if (! box.isObject())
        return r;

    const int type = readInt (box, id_type);

    switch (type)
    {
        case 1:
            r.noteGroup = readInt (box, id_group);
            r.noteColor = readInt (box, id_color);
            r.noteName = readString (box, id_name);
            r.noteNo = readInt (box, id_no);
            r.notePreset = readInt (box, id_preset);
            r.noteHasIcon = readFlag (box, id_icon_present, false);
            r.noteIcon = r.noteHasIcon ? readInt (box, id_icon_no) : 1;
            break;

        case 2:
            r.beatGroup = readInt (box, id_group);
            r.beatColor = readInt (box, id_color);
            r.beatName = readString (box, id_name);
            r.beatRepeat = readFlag (box, id_loop, true);
            break;

        case 3:
            r.stopGroup = readInt (box, id_group);
            r.stopActive = readFlag (box, id_active, false);
            break;

        case 5:
            r.sampleOut = BoxObjects::getOut (box);
            r.sampleColor = readInt (box, id_color);
            r.sampleName = readString (box, id_name);
            r.sampleIcon = readInt (box, id_icon);
            break;

        case 6:
            r.loopRepeat = readFlag (box, id_loop, true);
            r.loopGroup = readInt (box, id_group);
            r.loopColor = readInt (box, id_color);
            r.loopName = readString (box, id_name);
            r.loopIcon = readInt (box, id_icon);
            r.loopBpm = readInt (box, id_bpm);
            r.loopWarning = readFlag (box, id_warning, false);
            break;

        case 7:
            r.tempoBpm = readInt (box, id_bpm);
            break;

        default:
            // Empty, program (drawn without content) and unknown kinds are stored as empty pads.
            return r;
    }

    r.type = type;
    r.error = readFlag (box, id_error, false);
    return r;
}

void LaunchpadData::parsePageAndUpdateGrid (const juce::var* page)
{
    const juce::Array<juce::var>* entries = page != nullptr ? page->getArray() : nullptr;
    const int count = entries != nullptr ? entries->size() : 0;

    {
        const juce::ScopedLock sl (lock);

        for (int i = 0; i < numPads; ++i)
        {
            static const juce::var none;
            const juce::var& box = i < count ? entries->getReference (i) : none;
            const auto pad = static_cast<size_t> (i);

            const bool pulses = readFlag (box, id_pulsing, false);
            const bool flashes = readFlag (box, id_flashing, false);
            pulsing[pad] = pulses;
            flashing[pad] = ! pulses && flashes;

            updateBox (i, readBox (box), false);
        }
    }

    callSubscribers();
}

void LaunchpadData::updateBox (int index, const BoxContent& record, bool)
{
    jassert (index >= 0 && index < numPads);

    if (index < 0 || index >= numPads)
        return;

    const juce::ScopedLock sl (lock);
    boxes[static_cast<size_t> (index)] = record;
}

BoxContent LaunchpadData::getBox (int index) const
{
    if (index < 0 || index >= numPads)
        return {};

    const juce::ScopedLock sl (lock);
    return boxes[static_cast<size_t> (index)];
}

std::vector<int> LaunchpadData::getFlashValues() const
{
    return indexesOfSet (flashing);
}

std::vector<int> LaunchpadData::getPulseValues() const
{
    return indexesOfSet (pulsing);
}

int LaunchpadData::subscribe (std::function<void()> callback)
{
    return subscribers.subscribe (callback);
}

void LaunchpadData::unsubscribe (int id)
{
    subscribers.unsubscribe (id);
}

void LaunchpadData::callSubscribers() const
{
    subscribers.publish();
}

void LaunchpadData::reset()
{
    {
        const juce::ScopedLock sl (lock);
        boxes.fill (BoxContent {});
        topColors.fill (0);
        sideColors.fill (0);
    }

    callSubscribers();
}

int LaunchpadData::getStopState (int group) const noexcept
{
    return isGroup (group) ? stopStates[static_cast<size_t> (group - 1)] : 0;
}

void LaunchpadData::setStopState (int group, int state) noexcept
{
    if (isGroup (group))
        stopStates[static_cast<size_t> (group - 1)] = state;
}
