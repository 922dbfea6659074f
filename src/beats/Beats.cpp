/*
 * Fills the settings tree with the built-in beat presets and collections, then answers lookups
 * from it. The constructor installs both lists and runs initBeats, which edits them where they
 * lie: it adds missing ids, creates missing collections and sorts. The lookups read those lists at
 * each call, so a position is good only until the next sort, while an id still finds its entry.
 * getBeat hands out a deep copy, so editing the result leaves the catalogue as it was.
 */
#include "beats/Beats.h"

#include "beats/BeatFormat.h"
#include "beats/BuiltInData.h"
#include "state/Context.h"
#include "state/Ids.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace BeatFormat;

namespace
{
    // Texts compare by code points, a prefix first; any other pair compares as numbers.
    bool keyLess (const juce::var& a, const juce::var& b, const juce::Identifier& key)
    {
        const auto valueOf = [&key] (const juce::var& object)
        {
            // A missing or null key becomes empty text, so unnamed entries sort ahead of those
            // with a text name.
            return hasValue (object, key) ? object[key] : juce::var (juce::String());
        };

        const auto x = valueOf (a), y = valueOf (b);

        if (x.isString() && y.isString())
            return x.toString().compare (y.toString()) < 0;

        const auto number = [] (const juce::var& v)
        {
            const auto d = v.isString() ? v.toString().getDoubleValue() : (double) v;
            // NaN compares false with everything, which would break the ordering that
            // std::stable_sort relies on. Text against a number uses its leading number: "12b"
            // counts as 12.
            return std::isnan (d) ? 0.0 : d;
        };

        return number (x) < number (y);
    }

    // The pointer reaches into the array that the tree's property holds, so edits through it are
    // live at once but send no property-change message. Null means missing or not a list.
    juce::Array<juce::var>* listIn (juce::ValueTree& settings, const juce::Identifier& key)
    {
        return settings.getProperty (key).getArray();
    }

    // Refills the same array object from a sorted copy, so pointers to the list, such as those
    // initBeats holds, stay valid. Entries with equal names keep their order.
    template <typename Comparator>
    void sortInPlace (juce::Array<juce::var>& list)
    {
        std::vector<juce::var> sorted (list.begin(), list.end());
        std::stable_sort (sorted.begin(), sorted.end(), Comparator());

        list.clearQuick();

        for (auto& v : sorted)
            list.add (v);
    }

    int presetId (const juce::var& preset) { return readInt (preset, id_id, -1); }
    // A preset without the key counts as part of collection "1"; a stored "-1" is a different
    // case, which initBeats moves to the user's collection.
    juce::String collectionOf (const juce::var& preset) { return readText (preset, id_c, "1"); }
    juce::String idOfCollection (const juce::var& collection) { return readText (collection, id_id, "-1"); }
}

bool Beats::BeatNameComparator::operator() (const juce::var& a, const juce::var& b) const { return keyLess (a, b, id_y); }
bool Beats::ObjNameComparator::operator() (const juce::var& a, const juce::var& b) const  { return keyLess (a, b, id_name); }

Beats::Beats (Context& c)
    : keyPairs { { id_category, id_a }, { id_color, id_l }, { id_grid, id_g }, { id_humVel, id_e },
                 { id_id, id_x }, { id_midiMapping, id_m }, { id_no, id_n }, { id_quantization, id_q },
                 { id_vel, id_v }, { id_variant, id_b }, { id_version, id_z }, { id_readOnly, id_r },
                 { id_shift, id_f }, { id_swing, id_w }, { id_steps, id_s }, { id_tempo, id_beatTempo },
                 { id_swingStep, id_st }, { id_swingVel, id_sv }, { id_timeSigNumerator, id_sn },
                 { id_timeSigDenominator, id_sd }, { id_name, id_y }, { id_data, id_d },
                 { id_default, id_beatDefault }, { id_muted, id_mu }, { id_solo, id_so } },
      beatKeys { id_y, id_a, id_b, id_c, id_beatDefault, id_m, id_e, id_u, id_w, id_s, id_q, id_v,
                 id_beatTempo, id_sn, id_sd },
      trackKeys { id_v, id_e, id_u, id_w, id_f, id_mu, id_so, id_l },
      context (c),
      settings (c.settings),
      objectTemplate (new juce::DynamicObject()),
      listTemplate (juce::Array<juce::var>())
{
    // Both lists must be in the tree before initBeats runs, as it returns early when either is
    // missing.
    settings.setProperty (id_lastCollectionId, "1", nullptr);
    settings.setProperty (id_collections, BuiltInData::parse (BuiltInData::defaultCollectionsJson), nullptr);
    settings.setProperty (id_lastBeatPresetId, -1, nullptr);
    settings.setProperty (id_lastBeatVariantId, -1, nullptr);
    settings.setProperty (id_defaultBeats, BuiltInData::parse (BuiltInData::beatPresetsJson), nullptr);
    initBeats();
}

void Beats::initBeats()
{
    auto* presets = listIn (settings, id_defaultBeats);
    auto* collections = listIn (settings, id_collections);

    if (presets == nullptr || collections == nullptr)
        return;

    // Ends up one past the highest id: if ids 3 and 7 exist, two presets without one get 8 and 9.
    // The largest int is passed over because adding 1 to it would overflow.
    int nextId = 0;

    for (const auto& preset : *presets)
        if (const auto id = presetId (preset); id >= nextId && id < std::numeric_limits<int>::max())
            nextId = id + 1;

    for (auto& preset : *presets)
        if (auto* object = preset.getDynamicObject(); object != nullptr && presetId (preset) == -1)
            object->setProperty (id_id, nextId++);

    // Looks at the live list on each call, so a collection added for one preset is found by the
    // next one with the same id and not created twice.
    const auto hasCollection = [collections] (const juce::String& id)
    {
        return std::any_of (collections->begin(), collections->end(),
                            [&id] (const juce::var& c) { return idOfCollection (c) == id; });
    };

    const auto nameInUse = [collections] (const juce::String& name)
    {
        return std::any_of (collections->begin(), collections->end(),
                            [&name] (const juce::var& c) { return readText (c, id_name, "Undefined") == name; });
    };

    // Runs on across presets: if neither name is in use, unknown collections "7" and "9" become
    // "Undefined" and "Undefined 1".
    int counter = 0;

    for (auto& preset : *presets)
    {
        auto* object = preset.getDynamicObject();

        if (object == nullptr)
            continue;

        // A preset saved without a chosen collection belongs to the user's own.
        if (collectionOf (preset) == "-1")
            object->setProperty (id_c, userCollectionId);

        const auto id = collectionOf (preset);

        if (hasCollection (id))
            continue;

        juce::String name;

        do
        {
            name = counter > 0 ? "Undefined " + juce::String (counter) : juce::String ("Undefined");
            ++counter;
        }
        while (nameInUse (name));

        auto collection = newObject();
        auto* c = collection.getDynamicObject();
        c->setProperty (id_id, id);
        c->setProperty (id_name, name);
        c->setProperty (id_readOnly, false);
        c->setProperty (id_system, false);
        collections->add (collection);
    }

    sortInPlace<ObjNameComparator> (*collections);
    sortInPlace<BeatNameComparator> (*presets);
}

juce::var Beats::getBeat (int id) const
{
    const auto* presets = settings.getProperty (id_defaultBeats).getArray();

    if (presets == nullptr)
        return {};

    auto beat = newObject();
    auto grid = newList();
    auto* out = beat.getDynamicObject();

    // When no preset matches, the void value has no keys and no track list, so the loops below add
    // nothing and the grid stays empty.
    const auto found = std::find_if (presets->begin(), presets->end(),
                                     [id] (const juce::var& p) { return presetId (p) == id; });
    const auto preset = found != presets->end() ? *found : juce::var();

    for (const auto& key : beatKeys)
        if (hasValue (preset, key))
            out->setProperty (key, preset[key].clone());

    if (const auto* tracks = preset[id_g].getArray())
    {
        for (const auto& element : *tracks)
        {
            auto track = newObject();
            auto* t = track.getDynamicObject();

            for (const auto& key : trackKeys)
                if (hasValue (element, key))
                    t->setProperty (key, element[key].clone());

            // For example, "2400000011" gives note 36 (hexadecimal 24) and a mask with bits 0 and
            // 4 set, so the track has hits on steps 0 and 4.
            if (element.isString())
            {
                const auto legacy = readLegacyTrack (element.toString());
                t->setProperty (id_n, legacy.note);
                t->setProperty (id_d, legacy.stepData);
            }
            else
            {
                t->setProperty (id_n, readInt (element, id_n, 36));
                // stepDataOf returns a list as it is, so without clone the new track would share
                // its steps with the catalogue.
                t->setProperty (id_d, stepDataOf (element[id_d]).clone());
            }

            grid.append (track);
        }
    }

    out->setProperty (id_g, grid);
    return beat;
}

juce::String Beats::getPresetName (int id) const
{
    if (const auto* presets = settings.getProperty (id_defaultBeats).getArray())
        for (const auto& preset : *presets)
            if (presetId (preset) == id)
                return readText (preset, id_y, "Not Selected");

    return "Not Found";
}

juce::StringArray Beats::getColNames() const
{
    juce::StringArray names;

    if (const auto* collections = settings.getProperty (id_collections).getArray())
        for (const auto& collection : *collections)
            names.add (readText (collection, id_name, "Undefined"));

    return names;
}

juce::String Beats::getColIdByIdx (int index) const
{
    const auto* collections = settings.getProperty (id_collections).getArray();

    if (collections == nullptr || ! juce::isPositiveAndBelow (index, collections->size()))
        return "-1";

    return idOfCollection (collections->getReference (index));
}

int Beats::getColIdxById (const juce::String& id) const
{
    const auto* collections = settings.getProperty (id_collections).getArray();

    // "-1" is what getColIdByIdx gives for no collection, so it is not looked up as an id.
    if (id == "-1" || collections == nullptr)
        return -1;

    for (int i = 0; i < collections->size(); ++i)
        if (hasValue (collections->getReference (i), id_id) && idOfCollection (collections->getReference (i)) == id)
            return i;

    return -1;
}

int Beats::getCurrentColIdx() const
{
    if (! settings.hasProperty (id_lastCollectionId))
        return -1;

    return getColIdxById (settings.getProperty (id_lastCollectionId).toString());
}

void Beats::saveCurrentCollection (int index)
{
    // Storing the id rather than the position keeps the choice right after a re-sort. An index
    // outside the list stores "-1", which getCurrentColIdx turns back into -1.
    settings.setProperty (id_lastCollectionId, getColIdByIdx (index), nullptr);
}

juce::var Beats::getDataFromHexStr3 (const juce::String& hexText) const
{
    return expandStepMask (hexText);
}
