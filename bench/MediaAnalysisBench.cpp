/*
 * Measures how fast MediaExplorerParser gets through a folder of audio files. The folder is
 * generated first, with system sounds added if there are any, and its total size is summed. Each
 * iteration then starts a run over all files and polls the parser's running flag until it clears,
 * and the totals become files and megabytes per second.
 */
#include "analysis/MediaExplorerParser.h"

#include "support/TestHome.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace
{
/** A sample folder made for the benchmark: one-shots and loops of 0.2 to 8 s, mono
    and stereo, 44.1 and 48 kHz, 16 and 24 bits, as WAV, AIFF and FLAC, with names in
    the styles of sample packs. */
std::vector<juce::File> makeSampleFolder (const juce::File& folder)
{
    std::vector<juce::File> files;
    // The fixed seed gives the same lengths and noise each time, so results can be compared
    // between runs.
    std::mt19937 random (5);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    const char* names[] = { "Kick_Hard", "Snare_Tight", "HiHat_Closed", "Bass_Loop_Am_124bpm", "Pad_Warm_C",
                            "Drum_Loop_120", "Perc_Loop_98", "FX_Riser", "Vox_Chop_Fm", "Synth_Stab_Gm" };

    for (int i = 0; i < 60; ++i)
    {
        const bool loop = i % 2 == 1;
        // The format below is chosen by the same remainder, so the WAV files are all 44.1 kHz and
        // the AIFF and FLAC files all 48 kHz.
        const double sampleRate = i % 3 == 0 ? 44100.0 : 48000.0;
        const int channels = i % 4 == 0 ? 1 : 2;
        // Loops last 2, 4, 6 or 8 s; one-shots last from 0.2 to 2.18 s.
        const double seconds = loop ? 2.0 * (1 + (int) (random() % 4)) : 0.2 + (random() % 100) / 50.0;
        const auto frames = (int) (seconds * sampleRate);

        juce::AudioBuffer<float> audio (channels, frames);

        for (int c = 0; c < channels; ++c)
        {
            for (int n = 0; n < frames; ++n)
            {
                const double t = n / sampleRate;
                // In a loop the decay restarts every 0.5 s, which makes a beat at 120 bpm whatever
                // tempo the file name gives; a one-shot decays once from its start.
                const double beat = loop ? std::fmod (t, 0.5) : t;
                const auto noise = (float) ((int) (random() % 2001) - 1000) / 4000.0f;
                // A tone of 60 to 300 Hz, depending on i, under a slow decay, plus noise of at
                // most 0.25 that dies away faster, like the attack of a drum.
                audio.setSample (c, n, (float) (std::exp (-beat * 9.0) * std::sin (t * 2 * 3.14159 * (60.0 + 40.0 * (i % 7)))) + noise * (float) std::exp (-beat * 30.0));
            }
        }

        juce::AudioFormat* format = i % 3 == 0 ? (juce::AudioFormat*) &wav : i % 3 == 1 ? (juce::AudioFormat*) &aiff : (juce::AudioFormat*) &flac;
        // The index keeps names unique, as the ten base names repeat: Kick_Hard_0.wav, then
        // Kick_Hard_10.aiff or similar.
        const auto file = folder.getChildFile (juce::String (names[i % 10]) + "_" + juce::String (i) + format->getFileExtensions()[0]);
        // The writer owns the stream, and its destruction at the end of each pass completes the
        // file before anything reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (new juce::FileOutputStream (file), sampleRate,
                                                                                  (unsigned int) channels, i % 2 == 0 ? 16 : 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
        files.push_back (file);
    }

    // Audio that Debian packages install, when there is any.
    for (const auto* shared : { "/usr/share/sounds" })
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (shared), true, "*.wav;*.oga;*.ogg;*.flac;*.aif;*.aiff"))
            files.push_back (entry.getFile());

    return files;
}

// One analysis run over the whole folder, one thread.
void BM_AnalyseFolder (benchmark::State& state)
{
    velmor::test::ScopedTempHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = home.getHome().getChildFile ("samples");
    folder.createDirectory();
    const auto files = makeSampleFolder (folder);

    int64_t bytes = 0;

    for (const auto& f : files)
        bytes += f.getSize();

    MediaExplorerParser parser;

    for (auto _ : state)
    {
        // Every iteration passes new default records, one per file, so no results of an earlier
        // run are handed back in.
        parser.startRun (files, std::vector<MediaExplorerFileData> (files.size()), {}, 120);

        // The run goes on after startRun returns. The short sleep avoids spinning and can add only
        // a little to the measured time.
        while (parser.running.load())
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    state.counters["files_per_s"] = benchmark::Counter ((double) state.iterations() * (double) files.size(), benchmark::Counter::kIsRate);
    state.counters["MB_per_s"] = benchmark::Counter ((double) state.iterations() * (double) bytes / 1.0e6, benchmark::Counter::kIsRate);
    state.counters["files"] = (double) files.size();
    state.counters["MB"] = (double) bytes / 1.0e6;
}
// Wall-clock time is used because this thread mostly sleeps while the parser works, so its own CPU
// time would say little. The rate counters follow the same clock.
BENCHMARK (BM_AnalyseFolder)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
