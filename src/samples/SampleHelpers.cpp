/*
 * Turns a parsed file record into the properties of a box object and searches the project model
 * for free boxes. The updateSBox overloads hand on to each other: an id is resolved to its box
 * object, the current settings are added, and the static form does the writing. That form uses
 * only its arguments, so a caller holding its own settings can enter there directly.
 */
#include "samples/SampleHelpers.h"

#include "state/Context.h"
#include "state/Ids.h"

void SampleHelpers::updateSBox (int id, const SampleFile& file, BoxType type, bool keep)
{
    updateSBox (BoxObjects::getBoxById (context.data, boxIdOfSlot (id)), file, type, keep);
}

void SampleHelpers::updateSBox (const juce::var& box, const SampleFile& file, BoxType type, bool keep)
{
    updateSBox (box, file, type, keep, liveSettings());
}

void SampleHelpers::updateSBox (const juce::var& box, const SampleFile& file, BoxType type, bool keep,
                                const SampleSettings& settings)
{
    auto* object = box.getDynamicObject();

    // A value that holds no object, such as a void var, ends the call with nothing written.
    if (object == nullptr)
        return;

    // Success removes the property instead of storing false, so an earlier failure leaves no mark.
    if (file.error)
        object->setProperty (id_error, true);
    else
        object->removeProperty (id_error);

    // Type and id follow the arguments even with keep set.
    object->setProperty (id_type, (int) type);
    object->setProperty (id_id, file.id);

    const bool loop = type == BoxType::loop;

    if (! keep)
    {
        object->setProperty (id_name, file.name);
        object->setProperty (id_color, file.color);
        object->setProperty (id_icon, (int) file.icon);
        object->setProperty (id_filePath, settings.relOrAbsFilePath (file.path));
        object->setProperty (id_vol, 100);
        object->setProperty (id_pan, 0);
        object->setProperty (id_out, 0);
        object->setProperty (id_instrument, file.instrument);

        if (file.key != 0)
            object->setProperty (id_key, file.key);

        if (loop)
        {
            object->setProperty (id_length, file.bars);
            object->setProperty (id_loop, file.loop);
            object->setProperty (id_group, file.group);
            object->setProperty (id_obpm, file.obpm);
            object->setProperty (id_bpm, file.bpm);
        }

        return;
    }

    // The box's own path wins over the record's, but it is still converted, so its stored form
    // follows the given settings.
    const auto ownPath = object->getProperty (id_filePath).toString();
    object->setProperty (id_filePath, settings.relOrAbsFilePath (ownPath.isNotEmpty() ? ownPath : file.path));

    auto setIfMissing = [object] (const juce::Identifier& key, const juce::var& value)
    {
        // Presence decides, not the value: a stored volume of 0 stays 0 and does not become 100.
        if (! object->hasProperty (key))
            object->setProperty (key, value);
    };

    setIfMissing (id_name, file.name);
    setIfMissing (id_color, file.color);
    setIfMissing (id_icon, (int) file.icon);
    setIfMissing (id_out, 0);
    setIfMissing (id_vol, 100);
    setIfMissing (id_pan, 0);
    setIfMissing (id_instrument, file.instrument);

    if (file.key != 0)
        setIfMissing (id_key, file.key);

    if (loop)
    {
        setIfMissing (id_length, file.bars);
        setIfMissing (id_loop, file.loop);
        setIfMissing (id_group, file.group);
        setIfMissing (id_obpm, file.obpm);
        setIfMissing (id_bpm, file.bpm);
    }
}

int SampleHelpers::getNextFreeId (int id) const
{
    // The last box is refused too, as no box follows it.
    if (id < 1 || id >= numProjectBoxes)
        return 0;

    // The search does not wrap round: from box 5 it starts at 6 and never returns to 1 to 5.
    for (int next = id + 1; next <= numProjectBoxes; ++next)
    {
        const auto box = BoxObjects::getBoxById (context.data, next);

        // A box without the type property does not count as free.
        if (box.hasProperty (id_type) && BoxObjects::getType (box) == 0)
            return next;
    }

    return 0;
}

SampleSettings SampleHelpers::liveSettings() const
{
    return SampleSettings::of (context.settings);
}

juce::String SampleHelpers::getFileFullPath (const juce::String& stored) const
{
    return liveSettings().fullPath (stored);
}
