#pragma once

#include "samples/SampleFile.h"
#include "samples/SampleSettings.h"
#include "state/BoxObjects.h"

#include <juce_core/juce_core.h>

class Context;

/** Writes imported files into sample and loop boxes of the project model, finds free
    boxes and turns stored box paths into full paths and back. Holds only the Context.
    The forms without a SampleSettings read the settings tree: message thread only. */
class SampleHelpers
{
public:
    explicit SampleHelpers (Context& ctx) : context (ctx) {}

    /** Writes box `id` (a slot id is reduced to its box) from `file` as a box of kind `type`.
        With keep set, properties the box already has are left alone. */
    void updateSBox (int id, const SampleFile& file, BoxType type, bool keep);

    /** The same write into the box object `box`. */
    void updateSBox (const juce::var& box, const SampleFile& file, BoxType type, bool keep);

    /** The same write with settings copied at a request (any thread, on an object it owns). */
    static void updateSBox (const juce::var& box, const SampleFile& file, BoxType type, bool keep,
                            const SampleSettings& settings);

    /** The first empty box after `id`, or 0. */
    int getNextFreeId (int id) const;

    /** The full path of a stored "filePath". */
    juce::String getFileFullPath (const juce::String& stored) const;

private:
    SampleSettings liveSettings() const;

    Context& context;
};
