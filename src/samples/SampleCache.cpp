#include "samples/SampleLoader.h"

#include "state/Context.h"
#include "state/Ids.h"
#include "state/WholeFileWrite.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <locale>
#include <sstream>

namespace
{
    constexpr int cacheStreamBuffer = 32768;
    constexpr int cacheBitsPerSample = 32; // float: a cached load copies, it does not unpack
    constexpr int cacheWritePiece = 1 << 16;  // frames written between two looks at a stop request
    constexpr int digestLength = 64;
    const juce::String cacheExtension (".wav");
    const juce::String partialSuffix (".part");

    // A double as a standard stream writes it by default (6 significant digits, "%g"),
    // whatever the process locale.
    juce::String realForm (double value)
    {
        std::ostringstream stream;
        stream.imbue (std::locale::classic());
        stream << value;
        return juce::String (stream.str());
    }

    juce::String wholeForm (const juce::var& value)
    {
        const double number = value;
        const auto whole = std::isfinite (number) ? (int) juce::jlimit ((double) INT_MIN, (double) INT_MAX, number) : 0;
        return juce::String (whole);
    }

    // What decides a converted loop's fill of its bars (see loopFillRatio). "F1" names the rule
    // that fills loops up to one bpm from the stored tempo: files converted before it fell short.
    juce::String loopFillForm (const juce::var& properties, int beatsPerBar)
    {
        if (beatsPerBar == 0 || ! BoxObjects::isType (properties, BoxType::loop)
            || ! BoxObjects::hasKey (properties, id_tempoRatio))
            return {};

        return "B" + juce::String (BoxObjects::getLength (properties, 0)) + "x" + juce::String (beatsPerBar)
             + "O" + juce::String (BoxObjects::getInt (properties, id_obpm, 0)) + "F1";
    }

    double transposeForm (const juce::var& value)
    {
        return (double) (float) (double) value;
    }

    juce::String digestOf (const juce::String& key)
    {
        const auto utf8 = key.toUTF8();
        return juce::SHA256 (utf8.getAddress(), utf8.sizeInBytes() - 1).toHexString();
    }

    bool isHexDigest (const juce::String& text)
    {
        return text.length() == digestLength && text.containsOnly ("0123456789abcdef");
    }

    // The conversion's part of both keys: a source at `time` (ms) converted as `properties` ask.
    juce::String conversionKey (const juce::String& source, juce::int64 time, const juce::var& properties, int beatsPerBar)
    {
        juce::String key = source + "M" + juce::String (time);

        if (BoxObjects::hasKey (properties, id_transpose))  key << "P" << realForm (transposeForm (properties[id_transpose]));
        if (BoxObjects::hasKey (properties, id_tempoRatio)) key << "T" << realForm (properties[id_tempoRatio]);
        key << loopFillForm (properties, beatsPerBar);

        return key;
    }

    juce::String dspKey (const juce::String& slashed, juce::int64 time, const juce::var& properties, int beatsPerBar)
    {
        juce::String key = conversionKey (slashed, time, properties, beatsPerBar);

        if (BoxObjects::hasKey (properties, id_stretch))    key << "S" << realForm (properties[id_stretch]);
        if (BoxObjects::hasKey (properties, id_lpf))        key << "L" << wholeForm (properties[id_lpf]);
        if (BoxObjects::hasKey (properties, id_hpf))        key << "H" << wholeForm (properties[id_hpf]);

        return key;
    }

    bool hasConversion (const juce::var& properties)
    {
        return BoxObjects::hasKey (properties, id_transpose) || BoxObjects::hasKey (properties, id_tempoRatio);
    }

    juce::File cacheFileIn (const juce::File& folder, const juce::String& key)
    {
        return folder.getChildFile (digestOf (key) + cacheExtension);
    }
}

juce::int64 SampleLoader::keyTimeOf (const juce::File& file)
{
    return file.existsAsFile() ? file.getLastModificationTime().toMilliseconds() : (juce::int64) 0;
}

juce::String SampleLoader::formatSampleDSPHash (const juce::String& path, const juce::var& properties, int beatsPerBar)
{
    const auto slashed = path.replaceCharacter ('\\', '/');
    const juce::File file = juce::File::isAbsolutePath (slashed) ? juce::File (slashed) : juce::File();
    return dspKey (slashed, keyTimeOf (file), properties, beatsPerBar);
}

juce::String SampleLoader::getSampleDSPHash (const juce::String& path, const juce::var& properties, int beatsPerBar)
{
    return digestOf (formatSampleDSPHash (path, properties, beatsPerBar));
}

juce::String SampleLoader::formatCacheKey (const juce::File& file, const juce::var& properties, int beatsPerBar)
{
    return conversionKey (file.getFullPathName(), keyTimeOf (file), properties, beatsPerBar);
}

juce::File SampleLoader::getCacheFolder() const
{
    return context.config.cacheFolder;
}

juce::File SampleLoader::getTargetCacheFile (const juce::File& file, const juce::var& properties) const
{
    return cacheFileIn (getCacheFolder(), formatCacheKey (file, properties, context.timeSigNumerator.load()));
}

bool SampleLoader::isCacheFileName (const juce::String& fileName)
{
    if (fileName.endsWith (cacheExtension))
        return isHexDigest (fileName.dropLastCharacters (cacheExtension.length()));

    // A file being written: <digest>.wav.<random>.part
    if (fileName.endsWith (partialSuffix))
    {
        const auto stem = fileName.dropLastCharacters (partialSuffix.length());
        const auto dot = stem.lastIndexOfChar ('.');
        const auto random = stem.substring (dot + 1);
        return dot > 0 && random.isNotEmpty() && random.containsOnly ("0123456789abcdef")
            && isCacheFileName (stem.substring (0, dot));
    }

    return false;
}

void SampleLoader::saveCacheData (const SampleBuffer& buffer, const juce::File& source, const juce::var& properties)
{
    if (! BoxObjects::hasKey (properties, id_transpose) && ! BoxObjects::hasKey (properties, id_tempoRatio))
        return;

    const auto target = getTargetCacheFile (source, properties);

    if (target.exists())
        return;

    // Written under a name of its own and renamed when complete, so a crash or a full disk
    // never leaves a truncated file that a later load would trust: a failed write leaves no
    // file, and the next load converts again. Two threads converting the same file each write
    // their own part; the first rename wins.
    const auto partial = target.getSiblingFile (target.getFileName() + "."
                                                + juce::String::toHexString (juce::Random().nextInt64()).toLowerCase()
                                                + partialSuffix);
    WholeFileWrite file (target, partial);
    {
        auto stream = file.createStream (cacheStreamBuffer);

        if (stream == nullptr)
            return;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), buffer.sampleRate, (unsigned int) buffer.audio.getNumChannels(),
                                 cacheBitsPerSample, {}, 0));

        if (writer == nullptr)
            return;

        stream.release(); // the writer owns it now

        // A piece at a time: a stop request leaves the file unfinished, and it is deleted.
        const int frames = buffer.audio.getNumSamples();
        bool written = true;

        for (int from = 0; written && from < frames; from += cacheWritePiece)
            written = ! stopRequested()
                   && writer->writeFromAudioSampleBuffer (buffer.audio, from, std::min (cacheWritePiece, frames - from));

        if (! written)
            return;
    }

    // Never over a file another load renamed into place meanwhile.
    if (file.finish().failed() || target.exists() || ! partial.moveFileTo (target))
        partial.deleteFile();
}

void SampleLoader::noteCacheFileWritten (int slotId, const SampleBuffer& buffer)
{
    if (buffer.fromCache || buffer.cacheFile.isEmpty() || ! juce::File (buffer.cacheFile).existsAsFile())
        return;

    const juce::ScopedLock sl (writtenLock);
    writtenCacheFiles.emplace_back (slotId, buffer.cacheFile);
}

void SampleLoader::forgetWrittenCacheFiles()
{
    const juce::ScopedLock sl (writtenLock);
    writtenCacheFiles.clear();
}

void SampleLoader::deleteStaleCacheFiles (int slotId)
{
    std::vector<std::pair<int, juce::String>> written;
    {
        const juce::ScopedLock sl (writtenLock);
        written.swap (writtenCacheFiles);
    }

    juce::StringArray stale;

    for (const auto& [id, path] : written)
        if (id == slotId)
            stale.add (path);

    stale.removeString (stale[stale.size() - 1]);
    const auto current = slotCacheFile (slotId, false);

    for (const auto& path : stale)
        if (path != current)
            deleteOwnCacheFile (path);
}

juce::String SampleLoader::slotCacheFile (int slotId, bool clear)
{
    const juce::ScopedLock sl (context.sampleLock);
    const auto& slot = context.getSample (slotId);

    if (&slot == &context.dummySlot || ! SampleBufferPool::contains (context.sampleBuffers, slot.bufferIndex))
        return {};

    auto& entry = context.sampleBuffers[(size_t) slot.bufferIndex];
    const auto path = entry.cacheFile;

    if (clear)
        entry.cacheFile.clear();

    return path;
}

void SampleLoader::deleteOwnCacheFile (const juce::String& path) const
{
    // Only a file the cache wrote, inside the cache folder, is ever deleted.
    const juce::File file (path);

    if (path.isNotEmpty() && file.existsAsFile() && file.getParentDirectory() == getCacheFolder()
        && isCacheFileName (file.getFileName()))
        file.deleteFile();
}

juce::int64 SampleLoader::getCacheSize() const
{
    const auto folder = getCacheFolder();

    if (folder == juce::File() || ! folder.isDirectory())
        return 0;

    juce::int64 total = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        total += entry.getFileSize();

    return total;
}

void SampleLoader::deleteBoxCacheFile (int slotId)
{
    // The file is deleted after the sample lock, which the audio thread takes.
    deleteOwnCacheFile (slotCacheFile (slotId, true));
}

void SampleLoader::keepAudioOfChangedFile (const juce::String& rawPath, juce::int64 keyTimeBefore,
                                           const juce::StringPairArray& tags)
{
    const auto path = rawPath.replaceCharacter ('\\', '/');

    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);
    const auto keyTimeNow = keyTimeOf (file);
    const int beatsPerBar = context.timeSigNumerator.load();
    const auto settings = SampleSettings::of (context.settings);

    // For each box on the file: its audio's key and its conversion's cache file, at the time
    // they were named by and at the file's time now.
    struct Names
    {
        juce::String hashBefore, hashNow, cacheBefore, cacheNow;
    };

    std::vector<Names> renamed;

    if (keyTimeNow != keyTimeBefore)
    {
        for (int id = 1; id <= ProgramData::numBoxes; ++id)
        {
            const auto box = BoxObjects::getBoxById (context.data, id);
            const auto loadPath = BoxObjects::isSoundBox (box) ? loadPathOf (box, settings) : juce::String();

            if (! juce::File::isAbsolutePath (loadPath) || juce::File (loadPath) != file)
                continue;

            Names names { digestOf (dspKey (loadPath, keyTimeBefore, box, beatsPerBar)),
                          digestOf (dspKey (loadPath, keyTimeNow, box, beatsPerBar)), {}, {} };

            if (hasConversion (box))
            {
                const auto source = juce::File (loadPath).getFullPathName();
                const auto before = cacheFileIn (getCacheFolder(), conversionKey (source, keyTimeBefore, box, beatsPerBar));
                const auto now = cacheFileIn (getCacheFolder(), conversionKey (source, keyTimeNow, box, beatsPerBar));

                // The next load looks for the conversion under the name the file's time gives it now.
                if (before.existsAsFile() && ! now.exists())
                    before.moveFileTo (now);

                if (now.existsAsFile())
                {
                    names.cacheBefore = before.getFullPathName();
                    names.cacheNow = now.getFullPathName();
                }
            }

            renamed.push_back (std::move (names));
        }
    }

    const juce::ScopedLock sl (context.sampleLock);

    for (auto& entry : context.sampleBuffers)
    {
        if (! entry.isLive() || ! juce::File::isAbsolutePath (entry.path) || juce::File (entry.path) != file)
            continue;

        for (const auto& names : renamed)
        {
            if (entry.dspHash == names.hashBefore)
                entry.dspHash = names.hashNow;

            if (names.cacheNow.isNotEmpty() && entry.cacheFile == names.cacheBefore)
                entry.cacheFile = names.cacheNow;
        }

        // What a load would read from the file beside its audio (a cached conversion has none).
        if (! entry.fromCache)
            takeTags (entry, tags);
    }
}
