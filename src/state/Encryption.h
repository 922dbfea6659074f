#pragma once

#include <juce_core/juce_core.h>

/** Computes and checks the 20-digit signature at the end of a project text.

    The signature is a keyed 64-bit hash over the text's code points, written
    in decimal and padded on the right with zeros to 20 characters. It tells a
    damaged or hand-edited project text apart from one written by the program;
    it is a corruption check only, since anyone holding the program can
    compute it.

    The key and the two constants are settings of the object; the defaults are
    the values every project file so far was signed with, so they must not
    change. The object is immutable and may be used from any thread.
*/
class Encryption
{
public:
    static constexpr int signatureLength = 20;

    static const char* const defaultKey;
    static constexpr juce::uint64 defaultSeed = 1469598103934665603ull;
    static constexpr juce::uint64 defaultMultiplier = 1099511628211ull;

    /** Signs with the built-in key and constants. */
    Encryption();

    /** Signs with another key and constants. */
    explicit Encryption (juce::String keyText,
                         juce::uint64 seed = defaultSeed,
                         juce::uint64 multiplier = defaultMultiplier);

    /** The 20-character signature of the text. */
    juce::String getHashFromStr (const juce::String& text) const;

    /** True when the text ends with the signature of what comes before it.
        A text of 20 characters or fewer is compared whole against the
        signature of the empty text. */
    bool checkSignature (const juce::String& signedText) const;

    const juce::String& getKey() const noexcept { return key; }

private:
    juce::String key;
    juce::uint64 seed;
    juce::uint64 multiplier;
};
