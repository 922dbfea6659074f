/*
 * Finds boxes in the project model's page and pad arrays, reads their settings and rebuilds them
 * in place. The number readers test for a key with hasKey before they limit its value, so a void
 * or incomplete box ends in a default instead of an error. The vars handed out refer to the
 * model's own objects, so clear and fillFromTemplate change the model directly when given one. No
 * lock is taken here; a caller that shares the model between threads has to provide it.
 */
#include "state/BoxObjects.h"

#include "state/Ids.h"
#include "state/SafeJson.h"

#include <cmath>
#include <initializer_list>

namespace BoxObjects
{
    namespace
    {
        struct BaseKey
        {
            juce::Identifier key;
            juce::var whenAbsent; // what a reader takes for the key when the template lacks it
        };

        // A kind's base keys are always written: from the template, or the reading default.
        void copyBaseKeys (juce::DynamicObject& box, const juce::var& templ, std::initializer_list<BaseKey> keys)
        {
            // Cloning gives the box its own arrays and objects. The default is stored as passed,
            // so an object default has to be newly made for each call, as it is for a beat's data.
            for (const auto& k : keys)
                box.setProperty (k.key, hasKey (templ, k.key) ? templ[k.key].clone() : k.whenAbsent);
        }

        // Optional keys are written only when the template has them.
        void copyKeys (juce::DynamicObject& box, const juce::var& templ,
                       std::initializer_list<juce::Identifier> keys)
        {
            // An absent optional key stays absent, so hasKey can still tell "not set" from a
            // stored 0.
            for (const auto& key : keys)
                if (hasKey (templ, key))
                    box.setProperty (key, templ[key].clone());
        }
    }

    juce::var getBox (const juce::var& model, int page, int pad)
    {
        // Looking up a key in a var that holds no object gives a void var, whose getArray is null,
        // so a malformed model ends at the null test below.
        const auto* pages = model[id_pages].getArray();

        if (pages == nullptr || ! juce::isPositiveAndBelow (page, pages->size()))
            return {};

        const auto* boxes = pages->getReference (page).getArray();

        if (boxes == nullptr || ! juce::isPositiveAndBelow (pad, boxes->size()))
            return {};

        // The var shares the box object with the model by reference count; clone it before making
        // edits the model must not see.
        return boxes->getReference (pad);
    }

    juce::var getBoxById (const juce::var& model, int id)
    {
        if (! isBoxId (id))
            return {};

        // Ids count from 1 while pages and pads count from 0: id 65 is page 1, pad 0.
        return getBox (model, pageOfBox (id), padOfBox (id));
    }

    int getType (const juce::var& box)
    {
        return getInt (box, id_type, 0);
    }

    bool isType (const juce::var& box, BoxType type)
    {
        return getType (box) == static_cast<int> (type);
    }

    bool isSoundBox (const juce::var& box)
    {
        return isSoundType (getType (box));
    }

    int getInt (const juce::var& box, const juce::Identifier& key, int fallback)
    {
        // A key stored with a null value counts as present, so it goes through toInt and the
        // fallback is not used.
        return hasKey (box, key) ? SafeJson::toInt (box[key]) : fallback;
    }

    bool getFlag (const juce::var& box, const juce::Identifier& key)
    {
        if (hasKey (box, key))
            return static_cast<bool> (box[key]);

        // Reached only when the key is absent; a stored false for either of these two keys is
        // returned above.
        return key == id_loop || key == id_enableVel;
    }

    bool hasKey (const juce::var& box, const juce::Identifier& key)
    {
        auto* object = box.getDynamicObject();
        return object != nullptr && object->hasProperty (key);
    }

    bool isLoopAtOtherTempo (const juce::var& box, int tempo)
    {
        // An absent tempo reads as 0 here, not as the 120 given to new loops, so such a loop is
        // never reported.
        const int boxTempo = getInt (box, id_bpm);
        return isType (box, BoxType::loop) && boxTempo != 0 && boxTempo != tempo
            && box[id_filePath].toString().isNotEmpty();
    }

    juce::Array<int> getChokeIds (const juce::var& box)
    {
        juce::Array<int> ids;

        if (const auto* choke = box[id_choke].getArray())
            for (const auto& id : *choke)
                ids.add (SafeJson::toInt (id));

        return ids;
    }

    int getVolume (const juce::var& box, int fallback)
    {
        // The fallback passes through the same limits as a stored value, so 250 would come back as
        // 200.
        return juce::jlimit (SoundRange::minVolume, SoundRange::maxVolume, getInt (box, id_vol, fallback));
    }

    int getPan (const juce::var& box)
    {
        return juce::jlimit (SoundRange::minPan, SoundRange::maxPan, getInt (box, id_pan, 0));
    }

    int getOut (const juce::var& box)
    {
        return juce::jlimit (SoundRange::minOut, SoundRange::maxOut, getInt (box, id_out, 0));
    }

    int getFilter (const juce::var& box, const juce::Identifier& key, int fallback)
    {
        return juce::jlimit (SoundRange::minFilter, SoundRange::maxFilter, getInt (box, key, fallback));
    }

    int getLength (const juce::var& box, int fallback)
    {
        // Returning early keeps the fallback out of the limits, so a caller can pass a value
        // outside 0 to 32 to recognise an absent length.
        if (! hasKey (box, id_length))
            return fallback;

        return juce::jlimit (SoundRange::minLength, SoundRange::maxLength, getInt (box, id_length, fallback));
    }

    double getTranspose (const juce::var& box)
    {
        const double semitones = hasKey (box, id_transpose) ? (double) box[id_transpose] : 0.0;
        // Infinity is not NaN and is held to the nearer end, so only NaN gets through unchanged.
        return std::isnan (semitones) ? semitones
                                      : juce::jlimit (-SoundRange::maxTranspose, SoundRange::maxTranspose, semitones);
    }

    double getTempoRatio (const juce::var& box)
    {
        const double ratio = hasKey (box, id_tempoRatio) ? (double) box[id_tempoRatio] : 1.0;
        // A ratio of 10 becomes 5 and 0.1 becomes 0.2, but 0, negative, infinite and NaN values
        // skip the limits; raising 0 to 0.2 would hide a bad value from the loader.
        return std::isfinite (ratio) && ratio > 0.0
                 ? juce::jlimit (SoundRange::minTempoRatio, SoundRange::maxTempoRatio, ratio) : ratio;
    }

    Gains getGains (const juce::var& box)
    {
        return gainsOf (getVolume (box), getPan (box));
    }

    Gains gainsOf (int volumePercent, int pan)
    {
        const auto volume = (float) volumePercent / 100.0f;
        Gains gains { volume, volume };

        // Pan only lowers the opposite side, so the centre leaves both at full volume. Volume 100
        // with pan -50 gives left 1.0 and right 0.5; volume 200 with pan 100 gives left 0 and
        // right 2.0. A pan beyond 100 either way would turn a gain negative.
        if (pan < 0)
            gains.right *= (float) (100 + pan) / 100.0f;
        else if (pan > 0)
            gains.left *= (float) (100 - pan) / 100.0f;

        return gains;
    }

    void clear (const juce::var& box)
    {
        if (auto* object = box.getDynamicObject())
        {
            // The object is emptied rather than replaced, so everyone holding a reference to it
            // sees the empty box.
            object->clear();
            object->setProperty (id_type, static_cast<int> (BoxType::empty));
        }
    }

    bool fillFromTemplate (const juce::var& box, BoxType type, const juce::var& templateBox, int id)
    {
        auto* object = box.getDynamicObject();

        if (object == nullptr)
            return false;

        // A box refilled from itself must not lose its keys when it is emptied.
        const auto templ = templateBox.getDynamicObject() == object ? templateBox.clone() : templateBox;

        // Empties the box and gives it its new kind.
        auto start = [object, type]
        {
            // Runs only inside the supported cases, so a refused kind returns with the box
            // untouched.
            object->clear();
            object->setProperty (id_type, static_cast<int> (type));
        };

        switch (type)
        {
            case BoxType::note:
                start();
                copyBaseKeys (*object, templ, { { id_color, 0 }, { id_preset, 0 }, { id_name, "" }, { id_no, 0 },
                                                { id_group, 0 } });
                copyKeys (*object, templ, { id_icon_present, id_icon_no });
                return true;

            case BoxType::beat:
                start();
                copyBaseKeys (*object, templ, { { id_color, 0 }, { id_name, "" }, { id_group, 0 },
                                                { id_data, new juce::DynamicObject() } });
                // The id comes from the argument, never from the template, which may carry another
                // box's id. Notes get none.
                object->setProperty (id_id, id);
                return true;

            case BoxType::sample:
                start();
                copyBaseKeys (*object, templ, { { id_color, 0 }, { id_out, 0 }, { id_filePath, "" }, { id_name, "" },
                                                { id_icon, 0 }, { id_vol, defaultVolume }, { id_pan, 0 }, { id_group, 0 },
                                                { id_off, false } });
                copyKeys (*object, templ, { id_choke, id_hpf, id_lpf, id_tempoRatio, id_transpose, id_stretch });
                object->setProperty (id_id, id);
                return true;

            case BoxType::loop:
                start();
                // The tempo has to be written before the source tempo, whose default is read back
                // from the box: a template with only "bpm" 90 gives 90 for both, and one with
                // neither gives 120.
                copyBaseKeys (*object, templ, { { id_color, 0 }, { id_out, 0 }, { id_filePath, "" }, { id_name, "" },
                                                { id_icon, 0 }, { id_vol, defaultVolume }, { id_pan, 0 }, { id_group, 0 },
                                                { id_loop, true }, { id_length, 0 }, { id_enableVel, true },
                                                { id_bpm, 120 } });
                // The source tempo is the loop's own tempo unless the template says otherwise.
                copyBaseKeys (*object, templ, { { id_obpm, object->getProperty (id_bpm) } });
                // Choke and stretch are not taken over for a loop, and start has already removed
                // any the box held.
                copyKeys (*object, templ, { id_hpf, id_lpf, id_tempoRatio, id_transpose });

                object->setProperty (id_id, id);
                return true;

            case BoxType::empty:
            case BoxType::stop:
            case BoxType::program:
            case BoxType::tempo:
            default:
                return false;
        }
    }
}
