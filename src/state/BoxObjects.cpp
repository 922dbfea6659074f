#include "state/BoxObjects.h"

#include "state/Ids.h"

#include <initializer_list>

namespace BoxObjects
{
    namespace
    {
        void copyKeys (juce::DynamicObject& box, const juce::var& templ,
                       std::initializer_list<juce::Identifier> keys)
        {
            for (const auto& key : keys)
                if (hasKey (templ, key))
                    box.setProperty (key, templ[key].clone());
        }
    }

    juce::var getBox (const juce::var& model, int page, int pad)
    {
        const auto* pages = model[id_pages].getArray();

        if (pages == nullptr || ! juce::isPositiveAndBelow (page, pages->size()))
            return {};

        const auto* boxes = pages->getReference (page).getArray();

        if (boxes == nullptr || ! juce::isPositiveAndBelow (pad, boxes->size()))
            return {};

        return boxes->getReference (pad);
    }

    juce::var getBoxById (const juce::var& model, int id)
    {
        if (! isBoxId (id))
            return {};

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

    int getInt (const juce::var& box, const juce::Identifier& key, int fallback)
    {
        return hasKey (box, key) ? static_cast<int> (box[key]) : fallback;
    }

    bool getFlag (const juce::var& box, const juce::Identifier& key)
    {
        if (hasKey (box, key))
            return static_cast<bool> (box[key]);

        return key == id_loop || key == id_enableVel;
    }

    bool hasKey (const juce::var& box, const juce::Identifier& key)
    {
        auto* object = box.getDynamicObject();
        return object != nullptr && object->hasProperty (key);
    }

    juce::Array<int> getChokeIds (const juce::var& box)
    {
        juce::Array<int> ids;

        if (const auto* choke = box[id_choke].getArray())
            for (const auto& id : *choke)
                ids.add (static_cast<int> (id));

        return ids;
    }

    Gains getGains (const juce::var& box)
    {
        const auto volume = (float) juce::jmax (0, getInt (box, id_vol, 0)) / 100.0f;
        const auto pan = juce::jlimit (-100, 100, getInt (box, id_pan, 0));

        Gains gains { volume, volume };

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
            object->clear();
            object->setProperty (id_type, static_cast<int> (type));
        };

        switch (type)
        {
            case BoxType::note:
                start();
                copyKeys (*object, templ, { id_color, id_preset, id_name, id_no, id_group,
                                            id_icon_present, id_icon_no });
                return true;

            case BoxType::beat:
                start();
                copyKeys (*object, templ, { id_color, id_name, id_group, id_data });
                object->setProperty (id_id, id);
                return true;

            case BoxType::sample:
                start();
                copyKeys (*object, templ, { id_color, id_out, id_filePath, id_name, id_icon, id_vol,
                                            id_pan, id_group, id_off,
                                            id_choke, id_hpf, id_lpf, id_tempoRatio, id_transpose, id_stretch });
                object->setProperty (id_id, id);
                return true;

            case BoxType::loop:
                start();
                copyKeys (*object, templ, { id_color, id_out, id_filePath, id_name, id_icon, id_vol,
                                            id_pan, id_group, id_loop, id_length, id_enableVel, id_bpm, id_obpm,
                                            id_hpf, id_lpf, id_tempoRatio, id_transpose });

                if (! object->hasProperty (id_bpm))
                    object->setProperty (id_bpm, 120);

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
