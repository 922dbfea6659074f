/*
 * Checks that a 20-digit decimal signature appended to a text is accepted by checkSignature, and
 * that a changed character, a short text or a different key is rejected. Most tests build an
 * Encryption, ask getHashFromStr for the signature and pass text and signature back as one string.
 * Row tables carry the inputs, and SCOPED_TRACE names the failing row. One test swaps in a seed
 * and multiplier small enough to work out the digits by hand, and the last pins a literal
 * signature for the built-in key.
 */
#include "state/Encryption.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// JUCE expects plain ASCII from a bare char pointer, so text with bytes above 127 has to go
// through CharPointer_UTF8 to be decoded into code points.
juce::String utf8 (const char* s) { return juce::String (juce::CharPointer_UTF8 (s)); }

bool isTwentyDigits (const juce::String& s)
{
    // Twenty digits are enough for any unsigned 64-bit value, since the largest,
    // 18446744073709551615, has exactly twenty.
    return s.length() == Encryption::signatureLength && s.containsOnly ("0123456789");
}

struct TextRow
{
    const char* what;
    juce::String text;
};

std::vector<TextRow> sampleTexts()
{
    // The literal with umlauts is split before the "e" because a hex escape takes every hex digit
    // that follows: "\x9fe" would be read as one escape.
    return {
        { "the empty text", {} },
        { "one character", "a" },
        { "exactly twenty characters", "12345678901234567890" },
        { "text outside ASCII, counted per code point", utf8 ("Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x8e\xb5 \xe6\x97\xa5\xe6\x9c\xac") },
        { "a project text with line ends", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<saveData data=\"{}\" version=\"1\"/>\r\n" },
        { "a text that ends in digits", "bpm=120" },
    };
}

TEST (Encryption, SignedTextsPassAndSignaturesAreTwentyDigits)
{
    Encryption enc;

    for (const auto& row : sampleTexts())
    {
        SCOPED_TRACE (row.what);
        auto sig = enc.getHashFromStr (row.text);

        EXPECT_TRUE (isTwentyDigits (sig)) << sig;
        // Padding goes on the right, so a leading zero can only come from the number zero itself,
        // which becomes twenty zeros.
        EXPECT_TRUE (sig[0] != '0' || sig == juce::String::repeatedString ("0", 20)) << "no leading zero";
        EXPECT_TRUE (enc.checkSignature (row.text + sig));
        EXPECT_EQ (enc.getHashFromStr (row.text), sig) << "the same text gives the same signature";
    }
}

TEST (Encryption, AnyChangedCharacterFailsTheCheck)
{
    Encryption enc;

    for (const auto& row : sampleTexts())
    {
        SCOPED_TRACE (row.what);
        auto signedText = row.text + enc.getHashFromStr (row.text);

        for (int i = 0; i < signedText.length(); ++i)
        {
            auto c = signedText[i];
            // Stay a digit inside the signature, so the check cannot fail for a trivial reason.
            juce::juce_wchar replacement = (c >= '0' && c <= '9') ? (juce::juce_wchar) ('0' + (c - '0' + 1) % 10)
                                                                  : c + 1;
            auto changed = signedText.substring (0, i) + juce::String::charToString (replacement) + signedText.substring (i + 1);

            EXPECT_FALSE (enc.checkSignature (changed)) << "changed at " << i;
        }
    }
}

TEST (Encryption, ShortTextsAreComparedWholeWithTheEmptyTextSignature)
{
    Encryption enc;
    auto emptySig = enc.getHashFromStr ({});

    struct Row
    {
        const char* what;
        juce::String signedText;
        bool passes;
    };

    // A text of up to twenty characters leaves no content before the signature, so it passes only
    // if it equals the empty text's signature. The expectation for twenty zeros is computed, not
    // fixed, because it depends on what that signature is.
    const std::vector<Row> rows {
        { "the signature of the empty text alone", emptySig, true },
        { "nothing at all", {}, false },
        { "a short text", "abc", false },
        { "nineteen characters of that signature", emptySig.substring (1), false },
        { "twenty other digits", "00000000000000000000", emptySig == "00000000000000000000" },
        { "twenty-one characters: one of content", "x" + enc.getHashFromStr ("x"), true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_EQ (enc.checkSignature (row.signedText), row.passes);
    }
}

TEST (Encryption, SignatureDependsOnKeyAndNormalisation)
{
    Encryption builtIn;
    Encryption sameAsBuiltIn { juce::String (Encryption::defaultKey) };
    // This key is 21 characters long like the built-in one, so a different result comes from the
    // characters and not from the length.
    Encryption otherKey { "another-key-of-21-chr" };
    juce::String text ("project");

    EXPECT_EQ (builtIn.getHashFromStr (text), sameAsBuiltIn.getHashFromStr (text));
    EXPECT_NE (builtIn.getHashFromStr (text), otherKey.getHashFromStr (text));
    EXPECT_FALSE (otherKey.checkSignature (text + builtIn.getHashFromStr (text)));

    auto composed = utf8 ("caf\xc3\xa9");          // e with acute, one code point
    auto decomposed = utf8 ("cafe\xcc\x81");       // e followed by a combining accent
    // Both forms look the same on screen but have four and five code points. The text is hashed as
    // given, so converting between the forms invalidates a signature.
    EXPECT_NE (builtIn.getHashFromStr (composed), builtIn.getHashFromStr (decomposed));
}

TEST (Encryption, ShortNumbersArePaddedOnTheRightToTwentyDigits)
{
    // With seed 0 and multiplier 1 the accumulator is the sum of the code
    // points, which makes numbers of every length easy to produce.
    Encryption sum { juce::String(), 0, 1 };

    struct Row
    {
        const char* what;
        juce::String text;
        juce::String expected;
    };

    // Worked example: "a" is code point 97, so "97" is followed by eighteen zeros; U+00E9 is 233
    // and gets seventeen.
    const std::vector<Row> rows {
        { "zero gives twenty zeros", {}, "00000000000000000000" },
        { "a two-digit number gets eighteen zeros after it", "a", "97000000000000000000" },
        { "a code point outside ASCII counts once, with its value", utf8 ("\xc3\xa9"), "23300000000000000000" },
        { "a number ending in zeros is padded the same way", juce::String::charToString (100), "10000000000000000000" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_EQ (sum.getHashFromStr (row.text), row.expected);
        EXPECT_TRUE (sum.checkSignature (row.text + row.expected));
    }

    // The accumulator wraps: 2^64 - 1 times 2 plus 1 is 2^64 - 1 again, a 20-digit number that gets no zeros.
    Encryption wrapping { juce::String(), std::numeric_limits<juce::uint64>::max(), 2 };
    // This also fixes the order of the steps: adding the 1 before doubling would wrap to 0 and
    // give twenty zeros.
    EXPECT_EQ (wrapping.getHashFromStr (juce::String::charToString (1)), "18446744073709551615");
}

TEST (Encryption, BuiltInSignatureStaysStableForStoredFiles)
{
    // Project files on disk carry signatures made with the built-in key and
    // constants; this pins them so a change cannot slip through unnoticed.
    Encryption enc;
    EXPECT_EQ (juce::String (Encryption::defaultKey).length(), 21);
    // The expected value must stay a literal: computing it here would let a changed key or
    // constant pass.
    EXPECT_EQ (enc.getHashFromStr ("Velmor"), juce::String ("12395052403837569281"));
}
} // namespace
