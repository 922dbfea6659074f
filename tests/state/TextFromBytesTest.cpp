/*
 * Checks how raw bytes become a juce::String. Valid UTF-8 is decoded as such; otherwise each byte
 * becomes the character with the same number, and NUL bytes are dropped. The second test limits
 * the memory allocations for a long input of the second kind.
 */
#include "state/TextFromBytes.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>

TEST (TextFromBytes, ValidUtf8StaysAndOtherBytesReadAsLatin1WithoutNuls)
{
    struct Row { const char* shows; std::string bytes; juce::String text; };

    // The NUL row passes its length of 4, as the string would otherwise end at the NUL. "a\xff"
    // and "b" are separate literals because b is a hex digit and would be read as part of the
    // escape.
    const Row rows[] {
        { "plain text", "Live Set.vlm", "Live Set.vlm" },
        { "valid UTF-8", "K\xc3\xa4se \xe2\x82\xac", juce::String::fromUTF8 ("K\xc3\xa4se \xe2\x82\xac") },
        { "a byte that is no UTF-8", "a\xff" "b", juce::String ("a") + juce::String::charToString (0xff) + "b" },
        { "a lead byte at the end", "abc\xe2", juce::String ("abc") + juce::String::charToString (0xe2) },
        { "a NUL in valid UTF-8 is left out, the rest read byte by byte", std::string ("a\0\xc3\xa4", 4),
          juce::String ("a") + juce::String::charToString (0xc3) + juce::String::charToString (0xa4) },
        { "nothing", "", "" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (textFromBytes (row.bytes.data(), row.bytes.size()), row.text) << row.shows;
}

TEST (TextFromBytes, BytesThatAreNoUtf8TakeAFewAllocationsWhateverTheirLength)
{
    // 64 KB of 0xff, as a hostile reply or message holds them: built in one pass, not copied
    // again for every byte.
    const std::string bytes (64 * 1024, '\xff');
    juce::String text;
    // The result is assigned inside the measured call, so the counter sees everything needed to
    // build it.
    const int allocations = velmor::test::allocationsDuring ([&] { text = textFromBytes (bytes.data(), bytes.size()); });

    // A negative count means that the counter is not available, so the limit below would prove
    // nothing.
    if (allocations < 0)
        GTEST_SKIP() << "this build cannot count allocations";

    EXPECT_LE (allocations, 4);
    // One character for each byte: none of the 65536 may be lost or merged.
    EXPECT_EQ (text.length(), (int) bytes.size());
    EXPECT_EQ (text[1000], (juce::juce_wchar) 0xff);
}
