/*
 * Signs a text by folding its code points, then the key's, into one number; checking splits off
 * the tail and recomputes it.
 */
#include "state/Encryption.h"

const char* const Encryption::defaultKey = "Vm7#pads&Loops!2023:q";

Encryption::Encryption()
    : Encryption (juce::String (defaultKey))
{
}

Encryption::Encryption (juce::String keyText, juce::uint64 seedValue, juce::uint64 multiplierValue)
    : key (std::move (keyText)), seed (seedValue), multiplier (multiplierValue)
{
}

juce::String Encryption::getHashFromStr (const juce::String& text) const
{
    auto acc = seed;

    // The text followed by the key, one step per code point; unsigned
    // arithmetic wraps on overflow.
    for (const auto* part : { &text, &key })
        for (auto p = part->getCharPointer(); ! p.isEmpty();)
            acc = acc * multiplier + (juce::uint64) p.getAndAdvance();

    auto digits = juce::String (acc);
    // A 64-bit value has at most 20 decimal digits, so the cut drops only padding: 19 digits gain
    // one zero.
    return (digits + juce::String::repeatedString ("0", signatureLength)).substring (0, signatureLength);
}

bool Encryption::checkSignature (const juce::String& signedText) const
{
    auto n = signedText.length();

    if (n > signatureLength)
        return getHashFromStr (signedText.substring (0, n - signatureLength)) == signedText.substring (n - signatureLength);

    // Fewer than 20 characters, including none, can never equal a 20-character signature.
    return getHashFromStr ({}) == signedText;
}
