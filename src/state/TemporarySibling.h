#pragma once

#include <juce_core/juce_core.h>

/**
    The file a save writes before it takes its target's place: hidden, beside the target and
    named after it the same way every time (".<name>.tmp"), so a save cut short leaves at most
    one file per target, which the next save of that target starts over.

    Like juce::TemporaryFile: write getFile(), then moveOverTarget(); the file is deleted when
    the object goes unless it was moved.
*/
class TemporarySibling
{
public:
    /** Removes what an earlier save of the same target left behind. */
    explicit TemporarySibling (const juce::File& target);
    ~TemporarySibling();

    const juce::File& getFile() const noexcept { return file; }

    /** Renames the written file over the target in one step. False, with the target as it
        was, when that fails. */
    bool moveOverTarget();

    static juce::File nameFor (const juce::File& target);

private:
    juce::File target, file;

    JUCE_DECLARE_NON_COPYABLE (TemporarySibling)
};
