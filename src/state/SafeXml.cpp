/*
 * Walks the text once and tracks only what affects the verdict: the element depth and whether the
 * first start tag has been seen. Each '<' is classified by its marker, and skipPast() or the
 * attribute loop moves on to the end of that markup. Text that ends inside markup gives ok, since
 * malformed XML is left for the parser to judge.
 */
#include "state/SafeXml.h"

#include <cstring>

SafeXml::Verdict SafeXml::check (const juce::String& text, int maxDepth)
{
    auto p = text.getCharPointer();
    int depth = 0;
    bool inProlog = true;

    auto startsWith = [&p] (const char* marker)
    {
        return p.compareUpTo (juce::CharPointer_ASCII (marker), (int) std::strlen (marker)) == 0;
    };

    // False at the end of the text: JUCE's parser then stops too.
    auto skipPast = [&p] (const char* end)
    {
        const auto found = p.indexOf (juce::CharPointer_ASCII (end));

        if (found < 0)
            return false;

        // Both counts are in characters; the marker is ASCII, so strlen fits.
        p += found + (int) std::strlen (end);
        return true;
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        // Comments and CDATA are tested before the general "<!" branch, which would refuse them.
        if (startsWith ("<!--"))
        {
            if (! skipPast ("-->"))
                break;
        }
        else if (startsWith ("<![CDATA["))
        {
            if (! skipPast ("]]>"))
                break;
        }
        else if (startsWith ("<!"))
        {
            return Verdict::foreignMarkup;
        }
        else if (startsWith ("<?"))
        {
            if (! inProlog)
                return Verdict::foreignMarkup;

            if (! skipPast ("?>"))
                break;
        }
        else if (startsWith ("</"))
        {
            --depth;

            if (! skipPast (">"))
                break;
        }
        else
        {
            // A start tag; quoted attribute values may hold '>' and "/>".
            inProlog = false;

            // An empty element counts too: with a limit of 1, "<a><b/></a>" is tooDeep at b.
            if (++depth > maxDepth)
                return Verdict::tooDeep;

            juce::juce_wchar quote = 0, previous = 0;

            for (++p; ! p.isEmpty(); ++p)
            {
                const auto c = *p;

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    // In a="/"> the closing quote has replaced the slash in `previous`, so the
                    // element stays open.
                    if (previous == '/')
                        --depth;

                    // The break skips the loop's own increment, so the '>' is stepped over here.
                    ++p;
                    break;
                }

                previous = c;
            }
        }
    }

    return Verdict::ok;
}

juce::String SafeXml::describe (Verdict verdict)
{
    switch (verdict)
    {
        case Verdict::tooDeep:       return "it is nested too deeply";
        case Verdict::foreignMarkup: return "it holds a processing instruction or a declaration";
        case Verdict::ok:            break;
    }

    return {};
}
