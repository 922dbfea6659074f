/*
 * Two passes turn the open project into a folder that stands on its own. The first walks the boxes
 * by id, copies each loaded one's audio out of the shared buffers, applies the master volume,
 * writes and tags a WAV file, and notes in a map where it went. The second works on a clone of the
 * model: it points the exported boxes at their new files, makes the paths relative and puts the
 * result into the host's state text, which ProjectFile signs and zips. A box that fails is counted
 * and listed while the run goes on; a folder or project file that fails is reported in
 * Summary::problem.
 */
#include "project/ProjectExport.h"

#include "project/ProjectFile.h"
#include "project/ProjectHost.h"
#include "samples/MetadataWriter.h"
#include "samples/SampleHelpers.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "state/SafeJson.h"
#include "state/WholeFileWrite.h"

#include <cmath>
#include <map>
#include <memory>

namespace
{
const juce::String loopsFolder ("loops");
const juce::String oneShotsFolder ("one-shots");
constexpr int outputBufferSize = 32768;
constexpr int bitsPerSample = 24;
constexpr int defaultOriginalTempo = 120;

// What the first pass learned about one exported box.
struct ExportedBox
{
    juce::String relativePath; // "loops/Kick.wav"
    bool converted = false;    // its audio already carries the tempo change and transposition
};

// The audio of a box's voice slot, copied out under the sample lock.
struct BoxAudio
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 44100.0;
    bool converted = false;
};

// Copies instead of handing out a reference, so the lock is held only for the copy and not while
// the file is written. Returns false, with `out` untouched, when the box has no slot, its buffer
// index is not in the pool or the buffer is empty.
bool copyBoxAudio (Context& context, int boxId, BoxAudio& out)
{
    const juce::ScopedLock sl (context.sampleLock);

    const auto& slots = context.sampleSlots;
    const auto slot = std::find_if (slots.begin(), slots.end(), [boxId] (const SampleData& s) { return s.id == boxId; });

    if (slot == slots.end() || ! SampleBufferPool::contains (context.sampleBuffers, slot->bufferIndex))
        return false;

    const auto& buffer = context.sampleBuffers[(size_t) slot->bufferIndex];
    // The stated length and the allocated size can differ, and the smaller one keeps the copy in
    // range: a length of 48000 over 44100 allocated samples copies 44100.
    const int frames = juce::jmin (buffer.length, buffer.audio.getNumSamples());

    if (frames < 1 || buffer.audio.getNumChannels() < 1)
        return false;

    out.audio.setSize (buffer.audio.getNumChannels(), frames);

    for (int ch = 0; ch < buffer.audio.getNumChannels(); ++ch)
        out.audio.copyFrom (ch, 0, buffer.audio, ch, 0, frames);

    out.sampleRate = buffer.sampleRate;

    // A converted load (fresh or from the cache) names its cache file.
    out.converted = buffer.fromCache || buffer.cacheFile.isNotEmpty();
    return true;
}

// The file name without extension of a stored path, on any system's separators.
juce::String baseNameOf (const juce::String& path)
{
    const auto name = path.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
    const auto dot = name.lastIndexOfChar ('.');

    // Only a dot after the first character starts an extension: "Kick.v2.wav" gives "Kick.v2",
    // while ".kick" and a name without a dot stay whole.
    return dot > 0 ? name.substring (0, dot) : name;
}

// The first "name.wav", "name_2.wav", ... that nothing in the folder uses.
juce::String freeName (const juce::File& folder, const juce::String& base)
{
    auto name = base;

    // Files written earlier in the same run count as well, so two boxes playing one sample get
    // "Kick" and "Kick_2" and neither overwrites the other.
    for (int n = 2; folder.getChildFile (name + ".wav").exists(); ++n)
        name = base + "_" + juce::String (n);

    return name;
}

// Written whole beside its name and renamed into place, or not at all: a full disk leaves no
// cut file in the export.
juce::Result writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    WholeFileWrite whole (file);
    {
        // This inner scope must close before commit() below: destroying the writer completes the
        // WAV header and closes the stream, and only then may the file be renamed.
        auto stream = whole.createStream (outputBufferSize);

        if (stream == nullptr)
            return whole.finish();

        juce::WavAudioFormat wav;
        // A null writer has not taken the stream over, so `stream` keeps ownership until the check
        // below has passed.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) audio.getNumChannels(),
                                                                              bitsPerSample, {}, 0));
        if (writer == nullptr)
            return juce::Result::fail ("The audio cannot be written as a WAV file.");

        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        {
            // The writer goes first so that its stream is closed when finish() is asked. An error
            // from finish() is returned in preference to the general message below.
            writer.reset();

            if (const auto result = whole.finish(); result.failed())
                return result;

            return juce::Result::fail ("The audio could not be written.");
        }
    }

    return whole.commit();
}

// The tempo keys of a box whose audio is written already converted: the exported file
// plays at the new tempo with its pitch, so nothing is to be converted again.
void settleConversion (const juce::var& box, bool loop, bool setBpm)
{
    auto* object = box.getDynamicObject();

    if (object == nullptr)
        return;

    if (loop && object->hasProperty (id_tempoRatio))
    {
        const double ratio = BoxObjects::getTempoRatio (box);

        // A ratio of 1 changes nothing, and zero, negative or NaN ratios never reach the division.
        // With an original tempo of 120 and a ratio of 1.5 the new tempo is 80.
        if (ratio > 0.0 && ratio != 1.0)
        {
            const auto tempo = ProjectExport::convertedTempo (BoxObjects::getInt (box, id_obpm, defaultOriginalTempo), ratio);
            object->setProperty (id_obpm, tempo);

            if (setBpm)
                object->setProperty (id_bpm, tempo);
        }
    }

    // Both keys go whatever happened above, for one-shots too. A second call on the same object
    // therefore finds no ratio and changes nothing.
    object->removeProperty (id_tempoRatio);
    object->removeProperty (id_transpose);
}

juce::Result makeFolder (const juce::File& folder)
{
    // An existing folder is accepted as it is, so a project can be exported into the same place
    // again; freeName then keeps the new WAV files apart from the old.
    if (folder.isDirectory())
        return juce::Result::ok();

    const auto made = folder.createDirectory();

    if (made.failed() || ! folder.isDirectory())
        return juce::Result::fail ("The folder '" + folder.getFullPathName() + "' could not be created: "
                                   + made.getErrorMessage());

    return juce::Result::ok();
}
} // namespace

bool ProjectExport::isUsableName (const juce::String& projectName)
{
    return projectName.trim().isNotEmpty() && projectName != "." && projectName != ".."
        && ! projectName.containsAnyOf ("/\\");
}

int ProjectExport::convertedTempo (int tempo, double ratio)
{
    // In the default rounding mode 125 / 2 = 62.5 gives 62 and 127 / 2 = 63.5 gives 64. The ratio
    // must not be zero, which settleConversion checks before calling.
    return juce::jlimit (-1000000, 1000000, (int) std::nearbyint ((double) tempo / ratio));
}

ProjectExport::Summary ProjectExport::run (ProjectHost& host, const juce::File& folder, const juce::String& projectFileName)
{
    auto& context = host.getContext();
    auto& settings = context.settings;
    Summary summary;

    for (const auto& f : { folder, folder.getChildFile (loopsFolder), folder.getChildFile (oneShotsFolder) })
    {
        // The project folder comes first, then its two subfolders. The first failure ends the run
        // before any audio is written.
        if (summary.problem = makeFolder (f); summary.problem.failed())
            return summary;
    }

    const auto masterGain = (float) SafeJson::toInt (settings.getProperty (id_sampleMasterVol, 100)) / 100.0f;
    // The volume is a whole percentage, so 99 gives 0.99, which is 0.01 away from 1 and gets
    // applied. At 100 the samples are written unscaled.
    const bool applyGain = std::abs (masterGain - 1.0f) >= 0.001f;
    SampleHelpers helpers (context);
    std::map<int, ExportedBox> exported;

    for (int id = 1; id <= numProjectBoxes; ++id)
    {
        const auto box = BoxObjects::getBoxById (context.data, id);
        const bool loop = BoxObjects::isType (box, BoxType::loop);

        // Boxes skipped here, or below for want of a path or loaded audio, count neither as
        // exported nor as failed. They stay in the exported model.
        if (! (loop || BoxObjects::isType (box, BoxType::sample)) || BoxObjects::getFlag (box, id_error))
            continue;

        const auto stored = box[id_filePath].toString();
        BoxAudio source;

        if (stored.isEmpty() || ! copyBoxAudio (context, id, source))
            continue;

        const auto& subfolder = loop ? loopsFolder : oneShotsFolder;
        const auto target = folder.getChildFile (subfolder);

        auto base = baseNameOf (helpers.getFileFullPath (stored));

        if (base.isEmpty())
            base = baseNameOf (stored);

        // baseNameOf can leave nothing usable: a path ending in a separator gives an empty name,
        // and "..." gives "..". Box 17 is then named "Box 17".
        if (base.isEmpty() || base == "." || base == "..")
            base = "Box " + juce::String (id);

        const auto name = freeName (target, base);
        const auto file = target.getChildFile (name + ".wav");

        if (applyGain)
            source.audio.applyGain (masterGain);

        if (const auto written = writeWav (file, source.audio, source.sampleRate); written.failed())
        {
            // The box stays out of `exported`, so the second pass does not point it at a file that
            // was never completed.
            ++summary.failed;
            summary.errors.add (subfolder + "/" + name + ".wav: " + written.getErrorMessage());
            continue;
        }

        // Tags go only into the new file.
        const auto description = box.clone();

        // settleConversion edits its object in place, hence the clone: given `box` itself, it
        // would strip the keys from the open project.
        if (source.converted)
            settleConversion (description, loop, false);

        MetadataWriter::writeMetadata (file.getFullPathName(), description, loop);

        exported[id] = { subfolder + "/" + name + ".wav", source.converted };
        ++summary.exported;
    }

    // The exported project: a copy of the model with every path relative to the new folder.
    const auto model = context.data.clone();
    const auto liveFolder = settings.getProperty (id_docFolder).toString();

    // Must run before the exported boxes get their new paths, or "loops/Kick.wav" would be
    // anchored in the live folder too.
    if ((bool) settings.getProperty (id_relativePaths, false) && juce::File::isAbsolutePath (liveFolder))
        Context::rewriteStoredPaths (model, juce::File (liveFolder), false);

    for (const auto& [id, entry] : exported)
    {
        const auto box = BoxObjects::getBoxById (model, id);
        box.getDynamicObject()->setProperty (id_filePath, entry.relativePath);

        if (entry.converted)
            settleConversion (box, BoxObjects::isType (box, BoxType::loop), true);
    }

    Context::rewriteStoredPaths (model, folder, true);

    const auto xml = juce::XmlDocument::parse (host.getSaveData (true));

    if (xml == nullptr)
    {
        summary.problem = juce::Result::fail ("The project could not be prepared for the export.");
        return summary;
    }

    xml->setAttribute (id_data.toString(), juce::JSON::toString (model, false, 15));
    // The folder and the relative flag have to agree with the paths just written, which mean
    // something only against this folder.
    xml->setAttribute (id_docFolder.toString(), folder.getFullPathName());
    xml->setAttribute (id_relativePaths.toString(), 1);

    // The exported files carry the master volume already.
    if (xml->hasAttribute (id_sampleMasterVol.toString()))
        xml->setAttribute (id_sampleMasterVol.toString(), 100);

    // Unlike the WAV files, the project file takes no free name: a file already there under this
    // name is replaced.
    const auto saved = ProjectFile::write (folder.getChildFile (projectFileName), xml->toString(), context.encryption);

    if (saved.failed())
        summary.problem = juce::Result::fail ((summary.failed > 0 ? "The project file could not be saved.\n"
                                                                  : "The files were exported, but the project file could not be saved.\n")
                                              + saved.getErrorMessage());

    return summary;
}
