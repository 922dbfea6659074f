#pragma once

#include <juce_core/juce_core.h>

/**
    The built-in default project: name "Default Launchpad data", an empty
    description, 8 pages of 64 empty boxes and 16 timeline rows of eight
    zeros.

    `data` is parsed once at start-up and must never be edited: copying a var
    shares its objects, so a live model is made with createDefault() (a fresh
    parse) or data.clone().
*/
class ProgramData
{
public:
    ProgramData() = delete;

    static constexpr int numPages = 8;
    static constexpr int padsPerPage = 64;
    static constexpr int numBoxes = numPages * padsPerPage;
    static constexpr int numTimelineRows = 16;

    static const juce::String dataStr;
    static const juce::var data;

    /** A fresh parse of the default project text, sharing no object with `data`. */
    static juce::var createDefault();

    /**
        True when the model can be installed: an object whose "pages" holds 8
        arrays of 64 box objects and whose "timeline", when present, is an
        array, and that is nested no deeper than SafeJson::maxDepth. Modules index
        pages and boxes without bounds checks and copy models recursively, so a
        model that fails this must never replace the live one.
    */
    static bool isProjectModel (const juce::var& model);
};
