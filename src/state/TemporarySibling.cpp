/*
 * Derives the name from the target, so "a.json" gives ".a.json.tmp", and clears that name on
 * construction and again on destruction.
 */
#include "state/TemporarySibling.h"

TemporarySibling::TemporarySibling (const juce::File& t) : target (t), file (nameFor (t))
{
    file.deleteFile();
}

TemporarySibling::~TemporarySibling()
{
    file.deleteFile();
}

bool TemporarySibling::moveOverTarget()
{
    return file.replaceFileIn (target);
}

juce::File TemporarySibling::nameFor (const juce::File& target)
{
    return target.getSiblingFile ("." + target.getFileName() + ".tmp");
}
