#include "SampleFixtures.h"

#include "app/PluginProcessor.h"
#include "samples/DecodeLimits.h"
#include "samples/LoaderThreads.h"
#include "state/Ids.h"
#include "support/FileSizeLimit.h"
#include "support/WrittenFiles.h"

#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

#include <locale>
#include <thread>

using namespace velmor::test;

namespace
{

struct CommaDecimals : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

juce::String sha256Hex (const juce::String& text)
{
    return juce::SHA256 (text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString();
}

juce::File fileAt987s (const TempFolder& folder)
{
    auto file = writeAudio (folder / "a.wav", 1, 44100.0, 100, [] (int, int) { return 0.1f; });
    file.setLastModificationTime (juce::Time ((juce::int64) 987000));
    return file;
}

// A mono float WAV of 8 zeros, 16 samples alternating +3e38 and -3e38, then zeros up to `frames`
// (8 by default): finite, but a weighted sum of a few of them is beyond the float range.
juce::File nearMaximumFloats (const juce::File& file, double rate, int frames = 32)
{
    return writeAudio (file, 1, rate, frames, [] (int, int i) { return i < 8 || i >= 24 ? 0.0f : (i % 2 == 0 ? 3.0e38f : -3.0e38f); },
                       {}, 32);
}

int nonFiniteSamples (const juce::AudioBuffer<float>& audio, int frames)
{
    int count = 0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < frames; ++i)
            count += std::isfinite (audio.getSample (ch, i)) ? 0 : 1;
    return count;
}

} // namespace

TEST (ConversionKeys, KeysAreSpelledExactlyWhateverTheLocale)
{
    TempFolder folder;
    const auto file = fileAt987s (folder);
    const auto path = file.getFullPathName();

    const auto previous = std::locale::global (std::locale (std::locale::classic(), new CommaDecimals));

    const auto props = properties ({ { "transpose", 2 }, { "tempoRatio", 1.25 }, { "lpf", 800 } });
    EXPECT_EQ (SampleLoader::formatSampleDSPHash (path, props), path + "M987000P2T1.25L800");
    EXPECT_EQ (SampleLoader::formatCacheKey (file, props), path + "M987000P2T1.25");
    EXPECT_EQ (SampleLoader::getSampleDSPHash (path, props), sha256Hex (path + "M987000P2T1.25L800"));

    struct Case { const char* key; juce::var value; const char* written; };
    const Case cases[] = {
        { "tempoRatio", 1.0, "T1" },
        { "tempoRatio", 0.5, "T0.5" },
        { "tempoRatio", 100.0 / 120.0, "T0.833333" },
        { "tempoRatio", 2.0 / 3.0, "T0.666667" },
        { "tempoRatio", 0.0000001, "T1e-07" },
        { "tempoRatio", 1234567.0, "T1.23457e+06" },
        { "transpose", -1.5, "P-1.5" },
        { "transpose", 0.1, "P0.1" },
        { "stretch", 2, "S2" },
        { "lpf", 800.9, "L800" },
        { "hpf", -20.5, "H-20" },
        { "hpf", juce::var(), "H0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.written);
        EXPECT_EQ (SampleLoader::formatSampleDSPHash (path, properties ({ { c.key, c.value } })), path + "M987000" + c.written);
    }

    // A converted loop's bars, beats per bar and original tempo decide the ratio that fills
    // its bars, so they are part of both keys, with the version of that rule.
    const auto loop = properties ({ { "type", 6 }, { "tempoRatio", 1.25 }, { "length", 2 }, { "obpm", 121 } });
    EXPECT_EQ (SampleLoader::formatSampleDSPHash (path, loop, 3), path + "M987000T1.25B2x3O121F1");
    EXPECT_EQ (SampleLoader::formatCacheKey (file, loop, 4), path + "M987000T1.25B2x4O121F1");
    EXPECT_EQ (SampleLoader::formatCacheKey (file, props, 4), path + "M987000P2T1.25") << "only loops";

    std::locale::global (previous);

    EXPECT_EQ (SampleLoader::formatSampleDSPHash ("/no/such/file.wav", {}), "/no/such/file.wavM0") << "a missing file has time 0";
    EXPECT_EQ (SampleLoader::formatSampleDSPHash ("\\no\\such\\file.wav", {}), "/no/such/file.wavM0") << "backslashes read as slashes";
}

TEST (ConversionKeys, CacheFileIsTheDigestOfItsKeyInTheCacheFolder)
{
    LoaderRig rig;
    const auto file = fileAt987s (rig.files);
    const auto ratio = properties ({ { "tempoRatio", 1.0 } });
    const auto ratioAndTranspose = properties ({ { "tempoRatio", 1.0 }, { "transpose", 0 } });
    const auto withFilter = properties ({ { "tempoRatio", 1.0 }, { "lpf", 300 } });

    const auto cacheFile = rig.loader.getTargetCacheFile (file, ratio);
    EXPECT_EQ (cacheFile, rig.cache.get().getChildFile (sha256Hex (file.getFullPathName() + "M987000T1") + ".wav"));
    EXPECT_TRUE (SampleLoader::isCacheFileName (cacheFile.getFileName()));
    EXPECT_NE (cacheFile, rig.loader.getTargetCacheFile (file, ratioAndTranspose));
    EXPECT_EQ (cacheFile, rig.loader.getTargetCacheFile (file, withFilter)) << "filters are not cached";
    EXPECT_NE (SampleLoader::getSampleDSPHash (file.getFullPathName(), ratio),
               SampleLoader::getSampleDSPHash (file.getFullPathName(), withFilter));

    file.setLastModificationTime (juce::Time ((juce::int64) 5000));
    EXPECT_NE (cacheFile, rig.loader.getTargetCacheFile (file, ratio)) << "a touched file gets a new name";

    for (const auto* name : { "kick.wav", "0123.wav", "ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef0123456789.wav" })
        EXPECT_FALSE (SampleLoader::isCacheFileName (name)) << name;
}

TEST (BarCount, RoundsAndSkipsOddBarCounts)
{
    LoaderRig rig;
    struct Case { double seconds; int bars; };
    const Case cases[] = { { 8, 4 }, { 6, 2 }, { 10, 4 }, { 1, 1 }, { 12, 6 }, { 14, 7 }, { 18, 8 }, { 26, 12 },
                           { 34, 16 }, { 36, 18 }, { 0, 1 } };

    const auto barsNo = [&] (double bpm, double seconds)
    {
        return rig.loader.getBarsNo (bpm, seconds, SampleSettings::of (rig.context.settings));
    };

    for (const auto& c : cases)
        EXPECT_EQ (barsNo (120.0, c.seconds), c.bars) << c.seconds << " s";

    EXPECT_EQ (barsNo (0.0, 8.0), 1) << "no tempo";
    rig.context.settings.setProperty (id_timeSigNumerator, 3, nullptr);
    EXPECT_EQ (barsNo (120.0, 6.0), 4) << "bars of three beats";
}

TEST (LoadFileFromDisk, DecodesEveryFormatIntoTheSlot)
{
    {
        LoaderRig rig;
        EXPECT_NE (rig.loader.formatManager.findFormatForFileExtension ("mp3"), nullptr) << "MP3 is read by libmpg123";
    }

    for (const auto* extension : { ".wav", ".aiff", ".flac", ".ogg" })
    {
        SCOPED_TRACE (extension);
        LoaderRig rig;
        rig.loader.outputSampleRate = 44100.0;
        const auto file = writeAudio (rig.files / (juce::String ("tone") + extension), 2, 44100.0, 22050,
                                      sine (440.0, 44100.0), {}, juce::String (extension) == ".ogg" ? 16 : 24);
        ASSERT_TRUE (file.existsAsFile());

        ASSERT_TRUE (rig.loader.loadFileFromDisk (file.getFullPathName(), 7, {}, false));
        const auto* buffer = rig.bufferOf (7);
        ASSERT_NE (buffer, nullptr);
        EXPECT_EQ (buffer->numChannels, 2);
        EXPECT_NEAR (buffer->length, 22050, 2048) << "Ogg may pad its last page";
        EXPECT_NEAR (buffer->duration, buffer->length / 44100.0, 1e-9);
        EXPECT_GT (buffer->audio.getMagnitude (0, 0, buffer->length), 0.3f);
        EXPECT_EQ (rig.loader.getTitle(), "Loading file");
        EXPECT_EQ (rig.loader.getMessage(), file.getFileName());
        EXPECT_EQ (rig.context.getSample (7).end, buffer->length);
    }
}

TEST (LoadFileFromDisk, TwoSlotsOfOneFileShareOnePoolEntryAndOneRead)
{
    LoaderRig rig;
    const auto file = writeAudio (rig.files / "kick.wav", 1, 44100.0, 4410, sine (60.0, 44100.0));
    const auto path = file.getFullPathName();
    // Extra-voice slots: the clean-up after a replaced slot keeps them without a box.
    const int slotA = 513, slotB = 514;

    ASSERT_TRUE (rig.loader.loadFileFromDisk (path, slotA, {}, false));

    // Every read of the file names it in the progress message; a shared load reads nothing.
    rig.loader.setMessage ("untouched");
    ASSERT_TRUE (rig.loader.loadFileFromDisk (path, slotB, {}, false));
    EXPECT_EQ (rig.loader.getMessage(), "untouched");

    EXPECT_EQ (rig.context.getSample (slotA).bufferIndex, rig.context.getSample (slotB).bufferIndex);
    EXPECT_EQ (rig.context.sampleBuffers.size(), 1u);

    // Reloading the same slot with the same settings keeps the entry.
    ASSERT_TRUE (rig.loader.loadFileFromDisk (path, slotA, {}, false));
    EXPECT_EQ (rig.context.getSample (slotA).bufferIndex, 0);
    EXPECT_EQ (rig.loader.getMessage(), "untouched");

    // Force decodes again into an entry of its own.
    ASSERT_TRUE (rig.loader.loadFileFromDisk (path, slotA, {}, true));
    EXPECT_EQ (rig.loader.getMessage(), "kick.wav");
    EXPECT_EQ (rig.context.getSample (slotA).bufferIndex, 1);
    EXPECT_EQ (rig.context.getSample (slotB).bufferIndex, 0);

    // A load that fails leaves the slot without audio.
    file.deleteFile();
    EXPECT_FALSE (rig.loader.loadFileFromDisk (path, slotA, {}, true));
    EXPECT_EQ (&rig.context.getSample (slotA), &rig.context.dummySlot);
}

TEST (LoadFileFromDisk, TwoLoadsOfOneIdAtOnceLeaveOneSlot)
{
    LoaderRig rig;
    const auto a = writeAudio (rig.files / "a.wav", 1, 44100.0, 4410, sine (60.0, 44100.0)).getFullPathName();
    const auto b = writeAudio (rig.files / "b.wav", 1, 44100.0, 4410, sine (90.0, 44100.0)).getFullPathName();

    for (int round = 0; round < 20; ++round)
    {
        std::thread other ([&] { rig.loader.loadFileFromDisk (a, previewSlotId, {}, true); });
        rig.loader.loadFileFromDisk (b, previewSlotId, {}, true);
        other.join();

        const juce::ScopedLock sl (rig.context.sampleLock);
        const auto& slots = rig.context.sampleSlots;
        ASSERT_EQ (std::count_if (slots.begin(), slots.end(), [] (const SampleData& s) { return s.id == previewSlotId; }), 1)
            << "round " << round;
    }
}

TEST (LoadFileFromDisk, ASharedEntryLetGoDuringTheLoadIsDecodedAgain)
{
    LoaderRig rig;
    const auto path = writeAudio (rig.files / "a.wav", 1, 44100.0, 4410, sine (60.0, 44100.0)).getFullPathName();
    ASSERT_TRUE (rig.loader.loadFileFromDisk (path, previewSlotId, {}, false));

    // The reload finds the entry to share; before it binds its slot, a clean-up after another
    // load of this id lets the entry go.
    rig.loader.stopVoice = [&rig] (int slotId)
    {
        const juce::ScopedLock sl (rig.context.sampleLock);
        std::erase_if (rig.context.sampleSlots, [slotId] (const SampleData& s) { return s.id == slotId; });
        rig.context.removeUnusedBuffers();
    };

    rig.loader.setMessage ("untouched");
    ASSERT_TRUE (rig.loader.loadFileFromDisk (path, previewSlotId, {}, false));
    EXPECT_EQ (rig.loader.getMessage(), "a.wav");

    const auto* buffer = rig.bufferOf (previewSlotId);
    ASSERT_NE (buffer, nullptr);
    EXPECT_EQ (buffer->length, 4410);
}

TEST (LoadFileFromDisk, ABoxLoadedByItsEditorWhileTheLoaderLoadsItKeepsOneSlot)
{
    // The box editors load a box that has no slot yet on the message thread (loadBox), while
    // the loader's thread may be loading the same box.
    LoaderRig rig;
    const auto a = writeAudio (rig.files / "a.wav", 1, 44100.0, 4410, sine (60.0, 44100.0)).getFullPathName();
    const auto b = writeAudio (rig.files / "b.wav", 1, 44100.0, 4410, sine (90.0, 44100.0)).getFullPathName();
    const auto box = properties ({ { "type", 5 }, { "id", 7 }, { "filePath", b } });
    rig.context.data[id_pages][0].getArray()->set (6, box);   // box 7: the clean-ups keep its slot

    for (int round = 0; round < 20; ++round)
    {
        std::thread loaderThread ([&] { rig.loader.loadFileFromDisk (a, 7, {}, true); });
        rig.loader.loadBox (box);
        loaderThread.join();

        const juce::ScopedLock sl (rig.context.sampleLock);
        const auto& slots = rig.context.sampleSlots;
        ASSERT_EQ (std::count_if (slots.begin(), slots.end(), [] (const SampleData& s) { return s.id == 7; }), 1)
            << "round " << round;
    }
}

TEST (LoadFileFromDisk, PathsAndBadFilesFailWithoutASlot)
{
    LoaderRig rig;
    auto garbage = rig.files / "garbage.wav";
    garbage.replaceWithText ("not audio at all");
    const auto empty = writeAudio (rig.files / "empty.wav", 1, 44100.0, 0, [] (int, int) { return 0.0f; });

    // A WAV header claiming about two billion frames on a file of a few dozen bytes.
    auto absurd = rig.files / "absurd.wav";
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4); out.writeInt ((int) (36u + 0x7ffffff0u)); out.write ("WAVE", 4);
        out.write ("fmt ", 4); out.writeInt (16); out.writeShort (1); out.writeShort (1);
        out.writeInt (44100); out.writeInt (88200); out.writeShort (2); out.writeShort (16);
        out.write ("data", 4); out.writeInt (0x7ffffff0); out.writeShort (1000);
        absurd.replaceWithData (out.getData(), out.getDataSize());
    }

    for (const auto& path : { juce::String ("relative/kick.wav"), juce::String ("C:\\Samples\\kick.wav"),
                              (rig.files / "missing.wav").getFullPathName(), rig.files.get().getFullPathName(),
                              garbage.getFullPathName(), empty.getFullPathName() })
    {
        SCOPED_TRACE (path);
        EXPECT_FALSE (rig.loader.loadFileFromDisk (path, 3, {}, false));
        EXPECT_EQ (&rig.context.getSample (3), &rig.context.dummySlot);
    }

    EXPECT_TRUE (rig.context.sampleBuffers.empty());

    // The absurd claim costs no more than the file's bytes: the one frame it holds.
    ASSERT_TRUE (rig.loader.loadFileFromDisk (absurd.getFullPathName(), 4, {}, false));
    ASSERT_NE (rig.bufferOf (4), nullptr);
    EXPECT_EQ (rig.bufferOf (4)->length, 1);
}

TEST (LoadFileFromDisk, RatesAndLengthsBeyondTheDecodeLimitsAreRefusedBeforeReading)
{
    LoaderRig rig;
    rig.loader.outputSampleRate = 44100.0;

    // A short FLAC whose STREAMINFO claims 700 s at 8 kHz (its 36-bit total ends at byte 25).
    const auto longFlac = writeAudio (rig.files / "claims700s.flac", 1, 8000.0, 8000, sine (100.0, 8000.0), {}, 16);
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (longFlac.loadFileAsData (bytes));
        ASSERT_EQ (bytes.toString().substring (0, 4), "fLaC");
        const juce::uint64 frames = 8000ull * 700;
        auto* b = static_cast<uint8_t*> (bytes.getData());
        b[21] = (uint8_t) ((b[21] & 0xf0) | ((frames >> 32) & 0x0f));
        for (int i = 0; i < 4; ++i)
            b[22 + i] = (uint8_t) (frames >> (24 - 8 * i));
        ASSERT_TRUE (longFlac.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    struct Case { const char* shows; juce::File file; juce::var props; };
    const Case cases[] {
        { "a header claiming 700 s", longFlac, {} },
        { "a rate of 1 Hz, which resampling would make 44,100 times longer",
          writeAudio (rig.files / "one-hertz.wav", 1, 1.0, 2000, [] (int, int i) { return (float) (i % 2); }), {} },
        { "a rate below 8 kHz", writeAudio (rig.files / "4k.wav", 1, 4000.0, 400, sine (100.0, 4000.0)), {} },
        { "a stretch that would make one second last over 16 minutes",
          writeAudio (rig.files / "stretched.wav", 1, 8000.0, 8000, sine (100.0, 8000.0)), properties ({ { "stretch", 0.001 } }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        ASSERT_TRUE (c.file.existsAsFile());
        EXPECT_FALSE (rig.loader.loadFileFromDisk (c.file.getFullPathName(), 5, c.props, false));
        EXPECT_EQ (&rig.context.getSample (5), &rig.context.dummySlot);
    }

    EXPECT_TRUE (rig.context.sampleBuffers.empty());
}

// A float file's NaN and infinities load as silence and its absurd magnitudes are held; loud
// material above full scale keeps its values.
TEST (LoadFileFromDisk, FloatSamplesLoadFiniteAndOnlyAbsurdOnesAreHeld)
{
    struct Value { float stored, loaded; };
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    const Value values[] = {
        { 0.25f, 0.25f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { infinity, 0.0f }, { -infinity, 0.0f },
        { -0.5f, -0.5f }, { 8.0f, 8.0f }, { -300.0f, -300.0f }, { 1.0e6f, DecodeLimits::maxSampleMagnitude },
        { -3.0e38f, -DecodeLimits::maxSampleMagnitude }, { std::numeric_limits<float>::max(), DecodeLimits::maxSampleMagnitude },
    };
    constexpr int count = (int) std::size (values);

    LoaderRig rig;
    rig.loader.outputSampleRate = 44100.0;
    const auto file = writeAudio (rig.files / "nan.wav", 2, 44100.0, 1000,
                                  [&values] (int, int i) { return values[i % count].stored; }, {}, 32);

    ASSERT_TRUE (rig.loader.loadFileFromDisk (file.getFullPathName(), 6, {}, false));
    const auto* buffer = rig.bufferOf (6);
    ASSERT_NE (buffer, nullptr);
    ASSERT_EQ (buffer->length, 1000);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer->length; ++i)
            ASSERT_EQ (buffer->audio.getSample (ch, i), values[i % count].loaded) << "channel " << ch << ", frame " << i;
}

// Whatever the stages of a load, and whatever the device's rate does after it, the sound holds
// only finite samples and its voice plays none, even at the top of the master volume.
TEST (LoadFileFromDisk, NearMaximumFloatsLoadAndPlayFiniteThroughEveryStage)
{
    // The stretcher gives a few dozen frames no sound: its rows have the burst at the start of
    // a tenth of a second.
    constexpr int stretchable = 4800;

    struct Case
    {
        const char* shows;
        double fileRate;
        juce::var props;
        int frames = 32;
        bool tamperedCache = false;   // the conversion's cache file holds the same near-maximum floats
        double laterDeviceRate = 0.0; // the device changes to it after the load
    };

    const Case cases[] = {
        { "resampled from 48 kHz to the device's 44.1 kHz", 48000.0, {} },
        { "converted at a tempo ratio, then resampled", 48000.0, properties ({ { "tempoRatio", 1.25 } }), stretchable },
        { "transposed", 48000.0, properties ({ { "transpose", 3 } }), stretchable },
        { "stretched", 48000.0, properties ({ { "stretch", 0.9 } }) },
        { "low-passed", 48000.0, properties ({ { "lpf", 2000 } }) },
        { "high-passed", 48000.0, properties ({ { "hpf", 500 } }) },
        { "band-passed", 48000.0, properties ({ { "lpf", 8000 }, { "hpf", 200 } }) },
        { "band-rejected", 48000.0, properties ({ { "lpf", 200 }, { "hpf", 8000 } }) },
        { "converted, stretched and filtered", 48000.0,
          properties ({ { "tempoRatio", 0.8 }, { "stretch", 1.1 }, { "lpf", 8000 }, { "hpf", 200 } }), stretchable },
        { "at the device's rate, unprocessed", 44100.0, {} },
        { "at the device's rate, converted at a tempo ratio", 44100.0, properties ({ { "tempoRatio", 0.8 } }), stretchable },
        { "at the device's rate, high-passed", 44100.0, properties ({ { "hpf", 500 } }) },
        { "read back from a cache file that was tampered with, then high-passed", 44100.0,
          properties ({ { "tempoRatio", 1.5 }, { "hpf", 500 } }), 32, true },
        { "at the device's rate, then converted to the device's new 48 kHz", 44100.0, {}, 32, false, 48000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        TempFolder files, cache;
        ZBAudioProcessor p;
        p.context.config.cacheFolder = cache.get();
        p.prepareToPlay (44100.0, 512);
        p.context.sampleOverallVol = 200.0f;
        auto& loader = p.samplePlayer.sampleLoader;

        const auto file = nearMaximumFloats (files / "loud.wav", c.fileRate, c.frames);
        if (c.tamperedCache)
        {
            ASSERT_TRUE (nearMaximumFloats (loader.getTargetCacheFile (file, c.props), 44100.0).existsAsFile());
        }

        ASSERT_TRUE (loader.loadFileFromDisk (file.getFullPathName(), 1, c.props, false));
        if (c.tamperedCache)
        {
            EXPECT_TRUE (p.context.sampleBuffers[(size_t) p.context.getSample (1).bufferIndex].fromCache);
        }

        if (c.laterDeviceRate > 0.0)
            p.prepareToPlay (c.laterDeviceRate, 512);

        const auto& buffer = p.context.sampleBuffers[(size_t) p.context.getSample (1).bufferIndex];
        ASSERT_GT (buffer.length, 0);
        EXPECT_EQ (nonFiniteSamples (buffer.audio, buffer.length), 0) << "samples in the loaded sound";

        ASSERT_TRUE (p.samplePlayer.playSample (1, 127, 0, 0, 0, false));
        juce::AudioBuffer<float> out (p.getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        int nonFinite = 0;
        float peak = 0.0f;

        for (int block = 0; block < 4; ++block)
        {
            p.processBlock (out, midi);
            nonFinite += nonFiniteSamples (out, out.getNumSamples());
            for (int i = 0; i < out.getNumSamples(); ++i)
                if (std::isfinite (out.getSample (0, i)))
                    peak = std::max (peak, std::abs (out.getSample (0, i)));
        }

        EXPECT_EQ (nonFinite, 0) << "samples in the outputs";
        EXPECT_GT (peak, 0.0f) << "the voice sounds";
    }
}

TEST (LoadFileFromDisk, ReadsTheTagsOfTheFile)
{
    LoaderRig rig;
    juce::StringPairArray tags;
    tags.set ("acid tempo", "99.9");
    tags.set ("acid numerator", "6");
    tags.set ("acid denominator", "8");
    tags.set ("acid beats", "12");
    tags.set ("acid root note", "69");
    tags.set ("acid root set", "1");
    tags.set ("ISFT", "  {\"type\":\"loop\"}");
    const auto file = writeAudio (rig.files / "tagged.wav", 1, 44100.0, 441, [] (int, int) { return 0.2f; }, tags);

    ASSERT_TRUE (rig.loader.loadFileFromDisk (file.getFullPathName(), 9, {}, false));
    const auto* b = rig.bufferOf (9);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->acidTempo, 99);
    EXPECT_EQ (b->acidNumerator, 6);
    EXPECT_EQ (b->acidDenominator, 8);
    EXPECT_EQ (b->acidBeats, 12);
    EXPECT_EQ (b->acidRootNote, 69);
    EXPECT_EQ (b->embeddedData, "  {\"type\":\"loop\"}") << "kept with its leading blanks";

    juce::StringPairArray other;
    other.set ("ISFT", "Some Editor 2.0");
    const auto plain = writeAudio (rig.files / "plain.wav", 1, 44100.0, 441, [] (int, int) { return 0.2f; }, other);
    ASSERT_TRUE (rig.loader.loadFileFromDisk (plain.getFullPathName(), 10, {}, false));
    EXPECT_TRUE (rig.bufferOf (10)->embeddedData.isEmpty());
}

TEST (LoadFileFromDisk, ConversionIsCachedAndTheCacheIsReadBack)
{
    LoaderRig rig;
    rig.loader.outputSampleRate = 44100.0;
    juce::StringPairArray tags;
    tags.set ("acid tempo", "120");
    tags.set ("acid beats", "4");
    const auto file = writeAudio (rig.files / "loop.wav", 2, 44100.0, 44100, sine (220.0, 44100.0), tags);
    const auto path = file.getFullPathName();
    const auto props = properties ({ { "tempoRatio", 1.25 } });

    ASSERT_TRUE (rig.loader.loadFileFromDisk (path, 513, props, false));
    const auto cached = rig.loader.getTargetCacheFile (file, props);
    ASSERT_EQ (rig.cacheFiles(), juce::Array<juce::File> { cached }) << "one finished file, no part left behind";
    EXPECT_EQ (rig.bufferOf (513)->length, 55125);
    EXPECT_EQ (rig.bufferOf (513)->cacheFile, cached.getFullPathName());
    EXPECT_FALSE (rig.bufferOf (513)->fromCache);
    EXPECT_EQ (rig.bufferOf (513)->acidTempo, 120);

    // A second box with a filter on top reads the cached conversion, which carries no tags.
    const auto filtered = properties ({ { "tempoRatio", 1.25 }, { "lpf", 2000 } });
    ASSERT_TRUE (rig.loader.loadFileFromDisk (path, 514, filtered, false));
    EXPECT_TRUE (rig.bufferOf (514)->fromCache);
    EXPECT_EQ (rig.bufferOf (514)->length, 55125);
    EXPECT_EQ (rig.bufferOf (514)->acidTempo, 0);
    EXPECT_NE (rig.context.getSample (513).bufferIndex, rig.context.getSample (514).bufferIndex);

    // Forcing makes the conversion again and writes a fresh cache file.
    cached.replaceWithText ("stale");
    ASSERT_TRUE (rig.loader.loadFileFromDisk (path, 513, props, true));
    EXPECT_FALSE (rig.bufferOf (513)->fromCache);
    EXPECT_GT (cached.getSize(), 1000);

    EXPECT_EQ (rig.loader.getCacheSize(), cached.getSize());
    rig.loader.deleteBoxCacheFile (513);
    EXPECT_FALSE (cached.exists());
    EXPECT_TRUE (rig.bufferOf (513)->cacheFile.isEmpty());
}

// The conversion is written a piece of 65536 frames at a time; a last piece of under 8192 mono
// frames waits in the stream's buffer until the file is closed. Each load is forced, so that it
// converts again instead of taking the audio already loaded. A disk that filled in it used to
// move the cut file into the cache, where every later load read the loop cut short.
TEST (LoadFileFromDisk, ACacheFileTheDiskCutsShortIsNeverTakenAndTheLoopIsConvertedAgain)
{
    LoaderRig rig;
    rig.loader.outputSampleRate = 44100.0;
    const auto file = writeAudio (rig.files / "loop.wav", 1, 44100.0, 56000, sine (220.0, 44100.0));
    const auto path = file.getFullPathName();
    const auto props = properties ({ { "tempoRatio", 1.25 } });
    const auto cached = rig.loader.getTargetCacheFile (file, props);

    ASSERT_TRUE (rig.loader.loadFileFromDisk (path, 513, props, false));
    const auto whole = fileBytes (cached);
    const auto size = (rlim_t) whole.getSize();
    const auto length = rig.bufferOf (513)->length;
    ASSERT_GT (length, 65536);
    ASSERT_LT ((length - 65536) * 4, 32768) << "the last piece waits in the buffer";
    ASSERT_TRUE (cached.deleteFile());

    for (const auto limit : { size - 1, size - 4096, size - (rlim_t) (length - 65536) * 4 + 1 })
    {
        SCOPED_TRACE ((juce::int64) limit);
        {
            FileSizeLimit full (limit);
            ASSERT_TRUE (full.active);
            ASSERT_TRUE (rig.loader.loadFileFromDisk (path, 513, props, true)) << "the loop plays, converted in memory";
        }

        EXPECT_TRUE (rig.cacheFiles().isEmpty()) << "no cut file and no part in the cache";
        const auto* buffer = rig.bufferOf (513);
        ASSERT_NE (buffer, nullptr);
        EXPECT_FALSE (buffer->fromCache);
        EXPECT_EQ (buffer->length, length);
    }

    // With room the next load converts again and caches the whole file, which a box with a
    // filter on top then reads.
    ASSERT_TRUE (rig.loader.loadFileFromDisk (path, 513, props, true));
    EXPECT_FALSE (rig.bufferOf (513)->fromCache);
    EXPECT_TRUE (fileBytes (cached) == whole);
    ASSERT_TRUE (rig.loader.loadFileFromDisk (path, 514, properties ({ { "tempoRatio", 1.25 }, { "lpf", 2000 } }), false));
    EXPECT_TRUE (rig.bufferOf (514)->fromCache);
    EXPECT_EQ (rig.bufferOf (514)->length, length);
}

// The cache files a box editor's tries left: those written for the shown box after it was shown,
// except the last, go when it is left; other boxes' files and older ones stay.
TEST (LoadFileFromDisk, StaleCacheFilesOfASlotAreDeletedButTheLast)
{
    LoaderRig rig;
    rig.loader.outputSampleRate = 44100.0;
    const auto file = writeAudio (rig.files / "loop.wav", 1, 44100.0, 8820, sine (220.0, 44100.0));
    const auto load = [&rig, &file] (int slot, double ratio)
    {
        const auto props = properties ({ { "tempoRatio", ratio } });
        EXPECT_TRUE (rig.loader.loadFileFromDisk (file.getFullPathName(), slot, props, false));
        return rig.loader.getTargetCacheFile (file, props);
    };

    const auto before = load (513, 1.1);
    rig.loader.forgetWrittenCacheFiles();
    const auto first = load (513, 1.25);
    const auto second = load (513, 1.5);
    const auto otherSlot = load (514, 1.75);
    const auto last = load (513, 0.8);
    rig.loader.deleteStaleCacheFiles (513);

    const struct { const char* shows; juce::File file; bool kept; } cases[] {
        { "written before the box was shown", before, true },
        { "a first try", first, false },
        { "a second try", second, false },
        { "another slot's", otherSlot, true },
        { "the last, which the slot plays", last, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.file.existsAsFile(), c.kept) << c.shows;

    // The list went with them: one more try, and leaving again keeps it and what was kept.
    load (513, 1.25);
    rig.loader.deleteStaleCacheFiles (513);
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (last.existsAsFile());
}

// A cached conversion is kept as the device plays it (32-bit float at the device's rate), so a
// later load of it neither unpacks integers nor resamples, and gives the very same audio.
TEST (LoadFileFromDisk, ConversionIsCachedAsFloatAtTheDeviceRate)
{
    LoaderRig rig;
    rig.loader.outputSampleRate = 48000.0;
    const auto file = writeAudio (rig.files / "loop.wav", 2, 44100.0, 44100, sine (220.0, 44100.0));
    const auto props = properties ({ { "tempoRatio", 1.25 } });

    ASSERT_TRUE (rig.loader.loadFileFromDisk (file.getFullPathName(), 513, props, false));
    const auto cached = rig.loader.getTargetCacheFile (file, props);

    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (cached));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
    }

    // A fresh loader, as at the next start, finds the file in the cache.
    LoaderRig next;
    next.context.config.cacheFolder = rig.cache.get();
    next.loader.outputSampleRate = 48000.0;
    ASSERT_TRUE (next.loader.loadFileFromDisk (file.getFullPathName(), 513, props, false));
    const auto* converted = rig.bufferOf (513);
    const auto* reloaded = next.bufferOf (513);
    ASSERT_TRUE (converted != nullptr && reloaded != nullptr);
    EXPECT_TRUE (reloaded->fromCache);
    EXPECT_EQ (reloaded->sampleRate, 48000.0);
    ASSERT_EQ (reloaded->length, converted->length);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < converted->length; ++i)
            ASSERT_EQ (reloaded->audio.getSample (ch, i), converted->audio.getSample (ch, i)) << "channel " << ch << ", frame " << i;
}

// Loading all boxes runs one thread per core at most, and never more than there are files.
TEST (LoadList, HelperThreadsScaleWithTheCores)
{
    struct Case { int groups, cores, helpers; const char* shows; };
    const Case cases[] = {
        { 64, 8, 7, "eight cores: the loader and seven helpers" },
        { 64, 32, 31, "every core of a large machine" },
        { 64, 2, 1, "two cores" },
        { 64, 1, 0, "one core: the loader alone" },
        { 3, 8, 2, "no more threads than files" },
        { 0, 8, 0, "nothing to load" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LoaderThreads::helpersFor (c.groups, c.cores), c.helpers) << c.shows;

    EXPECT_GE (LoaderThreads::availableCores(), 1);
}

TEST (LoadFileFromDisk, BadProcessingValuesAreRefused)
{
    LoaderRig rig;
    const auto file = writeAudio (rig.files / "loop.wav", 1, 44100.0, 4410, sine (220.0, 44100.0));

    for (const auto& props : { properties ({ { "tempoRatio", 0 } }), properties ({ { "tempoRatio", -1.2 } }),
                               properties ({ { "stretch", 0 } }), properties ({ { "stretch", -2 } }) })
    {
        SCOPED_TRACE (juce::JSON::toString (props, true));
        EXPECT_FALSE (rig.loader.loadFileFromDisk (file.getFullPathName(), 4, props, false));
    }

    EXPECT_TRUE (rig.cacheFiles().isEmpty());
}

TEST (LoadFileFromDisk, SoundSettingsOutsideTheirControlsAreHeldToThem)
{
    // A crafted project: eight octaves up (minutes of conversion for seconds of audio), an
    // output pair that does not exist and volume and pan far beyond their knobs. The loader
    // converts as the pitch knob's end does and plays through the last pair.
    LoaderRig rig;
    const auto file = writeAudio (rig.files / "tone.wav", 1, 44100.0, 4410, sine (220.0, 44100.0));

    ASSERT_TRUE (rig.loader.loadFileFromDisk (file.getFullPathName(), 1, properties ({ { "transpose", 12.499 } }), false));
    ASSERT_TRUE (rig.loader.loadFileFromDisk (file.getFullPathName(), 2, properties ({ { "transpose", 96 } }), false));
    const auto& atEnd = *rig.bufferOf (1);
    const auto& crafted = *rig.bufferOf (2);
    ASSERT_EQ (crafted.length, atEnd.length);

    bool same = true;
    for (int i = 0; i < crafted.length; ++i)
        same = same && crafted.audio.getSample (0, i) == atEnd.audio.getSample (0, i);
    EXPECT_TRUE (same) << "converted as +12.499 semitones";

    auto* box = new juce::DynamicObject();
    const juce::var boxVar (box);
    for (const auto& [key, value] : { std::pair<const char*, juce::var> { "type", 5 }, { "id", 3 }, { "filePath", file.getFullPathName() },
                                      { "out", 99 }, { "vol", 1e300 }, { "pan", -1e300 } })
        box->setProperty (key, value);

    ASSERT_TRUE (rig.context.setBox (3, boxVar));
    ASSERT_TRUE (rig.loader.loadBox (boxVar));
    const auto& slot = rig.context.getSample (3);
    EXPECT_EQ (slot.outputPair, 15);
    EXPECT_FLOAT_EQ (slot.gainLeft, 1.0f);
    EXPECT_FLOAT_EQ (slot.gainRight, 0.0f);
}

TEST (LoadFileFromDisk, FilterModesFollowTheWholeNumberCutOffs)
{
    struct Case { const char* shows; juce::var props; bool unchanged; };
    const Case cases[] = {
        { "equal whole parts filter nothing", properties ({ { "lpf", 1000.7 }, { "hpf", 1000.2 } }), true },
        { "lpf 0 alone filters nothing", properties ({ { "lpf", 0 } }), true },
        { "band-pass", properties ({ { "lpf", 8000 }, { "hpf", 200 } }), false },
        { "band-reject", properties ({ { "lpf", 200 }, { "hpf", 8000 } }), false },
    };

    LoaderRig rig;
    rig.loader.outputSampleRate = 48000.0;
    const auto file = writeAudio (rig.files / "tone.wav", 2, 48000.0, 4800, sine (1000.0, 48000.0), {}, 32);
    ASSERT_TRUE (rig.loader.loadFileFromDisk (file.getFullPathName(), 1, {}, false));
    const auto reference = *rig.bufferOf (1);

    int slot = 2;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        ASSERT_TRUE (rig.loader.loadFileFromDisk (file.getFullPathName(), slot, c.props, false));
        const auto& b = *rig.bufferOf (slot++);
        bool same = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.length; ++i)
                same = same && b.audio.getSample (ch, i) == reference.audio.getSample (ch, i);
        EXPECT_EQ (same, c.unchanged);
        EXPECT_GT (b.audio.getMagnitude (1, 0, b.length), 0.05f) << "a stereo band-reject fills both channels";
    }
}

TEST (ParseSampleFile, DescribesTheFileForAnImport)
{
    LoaderRig rig;
    rig.loader.outputSampleRate = 44100.0;
    rig.context.settings.setProperty (id_bpm, 120, nullptr);
    // A folder named for effects would make a file that its name calls only "drum" a one-shot;
    // a groove's name decides its kind alone, whatever letters the temporary folder has.
    auto folder = rig.files / "Sound FX";
    folder.createDirectory();
    // Two bars of four beats at 125 bpm.
    const auto file = writeAudio (folder.getChildFile ("funky_groove_125bpm_Am.wav"), 2, 44100.0, 169344, sine (110.0, 44100.0));

    const auto record = rig.loader.parseSampleFile (file, 12);
    ASSERT_FALSE (record.error) << record.errorText;
    EXPECT_EQ (record.id, 12);
    EXPECT_EQ (record.path, file.getFullPathName());
    EXPECT_EQ (record.fileName, "funky_groove_125bpm_Am");
    EXPECT_EQ (record.extension, ".wav");
    EXPECT_EQ (record.size, file.getSize());
    EXPECT_EQ (record.bpm, 125);
    EXPECT_EQ (record.obpm, 125);
    EXPECT_EQ (record.bars, 2);
    EXPECT_FALSE (record.lengthMismatch);
    EXPECT_EQ (record.key, 34) << "Am";
    EXPECT_DOUBLE_EQ (record.numSamples, 169344.0);
    EXPECT_TRUE (record.loop);
    EXPECT_TRUE (record.filled);
    EXPECT_NE (&rig.context.getSample (12), &rig.context.dummySlot) << "the slot stays bound";
}

TEST (ParseSampleFile, EmbeddedDescriptionOverridesTheRecord)
{
    LoaderRig rig;
    juce::StringPairArray tags;
    tags.set ("ISFT", R"({"name":"Groove","color":5,"group":3,"length":4,"obpm":100,"loop":false,"type":"loop"})");
    const auto file = writeAudio (rig.files / "x.wav", 1, 44100.0, 44100 * 2, [] (int, int) { return 0.1f; }, tags);

    const auto record = rig.loader.parseSampleFile (file, 5);
    ASSERT_FALSE (record.error);
    EXPECT_EQ (record.name, "Groove");
    EXPECT_EQ (record.color, 5);
    EXPECT_EQ (record.group, 3);
    EXPECT_EQ (record.bars, 4);
    EXPECT_EQ (record.bpm, 100);
    EXPECT_EQ (record.obpm, 100);
    EXPECT_FALSE (record.loop);
    EXPECT_TRUE (record.lengthMismatch) << "2 s is not 4 bars at 100 bpm";

    // Out-of-range values from a file are ignored.
    tags.set ("ISFT", R"({"color":999,"group":0,"length":-3,"obpm":0})");
    const auto bad = writeAudio (rig.files / "y.wav", 1, 44100.0, 44100, [] (int, int) { return 0.1f; }, tags);
    const auto kept = rig.loader.parseSampleFile (bad, 6);
    ASSERT_FALSE (kept.error);
    EXPECT_LT (kept.color, 53);
    EXPECT_GE (kept.group, 1);
    EXPECT_LE (kept.group, 8);
    EXPECT_GE (kept.bars, 1);
    EXPECT_GT (kept.bpm, 0);
}

TEST (ParseSampleFile, EveryFailureHasItsText)
{
    LoaderRig rig;
    const auto file = writeAudio (rig.files / "a.wav", 1, 44100.0, 441, [] (int, int) { return 0.1f; });
    const auto p = file.getFullPathName();

    // A missing file.
    EXPECT_EQ (rig.loader.parseSampleFile (rig.files / "gone.wav", 5).errorText,
               "The file '" + (rig.files / "gone.wav").getFullPathName() + "' cannot be loaded.");

    // Box 5 holds no sample, so replacing its stale slot lets the clean-up drop the new one.
    rig.context.sampleSlots.push_back ([] { SampleData s; s.id = 5; return s; }());
    const auto notFound = rig.loader.parseSampleFile (file, 5);
    EXPECT_TRUE (notFound.error);
    EXPECT_EQ (notFound.errorText, "The file '" + p + "' was loaded but the sample record was not found.");

    // A second, broken slot with the same id, left by an earlier fault, is replaced by the new
    // one: the parse reads the new slot and one slot with the id remains.
    const auto healed = [&] (int bufferIndex)
    {
        rig.context.sampleSlots.clear();
        SampleData first, second;
        first.id = second.id = previewSlotId;
        second.bufferIndex = bufferIndex;
        rig.context.sampleSlots = { first, second };
        const auto record = rig.loader.parseSampleFile (file, previewSlotId);
        EXPECT_EQ (rig.context.sampleSlots.size(), 1u);
        return record.error;
    };

    EXPECT_FALSE (healed (99));
    rig.context.sampleBuffers.emplace_back();
    EXPECT_FALSE (healed ((int) rig.context.sampleBuffers.size() - 1));

    const SampleFile failed ("x");
    EXPECT_TRUE (failed.filled);
    EXPECT_TRUE (failed.error);
    EXPECT_EQ (failed.extension, "wav");
    EXPECT_FALSE (SampleFile().filled);
}
