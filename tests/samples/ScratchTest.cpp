/*
 * Prints, without asserting anything, how a FLAC file's decodable frame count fares when its tags
 * are rewritten. Eight passes each start from the same encoded bytes, damage them by pass number,
 * and count frames through AudioDigest before and after the write.
 */
#include "SampleFixtures.h"
#include "samples/AudioDigest.h"
#include "samples/AudioFormats.h"
#include "samples/MetadataWriter.h"
#include "support/WrittenFiles.h"
#include "support/HostileHeaders.h"
#include <gtest/gtest.h>
using namespace velmor::test;
namespace scratch_test {
static int framesOf (const juce::File& f)
{
    juce::AudioFormatManager formats; AudioFormats::registerAll (formats);
    return AudioDigest::of (f.getFullPathName(), formats, {}).frames;
}
TEST (Scratch, Flac)
{
    using namespace velmor::test::bytes;
    TempFolder folder;
    const auto a = writeAudio (folder / "a.flac", 2, 44100.0, 44100, sine (330.0, 44100.0), {}, 16);
    const auto A = fileBytes (a);
    for (int v = 0; v < 8; ++v)
    {
        auto w = A;
        auto* q = static_cast<juce::uint8*> (w.getData());
        // total samples live in bytes 8+13.. of streaminfo body: body starts at 8; total samples: 36 bits at body offset 13 (low 4 bits) .. 17
        if (v >= 1) { q[8 + 13] &= 0xf0; q[8 + 14] = q[8 + 15] = q[8 + 16] = q[8 + 17] = 0; }
        // Pass 2 hits offset 42 + 1994 = 2036. The frames can start at 42: a 4-byte marker, a
        // 4-byte block header and 34 bytes of stream info.
        if (v >= 2) q[42 + (size_t) (v * 997)] ^= 0x40;   // a byte in the frames
        const auto f = folder / "x.flac";
        f.replaceWithData (w.getData(), w.getSize());
        const int before = framesOf (f);
        const auto result = MetadataWriter::writeMetadata (f.getFullPathName(), grooveLoop(), true);
        std::cerr << v << ": before " << before << " result '" << result << "' after " << framesOf (f) << "\n";
    }
}
}
