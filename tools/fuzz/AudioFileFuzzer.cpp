// libFuzzer target for audio files and their tags: the first byte picks the extension (WAV,
// AIFF, FLAC, Ogg Vorbis, MP3), the rest is the file. The loader, the media explorer's
// analysis, the tag reader and the tag writer must take any file without harm; what loads is
// finite, held to a sane range and within the decode limits, and the tags read cost memory
// within their limit.

#include "FuzzSupport.h"

#include "analysis/MediaExplorerParser.h"
#include "samples/DecodeLimits.h"
#include "samples/MetadataWriter.h"
#include "samples/SampleLoader.h"
#include "samples/TaggedFile.h"
#include "state/Context.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <cmath>

using velmor::fuzz::check;

namespace
{
// The most of a file TagLib may read for its tags here. TagLib builds up to some ten objects a
// byte of tiny ID3 frames, and the tags are read four times an input: the program's limit
// (1 MiB) of them takes minutes under AddressSanitizer, this one well under a second. The
// costliest input measured within it, 16 KiB of 7-byte ID3 frames, takes 0.4 to 0.6 s in the
// fuzz build (a FLAC stream of 3,800 empty padding blocks 0.2 s, a one-second WAV 0.12 s), far
// within the fuzzer's time-out; the fuzzer also reaches both sides of the limit with small inputs.
constexpr juce::int64 tagByteLimit = 16 << 10;

struct Rig
{
    Rig() { TaggedFile::byteLimit = tagByteLimit; }

    // This thread is the message thread: the loader hands the pool's clean-ups to it, and they
    // run before the next input (what is posted from elsewhere runs after each input), so that
    // what one input loads is released.
    velmor::fuzz::ScratchHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    Context context;
    SampleLoader loader { context };
    MediaExplorerParser::FileAnalyser analyser { [] { return false; } };
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Rig rig;
    static const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".mp3" };

    if (size < 1)
        return 0;

    const auto file = velmor::fuzz::inputFile (juce::String ("input") + extensions[data[0] % 5], data + 1, size - 1);

    // Into the media explorer's preview slot, which no box holds: the sound loaded before is let
    // go as this one takes its place.
    if (rig.loader.loadFileFromDisk (file.getFullPathName(), previewSlotId, {}, true))
    {
        const juce::ScopedLock sl (rig.context.sampleLock);
        const auto& slot = rig.context.getSample (previewSlotId);
        check (SampleBufferPool::contains (rig.context.sampleBuffers, slot.bufferIndex));
        const auto& buffer = rig.context.sampleBuffers[(size_t) slot.bufferIndex];
        check (DecodeLimits::fits (buffer.length, buffer.audio.getNumChannels(), buffer.sampleRate));

        // What loads is what the file holds: no format packs more than 8,192 frames into a byte
        // (a one-byte Vorbis packet; a FLAC frame of 65,535 equal samples takes some ten), a cut
        // WAV or AIFF file loads at most 64 K frames beyond its bytes, and the loader resamples
        // from no less than 8 kHz to 44.1 kHz.
        constexpr double upsampling = 44100.0 / DecodeLimits::minSampleRate;
        check (buffer.length <= upsampling * (8192.0 * (double) file.getSize() + 65536.0));

        for (int ch = 0; ch < buffer.audio.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.length; ++i)
                check (std::isfinite (buffer.audio.getSample (ch, i))
                       && std::abs (buffer.audio.getSample (ch, i)) <= DecodeLimits::maxSampleMagnitude);
    }

    // The media explorer's analysis of the file, as its thread makes it.
    const auto analysed = rig.analyser.analyse (file, 120);
    check (analysed.parsed && std::isfinite (analysed.seconds) && analysed.seconds >= 0.0);
    check (analysed.error == analysed.errorText.isNotEmpty());

    // TagLib reads tags within the limit only, on which it builds up to some ten objects a byte
    // (ID3 frames of 7 bytes, the smallest); far more would be tags it was never to parse.
    // (Where the build cannot count allocations, the read simply runs.)
    juce::StringPairArray tags;
    const auto read = [&] { MetadataWriter::readExtraTags (file, tags); };
    const auto allocations = velmor::test::allocationsDuring (read);
    check (allocations <= 16 * tagByteLimit);

    if (allocations < 0)
        read();

    MetadataWriter::parseMetadataJson (tags["VELMOR_DATA"]);

    auto* box = new juce::DynamicObject();
    box->setProperty ("name", "Fuzz");
    MetadataWriter::writeMetadata (file.getFullPathName(), juce::var (box), true);

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }

    return 0;
}
