/*
 * Builds the saved state text and interprets settings that come back from it. write puts the
 * model's JSON and the listed settings into one tree and prints it as XML; the other functions are
 * independent of it and of each other, and keep no state apart from a constant range table.
 */
#include "project/StateText.h"

#include "project/TimelineParser.h"
#include "state/Ids.h"
#include "state/ProgramData.h"
#include "state/SafeJson.h"

#include <cmath>

juce::String StateText::write (const juce::var& model, const juce::ValueTree& settings,
                                    const std::vector<juce::Identifier>& ids)
{
    juce::ValueTree state ("saveData");
    state.setProperty (id_data, juce::JSON::toString (model, false, 15), nullptr);
    state.setProperty (id_version, version, nullptr);

    for (const auto& id : ids)
        if (settings.hasProperty (id))
            state.setProperty (id, settings.getProperty (id), nullptr);

    // Default format: UTF-8 declaration, lines wrapped at 60, CR LF line ends.
    return state.toXmlString();
}

juce::var StateText::heldToRange (const juce::Identifier& id, const juce::var& value)
{
    struct Range
    {
        // A reference, so the table's entries need Identifiers that outlive it.
        const juce::Identifier& id;
        int low, high;
    };

    static const Range ranges[] {
        { id_minTimelineLen, TimelineParser::minRows, TimelineParser::maxRows },
        { id_timelineStart, 0, TimelineParser::maxRows - 1 },
        { id_timelineEnd, 0, TimelineParser::maxRows },
        { id_bpm, 40, 200 },
        { id_timeSigNumerator, 1, 32 },
        { id_timeSigDenominator, 1, 32 },
        { id_pageNo, 0, ProgramData::numPages - 1 },
        { id_sampleMasterVol, 0, 200 }, // the master volume knob's range, in per cent
    };

    for (const auto& range : ranges)
    {
        if (range.id != id)
            continue;

        // The XML of a state holds every value as text.
        const auto text = value.toString().trim();
        // Text "120" for the tempo passes and is returned as text; "120 bpm" has characters
        // outside the set, so its leading number goes through the limit below and comes back as an
        // int.
        const bool numeric = ! value.isString() || (text.isNotEmpty() && text.containsOnly ("0123456789+-.eE"));
        const double number = value.isString() ? text.getDoubleValue() : (double) value;

        if (numeric && std::isfinite (number) && number >= range.low && number <= range.high)
            return value;

        // A tempo of 250 becomes 200, and text without a number reads as 0 and becomes 40.
        return juce::jlimit (range.low, range.high, SafeJson::clampToInt (number, range.low));
    }

    return value;
}

juce::String StateText::newProjectNameFor (const juce::String& fileName)
{
    const int dot = fileName.lastIndexOfChar ('.');
    return dot > 0 ? fileName.substring (0, dot) : juce::String();
}

juce::Array<bool> StateText::trackPlaysFrom (const juce::ValueTree& settings)
{
    const auto flag = [&settings] (const char* prefix, int n)
    {
        return (bool) settings.getProperty (juce::Identifier (prefix + juce::String (n)), false);
    };

    // Solo is judged over loop groups and sample tracks together: soloing group 2 alone silences
    // the other 11 tracks, and muting group 2 as well silences all 12.
    bool anySolo = false;

    for (int g = 1; g <= 8; ++g)
        anySolo = anySolo || flag ("soloGroup", g);

    for (int s = 1; s <= 4; ++s)
        anySolo = anySolo || flag ("soloSample", s);

    const auto heard = [anySolo] (bool solo, bool mute) { return anySolo ? (solo && ! mute) : ! mute; };
    juce::Array<bool> plays;

    for (int g = 1; g <= 8; ++g)
        plays.add (heard (flag ("soloGroup", g), flag ("muteGroup", g)));

    for (int s = 1; s <= 4; ++s)
        plays.add (heard (flag ("soloSample", s), flag ("muteSample", s)));

    return plays;
}
