/*
 * Checks how SampleBuffer records, and the pool functions that work on a plain vector of them,
 * hold, reuse and give up audio. Pools are built from a short text, changed by a store, a release
 * or a direct edit, and turned back into text, so an expected pool reads as one string. Other
 * tests take a single record through release, copying or moving. Addresses of sample data are
 * compared as well as values, since an address tells audio that stayed or moved from a copy with
 * equal contents.
 */
#include "samples/SampleBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

// The hash is derived from the path, so the entry made for letter 'b' is later found as "hash:b".
// setSize() changes just the audio, so length and numChannels are set by hand to agree with it; an
// entry whose length is 0 would not count as live.
SampleBuffer makeBuffer (const juce::String& path, float value, int frames = 8, int channels = 1)
{
    SampleBuffer b;
    b.path = path;
    b.dspHash = "hash:" + path;
    b.audio.setSize (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.audio.getWritePointer (ch), value, frames);
    b.length = frames;
    b.numChannels = channels;
    return b;
}

// A pool described by one letter per entry: a letter is a live entry with that path, '.' a free one.
std::vector<SampleBuffer> makePool (const std::string& layout)
{
    std::vector<SampleBuffer> pool;
    for (auto c : layout)
    {
        if (c == '.')
        {
            auto freed = makeBuffer ("old", 9.0f);
            // These texts outlive release(), so a free entry starts with stale values that a later
            // store() has to replace.
            freed.cacheFile = "/cache/old.wav";
            freed.embeddedData = "{\"type\":5}";
            freed.keySignature = "Am";
            SampleBufferPool::release (freed);
            pool.push_back (std::move (freed));
        }
        else
        {
            pool.push_back (makeBuffer (juce::String::charToString ((juce::juce_wchar) c), 1.0f));
        }
    }
    return pool;
}

// Reverses makePool(): a pool made from "a.c" reads "a.c" again. isFree() is asked first, so the
// path of a free entry is not read.
std::string layoutOf (const std::vector<SampleBuffer>& pool)
{
    std::string s;
    for (const auto& b : pool)
        s += b.isFree() ? '.' : (char) b.path[0];
    return s;
}

// The stored buffer has the path "n", so the layout "a.c" with expected index 1 becomes "anc".
struct StoreCase
{
    const char* shows;
    std::string before;
    int expectedIndex;
    std::string after;
};

const StoreCase storeCases[] = {
    { "an empty pool gives the first buffer index 0", "", 0, "n" },
    { "with one entry the next buffer is appended at index 1", "a", 1, "an" },
    { "a freed middle entry is refilled; its neighbours stay put", "a.c", 1, "anc" },
    { "the first of several free entries is taken", "a..d.", 1, "an.d." },
    { "a pool without free entries grows by one", "abcde", 5, "abcden" },
    { "a free first entry is taken before later ones", ".b", 0, "nb" },
};

TEST (SampleBufferPool, StoresFirstFitAndNeverMovesEntries)
{
    for (const auto& c : storeCases)
    {
        SCOPED_TRACE (c.shows);
        auto pool = makePool (c.before);
        // Taken before store(), because a growing vector relocates its records. The samples keep
        // their address through that if records are moved, but not if they are copied. nullptr
        // marks an entry that was free.
        std::vector<const float*> samplesBefore;
        for (const auto& b : pool)
            samplesBefore.push_back (b.isFree() ? nullptr : b.audio.getReadPointer (0));

        auto incoming = makeBuffer ("n", 0.5f);
        EXPECT_EQ (SampleBufferPool::store (pool, incoming), c.expectedIndex);
        EXPECT_EQ (layoutOf (pool), c.after);

        // Bound after store(), since growth would invalidate a reference taken earlier.
        const auto& stored = pool[(size_t) c.expectedIndex];
        EXPECT_EQ (stored.dspHash, "hash:n");
        // Frame 7 is the last of makeBuffer's eight default frames.
        EXPECT_EQ (stored.audio.getSample (0, 7), 0.5f);
        // A refilled entry carries nothing over from its former file.
        EXPECT_TRUE (stored.cacheFile.isEmpty());
        EXPECT_TRUE (stored.keySignature.isEmpty());

        // Entries that were live keep their own audio, not a copy of it.
        for (size_t i = 0; i < samplesBefore.size() && i < pool.size(); ++i)
        {
            // With "a.c", entries 0 and 2 are compared, while entry 1 was free and is the one
            // refilled.
            if (samplesBefore[i] != nullptr && (int) i != c.expectedIndex)
            {
                EXPECT_EQ (pool[i].audio.getReadPointer (0), samplesBefore[i]) << "entry " << i;
            }
        }
    }
}

TEST (SampleBufferPool, RefusesBufferWithoutPath)
{
    // Stored under an empty path it would look free and be overwritten while a slot plays it.
    auto pool = makePool ("a.");
    // The pool has a free entry and this buffer has audio and a hash, so the -1 comes from the
    // empty path.
    SampleBuffer nameless = makeBuffer ("", 1.0f);
    EXPECT_EQ (SampleBufferPool::store (pool, nameless), -1);
    EXPECT_EQ (layoutOf (pool), "a.");
}

struct FindCase
{
    const char* shows;
    // Edits a fresh "abc" pool in place before the search for "hash:b", which unedited sits at
    // index 1.
    std::function<void (std::vector<SampleBuffer>&)> prepare;
    int expected;
};

TEST (SampleBufferPool, FindsOnlyLiveEntries)
{
    // In the second case entry 2 takes "hash:b", entry 1 becomes "x" and entry 0 then copies entry
    // 2. Entries 0 and 2 now match, so index 0 shows that the search runs from the front.
    const std::vector<FindCase> cases = {
        { "a live entry with the hash is found", [] (auto&) {}, 1 },
        { "the first of two matching entries wins",
          [] (auto& pool) { pool[2].dspHash = pool[1].dspHash; pool[1].dspHash = "x"; pool[0].dspHash = pool[2].dspHash; }, 0 },
        { "a freed entry never matches, even with its old hash put back",
          [] (auto& pool) { SampleBufferPool::release (pool[1]); pool[1].dspHash = "hash:b"; }, -1 },
        { "an entry with a path but no frames is not live",
          [] (auto& pool) { pool[1].audio.setSize (0, 0); }, -1 },
        { "an entry with frames but length 0 is not live",
          [] (auto& pool) { pool[1].length = 0; }, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        auto pool = makePool ("abc");
        c.prepare (pool);
        EXPECT_EQ (SampleBufferPool::findLive (pool, "hash:b"), c.expected);
    }
}

TEST (SampleBufferPool, ReleaseEmptiesInPlaceAndKeepsDescriptiveTexts)
{
    auto entry = makeBuffer ("/music/kick.wav", 1.0f, 64, 2);
    // Fields get values other than their released ones first, so the checks below prove a reset.
    entry.sampleRate = 48000.0;
    entry.duration = 1.5;
    entry.acidTempo = 120;
    entry.acidNumerator = 3;
    entry.acidDenominator = 4;
    entry.acidBeats = 8;
    entry.acidRootNote = 60;
    entry.fromCache = true;
    entry.cacheFile = "/cache/x.wav";
    entry.embeddedData = "{}";
    entry.keySignature = "C";

    SampleBufferPool::release (entry);

    EXPECT_TRUE (entry.isFree());
    EXPECT_EQ (entry.audio.getNumChannels(), 0);
    EXPECT_EQ (entry.audio.getNumSamples(), 0);
    EXPECT_TRUE (entry.dspHash.isEmpty());
    // A released record differs here from a new one, whose rate is 44100.
    EXPECT_EQ (entry.sampleRate, 0.0);
    // Before the release this sum was 64 + 2 + 120 + 3 + 4 + 8 + 60 = 261.
    EXPECT_EQ (entry.length + entry.numChannels + entry.acidTempo + entry.acidNumerator
                   + entry.acidDenominator + entry.acidBeats + entry.acidRootNote, 0);
    EXPECT_EQ (entry.duration, 0.0);
    EXPECT_FALSE (entry.fromCache);
    EXPECT_EQ (entry.cacheFile, "/cache/x.wav");
    EXPECT_EQ (entry.embeddedData, "{}");
    EXPECT_EQ (entry.keySignature, "C");
}

TEST (SampleBuffer, NewRecordDefaults)
{
    const SampleBuffer b;
    EXPECT_EQ (b.sampleRate, 44100.0);
    EXPECT_EQ (b.audio.getNumSamples(), 0);
    EXPECT_TRUE (b.isFree());
    EXPECT_FALSE (b.isLive());
    EXPECT_FALSE (b.fromCache);
}

TEST (SampleBuffer, CopiesOwnTheirSamples)
{
    // One source owns its memory, the other refers to samples held elsewhere.
    std::vector<float> outside (16, 0.25f);
    // The referring buffer uses this memory without owning it, so `outside` has to outlive it. The
    // copy constructor of juce::AudioBuffer would go on sharing such memory, so the record must
    // copy the samples itself.
    float* channels[] = { outside.data() };

    SampleBuffer owning = makeBuffer ("/a.wav", 0.25f, 16);
    SampleBuffer referring = makeBuffer ("/b.wav", 0.0f, 16);
    referring.audio.setDataToReferTo (channels, 1, 16);

    for (auto* source : { &owning, &referring })
    {
        SCOPED_TRACE (source->path);

        SampleBuffer constructed (*source);
        // Starts with a path and audio of its own, so the assignment has to replace existing
        // contents.
        SampleBuffer assigned = makeBuffer ("/other.wav", 0.9f, 16);
        assigned = *source;

        for (auto* copy : { &constructed, &assigned })
        {
            EXPECT_EQ (copy->path, source->path);
            EXPECT_EQ (copy->length, 16);
            EXPECT_NE (copy->audio.getReadPointer (0), source->audio.getReadPointer (0));
            copy->audio.setSample (0, 3, -1.0f);
            EXPECT_EQ (source->audio.getSample (0, 3), 0.25f);
        }
    }

    // A copy still tied to the outside memory would have written its -1 here.
    EXPECT_EQ (outside[3], 0.25f);
}

TEST (SampleBuffer, MoveHandsOverTheSamples)
{
    SampleBuffer source = makeBuffer ("/a.wav", 0.5f, 32);
    // Read before the move, as the source's contents are not relied on afterwards.
    const float* samples = source.audio.getReadPointer (0);
    SampleBuffer moved (std::move (source));
    EXPECT_EQ (moved.audio.getReadPointer (0), samples);
    EXPECT_EQ (moved.path, "/a.wav");
}

} // namespace
