// libFuzzer target for project models: the input is JSON giving an arrangement ("timeline"),
// box properties ("boxes", from box 1 on) and restored settings. Saved, checked and read back
// as a project's state, the model must parse into at most the row bound, whatever numbers it
// holds, and survive the arrangement's edits and the box id updates of a move.

#include "FuzzSupport.h"

#include "project/StateText.h"
#include "project/ProjectFile.h"
#include "project/TimelineParser.h"
#include "state/BoxObjects.h"
#include "state/Ids.h"
#include "state/ProgramData.h"
#include "state/SafeJson.h"
#include "state/TextFromBytes.h"

using velmor::fuzz::check;

namespace
{
const juce::Identifier restored[] { id_minTimelineLen, id_bpm, id_timeSigNumerator, id_timeSigDenominator,
                                    id_timelineStart, id_timelineEnd, id_pageNo, id_sampleMasterVol, id_strictMode };
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto input = SafeJson::parse (textFromBytes (data, size));

    if (! input.isObject())
        return 0;

    auto model = ProgramData::createDefault();

    if (input.hasProperty (id_timeline))
        model.getDynamicObject()->setProperty (id_timeline, input[id_timeline]);

    if (const auto* boxes = input["boxes"].getArray())
    {
        for (int id = 1; id <= std::min (boxes->size(), ProgramData::numBoxes); ++id)
            if (auto* from = boxes->getReference (id - 1).getDynamicObject())
                if (auto* box = BoxObjects::getBoxById (model, id).getDynamicObject())
                    for (const auto& property : from->getProperties())
                        box->setProperty (property.name, property.value);
    }

    juce::ValueTree settings ("settings");
    std::vector<juce::Identifier> ids;

    for (const auto& id : restored)
    {
        ids.push_back (id);

        if (input.hasProperty (id))
            settings.setProperty (id, input[id], nullptr);
    }

    // Through a project's state text, as a file or the last session brings it.
    juce::ValueTree state;
    juce::var readModel;

    if (ProjectFile::readState (StateText::write (model, settings, ids), state, readModel).failed())
        return 0;

    juce::ValueTree live ("settings");

    for (const auto& id : ids)
        if (state.hasProperty (id))
            live.setProperty (id, StateText::heldToRange (id, state.getProperty (id)), nullptr);

    std::vector<SampleData> slots;
    std::vector<SampleBuffer> pool;
    juce::CriticalSection lock;
    TimelineParser parser (readModel, live, slots, pool, lock);

    const auto grid = parser.parseTimeline (SafeJson::toInt (input[id_bpm]));
    check (grid.size() <= TimelineParser::maxRows);

    // The edits take rows, groups and ids from the input too.
    const int row = SafeJson::toInt (input["row"]);
    const int group = SafeJson::toInt (input["group"]);
    const int length = SafeJson::toInt (input["length"]);
    parser.dropLoop (row, group, SafeJson::toInt (input["box"]), length);
    parser.updateLoopLength (row, SafeJson::clampToInt ((double) row + length), group, length);
    parser.deleteLoop (row, group);
    parser.dropSample (row, 8 + (group & 3), SafeJson::toInt (input["box"]), length, 0.5f);
    check (parser.parseTimeline (120).size() <= TimelineParser::maxRows);
    return 0;
}
