// libFuzzer target for audio files and their tags: the first byte picks the extension (WAV,
// AIFF, FLAC, Ogg Vorbis, MP3), the rest is the file. The loader, the media explorer's
// analysis, the tag reader and the tag writer must take any file without harm; what loads is
// finite and within the decode limits.

#include "FuzzSupport.h"

#include "analysis/MediaExplorerParser.h"
#include "samples/AudioFormats.h"
#include "samples/DecodeLimits.h"
#include "samples/MetadataWriter.h"
#include "samples/SampleLoader.h"
#include "state/Context.h"
#include "support/TestHome.h"

#include <cmath>

using velmor::fuzz::check;

namespace
{
struct Rig
{
    velmor::test::ScopedTempHome home;
    Context context;
    SampleLoader loader { context };
    juce::AudioFormatManager formats;

    Rig() { AudioFormats::registerAll (formats); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Rig rig;
    static const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".mp3" };

    if (size < 1)
        return 0;

    const auto file = velmor::fuzz::inputFile (juce::String ("input") + extensions[data[0] % 5], data + 1, size - 1);

    if (rig.loader.loadFileFromDisk (file.getFullPathName(), 1, {}, true))
    {
        const juce::ScopedLock sl (rig.context.sampleLock);
        const auto& slot = rig.context.getSample (1);
        const auto& buffer = rig.context.sampleBuffers[(size_t) slot.bufferIndex];
        check (DecodeLimits::fits (buffer.length, buffer.audio.getNumChannels(), buffer.sampleRate));

        for (int ch = 0; ch < buffer.audio.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.length; ++i)
                check (std::isfinite (buffer.audio.getSample (ch, i)));
    }

    if (const auto reader = DecodeLimits::openReader (rig.formats, file);
        reader != nullptr && DecodeLimits::isPlausibleRate (reader->sampleRate)
        && (double) reader->lengthInSamples / reader->sampleRate <= MediaExplorerParser::maxSeconds)
    {
        std::array<uint8_t, MediaExplorerFileData::overviewSize> overview {};
        MediaExplorerParser::measure (*reader, overview, [] { return false; });
    }

    juce::StringPairArray tags;
    MetadataWriter::readExtraTags (file, tags);
    MetadataWriter::parseMetadataJson (tags["VELMOR_DATA"]);

    auto* box = new juce::DynamicObject();
    box->setProperty ("name", "Fuzz");
    MetadataWriter::writeMetadata (file.getFullPathName(), juce::var (box), true);
    return 0;
}
