/*
 * Checks MediaExplorerParser in two ways: whole runs over audio files, and direct calls to its
 * measuring and loop-deciding functions. The fixture writes generated signals into a temporary
 * folder, starts a run on a parser and pumps messages until the completion arrives, then compares
 * the records, which keep the order of the file list. Because the completion is delivered on the
 * message thread, which is also the test's thread, a test that only sleeps does not receive it.
 * The last tests need no files: they hand made-up 128-segment envelopes to the loop rules and the
 * correlation functions.
 */
#include "analysis/MediaExplorerParser.h"

#include "samples/MetadataWriter.h"
#include "support/HostileHeaders.h"
#include "support/MessagePump.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include <sys/stat.h>

namespace
{
using Envelope = MediaExplorerParser::AudioEnvelope;

/** Delivers posted messages until `done` holds or the time is up (this is the message thread). */
bool pumpUntil (const std::function<bool()>& done)
{
    // One shared limit for the waits on a run. The result must be checked by the caller, since
    // running out of time shows up only as false.
    return velmor::test::pumpMessagesUntil (done, 20000);
}

using velmor::test::pumpMessages;

/** Sample values of a signal at time t (seconds). */
using Signal = std::function<float (double t)>;

// googletest builds a new fixture object for each test, so files and lastProgress do not carry
// over from one test to the next.
class MediaExplorerParserTest : public testing::Test
{
protected:
    // A failed ASSERT here makes googletest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }

    // Writes a 16-bit WAV with the same signal in every channel and returns its path. The writer
    // is destroyed on return, which completes the file before the caller can use it. Use each name
    // once per test: JUCE's FileOutputStream appends to a file that already exists.
    juce::File writeWav (const juce::String& name, double seconds, const Signal& signal, double sampleRate = 8000.0,
                         int channels = 1, const juce::StringPairArray& tags = {})
    {
        auto file = folder.getChildFile (name);
        file.getParentDirectory().createDirectory();
        // Rounded, not cut off: a product such as 1.995 * 8000 may land a hair below 15960 in
        // floating point, and truncation would then lose a frame.
        const auto frames = (int) std::llround (seconds * sampleRate);

        // The buffer keeps at least one frame even for a length of zero; the frame is then not
        // written, because the write below requires frames > 0.
        juce::AudioBuffer<float> audio (channels, std::max (frames, 1));

        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                audio.setSample (c, i, signal (i / sampleRate));

        juce::WavAudioFormat wav;
        // A writer that was created owns the stream and deletes it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate,
                                                                              (unsigned int) channels, 16, tags, 0));
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. That is why the null check follows.
        EXPECT_NE (writer, nullptr);

        if (writer != nullptr && frames > 0)
            writer->writeFromAudioSampleBuffer (audio, 0, frames);

        return file;
    }

    /** Runs one analysis over the files, waits for the completion and returns the records. */
    std::vector<MediaExplorerFileData> analyse (const std::vector<juce::File>& files, std::vector<int> indices = {}, int bpm = 120)
    {
        MediaExplorerParser parser;
        bool finished = false;
        parser.onFinished = [&finished] (int) { finished = true; };

        // Each file gets one blank record to be filled in. An empty index list means the whole
        // file list is analysed.
        EXPECT_TRUE (parser.startRun (files, std::vector<MediaExplorerFileData> (files.size()), std::move (indices), bpm));
        EXPECT_TRUE (pumpUntil ([&] { return finished; }));
        // The flag must already be down by the time the completion has been delivered, so that a
        // callback or its caller may start the next run.
        EXPECT_FALSE (parser.running.load());
        // Copied out because the parser is destroyed when this function returns.
        lastProgress = parser.progress.load();
        return parser.copyResults();
    }

    // Three neutral folder levels, so the name analysis never reads words from the
    // random name of the temporary folder.
    velmor::test::TempFolder temp;
    // Initialised from temp, so it has to stay declared after it.
    const juce::File folder = temp.getChildFile ("q/q/q");
    int lastProgress = -1;
};

// A 180 Hz tone that falls by a factor of e every 1/12 s. After 2 s the exponent is -24, far below
// one 16-bit step, so the tail is written as zeros.
Signal decayingHit()   { return [] (double t) { return (float) (std::exp (-t * 12.0) * std::sin (t * 2.0 * juce::MathConstants<double>::pi * 180.0)); }; }
Signal silence()       { return [] (double) { return 0.0f; }; }
// A constant value has neither decay nor pulse, which leaves the loop verdict to length, tempo and
// name.
Signal level (float v) { return [v] (double) { return v; }; }
// The amplitude is a function of time, so one tone can change its level partway through.
Signal sine (double hz, std::function<float (double)> amplitude)
{
    return [hz, amplitude] (double t) { return amplitude (t) * (float) std::sin (t * 2.0 * juce::MathConstants<double>::pi * hz); };
}

//==============================================================================
TEST_F (MediaExplorerParserTest, AnalysesGeneratedFiles)
{
    const auto hit = writeWav ("Hit_Dry.wav", 2.0, decayingHit());
    const auto quiet = writeWav ("Nothing_Here.wav", 4.0, silence());
    // At 120 bpm a beat lasts 0.5 s and a bar of four beats 2 s. The next file is 0.005 s shorter,
    // which is 0.25 % of the bar.
    const auto oneBar = writeWav ("Steady_A.wav", 2.0, level (0.5f));
    const auto almostOneBar = writeWav ("Steady_B.wav", 1.995, level (0.5f));
    const auto longFile = writeWav ("Pad_Am.wav", 40.0, level (0.25f));
    const auto garbage = folder.getChildFile ("Broken.wav");

    {
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        std::mt19937 random (3);
        juce::MemoryBlock bytes (3000);

        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[i] = (char) random();

        ASSERT_TRUE (garbage.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    const auto r = analyse ({ hit, quiet, oneBar, almostOneBar, longFile, garbage });
    ASSERT_EQ (r.size(), 6u);
    // Progress also counts the files that end in an error; two of these six do.
    EXPECT_EQ (lastProgress, 6);

    for (const auto& d : r)
        EXPECT_TRUE (d.parsed);

    // The traces in this test share one scope and pile up: a failure further down prints all those
    // passed so far, and the latest one names the case.
    SCOPED_TRACE ("decaying hit: a one-shot, loudest at the start");
    EXPECT_FALSE (r[0].error);
    EXPECT_DOUBLE_EQ (r[0].seconds, 2.0);
    EXPECT_FALSE (r[0].isLoop);
    EXPECT_EQ (MediaExplorerFileData::loudnessOf (r[0].overview[0]), 15);
    EXPECT_LT (MediaExplorerFileData::loudnessOf (r[0].overview[127]), 2);
    EXPECT_EQ (r[0].name, "Hit Dry");

    SCOPED_TRACE ("silence: a one-shot, no loud slice");
    EXPECT_FALSE (r[1].isLoop);
    EXPECT_FALSE (r[1].error);

    for (const auto byte : r[1].overview)
        EXPECT_EQ (MediaExplorerFileData::loudnessOf (byte), 0);

    SCOPED_TRACE ("one bar at 120 and 0.25 % short of it are loops");
    EXPECT_EQ (r[2].bpm, 120);
    EXPECT_TRUE (r[2].isLoop);
    EXPECT_EQ (r[3].bpm, 120);
    EXPECT_TRUE (r[3].isLoop);

    SCOPED_TRACE ("40 s: too long, but name, key and tempo are still read");
    EXPECT_TRUE (r[4].error);
    EXPECT_EQ (r[4].errorText, MediaExplorerParser::tooLongText);
    // A file refused for its length keeps an overview of zeros, although its length, key, type and
    // tempo are filled in.
    EXPECT_EQ (r[4].overview, (std::array<uint8_t, 128> {}));
    EXPECT_DOUBLE_EQ (r[4].seconds, 40.0);
    EXPECT_EQ (r[4].key, "Am");
    EXPECT_EQ (r[4].type, 50);
    // 96 bpm is 64 beats, or 16 bars of four, over 40 s: 60 * 64 / 40. Half as many beats give 48
    // and twice as many 192, both further from 120.
    EXPECT_EQ (r[4].bpm, 96) << "16 beats in 40 s is nearest to 120";

    SCOPED_TRACE ("garbage bytes: unreadable");
    EXPECT_TRUE (r[5].error);
    EXPECT_EQ (r[5].errorText, MediaExplorerParser::unreadableText);
    EXPECT_EQ (r[5].seconds, 0.0);
    EXPECT_FALSE (r[5].isLoop);
    EXPECT_EQ (r[5].overview, (std::array<uint8_t, 128> {}));
}

TEST_F (MediaExplorerParserTest, OverviewHoldsLoudnessAndBand)
{
    // A 1 kHz tone at full level for the first second, at half level for the second.
    const auto file = writeWav ("Tone.wav", 2.0, sine (1000.0, [] (double t) { return t < 1.0 ? 0.9f : 0.45f; }), 48000.0);
    const auto d = analyse ({ file })[0];

    int loudest = 0;

    for (int s = 0; s < 128; ++s)
    {
        SCOPED_TRACE (s);
        const auto byte = d.overview[(size_t) s];
        // Expected of every slice, the half-level ones too: the band must not depend on how loud
        // the slice is.
        EXPECT_EQ (MediaExplorerFileData::bandOf (byte), 9) << "1 kHz lies in the band from 974 Hz to 1.5 kHz";

        // A slice holds 1,024 samples, not whole periods, so full-level slices come
        // within a hair of the loudest one: 15 for it, 14 for the others.
        if (s < 63)
        {
            EXPECT_GE (MediaExplorerFileData::loudnessOf (byte), 14);
        }
        else if (s > 64)
        {
            EXPECT_EQ (MediaExplorerFileData::loudnessOf (byte), 7) << "half of the loudest gives 7";
        }

        loudest = std::max (loudest, MediaExplorerFileData::loudnessOf (byte));
    }

    EXPECT_EQ (loudest, 15);
}

TEST_F (MediaExplorerParserTest, TagsAndEmbeddedDescription)
{
    juce::StringPairArray tags;
    tags.set ("acid tempo", "92.5");
    tags.set ("acid beats", "4");   // the writer leaves out an acid chunk that holds only a tempo
    // The spaces before the brace are deliberate test input: the description must be recognised in
    // spite of them.
    tags.set ("ISFT", R"(  {"name":"Custom","icon":55,"color":9,"obpm":0,"key":34,"group":4,"loop":false,"type":"Loop"})");
    const auto described = writeWav ("Perc_Thing.wav", 2.0, level (0.5f), 8000.0, 2, tags);

    juce::StringPairArray other;
    other.set ("acid tempo", "92.5");
    other.set ("acid beats", "4");
    other.set ("ISFT", "Some Editor 1.0");
    const auto plain = writeWav ("Perc_Other.wav", 2.0, level (0.5f), 8000.0, 1, other);

    juce::StringPairArray typed;
    typed.set ("ISFT", R"({"obpm":"128","type":"loop","key":18,"icon":1e300})");
    // By its sound this is a decaying one-shot, so only the description can turn it into a loop.
    const auto typedLoop = writeWav ("Kick_One.wav", 1.5, decayingHit(), 8000.0, 1, typed);

    const auto r = analyse ({ described, plain, typedLoop });

    SCOPED_TRACE ("every property of the description is applied; 'Loop' with a capital changes nothing");
    EXPECT_EQ (r[0].name, "Custom");
    EXPECT_EQ (r[0].icon, 55);
    EXPECT_EQ (r[0].color, 9);
    EXPECT_EQ (r[0].bpm, 92) << "acid tempo 92.5 reads as 92; obpm 0 keeps it";
    EXPECT_EQ (r[0].key, "Am");
    EXPECT_EQ (r[0].group, 4);
    // The second file has the same tempo tag and the same steady level, yet comes out as a loop.
    // Here the description's loop:false overrules that verdict.
    EXPECT_FALSE (r[0].isLoop);

    SCOPED_TRACE ("a software tag that is not a description is ignored");
    EXPECT_EQ (r[1].bpm, 92);
    // Without a description the name comes from the file name: "Perc" turns into "PRC", the
    // underscore into a space, and the result ends after eight characters.
    EXPECT_EQ (r[1].name, "PRC Othe");
    EXPECT_TRUE (r[1].isLoop) << "a tag tempo other than 120 and no one-shot shape";

    SCOPED_TRACE ("texts read as numbers; type 'loop' marks a loop; an unassigned key clears it");
    EXPECT_EQ (r[2].bpm, 128);
    EXPECT_TRUE (r[2].isLoop);
    EXPECT_EQ (r[2].key, "");
    // Converting 1e300 straight to int would be undefined behaviour in C++, so the value has to be
    // limited before the conversion.
    EXPECT_EQ (r[2].icon, std::numeric_limits<int>::max()) << "an absurd number is held to the int range";
}

TEST_F (MediaExplorerParserTest, TheDescriptionIsReadFromEveryTaggedFormat)
{
    // The tag writer puts the description into an ID3 frame (AIFF) or a comment (Ogg, FLAC).
    std::vector<juce::File> files;

    for (const auto* extension : { ".wav", ".aif", ".ogg", ".flac" })
    {
        // The source carries a second extension, such as Perc_Thing.aif.wav, so it differs from
        // the target even when the target is a WAV itself.
        const auto wav = writeWav (juce::String ("Perc_Thing") + extension + ".wav", 2.0, level (0.5f), 44100.0, 2);
        const auto file = folder.getChildFile (juce::String ("Perc_Thing") + extension);
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));
        ASSERT_NE (reader, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (formats.findFormatForFileExtension (extension)->createWriterFor (
            new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr) << extension;
        writer->writeFromAudioReader (*reader, 0, reader->lengthInSamples);
        // Destroying the writer completes and closes the file. This has to come before the tag
        // writer below opens it.
        writer.reset();
        wav.deleteFile();

        // A raw pointer for a moment only: the juce::var built below takes a counted reference and
        // releases the object with it.
        auto* box = new juce::DynamicObject();
        box->setProperty ("name", "Custom");
        box->setProperty ("color", 9);
        ASSERT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), juce::var (box), false), "") << extension;
        files.push_back (file);
    }

    const auto r = analyse (files);

    for (size_t i = 0; i < files.size(); ++i)
    {
        EXPECT_EQ (r[i].name, "Custom") << files[i].getFileName();
        EXPECT_EQ (r[i].color, 9) << files[i].getFileName();
    }
}

TEST_F (MediaExplorerParserTest, HeadersAReaderWouldHangOnAndFifosAreRefused)
{
    using namespace velmor::test;
    // Each of these is written out as a complete file and has to be refused. If a reader got stuck
    // on one, the run would not complete and the wait in analyse would fail.
    const std::pair<const char*, juce::MemoryBlock> hostile[] {
        { "Wide.aif", aiffBytes (2, 23312, 100, 4000) },
        { "Odd.aif", aiffBytes (1, 12, 100, 400) },
        { "Odd.wav", wavBytes (1, 12, 100, 200) },
    };

    std::vector<juce::File> files;

    for (const auto& [name, bytes] : hostile)
    {
        files.push_back (folder.getChildFile (name));
        ASSERT_TRUE (files.back().replaceWithData (bytes.getData(), bytes.getSize()));
    }

    files.push_back (folder.getChildFile ("Pipe.wav"));
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. The parser has to turn it down without such an open, whatever its .wav name
    // suggests.
    ASSERT_EQ (::mkfifo (files.back().getFullPathName().toRawUTF8(), 0600), 0);

    const auto r = analyse (files);

    for (size_t i = 0; i < files.size(); ++i)
    {
        EXPECT_TRUE (r[i].error) << files[i].getFileName();
        EXPECT_EQ (r[i].errorText, MediaExplorerParser::unreadableText) << files[i].getFileName();
    }
}

TEST_F (MediaExplorerParserTest, QueueEntriesOutsideTheListArePassedOver)
{
    const auto a = writeWav ("a.wav", 0.5, level (0.5f));
    const auto b = writeWav ("b.wav", 0.5, level (0.5f));

    // Entry -1 is skipped, entry 1 analyses b.wav and entry 7 is skipped. Progress is the position
    // of the last entry taken up plus one, so it ends at 2 although only one file was parsed.
    const auto some = analyse ({ a, b }, { -1, 1, 7 });
    EXPECT_FALSE (some[0].parsed);
    EXPECT_TRUE (some[1].parsed);
    EXPECT_EQ (lastProgress, 2) << "the last entry taken up was queue position 1";

    const auto all = analyse ({ a, b });
    EXPECT_TRUE (all[0].parsed && all[1].parsed);
    EXPECT_EQ (lastProgress, 2);
}

TEST_F (MediaExplorerParserTest, ExitRequestFinishesTheCurrentFileAndPostsTheCompletion)
{
    std::vector<juce::File> files;

    // Forty files of 480,000 frames each give the run enough work for the exit request to arrive
    // while files are still waiting.
    for (int i = 0; i < 40; ++i)
        files.push_back (writeWav ("long" + juce::String (i) + ".wav", 30.0, level (0.3f), 16000.0));

    MediaExplorerParser parser;
    bool finished = false;
    parser.onFinished = [&finished] (int) { finished = true; };
    ASSERT_TRUE (parser.startRun (files, std::vector<MediaExplorerFileData> (files.size()), {}, 120));
    EXPECT_EQ (parser.total.load(), 40);
    // Refused while the first run goes on, and it must leave that run alone: the results and the
    // run number are checked further down.
    EXPECT_FALSE (parser.startRun (files, {}, {}, 120)) << "no second run while one is going";

    // Waits for the first file, so that the request meets a run that is really under way.
    ASSERT_TRUE (pumpUntil ([&] { return parser.progress.load() >= 1; }));
    parser.signalThreadShouldExit();
    ASSERT_TRUE (pumpUntil ([&] { return finished; }));

    EXPECT_FALSE (parser.running.load());
    EXPECT_LT (parser.progress.load(), 40);

    const auto results = parser.copyResults();
    // The count can be compared with progress because this queue is the whole list, with no
    // entries passed over.
    const auto done = std::count_if (results.begin(), results.end(), [] (const auto& d) { return d.parsed; });
    EXPECT_EQ (done, parser.progress.load()) << "every file taken up was finished and stored";

    // A new run starts from idle; each completion carries the number of its run.
    finished = false;
    std::vector<int> runs;
    // Replaced only after the first completion has arrived, so this callback sees just the second
    // run.
    parser.onFinished = [&] (int run) { runs.push_back (run); finished = true; };
    // Still 1: the refused start above did not use up a number.
    EXPECT_EQ (parser.getRunNumber(), 1);
    ASSERT_TRUE (parser.startRun ({ files[0] }, std::vector<MediaExplorerFileData> (1), {}, 120));
    ASSERT_TRUE (pumpUntil ([&] { return finished; }));
    EXPECT_TRUE (parser.copyResults()[0].parsed);
    EXPECT_EQ (runs, std::vector<int> { 2 });
    EXPECT_EQ (parser.getRunNumber(), 2);
}

TEST_F (MediaExplorerParserTest, CompletionAfterTheParserIsGoneIsDropped)
{
    const auto file = writeWav ("a.wav", 0.5, level (0.5f));
    // The callback holds its own share of the counter, so a late call would still count into live
    // memory and show up in the check at the end.
    auto calls = std::make_shared<int> (0);

    for (int i = 0; i < 20; ++i)
    {
        auto parser = std::make_unique<MediaExplorerParser>();
        parser->onFinished = [calls] (int) { ++*calls; };
        ASSERT_TRUE (parser->startRun ({ file }, std::vector<MediaExplorerFileData> (1), {}, 120));

        // Sleeps without pumping on purpose. The message thread is busy here, so a completion that
        // was posted cannot be delivered before the parser is destroyed.
        while (parser->running.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        parser.reset();   // its completion may still be queued
    }

    // Now the messages left over from all the rounds get their turn, and none of them may reach a
    // callback.
    pumpMessages (300);
    EXPECT_EQ (*calls, 0);
}

TEST_F (MediaExplorerParserTest, AHeaderDeclaringHoursIsReadForWhatTheFileHolds)
{
    // 592 bytes whose data chunk claims 4 GB: 149 hours of 8-bit mono at 8 kHz, as a stream's
    // writer leaves sizes it never filled in.
    juce::MemoryOutputStream wav;
    // JUCE's writeInt and writeShort are little-endian, as RIFF requires. The header takes 12
    // bytes for RIFF and WAVE, 24 for the format chunk and 8 for the data chunk header, 44 in all.
    wav.write ("RIFF", 4);
    wav.writeInt (-1);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (1);
    wav.writeShort (1);
    wav.writeInt (8000);
    wav.writeInt (8000);
    wav.writeShort (1);
    wav.writeShort (8);
    wav.write ("data", 4);
    // Read as unsigned this is 4,294,967,280 bytes, one byte per frame.
    wav.writeInt (-16);
    // 0x80 is the zero level of unsigned 8-bit samples. 592 - 44 leaves 548 of them.
    wav.writeRepeatedByte (0x80, 592 - wav.getDataSize());

    const auto file = folder.getChildFile ("Endless.wav");
    ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getDataSize()));

    // The 548 frames after the header are measured, never the hours declared: the run ends
    // within the wait.
    const auto d = analyse ({ file })[0];
    EXPECT_FALSE (d.error) << d.errorText;
    // 548 frames at 8 kHz are 0.0685 s, taken from the real file size.
    EXPECT_DOUBLE_EQ (d.seconds, 548 / 8000.0);
}

TEST_F (MediaExplorerParserTest, NonFiniteSamplesAreMeasuredAsSilence)
{
    // A float file: a loud first half, then NaN and infinities mixed into quiet noise.
    const auto file = folder.getChildFile ("Broken_Float.wav");
    {
        const int frames = 16000;
        juce::AudioBuffer<float> audio (2, frames);

        for (int i = 0; i < frames; ++i)
        {
            const float tone = 0.8f * (float) std::sin (i * 0.3);
            // Frames repeat in threes: NaN, infinity, zero. The second channel has the opposite
            // sign, so adding the channels gives infinity minus infinity, which is NaN again.
            const float broken = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                               : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : 0.0f);
            audio.setSample (0, i, i < frames / 2 ? tone : broken);
            audio.setSample (1, i, i < frames / 2 ? tone : -broken);
        }

        juce::WavAudioFormat format;
        // 32 bits make JUCE's WAV writer store floats; an integer format could not hold NaN or
        // infinity. The enclosing block destroys the writer, and so completes the file, before the
        // analysis.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), 8000.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, frames));
    }

    const auto d = analyse ({ file })[0];
    EXPECT_FALSE (d.error);

    // Slice s holds 1,024 frames from s * 125: those wholly in the tone are loud, those wholly
    // in the broken half silent.
    for (int s = 0; s < 128; ++s)
    {
        SCOPED_TRACE (s);
        const auto loudness = MediaExplorerFileData::loudnessOf (d.overview[(size_t) s]);

        // Slice 55 ends at 6,875 + 1,024 = 7,899 and is still all tone. Slices 56 to 63 mix both
        // halves and are not checked; from slice 64, which starts at 8,000, everything is broken.
        // One NaN or infinity taken as the loudest value would upset the loud slices as well.
        if (s * 125 + 1024 <= 8000)
        {
            EXPECT_GE (loudness, 14);
        }
        else if (s * 125 >= 8000)
        {
            EXPECT_EQ (loudness, 0);
        }
    }
}

TEST_F (MediaExplorerParserTest, MeasuringReadsTheFileOnceInOrder)
{
    // Records where each read starts; JUCE's FLAC reader seeks whenever a read does not
    // continue where the last one ended.
    struct Recorder : juce::AudioFormatReader
    {
        // No stream is passed to the base class: the samples are computed on request, so even the
        // 30 s case needs no file.
        Recorder (juce::int64 frames, int channels) : juce::AudioFormatReader (nullptr, "Recorder")
        {
            sampleRate = 44100.0;
            bitsPerSample = 32;
            lengthInSamples = frames;
            numChannels = (unsigned int) channels;
            usesFloatingPointData = true;
        }

        // The destination is declared as int, but with usesFloatingPointData set the buffers hold
        // floats, hence the cast. Entries may be null for channels the caller does not want.
        bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int count) override
        {
            reads.push_back ({ start, start + count });

            for (int c = 0; c < numDest; ++c)
                if (dest[c] != nullptr)
                    for (int i = 0; i < count; ++i)
                        reinterpret_cast<float*> (dest[c])[offset + i] = 0.5f * (float) std::sin ((double) (start + i) * 0.05);

            return true;
        }

        std::vector<std::pair<juce::int64, juce::int64>> reads; // first frame, end
    };

    // 100 frames are shorter than one slice of 1,024. At 44,100 frames the slices start about 345
    // apart and overlap; at 30 s they start about 10,336 apart with gaps between them. In each
    // case the reads must join up, without going back for an overlap or jumping over a gap.
    for (const juce::int64 frames : { (juce::int64) 100, (juce::int64) 44100, (juce::int64) 44100 * 30 })
    {
        SCOPED_TRACE (frames);
        Recorder reader (frames, 2);
        std::array<uint8_t, MediaExplorerFileData::overviewSize> overview {};
        const auto envelope = MediaExplorerParser::measure (reader, overview, [] { return false; });

        EXPECT_TRUE (envelope.valid);
        ASSERT_FALSE (reader.reads.empty());
        EXPECT_EQ (reader.reads.front().first, 0);
        // Together with the start at 0 and the joined reads, this shows that each frame is read
        // exactly once.
        EXPECT_EQ (reader.reads.back().second, frames);

        for (size_t i = 1; i < reader.reads.size(); ++i)
            ASSERT_EQ (reader.reads[i].first, reader.reads[i - 1].second) << "read " << i << " does not go on from the last";

        EXPECT_EQ (MediaExplorerFileData::loudnessOf (*std::max_element (overview.begin(), overview.end())), 15);
    }
}

TEST_F (MediaExplorerParserTest, FileWithAbsurdChannelCountIsRefused)
{
    // A WAV header declaring 2,000 channels of 32-bit samples.
    juce::MemoryOutputStream wav;
    const int channels = 2000, bits = 32, frames = 4;
    // 2000 * 32 / 8 * 4 = 32,000 bytes, and that many are really written below. The sizes agree
    // with each other, so the channel count is the odd thing about this file.
    const int dataBytes = channels * bits / 8 * frames;
    wav.write ("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk header make 36.
    wav.writeInt (36 + dataBytes);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (1);
    wav.writeShort ((short) channels);
    wav.writeInt (8000);
    wav.writeInt (8000 * channels * bits / 8);
    wav.writeShort ((short) (channels * bits / 8));
    wav.writeShort ((short) bits);
    wav.write ("data", 4);
    wav.writeInt (dataBytes);
    wav.writeRepeatedByte (0, (size_t) dataBytes);

    const auto file = folder.getChildFile ("Wide.wav");
    ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getDataSize()));

    const auto d = analyse ({ file })[0];
    EXPECT_TRUE (d.error);
    EXPECT_EQ (d.errorText, MediaExplorerParser::unreadableText);
}

//==============================================================================
Envelope flatEnvelope()
{
    Envelope env;
    env.peak.fill (1.0f);
    env.rms.fill (1.0f);
    env.valid = true;
    return env;
}

Envelope decayEnvelope()
{
    // Each segment is 5 % lower than the one before: segment 14 is near half level and segment 127
    // near 0.0015.
    Envelope env;

    for (int i = 0; i < 128; ++i)
        env.peak[(size_t) i] = env.rms[(size_t) i] = std::pow (0.95f, (float) i);

    env.valid = true;
    return env;
}

/** A repeating shape: a hit every `period` segments. */
Envelope pulseEnvelope (int period)
{
    // Every other segment stays at 0.2, so the shape has a floor and its level does not fall
    // towards the end.
    Envelope env;

    for (int i = 0; i < 128; ++i)
        env.peak[(size_t) i] = env.rms[(size_t) i] = i % period == 0 ? 1.0f : 0.2f;

    env.valid = true;
    return env;
}

TEST (LoopDecision, RulesInOrder)
{
    NameInfo plain;
    NameInfo loopName;
    loopName.isLoop = true;
    NameInfo loopNameWithTempo = loopName;
    loopNameWithTempo.bpm = 124;

    // Marked as measured, with nothing loud in it. That differs from the plain Envelope {} in the
    // last case, which stands for a file that was not measured.
    Envelope silent;
    silent.valid = true;

    struct Case
    {
        const char* what;
        double seconds;
        const char* path;
        NameInfo info;
        int chosen, tag;
        Envelope env;
        bool expected;
    };

    // Lengths are picked so that one rule decides. At 90 bpm a bar is 2.667 s, so 3 s is off the
    // bar grid and the tag must settle it. At 120 bpm 3.3 s is 1.65 bars, and a beat spans 0.5 /
    // 3.3 * 128 = 19.4 segments, hence the pulse of 19. At 40 bpm a beat lasts 1.5 s, longer than
    // the 1.3 s sound. Some cases differ from a neighbour in a single value, which shows what tips
    // the verdict.
    const std::vector<Case> cases {
        { "1 s is a one-shot whatever the name says", 1.0, "/s/Loop_124.wav", loopNameWithTempo, 124, 124, flatEnvelope(), false },
        { "folder named One-Shots", 4.0, "/s/One-Shots/Thing.wav", loopNameWithTempo, 124, 0, flatEnvelope(), false },
        { "file named OneShot_kick", 4.0, "/s/OneShot_kick.wav", loopNameWithTempo, 124, 0, flatEnvelope(), false },
        { "a grandparent folder does not count", 4.0, "/OneShots/x/Thing.wav", loopNameWithTempo, 124, 0, flatEnvelope(), true },
        { "silence has the one-shot shape", 4.0, "/s/Thing.wav", loopName, 120, 0, silent, false },
        { "silence named as a loop with a tempo", 4.0, "/s/Thing.wav", loopNameWithTempo, 124, 0, silent, true },
        { "tag tempo other than 120 and no one-shot shape", 3.0, "/s/Thing.wav", plain, 90, 90, flatEnvelope(), true },
        { "tag tempo other than 120 and a decay", 3.0, "/s/Thing.wav", plain, 90, 90, decayEnvelope(), false },
        { "no tempo at all: a flat sound is no loop", 3.0, "/s/Thing.wav", plain, 0, 0, flatEnvelope(), false },
        { "one bar at 120", 2.0, "/s/Thing.wav", plain, 120, 0, flatEnvelope(), true },
        { "0.25 % short of one bar", 1.995, "/s/Thing.wav", plain, 120, 0, flatEnvelope(), true },
        { "1 % short of one bar goes on, and a flat sound is no loop", 1.98, "/s/Thing.wav", plain, 120, 0, flatEnvelope(), false },
        { "shorter than one beat", 1.3, "/s/Thing.wav", plain, 40, 0, flatEnvelope(), false },
        { "a decaying sound is a one-shot", 2.0, "/s/Thing.wav", plain, 120, 0, decayEnvelope(), false },
        { "a pulse repeating every beat", 3.3, "/s/Thing.wav", plain, 120, 0, pulseEnvelope (19), true },
        { "an unmeasured file off the bar grid", 3.3, "/s/Thing.wav", plain, 120, 0, Envelope {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (MediaExplorerParser::decideLoop (c.seconds, c.path, c.info, c.chosen, c.tag, c.env), c.expected);
    }
}

TEST (LoopDecision, Correlations)
{
    // A constant has no variance, so the usual formula would divide zero by zero; the result has
    // to be exactly 0 instead.
    EXPECT_EQ (MediaExplorerParser::seamCorrEnv (flatEnvelope(), 0), 0.0f) << "a constant envelope correlates to 0";
    EXPECT_NEAR (MediaExplorerParser::seamCorrEnv (pulseEnvelope (16), 0), 1.0f, 1e-6f) << "ends as it begins";

    // At 120 bpm a beat is 0.5 s; over 8 s that is 8 segments, so 2 beats are 16.
    const auto pulses = pulseEnvelope (16);
    // The lag of 16 segments equals the pulse period, so the shifted envelope falls exactly on
    // itself. Zero tempo or zero length, checked next, gives no usable lag and must return 0.
    EXPECT_NEAR (MediaExplorerParser::periodicityCorrEnv (pulses, 120.0, 8.0), 1.0f, 1e-6f);
    EXPECT_EQ (MediaExplorerParser::periodicityCorrEnv (pulses, 0.0, 8.0), 0.0f);
    EXPECT_EQ (MediaExplorerParser::periodicityCorrEnv (pulses, 120.0, 0.0), 0.0f);

    // 2 beats of 0.5 s over exactly 2 s is a lag of 64 segments: not used; just under, 63 is.
    EXPECT_EQ (MediaExplorerParser::periodicityCorrEnv (pulseEnvelope (64), 120.0, 2.0), 0.0f);
    // Both pulse shapes repeat exactly at the lag tried, so it is the limit on the lag that
    // separates the two results. Here the length is 2.0317 s, and 1 s / 2.0317 s * 128 gives 63.
    EXPECT_NEAR (MediaExplorerParser::periodicityCorrEnv (pulseEnvelope (63), 120.0, 2.0 * 64.0 / 63.0), 1.0f, 1e-6f);
}
} // namespace
