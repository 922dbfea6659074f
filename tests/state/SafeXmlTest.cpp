/*
 * Exercises the scan that decides whether XML text may go to JUCE's parser. SafeXml::check returns
 * a verdict for a given nesting limit and describe turns the verdict into a message. The rows look
 * at two grounds for refusal, markup in the wrong place and too many open elements, and at
 * ordinary text that resembles them.
 */
#include "state/SafeXml.h"

#include <gtest/gtest.h>

namespace
{
// nested (2) gives "<a><a></a></a>", so the number of levels equals the most elements open at one
// time.
juce::String nested (int levels)
{
    return juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels);
}

TEST (SafeXml, RefusesWhatJucesParserCannotTakeAndLetsThroughWhatTheProgramWrites)
{
    using V = SafeXml::Verdict;
    struct Row { const char* shows; juce::String text; V verdict; };

    // Position decides: a processing instruction is accepted ahead of the document element and
    // refused inside or after it. The same characters within a comment, a CDATA section or a
    // quoted value are only text, so the scan must track those regions. Depth counts open
    // elements, which is why 1000 elements that close themselves pass.
    const std::vector<Row> rows {
        { "a state as the program writes it", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<saveData data=\"{&quot;a&quot;:1}\" version=\"1\"/>\r\n", V::ok },
        { "the holder's settings as JUCE writes them", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"JACK\"/>\n  </VALUE>\n</PROPERTIES>\n", V::ok },
        { "a processing instruction before text inside an element", "<a><?x?>b</a>", V::foreignMarkup },
        { "one after blanks, before text", "<a> <?x?>b</a>", V::foreignMarkup },
        { "one between child elements", "<a><b/><?x?><c/></a>", V::foreignMarkup },
        { "one after the document element", "<a/><?x?>", V::foreignMarkup },
        { "one in the prolog", "<?xml version=\"1.0\"?><?style x?><!-- c --><a/>", V::ok },
        { "a document type with an entity", "<!DOCTYPE a [<!ENTITY e \"<b><?x?>c</b>\">]><a>&e;</a>", V::foreignMarkup },
        { "a declaration inside an element", "<a><!ELEMENT b ANY></a>", V::foreignMarkup },
        { "comments and CDATA inside elements", "<a><!-- <?x?> --><![CDATA[<?x?> <!DOCTYPE>]]>text</a>", V::ok },
        { "markup inside a quoted attribute value", "<a v=\"<?x?> <!DOCTYPE> />\" w='\"'>b</a>", V::ok },
        { "nesting at the limit", nested (64), V::ok },
        { "nesting one past the limit", nested (65), V::tooDeep },
        { "10,000 levels", nested (10000), V::tooDeep },
        { "empty elements do not nest", juce::String::repeatedString ("<a/>", 1000), V::ok },
        { "an unterminated processing instruction in the prolog", "<?x", V::ok },
        { "empty text", "", V::ok },
    };

    for (const auto& row : rows)
    {
        // 64 is the limit under test, so nested (64) is the last depth accepted.
        EXPECT_EQ (SafeXml::check (row.text, 64), row.verdict) << row.shows;
        // The message must be empty for ok and for no other verdict, so a caller can show it
        // whenever it has text.
        EXPECT_EQ (SafeXml::describe (row.verdict).isEmpty(), row.verdict == V::ok) << row.shows;

        // What is let through, JUCE's parser reads to its end.
        if (row.verdict == V::ok)
            juce::XmlDocument::parse (row.text);
    }
}
} // namespace
