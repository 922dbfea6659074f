/*
 * Turns a beat's tracks into rows of cells for display and writes the beat back in its short
 * export form. Both paths read through BeatFormat, which supplies fallbacks for missing keys and
 * understands lists, hexadecimal masks and the older text tracks. getNotesTable() returns its
 * table without storing it, so a caller that changes the beat has to update notesTable itself.
 */
#include "beats/BeatEncoder.h"

#include "beats/BeatFormat.h"
#include "state/Ids.h"

using namespace BeatFormat;

BeatEncoder::BeatEncoder()
    : objectTemplate (new juce::DynamicObject()),
      listTemplate (juce::Array<juce::var>())
{
    // A list from the start, so getArray() on it works before a beat is set.
    notesTable = newList();
}

juce::var BeatEncoder::getNotesTable (const juce::var& source) const
{
    auto table = newList();
    const auto* tracks = source[id_g].getArray();

    if (tracks == nullptr)
        return table;

    for (const auto& track : *tracks)
    {
        // Needs no initial values, as both decoders clear the whole row first.
        int cells[cellsPerRow];

        if (track.isString())
            decodeLegacyTrack (track.toString(), cells, cellsPerRow);
        else
            decodeStepData (track[id_d], cells, cellsPerRow);

        auto row = newList();
        auto* rowCells = row.getArray();
        rowCells->ensureStorageAllocated (cellsPerRow);

        for (auto cell : cells)
            rowCells->add (cell);

        table.append (row);
    }

    return table;
}

juce::var BeatEncoder::prepareBeatForExport() const
{
    auto out = newObject();
    auto* o = out.getDynamicObject();

    const auto textUnlessDefault = [&] (const juce::Identifier& key, const juce::String& fallback)
    {
        // The value is compared as text, so a number 1 matches the default "1" and is left out
        // too.
        const auto value = readText (beat, key, fallback);

        if (value != fallback)
            o->setProperty (key, value);
    };

    const auto intUnlessDefault = [] (juce::DynamicObject* target, const juce::var& from,
                                      const juce::Identifier& key, int fallback, int omitted)
    {
        // A missing key reads as the fallback, which equals the omitted value in every call here,
        // so it stays missing.
        const auto value = readInt (from, key, fallback);

        if (value != omitted)
            target->setProperty (key, value);
    };

    const auto trueOnly = [] (juce::DynamicObject* target, const juce::var& from, const juce::Identifier& key)
    {
        if (readBool (from, key, false))
            target->setProperty (key, true);
    };

    // The object keeps its keys in the order they are set, so the order of these calls is the key
    // order of the export.
    textUnlessDefault (id_y, "New Beat");
    textUnlessDefault (id_a, "Pop");
    textUnlessDefault (id_b, "Verse");
    textUnlessDefault (id_c, "1");
    trueOnly (o, beat, id_r);
    trueOnly (o, beat, id_beatDefault);
    textUnlessDefault (id_m, "1");
    intUnlessDefault (o, beat, id_sn, 4, 4);
    intUnlessDefault (o, beat, id_sd, 4, 4);
    intUnlessDefault (o, beat, id_beatTempo, 100, 100);
    intUnlessDefault (o, beat, id_s, 32, 32);
    intUnlessDefault (o, beat, id_q, 16, 16);
    intUnlessDefault (o, beat, id_v, 100, 100);
    intUnlessDefault (o, beat, id_w, 0, 0);
    intUnlessDefault (o, beat, id_st, 1, 1);
    intUnlessDefault (o, beat, id_sv, 100, 100);

    auto grid = newList();

    if (const auto* tracks = beat[id_g].getArray())
    {
        for (const auto& source : *tracks)
        {
            auto track = newObject();
            auto* t = track.getDynamicObject();

            if (source.isString())
            {
                // Older text form: only its note and steps exist.
                const auto legacy = readLegacyTrack (source.toString());

                if (legacy.note != 36)
                    t->setProperty (id_n, legacy.note);

                t->setProperty (id_d, legacy.stepData);
                grid.append (track);
                continue;
            }

            intUnlessDefault (t, source, id_n, 36, 36);
            intUnlessDefault (t, source, id_v, 100, 100);

            for (const auto& key : { id_e, id_u })
            {
                const auto value = readInt (source, key, 0);

                // Both 0 and -1 mean no value for these two keys.
                if (value != 0 && value != -1)
                    t->setProperty (key, value);
            }

            // An explicit 0 (no swing on this track) differs from -1 (the beat's swing) and is kept.
            intUnlessDefault (t, source, id_w, -1, -1);
            intUnlessDefault (t, source, id_f, 0, 0);
            trueOnly (t, source, id_mu);
            trueOnly (t, source, id_so);
            intUnlessDefault (t, source, id_l, -1, -1);
            // stepDataOf() returns a list as it is, sharing its storage with the source beat; the
            // clone separates them. A hexadecimal mask comes out as a list.
            t->setProperty (id_d, stepDataOf (source[id_d]).clone());
            grid.append (track);
        }
    }

    // Written even when empty, so a beat with default values, or none at all, exports as just an
    // empty "g".
    o->setProperty (id_g, grid);
    return out;
}
