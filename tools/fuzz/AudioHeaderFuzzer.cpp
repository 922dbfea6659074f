// libFuzzer target for the checks made before an audio file is read: any WAV or AIFF bytes
// must be refused or read to the end in bounded time and memory, never hang a reader. The
// first byte picks the extension, so both readers see every input.

#include "FuzzSupport.h"

#include "samples/DecodeLimits.h"

using velmor::fuzz::check;

namespace
{
// A stop after this many blocks: a read that would go on for ever shows as a time-out.
constexpr int maxBlocks = 64;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::AudioFormatManager formats;

    if (formats.getNumKnownFormats() == 0)
    {
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
    }

    if (size < 1)
        return 0;

    const auto file = velmor::fuzz::inputFile ((data[0] & 1) != 0 ? "input.aif" : "input.wav", data + 1, size - 1);
    const auto reader = DecodeLimits::openReader (formats, file);

    if (reader == nullptr)
        return 0;

    check (reader->numChannels >= 1 && reader->numChannels <= (unsigned int) DecodeLimits::maxChannels);

    // JUCE's readers read only the chunks the program reads: the format, the audio and, in a
    // WAV, the INFO texts (four-letter keys) and the acid values.
    for (const auto& key : reader->metadataValues.getAllKeys())
        check (key == "MetaDataSource" || key.startsWith ("acid")
               || (key.length() == 4 && key.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")));

    const int frames = DecodeLimits::framesToLoad (*reader, file.getSize());
    check (frames >= 0);

    if (frames == 0)
        return 0;

    // Far more frames than the file has bytes would be a claim the check let through.
    check ((juce::int64) frames <= file.getSize() + 1);
    check (DecodeLimits::fits (frames, (int) reader->numChannels, reader->sampleRate));

    juce::AudioBuffer<float> audio ((int) reader->numChannels, frames);
    int blocks = 0;
    DecodeLimits::readInBlocks (*reader, audio, frames, [&blocks] { return ++blocks > maxBlocks; });
    return 0;
}
