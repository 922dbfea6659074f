#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace analysis_test
{
/** A folder of its own in the system's temporary folder, made atomically (so tests
    running in parallel never share one) and deleted with everything in it. */
class TempFolder
{
public:
    TempFolder()
    {
        auto pattern = (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName() + "/velmor-analysis-XXXXXX").toStdString();

        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);
    }

    ~TempFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }
    juce::File getChildFile (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};
} // namespace analysis_test
