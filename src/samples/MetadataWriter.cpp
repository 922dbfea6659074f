#include "samples/MetadataWriter.h"

#include "state/Ids.h"
#include "ui/resources/GridColors.h"

#include <cmath>

namespace
{
    // Descriptions are short, flat objects. Anything much larger or deeper is not one of
    // ours and is refused before the JSON parser sees it.
    constexpr int maxDescriptionLength = 64 * 1024;
    constexpr int maxDescriptionDepth = 8;
    constexpr int maxDigitRun = 18;

    constexpr int maxBars = 1024;
    constexpr int minTempo = 20;
    constexpr int maxTempo = 999;

    bool looksParseable (const juce::String& text)
    {
        if (text.length() > maxDescriptionLength)
            return false;

        int depth = 0, digits = 0;
        bool inString = false, escaped = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (inString)
            {
                if (escaped)            escaped = false;
                else if (c == '\\')     escaped = true;
                else if (c == '"')      inString = false;
                continue;
            }

            digits = juce::CharacterFunctions::isDigit (c) ? digits + 1 : 0;

            if (digits > maxDigitRun)
                return false;

            if (c == '"')
                inString = true;
            else if (c == '{' || c == '[')
            {
                if (++depth > maxDescriptionDepth)
                    return false;
            }
            else if (c == '}' || c == ']')
                --depth;
        }

        return true;
    }

    // A whole number within low..high; anything else is ignored and the parsed value kept.
    bool readInt (const juce::var& value, int low, int high, int& out)
    {
        const double number = value;

        if (! std::isfinite (number) || number < low || number > high + 0.999999)
            return false;

        out = (int) number;
        return true;
    }
}

namespace MetadataWriter
{
    juce::var parseMetadataJson (const juce::String& text)
    {
        if (! text.trimStart().startsWithChar ('{') || ! looksParseable (text))
            return {};

        try
        {
            juce::var result;

            if (juce::JSON::parse (text, result).failed())
                return {};

            return result;
        }
        catch (...)
        {
            return {};
        }
    }

    void applySampleFileOverrides (SampleFile& file, const juce::var& description)
    {
        const auto* object = description.getDynamicObject();

        if (object == nullptr)
            return;

        auto present = [object] (const juce::Identifier& key)
        {
            return object->hasProperty (key) && ! object->getProperty (key).isMethod();
        };

        if (present (id_name))
            if (const auto name = object->getProperty (id_name).toString(); name.isNotEmpty())
                file.name = name;

        // Values from a file must be ones a box can hold, so a tampered description never
        // gives a group, colour or tempo that indexes out of range or divides by zero later.
        int value = 0;

        if (present (id_icon) && readInt (object->getProperty (id_icon), 0, kv::numIcons - 1, value))
            file.icon = (kv::Icon) value;
        if (present (id_color) && readInt (object->getProperty (id_color), 0, (int) kv::GridColors::colors.size() - 1, value))
            file.color = value;
        if (present (id_instrument) && readInt (object->getProperty (id_instrument), 0, 60, value))
            file.instrument = value;
        if (present (id_key) && readInt (object->getProperty (id_key), 0, 77, value))
            file.key = value;
        if (present (id_group) && readInt (object->getProperty (id_group), 1, 8, value))
            file.group = value;
        if (present (id_length) && readInt (object->getProperty (id_length), 1, maxBars, value))
            file.bars = value;
        if (present (id_obpm) && readInt (object->getProperty (id_obpm), minTempo, maxTempo, value))
            file.obpm = file.bpm = value;
        if (present (id_loop))
            file.loop = (bool) object->getProperty (id_loop);
    }
}
