/*
 * Finds the key map each of the 8 groups uses, builds per-note name, label and type tables from
 * it, and moves beats from one kit's notes to another's. The tables are empty until parseData has
 * run, which seedSettings does as its last step, and they are copies, so it has to run again after
 * the maps or assignments change. To carry a beat over, the pairs from getMidiMappings go through
 * makeTranslationTable into translateBeat. Group numbers count from 1, table indexes from 0.
 */
#include "beats/MidiMappings.h"

#include "analysis/Tools.h"
#include "beats/BeatFormat.h"
#include "beats/BuiltInData.h"
#include "state/Context.h"
#include "state/Ids.h"

using namespace BeatFormat;

MidiMappings::MidiMappings (Context& c)
    : groupNameIds { id_group1name, id_group2name, id_group3name, id_group4name,
                     id_group5name, id_group6name, id_group7name, id_group8name },
      groupChannelIds { id_group1ch, id_group2ch, id_group3ch, id_group4ch,
                        id_group5ch, id_group6ch, id_group7ch, id_group8ch },
      clickIds { id_click1, id_click2, id_click3 },
      context (c),
      settings (c.settings)
{
    // parseData falls back on these names, so they have to exist before it runs.
    for (int note = 0; note < numNotes; ++note)
        noteNames.add (Tools::getNoteWithScale (note));

    for (int g = 0; g < numGroups; ++g)
        groupKeyMapIds.add ("1");
}

void MidiMappings::seedSettings()
{
    settings.setProperty (id_groupKeyMaps, BuiltInData::parse (BuiltInData::groupKeyMapsJson), nullptr);
    settings.setProperty (id_mapTypes, BuiltInData::parse (BuiltInData::mapTypesJson), nullptr);
    settings.setProperty (id_keyMapFolders, BuiltInData::parse (BuiltInData::keyMapFoldersJson), nullptr);
    settings.setProperty (id_keyMaps, BuiltInData::parse (BuiltInData::keyMapsJson), nullptr);
    // Comes last because it reads the maps and assignments set above; without maps, every note
    // would get just its note name.
    parseData();
}

juce::String MidiMappings::wantedMapId (int groupNo) const
{
    const auto* ids = settings.getProperty (id_groupKeyMaps).getArray();

    if (ids == nullptr || ! juce::isPositiveAndBelow (groupNo - 1, ids->size()))
        return {};

    return ids->getReference (groupNo - 1).toString();
}

juce::var MidiMappings::findKeyMap (const juce::String& id) const
{
    const auto* maps = settings.getProperty (id_keyMaps).getArray();

    if (maps == nullptr || maps->isEmpty())
        return {};

    // Ids compare in text form, so a number 1 in a map matches "1".
    for (const auto& map : *maps)
        if (hasValue (map, id_id) && map[id_id].toString() == id)
            return map;

    return maps->getFirst();
}

void MidiMappings::parseData()
{
    ++timesParsed;
    groupKeyMapIds.clearQuick();
    groupNoteNames.assign (numGroups, {});
    groupNoteAbbrs.assign (numGroups, {});
    groupNoteTypes.assign (numGroups, {});

    for (int g = 0; g < numGroups; ++g)
    {
        const auto map = findKeyMap (wantedMapId (g + 1));
        // Records the map in use, not the one asked for: with an unknown id this is the first
        // map's id.
        groupKeyMapIds.add (map[id_id].toString());

        // The first entry of each note wins; notes the map does not list keep their note names.
        std::array<const juce::var*, numNotes> entries {};

        // The pointers stored in entries refer to elements of the list that map keeps alive, so
        // they hold for this pass only.
        if (const auto* data = map[id_data].getArray())
            for (const auto& entry : *data)
                if (const auto no = readInt (entry, id_no, -1); juce::isPositiveAndBelow (no, numNotes) && entries[(size_t) no] == nullptr)
                    entries[(size_t) no] = &entry;

        auto& names = groupNoteNames[(size_t) g];
        auto& abbrs = groupNoteAbbrs[(size_t) g];
        auto& types = groupNoteTypes[(size_t) g];
        types.reserve (numNotes);

        for (int note = 0; note < numNotes; ++note)
        {
            if (const auto* entry = entries[(size_t) note])
            {
                // A listed note without a name or label gets empty text, not its note name. Both
                // branches add exactly one item per note, which keeps index and note equal.
                names.add (readText (*entry, id_name, {}));
                abbrs.add (readText (*entry, id_abbr, {}));
                types.push_back (readInt (*entry, id_type, 0));
            }
            else
            {
                names.add (noteNames[note]);
                abbrs.add (noteNames[note]);
                types.push_back (0);
            }
        }
    }
}

juce::var MidiMappings::getKeyMapByGroupNo (int groupNo) const
{
    return findKeyMap (wantedMapId (groupNo));
}

juce::String MidiMappings::getGroupNameByGrouNo (int groupNo) const
{
    if (! juce::isPositiveAndBelow (groupNo - 1, numGroups))
        return "Undefined";

    const auto name = settings.getProperty (groupNameIds[(size_t) groupNo - 1]).toString();

    if (name.isNotEmpty())
        return name;

    return readText (getKeyMapByGroupNo (groupNo), id_name, "Undefined");
}

juce::var MidiMappings::getMidiMappings (const juce::var& beat, int groupNo) const
{
    if (! toBool (beat))
        return false;

    const auto wanted = readText (beat, id_m, "1");
    const auto entries = getKeyMapByGroupNo (groupNo)[id_midiMappings];

    if (! entries.isArray())
        return false;

    // The first entry for the source kit decides, even when it holds no pairs. A false result is
    // not a list, so makeTranslationTable turns it into the identity.
    for (const auto& entry : *entries.getArray())
        if (readText (entry, id_sourceId, "1") == wanted)
            return hasValue (entry, id_mappings) ? entry[id_mappings] : juce::var (false);

    return false;
}

MidiMappings::TranslationTable MidiMappings::makeTranslationTable (const juce::var& mappings)
{
    TranslationTable table;

    for (int note = 0; note < numNotes; ++note)
        table[(size_t) note] = note;

    if (const auto* pairs = mappings.getArray())
    {
        for (const auto& pair : *pairs)
        {
            const auto source = readInt (pair, id_source, -1);
            const auto dest = readInt (pair, id_dest, -1);

            // Pairs don't chain: 36 to 38 and 38 to 40 send 36 to 38, not 40, as each pair sets
            // just its source's slot.
            if (juce::isPositiveAndBelow (source, numNotes) && juce::isPositiveAndBelow (dest, numNotes))
                table[(size_t) source] = dest;
        }
    }

    return table;
}

void MidiMappings::translateBeat (const juce::var& beat, const TranslationTable& table)
{
    const auto* tracks = beat[id_g].getArray();

    if (tracks == nullptr)
        return;

    for (const auto& track : *tracks)
    {
        const auto note = readInt (track, id_n, -1);

        // The track object is shared, so this changes the caller's beat despite the const
        // reference; a deep copy from getBeat keeps the catalogue out of it. Translate a beat once
        // only: with pairs 36 to 38 and 38 to 40, a second run would take 36 on to 40.
        if (auto* object = track.getDynamicObject(); object != nullptr && juce::isPositiveAndBelow (note, numNotes)
                                                     && table[(size_t) note] != note)
            object->setProperty (id_n, table[(size_t) note]);
    }
}
