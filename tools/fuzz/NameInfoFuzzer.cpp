// libFuzzer target for the file-name analyser: any text must give a result in range.
// Build with tools/fuzz/build_fuzzers.sh (needs clang).

#include "analysis/KeyScale.h"
#include "analysis/SampleNameTools.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
juce::String textFromBytes (const uint8_t* data, size_t size)
{
    const auto* chars = reinterpret_cast<const char*> (data);

    if (juce::CharPointer_UTF8::isValidString (chars, (int) size))
        return juce::String::fromUTF8 (chars, (int) size);

    // Not UTF-8: read the bytes as Latin-1 code points.
    juce::String text;

    for (size_t i = 0; i < size; ++i)
        if (data[i] != 0)
            text += juce::String::charToString ((juce::juce_wchar) data[i]);

    return text;
}

void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const SampleNameTools tools;

    const auto text = textFromBytes (data, size);
    const auto info = tools.getNameInfo (text, 100);

    check (info.bpm == 0 || (info.bpm >= 40 && info.bpm <= 200));
    check ((int) info.type >= 0 && (int) info.type <= 106);
    check (info.key.isEmpty() || keyScaleFromName (info.key) != noKey);
    check (info.group >= 1 && info.group <= 8);
    check (info.name.length() <= 10 || info.name.startsWithChar (' '));

    const auto bpm = tools.getBpm (text, (double) size / 10.0, (int) size - 20, 100);
    check (bpm == 100 || (bpm >= 40 && bpm <= 200));
    return 0;
}
