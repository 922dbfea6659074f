#include "analysis/MediaDatabase.h"
#include "ui/explorer/MediaExplorerFileList.h"
#include "ui/explorer/MediaFiles.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <random>

/*
    A folder of 10,000 files in the media explorer: sorting the scan's results, filtering the
    list by words and by tempo, handing the files to the list (whose rows exist only for what
    is on screen), and telling the analysed files from the new ones by the media database and
    the files' modification times (one file-system look-up per file). None may freeze the
    window: the list's steps stay far below a frame.
*/

namespace
{
constexpr int folderSize = 10000;

std::vector<juce::File> folderFiles()
{
    const char* words[] = { "Kick", "Snare", "HiHat", "Bass Loop", "Pad", "Vox", "Perc", "Top Loop", "Clap", "808" };
    std::mt19937 rng (7);
    std::vector<juce::File> files;

    for (int i = 0; i < folderSize; ++i)
        files.emplace_back ("/lib/pack" + juce::String (i % 40) + "/" + words[rng() % 10] + " " + juce::String (i) + ".wav");

    return files;
}

std::vector<MediaExplorerFileData> folderRecords()
{
    std::vector<MediaExplorerFileData> records (folderSize);
    std::mt19937 rng (8);

    for (auto& r : records)
    {
        r.parsed = rng() % 4 != 0;
        r.isLoop = rng() % 2 == 0;
        r.bpm = 80 + (int) (rng() % 100);
        r.type = 1 + (int) (rng() % 106);
    }

    return records;
}

void SortTenThousandByName (benchmark::State& state)
{
    const auto files = folderFiles();

    for (auto _ : state)
    {
        auto copy = files;
        MediaFiles::sortByName (copy);
        benchmark::DoNotOptimize (copy.data());
    }
}
BENCHMARK (SortTenThousandByName)->Unit (benchmark::kMillisecond);

void FilterTenThousandByWordsAndTempo (benchmark::State& state)
{
    const auto files = folderFiles();
    const auto records = folderRecords();
    MediaExplorerFilterState filter;
    filter.text = "kick 8";
    filter.bpmMin = 100;

    for (auto _ : state)
        benchmark::DoNotOptimize (filter.apply (files, records).size());
}
BENCHMARK (FilterTenThousandByWordsAndTempo)->Unit (benchmark::kMillisecond);

void ListTenThousandAndFilter (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto files = folderFiles();
    const auto records = folderRecords();
    MediaExplorerFileList list;
    list.setSize (440, 400);
    MediaExplorerFilterState filter;
    filter.text = "loop";

    for (auto _ : state)
    {
        auto copy = files;
        list.setFiles (std::move (copy));
        list.updateParsedData (records);
        list.applyFilter (filter);
        benchmark::DoNotOptimize (list.rows.size());
    }
}
BENCHMARK (ListTenThousandAndFilter)->Unit (benchmark::kMillisecond);

void FindTheFreshAmongTenThousandFiles (benchmark::State& state)
{
    // Real files on disk, half of them known to the database with their current time.
    const auto folder = juce::File::createTempFile ("explorer-bench");
    folder.createDirectory();
    MediaDatabase db;
    std::vector<juce::File> files;

    for (int i = 0; i < folderSize; ++i)
    {
        files.push_back (folder.getChildFile ("f" + juce::String (i) + ".wav"));
        files.back().create();

        if (i % 2 == 0)
            db.store (files.back().getFullPathName(), { {}, MediaDatabase::modificationTimeMs (files.back()) });
    }

    for (auto _ : state)
    {
        int fresh = 0;

        for (const auto& f : files)
            if (MediaDatabase::Record r; db.lookup (f, r) && MediaDatabase::isCurrent (r, f))
                ++fresh;

        benchmark::DoNotOptimize (fresh);
    }

    folder.deleteRecursively();
}
BENCHMARK (FindTheFreshAmongTenThousandFiles)->Unit (benchmark::kMillisecond);
} // namespace
