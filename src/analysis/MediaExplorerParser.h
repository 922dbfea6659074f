#pragma once

#include "analysis/MediaExplorerFileData.h"
#include "analysis/SampleNameTools.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

/** The media explorer's background analysis: for each queued file it reads the
    audio, measures a 128-slice overview of loudness and strongest frequency band,
    builds the amplitude envelope, analyses the name, decides loop or one-shot and
    reads the tags, and publishes one MediaExplorerFileData per file.

    The owner (on the message thread) sets the inputs and starts a run while
    `running` is false, polls `running`, `progress` and `total`, copies `results`
    under `mutex`, and may ask the thread to exit at any time; the file in progress
    is still finished. When a run ends, onFinished is called on the message thread
    with the run's number, unless the parser has been destroyed by then; a number other
    than getRunNumber() marks the completion of an earlier run.
*/
class MediaExplorerParser : public juce::Thread
{
public:
    static constexpr int envelopeSize = 128;

    /** Peak and RMS of 128 equal segments of a file, each scaled by its largest value. */
    struct AudioEnvelope
    {
        std::array<float, envelopeSize> peak {};
        std::array<float, envelopeSize> rms {};
        bool valid = false;   // false: the file could not be measured, the values mean nothing
    };

    MediaExplorerParser();
    ~MediaExplorerParser() override;

    //==============================================================================
    std::function<void (int run)> onFinished;  // called on the message thread when a run ends

    std::vector<juce::File> files;             // the explorer's whole list; set while idle
    int projectBpm = 120;                      // tempo for the name analysis; set while idle

    std::recursive_mutex mutex;                // guards results and indices
    std::vector<MediaExplorerFileData> results; // one per file, same positions
    std::vector<int> indices;                  // positions to analyse, in order; empty: all

    std::atomic<int> total { 0 };              // queued files, for the progress display
    std::atomic<int> progress { 0 };           // queue positions done
    std::atomic<bool> running { false };       // set by the owner, cleared when the run ends

    /** Sets the inputs and starts a run: `initial` holds one record per file (stored
        or default), `toAnalyse` the positions to analyse. Returns false, changing
        nothing, while a run is still going. Message thread. */
    bool startRun (std::vector<juce::File> fileList, std::vector<MediaExplorerFileData> initial,
                   std::vector<int> toAnalyse, int tempo);

    /** The number of the latest run started (0 before the first). Message thread. */
    int getRunNumber() const noexcept { return runNumber; }

    /** A copy of the results so far, taken under the mutex. */
    std::vector<MediaExplorerFileData> copyResults();

    void run() override;

    //==============================================================================
    /** The envelope of a file, read once from start to end in chunks of at most 4,096
        samples (first two channels). Left invalid when shouldStop() turns true. */
    static AudioEnvelope buildEnvelope (juce::AudioFormatReader& reader, const std::function<bool()>& shouldStop);

    /** The envelope and the overview of a file from one read in order from its first frame
        to its last, without seeking back or ahead. The overview has 128 slices spread over
        the file: loudness relative to the loudest slice in the high four bits, the strongest
        of 16 log-spaced bands in the low four. NaN and infinite samples count as silence.
        When shouldStop() turns true or a read fails, the envelope is invalid and the
        overview untouched. */
    static AudioEnvelope measure (juce::AudioFormatReader& reader, std::array<uint8_t, MediaExplorerFileData::overviewSize>& overview,
                                  const std::function<bool()>& shouldStop);

    /** The shape of a sound from its envelope; all false and 0 for an invalid envelope. */
    struct EnvelopeShape
    {
        bool oneShotShape = false;   // peaks early and dies away, stays in a few windows, or is silent
        bool decayShape = false;     // after its loudest point the smoothed level falls to a quiet tail
        double decayScore = 0.0;     // 0 to 1: how strongly it decays
        int onsetCount = 0;          // separated level peaks
    };

    static EnvelopeShape shapeOf (const AudioEnvelope& env);

    /** Pearson correlation of the last 16 RMS values with the first 16. The second
        argument is not used. */
    static float seamCorrEnv (const AudioEnvelope& env, int);

    /** The strongest correlation of the envelope with itself after 2, 4, 8 or 16 beats
        at `bpm`, for a file of `seconds`; 0 when no lag fits 2 to 63 segments. */
    static float periodicityCorrEnv (const AudioEnvelope& env, double bpm, double seconds);

    /** Loop (true) or one-shot, from the length, the path, the name analysis, the
        chosen tempo (SampleNameTools::getBpm), the tag tempo (0 when none) and the
        envelope. Tags embedded in the file may still change the answer. */
    static bool decideLoop (double seconds, const juce::String& path, const NameInfo& nameInfo,
                            int chosenBpm, int tagBpm, const AudioEnvelope& env);

    //==============================================================================
    /** What a run does with each file: reads its audio once in order, measures it, analyses
        its name, decides loop or one-shot and reads its tags. Made once per run (the formats
        and the name analyser) and used for every file; `shouldStop` cuts a read short. */
    class FileAnalyser
    {
    public:
        explicit FileAnalyser (std::function<bool()> shouldStop);
        ~FileAnalyser();

        MediaExplorerFileData analyse (const juce::File& file, int projectBpm);

    private:
        std::function<bool()> shouldStop;
        juce::AudioFormatManager formats;
        SampleNameTools names;

        JUCE_DECLARE_NON_COPYABLE (FileAnalyser)
    };

    //==============================================================================
    static constexpr const char* unreadableText = "Unable to read file. The format may be unsupported or the file may be corrupted.";
    static constexpr const char* noAudioText = "File contains no audio data (0 samples).";
    static constexpr const char* badSampleRateText = "File has an invalid sample rate.";
    static constexpr const char* tooLongText = "File exceeds the 32-second limit and cannot be loaded.";

    static constexpr double maxSeconds = 32.0;

private:
    int runNumber = 0;   // written by startRun before the thread starts

    JUCE_DECLARE_WEAK_REFERENCEABLE (MediaExplorerParser)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaExplorerParser)
};
