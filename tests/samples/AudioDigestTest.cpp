/*
 * Checks that two digests match when the decoded samples and the sample rate match, whatever
 * container or tags surround them. The table test writes an original and a variant into a new
 * folder per case, digests both through digestOf and compares them with sameAudio. The other tests
 * cover files that cannot be read whole, and AudioDigestThread, whose result is fetched by polling
 * take after a request and compared with what digestOf gives directly.
 */
#include "SampleFixtures.h"

#include "samples/AudioDigest.h"
#include "samples/AudioFormats.h"
#include "samples/MetadataWriter.h"

#include <gtest/gtest.h>

namespace audio_digest_test
{
using namespace velmor::test;

constexpr double digestRate = 44100.0;

AudioDigest digestOf (const juce::File& file, const std::function<bool()>& stop = {})
{
    juce::AudioFormatManager formats;
    AudioFormats::registerAll (formats);
    return AudioDigest::of (file.getFullPathName(), formats, stop);
}

juce::var sampleBox()
{
    return properties ({ { "type", 2 }, { "name", "kick" }, { "color", 3 } });
}

// The digest follows the audio as the loader decodes it, not the file's bytes: tags written
// again or another container keep it, a single sample or another rate changes it.
TEST (AudioDigest, FollowsTheDecodedAudioAndNothingElse)
{
    struct Case
    {
        const char* shows;
        std::function<juce::File (TempFolder&, const juce::File& original)> other;
        bool same;
    };

    // The wave is computed for digestRate in the 48000 Hz case too, so that file holds the same
    // sample values and differs from the original by its rate alone.
    const auto tone = sine (330.0, digestRate);

    const Case cases[] {
        { "its metadata saved (the file written again with tags)",
          [] (TempFolder& folder, const juce::File& original)
          {
              // writeMetadata rewrites the file it is given, so the case works on a copy and the
              // original stays as it was.
              const auto copy = folder / "tagged.wav";
              original.copyFileTo (copy);
              EXPECT_EQ (MetadataWriter::writeMetadata (copy.getFullPathName(), sampleBox(), false), "");
              return copy;
          },
          true },
        { "the same samples in 16 bits with other tags",
          [tone] (TempFolder& folder, const juce::File&)
          {
              juce::StringPairArray tags;
              tags.set ("INAM", "other name");
              return writeAudio (folder / "other.wav", 1, digestRate, 4000, tone, tags, 16);
          },
          true },
        { "the same samples in an AIFF file",
          [tone] (TempFolder& folder, const juce::File&) { return writeAudio (folder / "same.aiff", 1, digestRate, 4000, tone, {}, 16); },
          true },
        { "one sample changed",
          [tone] (TempFolder& folder, const juce::File&)
          {
              // 4000 frames run from 0 to 3999, so the changed sample is the very last: a digest
              // that stopped early would still match.
              return writeAudio (folder / "one.wav", 1, digestRate, 4000,
                                 [tone] (int ch, int i) { return i == 3999 ? 0.25f : tone (ch, i); }, {}, 16);
          },
          false },
        { "the same samples at another rate",
          [tone] (TempFolder& folder, const juce::File&) { return writeAudio (folder / "rate.wav", 1, 48000.0, 4000, tone, {}, 16); },
          false },
        { "one frame less",
          [tone] (TempFolder& folder, const juce::File&) { return writeAudio (folder / "short.wav", 1, digestRate, 3999, tone, {}, 16); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        TempFolder folder;
        const auto original = writeAudio (folder / "a.wav", 1, digestRate, 4000, tone, {}, 16);
        const auto digest = digestOf (original);
        ASSERT_TRUE (digest.ok);
        EXPECT_EQ (digest.frames, 4000);
        EXPECT_EQ (digest.file, FileStamp::of (original.getFullPathName()));

        const auto other = digestOf (c.other (folder, original));
        // A digest that is not ok matches nothing, so without this check the three cases that
        // expect a difference would pass on a variant that failed to decode.
        ASSERT_TRUE (other.ok);
        EXPECT_EQ (other.sameAudio (digest), c.same);
    }
}

// What cannot be read whole is never the same audio as anything.
TEST (AudioDigest, AFileNotReadWholeIsNotOk)
{
    TempFolder folder;
    const auto wav = writeAudio (folder / "a.wav", 1, digestRate, 4000, sine (330.0, digestRate), {}, 16);
    const auto text = folder / "text.wav";
    ASSERT_TRUE (text.replaceWithText ("not audio"));

    EXPECT_FALSE (digestOf (folder / "missing.wav").ok);
    EXPECT_FALSE (digestOf (text).ok);
    // The file itself is good, but the callback asks to stop as soon as it is called, and a
    // partial result must not count as a digest.
    EXPECT_FALSE (digestOf (wav, [] { return true; }).ok) << "stopped";

    const auto whole = digestOf (wav);
    EXPECT_FALSE (whole.sameAudio (digestOf (text)));
    EXPECT_FALSE (AudioDigest().sameAudio (AudioDigest()));
}

// The thread gives the digest of the last request only, and ends when it goes away.
TEST (AudioDigest, TheThreadGivesTheLastRequestsDigest)
{
    TempFolder folder;
    const auto a = writeAudio (folder / "a.wav", 1, digestRate, 4000, sine (330.0, digestRate), {}, 16);
    const auto b = writeAudio (folder / "b.wav", 1, digestRate, 4000, sine (440.0, digestRate), {}, 16);

    AudioDigestThread thread;
    EXPECT_FALSE (thread.isWaiting());
    thread.request (a.getFullPathName());
    // Asked for before the first result is taken, so b replaces a and the digest that arrives must
    // carry b's stamp.
    thread.request (b.getFullPathName());
    EXPECT_TRUE (thread.isWaiting());

    std::optional<AudioDigest> digest;
    // take hands a result over once, so the lambda has to keep what it got for the checks after
    // the wait.
    ASSERT_TRUE (pumpUntil ([&] { digest = thread.take(); return digest.has_value(); }));
    EXPECT_EQ (digest->file, FileStamp::of (b.getFullPathName()));
    EXPECT_TRUE (digest->sameAudio (digestOf (b)));
    EXPECT_FALSE (thread.isWaiting());
    EXPECT_FALSE (thread.take().has_value()) << "given once";
}

} // namespace audio_digest_test
