#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    The one way into the program for XML text that comes from a file (a project's state, the
    last session's state, the holder's settings file).

    JUCE 7.0.5's parser recurses once per element level, and it loops for ever on a processing
    instruction inside an element that text follows ("<a><?x?>b</a>"), directly or through an
    entity that a document type declaration defines. The program writes none of these: the text
    is scanned first, and nesting deeper than the limit, a processing instruction after the first
    element's start and any declaration other than a comment or CDATA are refused before JUCE
    parses anything.
*/
namespace SafeXml
{
    enum class Verdict
    {
        ok,
        tooDeep,        // elements nested deeper than the limit
        foreignMarkup   // a processing instruction after the prolog, or a declaration
    };

    /** Scans `text` in one pass, without parsing it. */
    Verdict check (const juce::String& text, int maxDepth);

    /** What is wrong with a text that check() refused, in words; empty for ok. */
    juce::String describe (Verdict verdict);
}
