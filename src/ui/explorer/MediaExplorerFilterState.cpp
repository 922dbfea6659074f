/*
 * Decides which files a set of filter criteria lets through. apply walks the files and asks passes
 * about each one, or keeps all indices when no criterion is set. A file must meet the criteria
 * together, and records are paired with files by index.
 */
#include "ui/explorer/MediaExplorerFilterState.h"

#include "analysis/Instruments.h"

bool MediaExplorerFilterState::isEmpty() const noexcept
{
    return text.isEmpty() && bpmMin == 0 && bpmMax == 0 && ! loops && ! oneShots && instrument == 0 && key.isEmpty()
        && group == 0;
}

// The two tempo limits count as one criterion, as do the two switches: a text, 90 to 120 BPM and
// loops give 3.
int MediaExplorerFilterState::getActiveFilterCount() const noexcept
{
    return (text.isNotEmpty() ? 1 : 0) + (bpmMin > 0 || bpmMax > 0 ? 1 : 0) + (loops || oneShots ? 1 : 0)
         + (instrument != 0 ? 1 : 0) + (key.isNotEmpty() ? 1 : 0) + (group != 0 ? 1 : 0);
}

juce::StringArray MediaExplorerFilterState::tokens() const
{
    juce::StringArray words;
    words.addTokens (text.toLowerCase(), " ", {});

    juce::StringArray kept;

    // Repeated spaces produce empty words, which are dropped here; text made of spaces alone
    // leaves no tokens.
    for (const auto& w : words)
        if (w.trim().isNotEmpty())
            kept.add (w);

    return kept;
}

juce::String MediaExplorerFilterState::instrumentNameOf (const MediaExplorerFileData& record)
{
    return record.parsed ? getInstrumentDisplayName (getInstrumentForType (record.type)) : juce::String();
}

bool MediaExplorerFilterState::passes (const juce::String& lowerCaseName, const MediaExplorerFileData& record,
                                       const juce::StringArray& lowerCaseTokens) const
{
    if (! lowerCaseTokens.isEmpty())
    {
        const auto instrumentName = instrumentNameOf (record).toLowerCase();

        // A token may match either the file name or the instrument name, but none may miss both.
        for (const auto& token : lowerCaseTokens)
            if (! lowerCaseName.contains (token) && ! instrumentName.contains (token))
                return false;
    }

    if (record.parsed && record.isLoop)
    {
        // The limits are inclusive and 0 turns one off: with 90 to 120, a loop at 120 stays and
        // one at 121 goes. One-shots and files not analysed skip this test.
        if ((bpmMin > 0 && record.bpm < bpmMin) || (bpmMax > 0 && record.bpm > bpmMax))
            return false;
    }

    // A file not analysed yet counts as a loop.
    const bool isLoop = ! record.parsed || record.isLoop;

    // Equal flags, both off or both on, mean no choice between the two kinds.
    if (loops != oneShots && isLoop != loops)
        return false;

    if (record.parsed)
    {
        if (instrument != 0 && getInstrumentForType (record.type) != instrument)
            return false;

        if (key.isNotEmpty() && record.key != key)
            return false;

        if (group != 0 && record.group != group)
            return false;
    }

    return true;
}

std::vector<int> MediaExplorerFilterState::apply (const std::vector<juce::File>& files,
                                                  const std::vector<MediaExplorerFileData>& records) const
{
    std::vector<int> kept;
    kept.reserve (files.size());

    if (isEmpty())
    {
        for (int i = 0; i < (int) files.size(); ++i)
            kept.push_back (i);

        return kept;
    }

    const auto words = tokens();
    const MediaExplorerFileData notAnalysed;

    for (int i = 0; i < (int) files.size(); ++i)
    {
        const auto& record = i < (int) records.size() ? records[(size_t) i] : notAnalysed;
        // passes reads the name only when there are tokens, so it is not built without them.
        const auto name = words.isEmpty() ? juce::String() : files[(size_t) i].getFileNameWithoutExtension().toLowerCase();

        if (passes (name, record, words))
            kept.push_back (i);
    }

    return kept;
}
