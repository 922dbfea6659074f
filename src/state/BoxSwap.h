#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

class Context;

/** Edits of the project model's boxes made from the message thread without ever changing an
    object the audio thread may be reading: the caller builds new box objects (edited clones),
    and they take the old ones' places in one short swap under the Context's locks. */
namespace BoxSwap
{
    /** Puts each object in the model in place of the box with that id (1 to 512). The swap runs
        under runsLock and sampleLock without allocating; the replaced objects are let go after
        it. The undo history stays. False, with nothing changed, when an id names no box. */
    bool setBoxes (Context& context, const std::vector<std::pair<int, juce::var>>& boxes);
}
