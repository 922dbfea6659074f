/*
 * Measures how many sample names per second SampleNameTools can analyse, once through getNameInfo
 * and once through getBpm. Both benchmarks build the same list before their timed loop: the paths
 * of the reference rows, then 3000 generated ones. One iteration walks the whole list, so the
 * reported time is per list, while names_per_s counts single names.
 */
#include "analysis/SampleNameTools.h"
#include "diagnostics/TestLoops.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
/** The reference rows with "/"-separated paths, plus generated names in the styles
    that sample packs use: pack prefixes, tempos, keys, camel case, brackets, numbers
    and nested folders. Fixed seed, so every run analyses the same names. */
std::vector<juce::String> realisticPaths()
{
    std::vector<juce::String> paths;

    // Drops the first ":" and turns the backslashes after it into "/": "C:\Loops\a.wav" becomes
    // "/Volumes/C/Loops/a.wav".
    for (const auto& row : TestLoops::getInstance().loops)
        paths.push_back ("/Volumes/" + row.path.upToFirstOccurrenceOf (":", false, false)
                         + row.path.fromFirstOccurrenceOf (":", false, false).replaceCharacter ('\\', '/'));

    const char* packs[] = { "Deep House Essentials", "LOOPMASTERS_Techno", "Trap Drums Vol 2", "Lo-Fi Keys (Free)",
                            "Cinematic FX", "Afro Percussion", "Vocal Chops & Phrases", "Synthwave Bundle" };
    const char* folders[] = { "Drum Loops", "One Shots", "Bass", "Kicks", "Snares & Claps", "Hats", "FX", "Music Loops",
                              "Vocals", "Percussion Loops", "Synths", "Keys", "Pads & Atmos", "Toms", "Cymbals" };
    const char* prefixes[] = { "ZTH", "DHE", "LM_TEC", "TD2", "LFK", "CFX", "AP", "VCP", "SWB", "" };
    const char* words[] = { "Kick", "Snare", "HiHat", "Open Hat", "ClosedHat", "Bass Loop", "SubBass", "Pad", "Vox", "Riser",
                            "Perc", "SynthLead", "Guitar", "Piano Chords", "Cowbell", "Clap", "Ride", "Crash", "Shaker",
                            "Top Loop", "Drum Loop", "Fill", "Chord Stab", "Impact", "Downlifter", "Texture", "Conga",
                            "Rhodes", "Strings", "Brass Hit", "Arp", "Pluck", "Tom", "Rim", "Snap", "Noise Sweep" };
    const char* moods[] = { "Dark", "Warm", "Punchy", "Dusty", "Wet", "Dry", "Hard", "Soft", "Tight", "Vintage", "" };
    // The empty entries are weights: 4 of the 14 leave the name without a key.
    const char* keys[] = { "Am", "C#m", "Fmaj", "Gminor", "Bb", "D", "Ebm", "F#min", "Cmaj7", "AMinor", "", "", "", "" };
    const char* extensions[] = { ".wav", ".wav", ".wav", ".aif", ".flac", ".WAV", ".ogg" };

    // Every draw advances this one sequence, so adding, removing or moving a draw changes all
    // names after it and makes results incomparable with earlier runs.
    std::mt19937 rng (19);
    const auto pick = [&rng] (const auto& list) { return juce::String (list[rng() % std::size (list)]); };

    for (int i = 0; i < 3000; ++i)
    {
        juce::String name = pick (prefixes);
        const bool loop = rng() % 2 == 0;

        // 70 plus 0..109 gives tempos from 70 to 179. About a third carry "bpm", the others stay
        // bare numbers, as in "DHE_128". The separator is left out when the prefix came up empty.
        if (loop)
            name << (name.isEmpty() ? "" : "_") << juce::String (70 + (int) (rng() % 110)) << (rng() % 3 == 0 ? "bpm" : "");

        // The word is never empty, so from here on the later parts can add their separator without
        // a check.
        name << (name.isEmpty() ? "" : "_") << pick (words);

        if (const auto mood = pick (moods); mood.isNotEmpty())
            name << (rng() % 2 == 0 ? " " : "_") << mood;

        if (const auto key = pick (keys); key.isNotEmpty())
            name << "_" << key;

        // The mood list holds an empty text, so some names end up with " ()".
        if (rng() % 4 == 0)
            name << " (" << pick (moods) << ")";

        // A running number from 1 to 40, padded to two digits: 7 becomes "07".
        name << (rng() % 2 == 0 ? "_" : " ") << juce::String ((int) (rng() % 40) + 1).paddedLeft ('0', 2);

        paths.push_back ("/home/user/Samples/" + pick (packs) + "/" + pick (folders) + "/" + name + pick (extensions));
    }

    return paths;
}

// getNameInfo over every path, one core.
void BM_NameInfo (benchmark::State& state)
{
    const SampleNameTools tools;
    const auto paths = realisticPaths();

    for (auto _ : state)
        for (const auto& path : paths)
            benchmark::DoNotOptimize (tools.getNameInfo (path, 100));

    // The rate divides by measured time, so the count must cover all iterations: iterations times
    // names per list.
    state.counters["names_per_s"] = benchmark::Counter ((double) state.iterations() * (double) paths.size(),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK (BM_NameInfo)->Unit (benchmark::kMillisecond);

// getBpm, which the loader and the analysis thread call beside getNameInfo.
void BM_Bpm (benchmark::State& state)
{
    const SampleNameTools tools;
    const auto paths = realisticPaths();

    for (auto _ : state)
        for (const auto& path : paths)
            benchmark::DoNotOptimize (tools.getBpm (path, 7.5, 0, 100));

    state.counters["names_per_s"] = benchmark::Counter ((double) state.iterations() * (double) paths.size(),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK (BM_Bpm)->Unit (benchmark::kMillisecond);
} // namespace
