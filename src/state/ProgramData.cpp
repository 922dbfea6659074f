/*
 * Builds the default project as one JSON literal and checks whether a given model has the shape
 * that may be installed. The text is parsed into the shared `data` at start-up, and again for each
 * createDefault().
 */
#include "state/ProgramData.h"

#include "state/Ids.h"
#include "state/SafeJson.h"

// Adjacent literals join at compile time: 8 times 8 boxes make a page of 64, and 4 times 4 rows
// make 16. The counts must agree with the constants in the class, which isProjectModel() checks
// against.
#define VELMOR_BOX   "{\"type\":0}"
#define VELMOR_BOX8  VELMOR_BOX "," VELMOR_BOX "," VELMOR_BOX "," VELMOR_BOX "," \
                     VELMOR_BOX "," VELMOR_BOX "," VELMOR_BOX "," VELMOR_BOX
#define VELMOR_PAGE  "[" VELMOR_BOX8 "," VELMOR_BOX8 "," VELMOR_BOX8 "," VELMOR_BOX8 "," \
                         VELMOR_BOX8 "," VELMOR_BOX8 "," VELMOR_BOX8 "," VELMOR_BOX8 "]"
#define VELMOR_ROW   "{\"l\":[0,0,0,0,0,0,0,0]}"
#define VELMOR_ROW4  VELMOR_ROW "," VELMOR_ROW "," VELMOR_ROW "," VELMOR_ROW

const juce::String ProgramData::dataStr (
    "{\"name\":\"Default Launchpad data\",\"description\":\"\",\"pages\":["
    VELMOR_PAGE "," VELMOR_PAGE "," VELMOR_PAGE "," VELMOR_PAGE ","
    VELMOR_PAGE "," VELMOR_PAGE "," VELMOR_PAGE "," VELMOR_PAGE
    "],\"timeline\":[" VELMOR_ROW4 "," VELMOR_ROW4 "," VELMOR_ROW4 "," VELMOR_ROW4 "]}");

#undef VELMOR_BOX
#undef VELMOR_BOX8
#undef VELMOR_PAGE
#undef VELMOR_ROW
#undef VELMOR_ROW4

// Must stay below dataStr: statics in one file are initialised in order of definition.
const juce::var ProgramData::data = juce::JSON::parse (ProgramData::dataStr);

juce::var ProgramData::createDefault()
{
    return juce::JSON::parse (dataStr);
}

// The default project has depth 4 (model, pages, page, box), far below the limit.
bool ProgramData::isProjectModel (const juce::var& model)
{
    if (model.getDynamicObject() == nullptr)
        return false;

    // Copying and saving recurse once per level: a model nested without bound would overflow the stack.
    if (SafeJson::depthOf (model) > SafeJson::maxDepth)
        return false;

    const auto* pages = model[id_pages].getArray();

    if (pages == nullptr || pages->size() != numPages)
        return false;

    for (const auto& page : *pages)
    {
        const auto* boxes = page.getArray();

        if (boxes == nullptr || boxes->size() != padsPerPage)
            return false;

        for (const auto& box : *boxes)
            if (box.getDynamicObject() == nullptr)
                return false;
    }

    // A model without a timeline passes; the rows of one that has it are not examined.
    const auto& timeline = model[id_timeline];
    return timeline.isVoid() || timeline.isArray();
}
