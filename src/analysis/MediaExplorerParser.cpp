/*
 * Analyses a list of audio files on a background thread and fills one record for each file it
 * takes up. startRun hands over the list, and run passes one file after another to
 * FileAnalyser::analyse, which gathers tags, file name facts and, through measure, the overview
 * bytes and a 128-segment envelope from a single forward read. decideLoop then weighs name, tags,
 * tempo and envelope shape, and a description embedded in the file has the last word. The mutex
 * guards results and indices; files and projectBpm are replaced only after the previous thread has
 * ended, so the run reads them without it.
 */
#include "analysis/MediaExplorerParser.h"

#include "analysis/KeyScale.h"
#include "samples/AudioFormats.h"
#include "samples/DecodeLimits.h"
#include "samples/MetadataWriter.h"
#include "state/SafeJson.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Envelope = MediaExplorerParser::AudioEnvelope;

constexpr int fftOrder = 10;
constexpr int fftSize = 1 << fftOrder;
constexpr int numBands = 16;
// Callers of readInOrder must allocate blocks of at least this many frames, since it fills up to
// this many at a time.
constexpr int envelopeChunk = 4096;

//==============================================================================
/** Pearson correlation of a[i] and b[i] for i below count, in double precision; the
    product of the two sums of squared deviations is held to at least 1e-12. */
float correlation (const float* a, const float* b, int count)
{
    double meanA = 0.0, meanB = 0.0;

    for (int i = 0; i < count; ++i)
    {
        meanA += a[i];
        meanB += b[i];
    }

    meanA /= count;
    meanB /= count;

    double products = 0.0, squaresA = 0.0, squaresB = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const auto da = a[i] - meanA;
        const auto db = b[i] - meanB;
        products += da * db;
        squaresA += da * da;
        squaresB += db * db;
    }

    // If either stretch is flat, its deviations and so the products are 0; the floor keeps the
    // divisor above zero and the result is 0 instead of NaN. The count must be positive, because
    // the means divide by it.
    return (float) (products / std::sqrt (std::max (squaresA * squaresB, 1e-12)));
}

double roundHalfAway (double value)
{
    return std::round (value);   // std::round takes halves away from zero
}

double clamp01 (double value)
{
    return std::clamp (value, 0.0, 1.0);
}

// Judges by peaks alone whether the sound is a single hit, with two separate tests: an early peak
// that falls away, or a second half that is almost empty. Levels are compared relative to the
// highest peak p.
bool hasOneShotShape (const Envelope& env)
{
    const auto& peak = env.peak;
    const auto top = std::max_element (peak.begin(), peak.end());
    const double p = *top;
    const auto a = (int) (top - peak.begin());

    // A silent envelope has no peak to divide by, so it counts as one-shot before any ratio is
    // taken.
    if (p <= 1e-6)
        return true;

    // Position of the first highest segment as a fraction of the file: segment 57 gives 0.449 and
    // passes the 0.45 limit below, segment 58 gives 0.457 and does not.
    const double attack = a / 127.0;
    const int tail = 127 - a;

    int falling = 0;

    for (int j = a + 1; j <= 127; ++j)
        if (peak[(size_t) j] <= peak[(size_t) j - 1])
            ++falling;

    double tailMean = 0.0;

    // The last 25 segments, about the final fifth of the file, show how much sound is left at the
    // end.
    for (int j = 103; j <= 127; ++j)
        tailMean += peak[(size_t) j];

    tailMean /= 25.0;

    const double afterPeak = a < 127 ? *std::max_element (peak.begin() + a + 1, peak.end()) : 0.0;

    // All four must hold: an early peak, at least 60 % of the later steps not rising, a quiet end,
    // and no later segment reaching 45 % of the peak. A peak in the very last segment gives tail
    // 0, which the check before the division covers.
    if (attack <= 0.45 && (tail == 0 || (double) falling / tail >= 0.6) && tailMean / p <= 0.3 && afterPeak / p < 0.45)
        return true;

    const double threshold = 0.15 * p;
    int above = 0, lateAbove = 0;
    double lateMean = 0.0;

    for (int j = 0; j < 128; ++j)
    {
        const double v = peak[(size_t) j];

        if (v >= threshold)
        {
            ++above;

            if (j >= 64)
                ++lateAbove;
        }

        if (j >= 64)
            lateMean += v;
    }

    lateMean /= 64.0;

    // Either the second half averages under a tenth of the peak, or the sound is sparse: fewer
    // than 3 late segments and at most 38 of 128 in all (38 / 128 = 0.297) reach 15 % of the peak,
    // which itself lies no later than segment 69.
    return lateMean / p < 0.1 || (lateAbove < 3 && above / 128.0 < 0.3 && attack <= 0.55);
}

// Works on the RMS curve, smoothed so that single jumps between segments count less, and looks
// only at what follows its highest point. Writes the two decay fields of shape and leaves the
// others alone.
void measureDecay (const Envelope& env, MediaExplorerParser::EnvelopeShape& shape)
{
    const auto& rms = env.rms;
    std::array<double, 128> sm {};
    double sum = 0.0;

    for (int i = 0; i < 128; ++i)
    {
        sum += rms[(size_t) i];

        if (i >= 3)
            sum -= rms[(size_t) i - 3];

        // Running mean of the current segment and up to two before it. The first two entries
        // divide by 1 and 2, so the start is not pulled towards zero.
        sm[(size_t) i] = sum / std::min (i + 1, 3);
    }

    const auto top = std::max_element (sm.begin(), sm.end());
    const int m = (int) (top - sm.begin());
    const double s = *top;
    const int tail = 127 - m;

    int nonRising = 0, falls = 0;
    double fallSum = 0.0;

    for (int j = m + 1; j <= 127; ++j)
    {
        const auto d = sm[(size_t) j] - sm[(size_t) j - 1];

        // Level steps count as steady here but not as falls below, so a long silent tail raises
        // the steadiness without diluting the mean fall.
        if (d <= 0.0)
            ++nonRising;

        if (d < 0.0)
        {
            fallSum += d;
            ++falls;
        }
    }

    double residue = 0.0;

    for (int j = 103; j <= 127; ++j)
        residue += sm[(size_t) j];

    residue = (residue / 25.0) / std::max (s, 1e-6);

    const double fall = falls > 0 ? fallSum / falls : 0.0;
    const double steadiness = tail > 0 ? (double) nonRising / tail : 1.0;

    // The fall is the mean size of the falling steps only. A straight decay from 1 to 0 over 64
    // segments falls about 0.016 per step and passes; spread over 127 segments it falls about
    // 0.008 and fails.
    shape.decayShape = fall <= -0.01 && steadiness >= 0.6 && residue <= 0.35;
    shape.decayScore = (clamp01 (steadiness - 0.6) + clamp01 (-0.01 - fall) + clamp01 (0.35 - residue)) / 3.0;
}

// Counts peaks that stand out from their surroundings, walking forward once. The first and last
// segment are left out because each candidate is compared with both neighbours.
int countOnsets (const Envelope& env)
{
    const auto& peak = env.peak;
    // No onset may lie below half the highest peak. The 0.01 keeps the floor above zero for a
    // silent envelope, so silence gives no onsets.
    const double floorLevel = 0.5 * std::max ((double) *std::max_element (peak.begin(), peak.end()), 0.01);
    std::vector<int> onsets;

    for (int i = 1; i <= 126; ++i)
    {
        std::array<float, 5> window {};
        const int from = std::max (i - 2, 0), to = std::min (i + 2, 127);
        const int count = to - from + 1;
        std::copy (peak.begin() + from, peak.begin() + to + 1, window.begin());

        // At most five values: an insertion sort (GCC's std::sort inlines a 16-element path here
        // that it then reports as out of the array's bounds).
        for (size_t a = 1; a < (size_t) count; ++a)
            for (size_t b = a; b > 0 && window[b - 1] > window[b]; --b)
                std::swap (window[b - 1], window[b]);

        // The middle value of the window stands for the local level. With a median of 0.2 and a
        // top peak of 1 the floor of 0.5 decides; with a median of 0.7 the segment must reach
        // 0.85. Near the start the window has only four values and the upper of the middle two is
        // taken.
        const double threshold = std::max ((double) window[(size_t) count / 2] + 0.15, floorLevel);
        const double v = peak[(size_t) i], before = peak[(size_t) i - 1], after = peak[(size_t) i + 1];

        if (v < threshold)
            continue;

        const bool localMax = v >= before && v >= after;
        const bool plateau = std::abs (v - before) < 0.035 && std::abs (v - after) < 0.035 && v > threshold;

        if (! localMax && ! plateau)
            continue;

        if (! plateau && v - std::max (before, after) < 0.035)
            continue;

        if (! onsets.empty())
        {
            // Average distance between the onsets so far, which sets how close the next may come,
            // within 2 to 6 segments. With onsets at 10, 20 and 30 and a candidate at 34, (34 -
            // 10) / 3 = 8 is held to 6; the gap of 4 is too small, so the two compete for one
            // place.
            const int spacing = (i - onsets.front()) / (int) onsets.size();
            const int minGap = std::clamp (spacing, 2, 6);

            if (i - onsets.back() < minGap)
            {
                // The louder of two close candidates keeps the place, and the count stays the
                // same.
                if (v > peak[(size_t) onsets.back()])
                    onsets.back() = i;

                continue;
            }
        }

        onsets.push_back (i);
    }

    return (int) onsets.size();
}

/** True when the file name or its folder's name says "oneshot" or "one-shot". */
bool namedOneShot (const juce::String& path)
{
    juce::StringArray parts;
    parts.addTokens (path, "\\/", {});

    // Runs backwards so that removing an entry does not shift those still to be visited.
    for (int i = parts.size(); --i >= 0;)
        if (parts[i].trim().isEmpty())
            parts.remove (i);

    // Only the last two parts count: "OneShots/Kicks/a.wav" does not match, while "OneShots/a.wav"
    // does.
    for (int i = std::max (0, parts.size() - 2); i < parts.size(); ++i)
    {
        const auto lower = parts[i].toLowerCase();

        if (lower.contains ("oneshot") || lower.contains ("one-shot"))
            return true;
    }

    return false;
}

/** A whole number from a tag or JSON value; a fraction is cut, and a number out of
    the int range (or not a number) gives the nearest int (or 0). */
int toInt (double value)
{
    return std::isfinite (value) ? (int) std::clamp (value, (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max())
                                 : 0;
}

int toInt (const juce::var& value)
{
    // Doubles take the clamping overload above; other kinds of value go through SafeJson.
    return value.isDouble() ? toInt ((double) value) : SafeJson::toInt (value);
}

//==============================================================================
void applyEmbeddedDescription (const juce::var& description, MediaExplorerFileData& d)
{
    auto* object = description.getDynamicObject();

    if (object == nullptr)
        return;

    const auto has = [object] (const char* name) { return object->hasProperty (name); };
    const auto get = [object] (const char* name) { return object->getProperty (name); };

    if (has ("name"))
        if (const auto name = get ("name").toString(); name.isNotEmpty())
            d.name = name;

    if (has ("icon"))
        d.icon = toInt (get ("icon"));

    if (has ("color"))
        d.color = toInt (get ("color"));

    if (has ("obpm"))
        if (const auto bpm = toInt (get ("obpm")); bpm > 0)
            d.bpm = bpm;

    if (has ("key"))
        if (const auto key = toInt (get ("key")); key > 0)
            d.key = KeyScaleToString ((KeyScale) key);

    if (has ("group"))
        d.group = toInt (get ("group"));

    if (has ("loop"))
        d.isLoop = (bool) get ("loop");

    // Comes after "loop" on purpose of order: a type of "loop" makes the file a loop even when
    // "loop" is false.
    if (has ("type") && get ("type").toString() == "loop")
        d.isLoop = true;
}

//==============================================================================
/** Reads frames 0 to `end` of a file once, in order, in blocks of at most envelopeChunk
    frames, and hands each block (its samples held as a load holds them) with its first frame
    to `use`. Never goes back: JUCE's FLAC reader seeks by following pointers that a damaged
    file can make wild. False when stopped or when a read fails. */
template <typename Use>
bool readInOrder (juce::AudioFormatReader& reader, juce::int64 end, juce::AudioBuffer<float>& block,
                  const std::function<bool()>& shouldStop, Use&& use)
{
    for (juce::int64 at = 0; at < end; at += envelopeChunk)
    {
        if (shouldStop())
            return false;

        // The last block is shorter: 10,000 frames are read as 4096, 4096 and 1808.
        const auto count = (int) std::min<juce::int64> (envelopeChunk, end - at);

        if (! reader.read (block.getArrayOfWritePointers(), block.getNumChannels(), at, count))
            return false;

        DecodeLimits::holdSamples (block, 0, count);
        use (block, at, count);
    }

    return true;
}

/** Peak and sum of squares of the mono mix of the first two channels in 128 segments:
    segment s holds frames s * hop to (s + 1) * hop, the last one the rest of the file. */
class EnvelopeSums
{
public:
    // The hop is at least 1, so add can divide by it. For 1000 frames it is 7, and the last
    // segment takes frames 889 to 999; with fewer than 128 frames the segments past the end stay
    // empty.
    explicit EnvelopeSums (juce::int64 frames) : hop (std::max<juce::int64> (1, frames / MediaExplorerParser::envelopeSize)) {}

    void add (const juce::AudioBuffer<float>& block, juce::int64 first, int count)
    {
        const auto* left = block.getReadPointer (0);
        // For a mono block this is channel 0 again, which keeps the index valid; the value is then
        // not used.
        const auto* right = block.getReadPointer (std::min (1, block.getNumChannels() - 1));
        const bool stereo = block.getNumChannels() >= 2;

        for (int j = 0; j < count; ++j)
        {
            const auto s = (size_t) std::min<juce::int64> ((first + j) / hop, MediaExplorerParser::envelopeSize - 1);
            const double mono = stereo ? ((double) left[j] + right[j]) * 0.5 : left[j];
            peak[s] = std::max (peak[s], std::abs (mono));
            squares[s] += mono * mono;
            ++counts[s];
        }
    }

    Envelope result() const
    {
        Envelope env;

        for (size_t s = 0; s < peak.size(); ++s)
        {
            env.peak[s] = (float) peak[s];
            env.rms[s] = counts[s] > 0 ? (float) std::sqrt (squares[s] / (double) counts[s]) : 0.0f;
        }

        // Peak and RMS are each scaled by their own maximum, so the thresholds in the shape tests
        // do not depend on how loud the file is. Silence stays all zero.
        const auto scale = [] (std::array<float, MediaExplorerParser::envelopeSize>& values)
        {
            if (const auto top = *std::max_element (values.begin(), values.end()); top > 0.0f)
                for (auto& v : values)
                    v /= top;
        };

        scale (env.peak);
        scale (env.rms);
        env.valid = true;
        return env;
    }

private:
    juce::int64 hop;
    std::array<double, MediaExplorerParser::envelopeSize> peak {}, squares {};
    std::array<juce::int64, MediaExplorerParser::envelopeSize> counts {};
};

// Touches only the two error fields, so whatever else is known about the file remains.
void setError (MediaExplorerFileData& d, const char* text)
{
    d.error = true;
    d.errorText = text;
}
} // namespace

//==============================================================================
MediaExplorerParser::FileAnalyser::FileAnalyser (std::function<bool()> stop) : shouldStop (std::move (stop))
{
    AudioFormats::registerAll (formats);
}

MediaExplorerParser::FileAnalyser::~FileAnalyser() = default;

// Builds the whole record for one file. Name and path are evaluated even when the audio cannot be
// read; in that case the length stays 0 and decideLoop answers one-shot.
MediaExplorerFileData MediaExplorerParser::FileAnalyser::analyse (const juce::File& file, int projectBpm)
{
    MediaExplorerFileData d;
    d.parsed = true;

    int tagBpm = 0;
    double seconds = 0.0;
    juce::String keySignature, embedded;
    Envelope envelope;

    // A header a reader could hang on, or a FIFO or device, is refused before any read.
    if (const auto reader = DecodeLimits::openReader (formats, file); reader == nullptr)
    {
        setError (d, MediaExplorerParser::unreadableText);
    }
    else if (reader->lengthInSamples <= 0)
    {
        setError (d, MediaExplorerParser::noAudioText);
    }
    else if (! DecodeLimits::isPlausibleRate (reader->sampleRate))
    {
        setError (d, MediaExplorerParser::badSampleRateText);
    }
    else
    {
        // The program's own tags of Ogg, FLAC and AIFF files, as the loader reads them.
        auto tags = reader->metadataValues;
        MetadataWriter::readExtraTags (file, tags);
        // A nonzero "acid tempo" wins; "tempo" is asked only when that gives 0, and is rounded, so
        // 127.5 becomes 128.
        tagBpm = tags.getValue ("acid tempo", "0").getIntValue();

        if (const auto tempo = tags.getValue ("tempo", {}); tagBpm == 0 && tempo.isNotEmpty())
            tagBpm = std::max (0, toInt (roundHalfAway (tempo.getDoubleValue())));

        keySignature = tags.getValue ("key signature", {}).trim();

        const auto software = tags.getValue ("ISFT", {});
        // The ISFT text is used only when it starts like a JSON object; otherwise the description
        // comes from the program's own tag.
        embedded = software.trimStart().startsWithChar ('{') ? software : tags.getValue ("VELMOR_DATA", {});

        seconds = (double) reader->lengthInSamples / reader->sampleRate;

        // A file beyond the length limit is not read at all: its header may declare hours.
        if (reader->numChannels > 0 && seconds <= MediaExplorerParser::maxSeconds)
            envelope = MediaExplorerParser::measure (*reader, d.overview, shouldStop);
    }

    const auto path = file.getFullPathName();
    const auto nameInfo = names.getNameInfo (path, projectBpm);
    d.name = nameInfo.name;
    d.type = (int) nameInfo.type;
    d.key = nameInfo.key;
    d.color = nameInfo.color;
    d.icon = (int) nameInfo.icon;
    d.group = nameInfo.group;
    // Needs the length and the tag tempo found above, and must precede decideLoop, which takes the
    // chosen tempo.
    d.bpm = (int) names.getBpm (path, seconds, tagBpm, projectBpm);
    d.seconds = seconds;

    if (! d.error && seconds > MediaExplorerParser::maxSeconds)
    {
        setError (d, MediaExplorerParser::tooLongText);
        d.overview.fill (0);
    }

    d.isLoop = MediaExplorerParser::decideLoop (seconds, path, nameInfo, d.bpm, tagBpm, envelope);

    // A key found in the name has priority over the key signature tag.
    if (d.key.isEmpty())
        if (const auto key = cafKeySigToKeyScale (keySignature); key != noKey)
            d.key = KeyScaleToString (key);

    // Last, so that the embedded values override those from name, tags and measurement.
    applyEmbeddedDescription (MetadataWriter::parseMetadataJson (embedded), d);
    return d;
}

//==============================================================================
MediaExplorerParser::MediaExplorerParser()
    : juce::Thread ("MediaExplorerParser")
{
    // Make the weak-reference master here, on the owner's thread, so the run only
    // ever copies it.
    juce::WeakReference<MediaExplorerParser> { this };
}

MediaExplorerParser::~MediaExplorerParser()
{
    // Exit checks come before each file, slice and envelope chunk, so the wait is short.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

// Returns false when a run is still going or the thread cannot be started. An empty toAnalyse
// means all files; otherwise it holds indices into fileList. The initial records should match
// fileList in length, because a result whose index lies beyond them is dropped.
bool MediaExplorerParser::startRun (std::vector<juce::File> fileList, std::vector<MediaExplorerFileData> initial,
                                    std::vector<int> toAnalyse, int tempo)
{
    if (running.load())
        return false;

    // A run that has just cleared `running` may still be posting its completion.
    waitForThreadToExit (-1);

    files = std::move (fileList);
    projectBpm = tempo;

    {
        const std::lock_guard lock (mutex);
        results = std::move (initial);
        indices = std::move (toAnalyse);
        total = (int) (indices.empty() ? files.size() : indices.size());
    }

    progress = 0;
    // Set before the thread starts: a short run could otherwise finish and clear the flag first,
    // and it would then stay true.
    running = true;
    ++runNumber;

    if (! startThread())
    {
        running = false;
        return false;
    }

    return true;
}

// May be called during a run; entries not reached yet are still the initial ones.
std::vector<MediaExplorerFileData> MediaExplorerParser::copyResults()
{
    const std::lock_guard lock (mutex);
    return results;
}

void MediaExplorerParser::run()
{
    // The completion message carries this number by value, as another run may have started by the
    // time it is delivered.
    const int run = runNumber;

    {
        auto analyser = std::make_unique<FileAnalyser> ([this] { return threadShouldExit(); });
        std::vector<int> queue;

        {
            const std::lock_guard lock (mutex);
            queue = indices;
        }

        const auto numFiles = (int) files.size();
        const auto length = queue.empty() ? numFiles : (int) queue.size();

        for (int i = 0; i < length && ! threadShouldExit(); ++i)
        {
            const auto p = queue.empty() ? i : queue[(size_t) i];

            if (p < 0 || p >= numFiles)
                continue;

            auto record = analyser->analyse (files[(size_t) p], projectBpm);

            {
                // The lock covers only the store, so copyResults does not have to wait for a file
                // to be analysed.
                const std::lock_guard lock (mutex);

                if (p < (int) results.size())
                    results[(size_t) p] = std::move (record);
            }

            progress = i + 1;
        }
    }

    // Cleared before the completion is posted, so the handler can start the next run at once;
    // startRun then waits for the rest of this thread.
    running = false;

    if (onFinished)
    {
        // The handler runs on the message thread. The weak reference makes the message do nothing
        // if the parser has been deleted meanwhile.
        juce::MessageManager::callAsync ([weak = juce::WeakReference<MediaExplorerParser> (this), run]
        {
            if (auto* parser = weak.get(); parser != nullptr && parser->onFinished)
                parser->onFinished (run);
        });
    }
}

//==============================================================================
MediaExplorerParser::AudioEnvelope MediaExplorerParser::measure (juce::AudioFormatReader& reader,
                                                                std::array<uint8_t, MediaExplorerFileData::overviewSize>& overview,
                                                                const std::function<bool()>& shouldStop)
{
    const auto sampleRate = reader.sampleRate;
    const auto length = reader.lengthInSamples;
    const auto numChannels = (int) reader.numChannels;
    constexpr int numSlices = MediaExplorerFileData::overviewSize;

    // Slice s is the mono mix of all channels over up to fftSize frames from s * hop.
    const auto hop = std::max<juce::int64> (1, length / numSlices);
    std::array<int, numSlices> sliceLength {};

    // Slices overlap in short files and leave gaps in long ones: 64,000 frames give a hop of 500,
    // 1,280,000 a hop of 10,000, of which the first 1024 are used. Slices beyond the end of a very
    // short file get length 0.
    for (int s = 0; s < numSlices; ++s)
        sliceLength[(size_t) s] = (int) std::clamp<juce::int64> (length - s * hop, 0, fftSize);

    std::vector<float> slices ((size_t) numSlices * fftSize);
    std::vector<float> mono ((size_t) envelopeChunk);
    juce::AudioBuffer<float> block (numChannels, envelopeChunk);
    EnvelopeSums sums (length);

    const bool read = readInOrder (reader, length, block, shouldStop,
                                   [&] (const juce::AudioBuffer<float>& b, juce::int64 first, int count)
    {
        // The envelope mixes only the first two channels, unlike the overview, which averages all
        // of them just below.
        sums.add (b, first, count);

        for (int j = 0; j < count; ++j)
        {
            double sum = 0.0;

            for (int c = 0; c < numChannels; ++c)
                sum += b.getSample (c, j);

            mono[(size_t) j] = (float) (sum / numChannels);
        }

        const auto last = first + count;

        // Copies this block into each slice it overlaps, so slices crossing a block border are
        // completed by the next block. The start may be one slice early, which gives an empty
        // range: with hop 500 and first 4096 it begins at slice 6 (frames 3000 to 4023), and slice
        // 7 is the first to receive frames.
        for (auto s = std::max<juce::int64> (0, (first - fftSize) / hop); s < numSlices && s * hop < last; ++s)
        {
            const auto from = std::max (first, s * hop);
            const auto to = std::min (last, s * hop + sliceLength[(size_t) s]);

            for (auto f = from; f < to; ++f)
                slices[(size_t) (s * fftSize + (f - s * hop))] = mono[(size_t) (f - first)];
        }
    });

    if (! read)
        return {};

    std::array<int, numBands + 1> edges {};
    const auto nyquist = std::min (sampleRate / 2.0, 20000.0);

    // Band edges evenly spaced on a log scale from 20 Hz to half the sample rate, at most 20 kHz,
    // turned into FFT bin numbers.
    for (int k = 0; k <= numBands; ++k)
    {
        const auto f = std::pow (10.0, 1.30103 + (k / (double) numBands) * (std::log10 (nyquist) - 1.30103));
        edges[(size_t) k] = (int) std::clamp (std::floor (f * fftSize / sampleRate), 0.0, (double) (fftSize / 2));
    }

    // Low bands are narrower than one bin, so each edge is pushed above the one before to give
    // every band a bin of its own. At 44.1 kHz the edges 0, 0, 1, 1, 2, 4, 6 become 0, 1, 2, 3, 4,
    // 5, 6.
    for (int k = 1; k <= numBands; ++k)
        if (edges[(size_t) k] <= edges[(size_t) k - 1])
            edges[(size_t) k] = edges[(size_t) k - 1] + 1;

    std::array<double, numSlices> loudness {};
    std::array<int, numSlices> bands {};
    std::array<float, fftSize> window {};
    std::array<float, fftSize * 2> transform {};
    juce::dsp::FFT fft (fftOrder);

    for (int n = 0; n < fftSize; ++n)
        window[(size_t) n] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) n / (float) (fftSize - 1)));

    for (int s = 0; s < numSlices; ++s)
    {
        const auto n = sliceLength[(size_t) s];

        if (n <= 0)
            continue;

        const auto* slice = slices.data() + (size_t) s * fftSize;
        double sumSquares = 0.0;
        // The transform works in place and leaves its output here, so the buffer is cleared for
        // each slice; this also pads short slices with zeros.
        std::fill (transform.begin(), transform.end(), 0.0f);

        for (int j = 0; j < n; ++j)
        {
            sumSquares += (double) slice[j] * slice[j];
            transform[(size_t) j] = window[(size_t) j] * slice[j];
        }

        // Loudness comes from the samples before windowing and divides by the real slice length,
        // so padding does not lower it.
        loudness[(size_t) s] = std::sqrt (sumSquares / n);
        fft.performFrequencyOnlyForwardTransform (transform.data(), true);

        double strongest = 0.0;

        for (int b = 0; b < numBands; ++b)
        {
            double energy = 0.0;

            for (int bin = edges[(size_t) b]; bin < std::min (edges[(size_t) b + 1], fftSize / 2); ++bin)
                energy += (double) transform[(size_t) bin] * transform[(size_t) bin];

            // Strictly greater, so a tie keeps the lower band and a silent slice keeps band 0.
            if (energy > strongest)
            {
                strongest = energy;
                bands[(size_t) s] = b;
            }
        }
    }

    const auto loudest = *std::max_element (loudness.begin(), loudness.end());

    for (size_t s = 0; s < overview.size(); ++s)
    {
        const auto band = std::clamp (bands[s], 0, 15);
        const auto ratio = loudest > 0.0 ? loudness[s] / loudest * 15.0 : 0.0;
        const auto level = std::isfinite (ratio) ? std::clamp ((int) ratio, 0, 15) : 0;
        // The level is cut, not rounded: a slice at half the loudest gives 7.5, so 7, and with
        // band 9 the byte is 7 * 16 + 9 = 121.
        overview[s] = (uint8_t) ((level << 4) + band);
    }

    return sums.result();
}

// Gives the envelope alone, reading no more than two channels, since EnvelopeSums uses no others.
MediaExplorerParser::AudioEnvelope MediaExplorerParser::buildEnvelope (juce::AudioFormatReader& reader,
                                                                      const std::function<bool()>& shouldStop)
{
    juce::AudioBuffer<float> block (reader.numChannels >= 2 ? 2 : 1, envelopeChunk);
    EnvelopeSums sums (reader.lengthInSamples);

    if (! readInOrder (reader, reader.lengthInSamples, block, shouldStop,
                       [&sums] (const juce::AudioBuffer<float>& b, juce::int64 first, int count) { sums.add (b, first, count); }))
        return {};

    return sums.result();
}

float MediaExplorerParser::seamCorrEnv (const AudioEnvelope& env, int)
{
    // Compares the last 16 segments with the first 16, an eighth of the file each: similar level
    // movement at both ends suggests that the end runs on into the start.
    return correlation (env.rms.data() + (envelopeSize - 16), env.rms.data(), 16);
}

// Tests whether the level pattern repeats after 2, 4, 8 or 16 beats and returns the best
// correlation. Negative ones are ignored, so the result is at least 0, also when no lag fits.
float MediaExplorerParser::periodicityCorrEnv (const AudioEnvelope& env, double bpm, double seconds)
{
    if (! (bpm > 0.0) || ! (seconds > 0.0))
        return 0.0f;

    const auto beat = 60.0 / bpm;
    const auto segmentsPerSecond = envelopeSize / seconds;
    float best = 0.0f;

    for (const int beats : { 2, 4, 8, 16 })
    {
        const auto lag = roundHalfAway (beats * beat * segmentsPerSecond);

        // Two stretches of lag segments must fit into the 128, hence at most 63. For 120 bpm and 8
        // seconds a beat is 8 segments, so 2 and 4 beats give lags 16 and 32, while 8 beats give
        // 64 and are skipped.
        if (lag < 2.0 || lag > 63.0)
            continue;

        const auto l = (int) lag;
        best = std::max (best, correlation (env.rms.data(), env.rms.data() + l, l));
    }

    return best;
}

MediaExplorerParser::EnvelopeShape MediaExplorerParser::shapeOf (const AudioEnvelope& env)
{
    EnvelopeShape shape;

    if (! env.valid)
        return shape;

    shape.oneShotShape = hasOneShotShape (env);
    measureDecay (env, shape);
    shape.onsetCount = countOnsets (env);
    return shape;
}

// A chain of tests in which the first that applies decides, so their order matters: length,
// one-shot in the path, loop in the name, tempo tag, and only then the measured envelope against
// the tempo.
bool MediaExplorerParser::decideLoop (double seconds, const juce::String& path, const NameInfo& nameInfo,
                                      int chosenBpm, int tagBpm, const AudioEnvelope& env)
{
    if (seconds < 1.2)
        return false;

    if (namedOneShot (path))
        return false;

    const auto shape = shapeOf (env);

    // A loop name that also carries a tempo settles it; without a tempo the envelope can still
    // overrule the name.
    if (nameInfo.isLoop)
        return nameInfo.bpm != 0 || ! shape.oneShotShape;

    // A tag of exactly 120 does not decide here, but can still serve as the tempo for the tests
    // below.
    if (tagBpm > 0 && tagBpm != 120)
        return ! shape.oneShotShape;

    const int t = chosenBpm > 0 ? chosenBpm : tagBpm;
    const auto seam = env.valid ? seamCorrEnv (env, 0) : 0.0f;

    // Without any tempo the envelope has to carry the whole decision, so all of its signs must
    // agree.
    if (t <= 0)
        return env.valid && shape.onsetCount >= 4 && ! shape.oneShotShape && ! shape.decayShape && seam > 0.5f;

    if (shape.oneShotShape)
        return false;

    // Shorter than one beat. As files under 1.2 seconds are already gone, this matters only for
    // tempos below 50.
    if (seconds < 60.0 / t)
        return false;

    if (t >= 40 && t <= 200)
    {
        const auto bars = seconds / (240.0 / t);
        const auto b = roundHalfAway (bars);

        // A length within 0.5 % of whole four-beat bars is a loop. At 120 bpm a bar lasts 2
        // seconds: 7.98 seconds are 3.99 bars, off by 0.25 %, and pass; 7.9 seconds are 3.95 bars,
        // off by 1.3 %, and go on to the tests below.
        if (b >= 1.0 && std::abs (bars - b) / bars <= 0.005)
            return true;
    }

    const auto periodicity = env.valid ? periodicityCorrEnv (env, t, seconds) : 0.0f;

    // With a tempo known, one sign is enough, and the seam needs only 0.4 instead of the 0.5 asked
    // for without a tempo.
    return periodicity > 0.5f || seam > 0.4f
        || (shape.onsetCount >= 4 && ! (shape.decayShape && shape.decayScore > 0.5));
}
