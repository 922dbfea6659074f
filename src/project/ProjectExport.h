#pragma once

#include <juce_core/juce_core.h>

class ProjectHost;

/**
    Writes the open project as a folder of its own: every loaded sample and loop box becomes
    a 24-bit WAV file in "one-shots" or "loops", tagged with the box's description, and a
    project file refers to those files by relative paths.

    The exported project is built on a copy of the model and of the state text, so the open
    project, its paths and its settings never change. Exported files are always new: a
    name in use gets "_2", "_3" and so on. Each file is written whole or not at all
    (WholeFileWrite). Message thread.
*/
namespace ProjectExport
{
    struct Summary
    {
        int exported = 0;
        int failed = 0;

        /** One line for each file that failed: its path in the folder and why. */
        juce::StringArray errors;

        /** Fails when the folder could not be made or the project file not written. */
        juce::Result problem = juce::Result::ok();
    };

    /** True for a name that can name a folder inside the chosen one: not empty, not "." or
        "..", without separators. */
    bool isUsableName (const juce::String& projectName);

    /** Exports into `folder` (made when missing), the project file named `projectFileName`. */
    Summary run (ProjectHost& host, const juce::File& folder, const juce::String& projectFileName);

    /** A tempo divided by a tempo ratio, to the nearest integer (halves to even). */
    int convertedTempo (int tempo, double ratio);
}
