#include "samples/SampleLoader.h"

#include "analysis/Instruments.h"
#include "analysis/KeyScale.h"
#include "samples/DecodeLimits.h"
#include "samples/LoaderThreads.h"
#include "samples/MetadataWriter.h"
#include "state/Context.h"
#include "state/Ids.h"

#include <climits>
#include <cmath>

namespace
{
    enum FilterMode { noFilter = 0, lowPass = 1, highPass = 2, bandPass = 3, bandReject = 4 };

    bool isAbsoluteLoadPath (const juce::String& path)
    {
        if (path.startsWithChar ('/'))
            return true;

        return path.length() >= 3 && juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':'
            && (path[2] == '/' || path[2] == '\\');
    }

    // The leading whole number of a text as the C library's atoi reads it, held to the int range.
    int leadingInt (const juce::String& text)
    {
        auto p = text.getCharPointer();

        while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
            ++p;

        bool negative = false;

        if (*p == '-' || *p == '+')
        {
            negative = *p == '-';
            ++p;
        }

        juce::int64 value = 0;

        while (! p.isEmpty() && juce::CharacterFunctions::isDigit (*p))
        {
            value = std::min<juce::int64> (value * 10 + (*p - '0'), (juce::int64) INT_MAX + 1);
            ++p;
        }

        value = negative ? -value : value;
        return (int) juce::jlimit<juce::int64> (INT_MIN, INT_MAX, value);
    }

    // A property value as a whole number, truncated toward zero and held to the int range.
    int wholeNumber (const juce::var& value)
    {
        const double number = value;
        return std::isfinite (number) ? (int) juce::jlimit ((double) INT_MIN, (double) INT_MAX, number) : 0;
    }

    // The length after each stage of a load (tempo conversion at the file's rate, stretch,
    // resampling to the output rate) stays within the decode limits.
    FilterMode filterModeOf (bool hasLpf, bool hasHpf, int lpf, int hpf)
    {
        if (hasLpf && hasHpf)
            return lpf == hpf ? noFilter : (lpf > hpf ? bandPass : bandReject);

        return hasLpf ? lowPass : (hasHpf ? highPass : noFilter);
    }

    void readTags (SampleBuffer& buffer, const juce::StringPairArray& tags)
    {
        buffer.acidTempo = leadingInt (tags.getValue ("acid tempo", "0"));
        buffer.acidNumerator = leadingInt (tags.getValue ("acid numerator", "0"));
        buffer.acidDenominator = leadingInt (tags.getValue ("acid denominator", "0"));
        buffer.acidBeats = leadingInt (tags.getValue ("acid beats", "0"));
        buffer.acidRootNote = leadingInt (tags.getValue ("acid root note", {}));

        if (buffer.acidTempo == 0)
        {
            const auto tempo = tags.getValue ("tempo", {});
            const auto value = tempo.getDoubleValue();

            if (tempo.isNotEmpty() && value > 0.0 && value < (double) INT_MAX)
                buffer.acidTempo = (int) std::round (value);
        }

        if (buffer.acidNumerator == 0 || buffer.acidDenominator == 0)
        {
            const auto signature = tags.getValue ("time signature", {});

            if (signature.containsChar ('/'))
            {
                const auto numerator = leadingInt (signature.upToFirstOccurrenceOf ("/", false, false).trim());
                const auto denominator = leadingInt (signature.fromFirstOccurrenceOf ("/", false, false).trim());

                if (numerator > 0 && denominator > 0)
                {
                    buffer.acidNumerator = numerator;
                    buffer.acidDenominator = denominator;
                }
            }
        }

        if (const auto key = tags.getValue ("key signature", {}); key.isNotEmpty())
            buffer.keySignature = key.trim();

        buffer.embeddedData = tags.getValue ("VELMOR_DATA", {});

        if (buffer.embeddedData.isEmpty())
        {
            const auto software = tags.getValue ("ISFT", {});

            if (software.trimStart().startsWithChar ('{'))
                buffer.embeddedData = software;
        }
    }
}

//==============================================================================
void SampleLoader::takeTags (SampleBuffer& buffer, const juce::StringPairArray& tags)
{
    readTags (buffer, tags);
}

bool SampleLoader::stopRequested() const
{
    const auto* thread = juce::Thread::getCurrentThread();
    const bool stopping = (thread != nullptr && thread->threadShouldExit()) || (helpingLoader == this && threadShouldExit())
                       || cancelled.load() || LoaderThreads::StopFlag::isSet();

    if (onStopCheck)
        onStopCheck (stopping);

    return stopping;
}

bool SampleLoader::loadFileFromDisk (const juce::String& rawPath, int slotId, const juce::var& properties, bool force)
{
    return loadIntoSlot (rawPath, slotId, properties, force, nullptr) == SlotLoad::loaded;
}

bool SampleLoader::isStillAskedFor (const juce::var& model, const BoxJob& job)
{
    if (asksForSameAudio (model, job.copy))
        return true;

    // The job's own changes of this very box may still wait for the message thread.
    const auto* object = model.getDynamicObject();

    if (job.ownEdits == nullptr || object == nullptr || object != job.box.getDynamicObject())
        return false;

    const auto& before = job.ownEdits->before;

    for (auto i = (size_t) std::max (0, job.ownEdits->made.load()); i < before.size(); ++i)
        if (asksForSameAudio (model, before[i]))
            return true;

    return false;
}

bool SampleLoader::asksForSameAudio (const juce::var& a, const juce::var& b)
{
    if (! BoxObjects::isSoundBox (a) || ! BoxObjects::isSoundBox (b) || a[id_filePath] != b[id_filePath])
        return false;

    for (const auto* key : { &id_transpose, &id_tempoRatio, &id_stretch, &id_lpf, &id_hpf })
    {
        const bool inA = BoxObjects::hasKey (a, *key);

        if (inA != BoxObjects::hasKey (b, *key) || (inA && a[*key] != b[*key]))
            return false;
    }

    // A converted loop fills its bars: its length and original tempo decide its ratio.
    auto fillsBars = [] (const juce::var& box)
    {
        return BoxObjects::isType (box, BoxType::loop) && BoxObjects::hasKey (box, id_tempoRatio);
    };

    if (fillsBars (a) != fillsBars (b))
        return false;

    return ! fillsBars (a) || (a[id_length] == b[id_length] && a[id_obpm] == b[id_obpm]);
}

bool SampleLoader::isAskedFor (int slotId, const BoxJob* job) const
{
    return job == nullptr || isStillAskedFor (BoxObjects::getBoxById (context.data, boxIdOfSlot (slotId)), *job);
}

bool SampleLoader::playsAudioOf (int slotId, const juce::var& box)
{
    const auto settings = SampleSettings::of (context.settings);
    const auto key = getSampleDSPHash (loadPathOf (box, settings), box, context.timeSigNumerator.load());

    const juce::ScopedLock sl (context.sampleLock);
    const auto& slot = context.getSample (slotId);

    return &slot != &context.dummySlot && SampleBufferPool::contains (context.sampleBuffers, slot.bufferIndex)
        && context.sampleBuffers[(size_t) slot.bufferIndex].dspHash == key;
}

std::optional<FileStamp> SampleLoader::cutReadOf (int slotId) const
{
    const juce::ScopedLock sl (context.sampleLock);
    const auto& slot = context.getSample (slotId);

    if (&slot == &context.dummySlot || ! SampleBufferPool::contains (context.sampleBuffers, slot.bufferIndex)
        || ! context.sampleBuffers[(size_t) slot.bufferIndex].cutShort)
        return {};

    return context.sampleBuffers[(size_t) slot.bufferIndex].cutFile;
}

SampleLoader::SlotLoad SampleLoader::loadIntoSlot (const juce::String& rawPath, int slotId, const juce::var& properties,
                                                   bool force, const BoxJob* job, std::optional<FileStamp>* cutRead)
{
    const auto path = rawPath.replaceCharacter ('\\', '/');

    if (! isAbsoluteLoadPath (path))
        return SlotLoad::failed;

    int reuseIndex = -1;
    const auto hash = force ? juce::String() : getSampleDSPHash (path, properties, context.timeSigNumerator.load());

    if (! force)
    {
        const juce::ScopedLock sl (context.sampleLock);
        reuseIndex = SampleBufferPool::findLive (context.sampleBuffers, hash);
    }

    // A load for a box goes on only while that box is still the one at its id: one that was
    // cut, pasted over or put back by an undo meanwhile has its slot loaded by that change.
    // The box is looked at under the lock each time the slot is touched.
    bool replaced = false;
    bool slotExists = false;
    {
        const juce::ScopedLock sl (context.sampleLock);

        if (! isAskedFor (slotId, job))
            return SlotLoad::superseded;

        slotExists = &context.getSample (slotId) != &context.dummySlot;
    }

    if (slotExists)
    {
        if (stopVoice)
            stopVoice (slotId);

        const juce::ScopedLock sl (context.sampleLock);

        if (! isAskedFor (slotId, job))
            return SlotLoad::superseded;

        auto& slots = context.sampleSlots;
        auto it = std::find_if (slots.begin(), slots.end(), [slotId] (const SampleData& s) { return s.id == slotId; });

        if (it != slots.end())
        {
            slots.erase (it);
            replaced = true;
        }
    }

    // The decoded audio enters the pool with its slot under one lock: a clean-up after another
    // load of this id would otherwise free it as unused before the slot points at it.
    SampleBuffer buffer;
    bool decoded = false, superseded = false;
    FailedLoad noLongerFailed; // freed after the lock

    for (;;)
    {
        if (reuseIndex < 0 && ! decoded)
        {
            if (! decodeFile (path, properties, force, buffer))
                return SlotLoad::failed;

            noteCacheFileWritten (slotId, buffer);
            decoded = true;
        }

        const juce::ScopedLock sl (context.sampleLock);

        // Decoded for a box that has gone meanwhile: the audio is dropped, after the lock.
        if (! isAskedFor (slotId, job))
        {
            superseded = true;
            break;
        }

        if (decoded)
        {
            reuseIndex = SampleBufferPool::store (context.sampleBuffers, buffer);
        }
        else if (reuseIndex = SampleBufferPool::findLive (context.sampleBuffers, hash); reuseIndex < 0)
        {
            // The shared entry was let go meanwhile: decode the file after all.
            continue;
        }

        if (! SampleBufferPool::contains (context.sampleBuffers, reuseIndex)
            || context.sampleBuffers[(size_t) reuseIndex].audio.getNumSamples() < 1)
            return SlotLoad::failed;

        const auto& landed = context.sampleBuffers[(size_t) reuseIndex];

        if (cutRead != nullptr && landed.cutShort)
            *cutRead = landed.cutFile;

        SampleData slot;
        slot.bufferIndex = reuseIndex;
        slot.end = landed.length;
        slot.id = slotId;
        const auto boxId = boxIdOfSlot (slotId);

        // Another load of the same id may have finished meanwhile: its slot is replaced, so
        // one id never has two slots.
        auto& slots = context.sampleSlots;
        auto existing = std::find_if (slots.begin(), slots.end(), [slotId] (const SampleData& s) { return s.id == slotId; });

        if (existing != slots.end())
        {
            *existing = slot;
            replaced = true;
        }
        else
        {
            slots.push_back (slot);
        }

        // A box's voice takes the gains and output of the box there as the audio lands, in the
        // same lock: a change of them made while the load ran is never undone by it.
        if (job != nullptr && boxId == slotId)
        {
            applyParamsLocked (slotId, BoxObjects::getBoxById (context.data, boxId));
            std::swap (failedLoads[(size_t) boxId], noLongerFailed);
        }

        break;
    }

    // The clean-ups read the boxes: on the message thread (at once when this is it).
    if (replaced)
    {
        boxEdits.then ([this]
        {
            context.removeUnusedSamples();
            context.removeUnusedBuffers();
        });
    }

    return superseded ? SlotLoad::superseded : SlotLoad::loaded;
}

bool SampleLoader::decodeFile (const juce::String& path, const juce::var& properties, bool force, SampleBuffer& buffer)
{
    if (stopRequested() || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);

    // Only a regular file: opening a FIFO or a device could block for ever.
    if (! DecodeLimits::isRegularFile (file))
        return false;

    setMessage (file.getFileName());
    setTitle ("Loading file");

    const bool hasTranspose = BoxObjects::hasKey (properties, id_transpose);
    const bool hasTempoRatio = BoxObjects::hasKey (properties, id_tempoRatio);
    const bool hasStretch = BoxObjects::hasKey (properties, id_stretch);
    const bool hasLpf = BoxObjects::hasKey (properties, id_lpf);
    const bool hasHpf = BoxObjects::hasKey (properties, id_hpf);
    const int lpf = hasLpf ? wholeNumber (properties[id_lpf]) : 0;
    const int hpf = hasHpf ? wholeNumber (properties[id_hpf]) : 0;
    const bool conversion = hasTranspose || hasTempoRatio;
    const auto filterMode = filterModeOf (hasLpf, hasHpf, lpf, hpf);
    // Held to the ranges of their controls: a crafted transposition of eight octaves would
    // keep the stretcher busy for minutes.
    const double ratio = BoxObjects::getTempoRatio (properties);
    const float transpose = (float) BoxObjects::getTranspose (properties);
    const double speed = hasStretch ? (double) properties[id_stretch] : 1.0;

    try
    {
        auto fileToRead = file;
        bool fromCache = false;
        juce::File cacheFile;

        if (conversion)
        {
            cacheFile = getTargetCacheFile (file, properties);

            if (force && cacheFile.existsAsFile())
                cacheFile.deleteFile();

            if (cacheFile.existsAsFile())
            {
                fileToRead = cacheFile;
                fromCache = true;
            }
        }

        double fileRate = 0.0;
        {
            const auto reader = DecodeLimits::openReader (formatManager, fileToRead);

            if (reader == nullptr)
                return false;

            // A header that claims more than the bounds allow is refused before reading; what
            // is really read is checked again after.
            const auto stagesFit = [&] (juce::int64 frames)
            {
                return DecodeLimits::stagesFit (frames, (int) reader->numChannels, reader->sampleRate,
                                                conversion && ! fromCache && std::isfinite (ratio) && ratio > 0.0 ? ratio : 1.0,
                                                hasStretch && std::isfinite (speed) && speed > 0.0 ? speed : 1.0, outputSampleRate.load());
            };

            if (! stagesFit (DecodeLimits::isUncompressed (*reader) ? DecodeLimits::framesToLoad (*reader, fileToRead.getSize())
                                                                    : reader->lengthInSamples))
                return false;

            if (stopRequested())
                return false;

            buffer.fromCache = fromCache;
            buffer.dspHash = getSampleDSPHash (path, properties, context.timeSigNumerator.load());
            buffer.numChannels = (int) reader->numChannels;
            auto tags = reader->metadataValues;

            if (! fromCache)
                MetadataWriter::readExtraTags (fileToRead, tags);

            readTags (buffer, tags);

            buffer.path = path;
            buffer.sampleRate = fileRate = reader->sampleRate;
            buffer.length = DecodeLimits::readWhole (*reader, fileToRead.getSize(), buffer.audio, [this] { return stopRequested(); });

            if (buffer.length <= 0 || ! stagesFit (buffer.length))
                return false;

            // What a file cut short (or still being written) holds: the box's load watches it.
            if (! fromCache && DecodeLimits::isCutShort (*reader, buffer.length))
            {
                buffer.cutShort = true;
                buffer.cutFile = FileStamp::of (path);
            }

            // A float file can hold NaN, infinities or magnitudes near the float maximum, of
            // which a stage's weighted sums make infinities: held before any stage.
            holdSamples (buffer);
        }

        if (stopRequested())
            return false;

        if (conversion && ! fromCache)
        {
            if (stopRequested())
                return false;

            // A ratio that is not a positive number would give no audio or an endless one.
            if (! std::isfinite (ratio) || ratio <= 0.0 || ! std::isfinite (transpose))
                return false;

            convertTempoAndTranspose (buffer, loopFillRatio (properties, ratio, buffer.length, buffer.sampleRate),
                                      transpose);

            if (stopRequested())
                return false;

            // Cached at the device's rate, so that the next load reads it as it plays.
            fileConvert (buffer, outputSampleRate.load());
            fileRate = buffer.sampleRate;

            if (stopRequested())
                return false;

            // A later load of the whole file may find the same file time: only a whole file's
            // conversion is kept.
            if (! buffer.cutShort)
                saveCacheData (buffer, file, properties);

            if (stopRequested())
                return false;
        }

        if (hasStretch)
        {
            if (! std::isfinite (speed) || speed <= 0.0)
                return false;

            stretchSample (buffer, speed);

            if (stopRequested())
                return false;
        }

        if (filterMode == lowPass || filterMode == bandPass)
            applyLowPassFilter (buffer, (float) (double) properties[id_lpf]);

        if (filterMode == highPass || filterMode == bandPass)
            applyHighPassFilter (buffer, (float) (double) properties[id_hpf]);

        if (filterMode == bandReject)
        {
            SampleBuffer low (buffer), high (buffer);
            applyLowPassFilter (low, (float) (double) properties[id_lpf]);
            applyHighPassFilter (high, (float) (double) properties[id_hpf]);

            // Every channel gets its own sum; a mono file fills its one channel.
            buffer.audio.clear();

            for (int ch = 0; ch < buffer.audio.getNumChannels(); ++ch)
            {
                buffer.audio.addFrom (ch, 0, low.audio, ch, 0, buffer.length);
                buffer.audio.addFrom (ch, 0, high.audio, ch, 0, buffer.length);
            }
        }

        if (stopRequested())
            return false;

        const double outputRate = outputSampleRate.load();

        if (outputRate != fileRate)
            fileConvert (buffer, outputRate);

        // Whatever the stages made of it, the sound holds only finite samples (the decode was
        // held already: a sound without stages needs no second pass).
        if ((conversion && ! fromCache) || hasStretch || filterMode != noFilter || outputRate != fileRate)
            holdSamples (buffer);

        // The stages above leave their work unfinished when asked to stop.
        if (stopRequested())
            return false;

        buffer.duration = buffer.length / outputRate;

        if (conversion)
            buffer.cacheFile = getTargetCacheFile (juce::File (path), properties).getFullPathName();

        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

double SampleLoader::loopFillRatio (const juce::var& properties, double ratio, int frames, double sampleRate) const
{
    // The original tempo is stored as a whole number (138 for a loop of 138.98 bpm, or 139 when
    // a file name rounded it up), so its ratio would leave the loop short of its bars. A loop
    // that is whole bars at a tempo less than one away from the stored one gets the ratio that
    // makes it fill its bars exactly.
    const int bars = BoxObjects::getLength (properties, 0);
    const int originalTempo = BoxObjects::getInt (properties, id_obpm, 0);
    const int beatsPerBar = context.timeSigNumerator.load();

    if (! BoxObjects::isType (properties, BoxType::loop) || bars < 1 || originalTempo < 1 || beatsPerBar < 1
        || frames < 1 || ! (sampleRate > 0.0) || ! std::isfinite (ratio) || ratio <= 0.0)
        return ratio;

    const double exactTempo = (double) bars * beatsPerBar * 60.0 * sampleRate / frames;

    if (! (std::abs (exactTempo - originalTempo) < 1.0))
        return ratio;

    // The frames the bars take at the new tempo, rounded; the ratio lands on them whatever
    // the rounding of the product that sizes the output.
    const double filled = std::round (frames * ratio * exactTempo / originalTempo);
    return (filled + 0.5) / frames;
}

int SampleLoader::getBarsNo (double bpm, double seconds, const SampleSettings& settings) const
{
    const int numerator = settings.timeSigNumerator;
    const double bars = std::round (seconds / (numerator * 60.0 / bpm));

    if (! std::isfinite (bars) || bars < 2.0)
        return 1;

    const int whole = (int) std::min (bars, (double) INT_MAX);

    switch (whole)
    {
        case 3:  return 2;
        case 5:  return 4;
        case 9:  return 8;
        case 13: return 12;
        case 17: return 16;
        default: return whole;
    }
}

//==============================================================================
SampleFile SampleLoader::parseSampleFile (const juce::File& file, int slotId)
{
    return parseSampleFile (file, slotId, SampleSettings::of (context.settings));
}

SampleFile SampleLoader::parseSampleFile (const juce::File& file, int slotId, const SampleSettings& settings,
                                          const BoxJob* job)
{
    const auto fullPath = file.getFullPathName();
    const auto shownPath = fullPath.replaceCharacter ('\\', '/');
    const auto fileName = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();
    const auto size = fullPath.isNotEmpty() ? std::max<juce::int64> (0, file.getSize()) : 0;
    const auto sizeText = juce::File::descriptionOfSizeInBytes (size);

    if (loadIntoSlot (fullPath, slotId, {}, false, job) != SlotLoad::loaded)
        return SampleFile ("The file '" + shownPath + "' cannot be loaded.");

    juce::String embeddedData, keySignature;
    int length = 0, acidTempo = 0;
    double duration = 0.0;
    {
        const juce::ScopedLock sl (context.sampleLock);
        const auto& slot = context.getSample (slotId);

        if (&slot == &context.dummySlot)
            return SampleFile ("The file '" + shownPath + "' was loaded but the sample record was not found.");

        if (! SampleBufferPool::contains (context.sampleBuffers, slot.bufferIndex))
            return SampleFile ("The file '" + shownPath + "' was loaded but its bufferID is invalid.");

        const auto& buffer = context.sampleBuffers[(size_t) slot.bufferIndex];

        if (buffer.path.isEmpty() || buffer.length == 0)
            return SampleFile ("The file '" + shownPath + "' was loaded but the buffer is empty.");

        length = buffer.length;
        duration = buffer.duration;
        acidTempo = buffer.acidTempo;
        embeddedData = buffer.embeddedData;
        keySignature = buffer.keySignature;
    }

    const int projectTempo = settings.bpm;
    const int bpm = (int) nameTools.getBpm (fullPath, duration, acidTempo, projectTempo);
    const int bars = getBarsNo (bpm, duration, settings);
    const auto info = nameTools.getNameInfo (fullPath, projectTempo);
    const int instrument = getInstrumentForType ((int) info.type);

    int key = 0;

    for (const auto& row : keyScaleNames)
    {
        if (row.value != 0 && info.key == row.text)
        {
            key = row.value;
            break;
        }
    }

    if (key == 0 && keySignature.isNotEmpty())
        key = cafKeySigToKeyScale (keySignature);

    SampleFile record (slotId, fullPath, fileName, extension, info.name, size, sizeText, (double) length, duration,
                       bpm, bpm, bars, acidTempo, info.group, info.color, info.icon, info.type != 22,
                       ! settings.isLoopOK (bpm, bars, duration), instrument, key);

    const auto description = MetadataWriter::parseMetadataJson (embeddedData);

    if (description.isObject())
    {
        MetadataWriter::applySampleFileOverrides (record, description);
        record.lengthMismatch = ! settings.isLoopOK (record.bpm, record.bars, record.seconds);
    }

    return record;
}
