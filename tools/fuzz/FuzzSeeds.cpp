// Writes each fuzz target's starting corpus with the program's own writers:
//   velmor_fuzz_seeds <folder>   makes <folder>/<target>/ for every target.

#include "analysis/MediaDatabase.h"
#include "app/SingleInstance.h"
#include "project/StateText.h"
#include "beats/BuiltInData.h"
#include "project/ProjectFile.h"
#include "project/RenderFileWriter.h"
#include "project/RenderSource.h"
#include "samples/AudioFormats.h"
#include "samples/MetadataWriter.h"
#include "state/BoxObjects.h"
#include "state/Config.h"
#include "state/Encryption.h"
#include "state/ProgramData.h"
#include "state/SafeJson.h"
#include "support/HostileHeaders.h"
#include "support/TestHome.h"

#include <cmath>
#include <iostream>

namespace
{
// A target gets seeds from several places here, so this may run more than once for one folder;
// createDirectory leaves an existing folder and its contents as they are.
juce::File folderFor (const juce::File& root, const char* target)
{
    auto folder = root.getChildFile (target);
    folder.createDirectory();
    return folder;
}

// Writes `prefix` and then the whole of `file` as one seed. The audio targets take the first byte
// of their input as the format and the rest as the file, so their seeds pass a prefix of one byte;
// the config seed passes none and is a plain copy.
void copyInto (const juce::File& file, const juce::File& folder, const juce::String& name, const juce::MemoryBlock& prefix = {})
{
    juce::MemoryBlock bytes (prefix);
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    bytes.append (content.getData(), content.getSize());
    folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
}

// Only the name depends on `loop`; tempo, length, key and group are the same for both. The
// returned var holds a reference to the object, which is deleted with the last var that refers to
// it.
juce::var box (bool loop)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", loop ? "Funk Groove 96" : "Kick");
    object->setProperty ("obpm", 96);
    object->setProperty ("length", 2);
    object->setProperty ("key", 21);
    object->setProperty ("group", 3);
    return juce::var (object);
}

// Channel n (from 0) carries a sine of 220 * (n + 1) Hz, so a stereo tone has 220 Hz on the left
// and 440 Hz on the right and mixed-up channels would show. The level starts at 0.4 and decays to
// about 0.02 (e^-3 of it) by the last frame, so no sample clips.
juce::AudioBuffer<float> tone (int channels, int frames, double rate)
{
    juce::AudioBuffer<float> audio (channels, frames);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (ch + 1) * i / rate)
                                        * (float) std::exp (-3.0 * i / frames));

    return audio;
}

// A tone written to `file` by the format its extension names; false when none writes it.
bool writeTone (juce::AudioFormatManager& formats, const juce::File& file, int channels, double rate, int bits, int quality,
                int frames)
{
    // A FileOutputStream opened on an existing file appends to it. audioSeeds writes the mono and
    // the stereo tone of a format to the same scratch name, so without this the second would
    // follow the first in one file.
    file.deleteFile();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    // createWriterFor takes a raw pointer, and the writer owns the stream only if one is made.
    // Until then the unique_ptr keeps it, so the early return below still closes and deletes it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, quality));

    if (writer == nullptr)
        return false;

    // The writer now deletes the stream, so the unique_ptr has to let go or it would be deleted
    // twice.
    stream.release();
    const auto audio = tone (channels, frames, rate);
    // The file is complete only when the writer is destroyed on return, as that is when the sizes
    // in its header are final and the stream is flushed. Callers may therefore read the file as
    // soon as this returns true.
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return true;
}

// Fills the folders of three targets. Seeds go to `out` first, those that are WAV or AIFF variants
// of interest also to `headers`, and the tag write's seeds are taken from `out` at the very end,
// so a new kind of seed belongs before that last step.
void audioSeeds (const juce::File& root, const juce::File& scratch)
{
    const auto out = folderFor (root, "audio_file_fuzzer");
    juce::AudioFormatManager formats;
    AudioFormats::registerAll (formats);
    // The position in this list is the format byte put in front of the seed: 0 WAV, 1 AIFF, 2
    // FLAC, 3 Ogg. Reordering it would label the files wrongly, and index 3 also selects the Ogg
    // settings below.
    const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg" };

    for (int e = 0; e < 4; ++e)
    {
        for (const int channels : { 1, 2 })
        {
            // Mono goes with 22050 Hz and 16 bits, stereo with 44100 Hz and 24 bits, so two files
            // per format cover both. Ogg is asked for with 16 bits in either case.
            const double rate = channels == 1 ? 22050.0 : 44100.0;
            const auto file = scratch.getChildFile (juce::String ("seed") + extensions[e]);

            // The cast binds before the division, so the length is a whole number of frames, a
            // quarter of a second: 22050 / 4 gives 5512 and 44100 / 4 gives 11025. A format that
            // cannot write the tone is passed over before anything tries to tag its file.
            if (! writeTone (formats, file, channels, rate, e == 3 ? 16 : (channels == 1 ? 16 : 24), e == 3 ? 4 : 0, (int) rate / 4))
                continue;

            // The tag writer's own output: descriptions, acid chunk and comments.
            MetadataWriter::writeMetadata (file.getFullPathName(), box (channels == 2), channels == 2);
            const char prefix = (char) e;
            // Names come out as "1ch.wav" or "2ch.flac". The "2ch" start is what the tag write
            // step looks for when it picks the files to store as loops too, so the two must change
            // together.
            copyInto (file, out, juce::String (channels) + "ch" + extensions[e], juce::MemoryBlock (&prefix, 1));
        }
    }

    // Headers a reader could hang on or read nothing useful from, for this target and the
    // one for the checks before a read (whose first byte picks WAV or AIFF alike).
    const auto headers = folderFor (root, "audio_header_fuzzer");
    // `format` is the byte copied in front of the contents: 1 for the AIFF entries and 0 for the
    // WAV ones. It has to agree with the bytes beside it, as nothing here derives it from the
    // name.
    const struct { const char* name; char format; juce::MemoryBlock bytes; } hostile[] {
        { "wide.aif", 1, velmor::test::aiffBytes (2, 23312, 100, 4000) },
        { "odd.aif", 1, velmor::test::aiffBytes (1, 12, 100, 400) },
        { "plain.aif", 1, velmor::test::aiffBytes (2, 16, 100, 400) },
        { "channels.wav", 0, velmor::test::wavBytes (2000, 32, 4, 32000) },
        { "many.wav", 0, velmor::test::wavBytes (300, 16, 10, 6000) },
        { "claim.wav", 0, velmor::test::wavBytes (2, 16, 250000000, 10000) },
        { "cut.wav", 0, velmor::test::wavBytes (2, 16, 2000, 6000) },
    };

    for (const auto& h : hostile)
    {
        const auto file = scratch.getChildFile (h.name);
        file.replaceWithData (h.bytes.getData(), h.bytes.getSize());
        copyInto (file, out, h.name, juce::MemoryBlock (&h.format, 1));
        copyInto (file, headers, h.name, juce::MemoryBlock (&h.format, 1));
    }

    // A float WAV and a rendered MP3.
    const auto audio = tone (2, 11025, 44100.0);

    for (const auto* name : { "render.wav", "render.mp3" })
    {
        RenderBufferSource source (audio, 44100.0);
        const auto file = scratch.getChildFile (name);

        // write returns an error text, so an empty one means the file is there. A render that
        // fails adds no seed and the rest goes on.
        if (RenderFileWriter::write (source, file, 128).isEmpty())
        {
            // MP3 has the format byte 4, one past the four formats the tag write takes, which is
            // why that step leaves this seed out.
            const char prefix = juce::String (name).endsWith ("mp3") ? (char) 4 : (char) 0;
            copyInto (file, out, name, juce::MemoryBlock (&prefix, 1));
        }
    }

    // Tags that claim one size where TagLib reads another, or hold frames it inflates, on either
    // side of the target's tag limit (16 KiB); the AIFF forms for the checks before a read too.
    {
        // The two carriers are 441 frames long, 10 ms at 44100 Hz, so the tags make up most of a
        // crafted file. If either cannot be written or read back, none of the crafted seeds are
        // made.
        const auto aiffFile = scratch.getChildFile ("plain.aiff"), flacFile = scratch.getChildFile ("plain.flac");
        juce::MemoryBlock aiff, flac;

        if (writeTone (formats, aiffFile, 2, 44100.0, 16, 0, 441) && writeTone (formats, flacFile, 2, 44100.0, 16, 0, 441)
            && aiffFile.loadFileAsData (aiff) && flacFile.loadFileAsData (flac))
        {
            // 12 << 10 is 12288 bytes and 24 << 10 is 24576, one below and one above the limit of
            // 16384.
            for (const int tagBytes : { 12 << 10, 24 << 10 })
            {
                // The count starts again for each tag size. The size is part of the name, as in
                // "crafted-tags-12k-1.aif", so the two rounds do not overwrite each other.
                int n = 0;

                for (const auto& crafted : velmor::test::bytes::craftedTagFiles (aiff, flac, tagBytes))
                {
                    const bool isAiff = juce::String (crafted.extension) == ".aif";
                    const juce::uint8 format = isAiff ? 1 : 2;
                    const auto name = "crafted-tags-" + juce::String (tagBytes >> 10) + "k-" + juce::String (++n) + crafted.extension;
                    const auto bytes = velmor::test::bytes::join ({ { &format, 1 }, crafted.bytes });
                    out.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());

                    // The header target's first byte tells only WAV from AIFF, so the FLAC files
                    // would be of no use to it.
                    if (isAiff)
                        headers.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
                }
            }
        }
    }

    // The chunks JUCE's readers know, as its writers make them: broadcast, sampler, cue and
    // label chunks in a WAV, markers, comments and an instrument in an AIFF.
    {
        // The fixed time of 0 and the fixed texts keep the seed's contents the same from one run
        // to the next.
        juce::StringPairArray tags (juce::WavAudioFormat::createBWAVMetadata ("seed", "Velmor", "ref", juce::Time (0), 0, "x"));
        // The writers find numbered entries by counting from 0 up to the matching "Num..." value,
        // so an entry past its count would be left out. Raise the count along with any entry added
        // here.
        tags.set ("NumCuePoints", "2");
        tags.set ("Cue0Identifier", "1");
        tags.set ("Cue0Offset", "100");
        tags.set ("Cue1Identifier", "2");
        tags.set ("Cue1Offset", "2000");
        tags.set ("NumCueLabels", "2");
        // A label belongs to the cue with the same identifier, not the same index: label 0 names
        // identifier 1, which is Cue0 at frame 100.
        tags.set ("CueLabel0Identifier", "1");
        tags.set ("CueLabel0Text", "start");
        tags.set ("CueLabel1Identifier", "2");
        tags.set ("CueLabel1Text", "end");
        tags.set ("NumCueNotes", "1");
        tags.set ("CueNote0Identifier", "1");
        tags.set ("CueNote0Text", "a note");
        tags.set ("CueNote0TimeStamp", "5");
        tags.set ("MidiUnityNote", "60");
        tags.set ("NumSampleLoops", "1");
        tags.set ("Loop0Start", "0");
        // The loop end at 1000 and the later cue at 2000 both lie inside the 4410 frames of the
        // sound written below.
        tags.set ("Loop0End", "1000");
        tags.set (juce::WavAudioFormat::acidTempo, "96");
        tags.set (juce::WavAudioFormat::acidBeats, "8");
        tags.set (juce::WavAudioFormat::riffInfoSoftware, MetadataWriter::buildDescription (box (true), true));
        const auto sound = tone (2, 4410, 44100.0);

        for (const auto* name : { "chunks.wav", "chunks.aiff" })
        {
            const auto file = scratch.getChildFile (name);
            file.deleteFile();
            auto* format = formats.findFormatForFileExtension (file.getFileExtension());
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            // Both formats get the same tag set, and each writer uses the keys it knows.
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), 44100.0, 2, 16, tags, 0));

            if (writer == nullptr)
                continue;

            stream.release();
            writer->writeFromAudioSampleBuffer (sound, 0, sound.getNumSamples());
            // The writer must be gone before copyInto reads the file. Here it would otherwise live
            // to the end of the loop body, and the copy could miss buffered data and the final
            // header sizes.
            writer.reset();
            const char prefix = juce::String (name).endsWith ("aiff") ? (char) 1 : (char) 0;
            copyInto (file, out, name, juce::MemoryBlock (&prefix, 1));
            copyInto (file, headers, name, juce::MemoryBlock (&prefix, 1));
        }
    }

    // Forms the writers do not make: RF64 with its tags after the audio, XML chunks, a
    // little-endian AIFC.
    {
        using namespace velmor::test::bytes;
        // 2000 samples of 16 bits are 4000 bytes, or 1000 stereo frames, the frame count that the
        // AIFF forms below state in their COMM chunks. writeShort stores the low byte first, as
        // WAV and "sowt" need.
        juce::MemoryOutputStream pcm;

        for (int i = 0; i < 2000; ++i)
            pcm.writeShort ((short) (8000.0 * std::sin (i * 0.05)));

        const auto samples = pcm.getMemoryBlock();
        const auto description = MetadataWriter::buildDescription (box (true), true);
        const auto info = wavChunk ("LIST", join ({ text ("INFO"), wavChunk ("ISFT", text (description.toRawUTF8())) }));
        // Root note 60, 8 beats in 4/4 at 96 bpm.
        const auto acid = wavChunk ("acid", join ({ le32 (2), le16 (60), le16 (0), zeros (4), le32 (8), le16 (4), le16 (4), le32 (0x42c00000) }));
        const auto format = wavChunk ("fmt ", wavFormatBody (2, 16));
        // The same wave with the high byte first, the order a plain AIFF holds its samples in.
        juce::MemoryOutputStream bigEndian;

        for (int i = 0; i < 2000; ++i)
            bigEndian.writeShortBigEndian ((short) (8000.0 * std::sin (i * 0.05)));

        // In RF64 a 32-bit size of 0xffffffff means that the real one is stored elsewhere, so
        // rf64File is handed the 4000 bytes separately. The eight zeros that open each SSND chunk
        // are its offset and block size. In "be.aif" the last be16 (4) is the length of "note".
        const struct { const char* name; char format; juce::MemoryBlock bytes; } forms[] {
            { "rf64.wav", 0, rf64File (join ({ format, wavChunk ("data", samples, 0xffffffff), info, acid }), samples.getSize()) },
            { "xml.wav", 0, riffFile (join ({ format, wavChunk ("iXML", text ("<BWFXML><IXML_VERSION>1.5</IXML_VERSION><PROJECT>Seed</PROJECT></BWFXML>")),
                                              wavChunk ("axml", text ("<ebuCore><title>Seed</title></ebuCore>")), wavChunk ("data", samples) })) },
            { "sowt.aif", 1, formFile (join ({ aiffChunk ("COMM", join ({ aiffCommonBody (2, 1000, 16), text ("sowt"), zeros (2) })),
                                               aiffChunk ("MARK", join ({ be16 (1), be16 (1), be32 (10), text ("\x03cue") })),
                                               aiffChunk ("SSND", join ({ zeros (8), samples })) }), "AIFC") },
            { "be.aif", 1, formFile (join ({ aiffChunk ("COMM", aiffCommonBody (2, 1000, 16)),
                                             aiffChunk ("SSND", join ({ zeros (8), bigEndian.getMemoryBlock() })),
                                             aiffChunk ("COMT", join ({ be16 (1), be32 (0), be16 (0), be16 (4), text ("note") })) })) },
        };

        for (const auto& f : forms)
        {
            const auto file = scratch.getChildFile (f.name);
            file.replaceWithData (f.bytes.getData(), f.bytes.getSize());
            copyInto (file, out, f.name, juce::MemoryBlock (&f.format, 1));
            copyInto (file, headers, f.name, juce::MemoryBlock (&f.format, 1));
        }
    }

    // The tag write takes the same files (its first byte picks WAV, AIFF, FLAC or Ogg alike),
    // the tone files also as loops (bit 2).
    const auto tagWrite = folderFor (root, "tag_write_fuzzer");

    // Lists `out` as it stands now, with the seeds of the steps above in it. The format byte is
    // already in front of each, so they are copied unchanged.
    for (const auto& seed : out.findChildFiles (juce::File::findFiles, false))
    {
        juce::MemoryBlock bytes;

        // The emptiness check has to come before the first byte is read. The cast matters where
        // char is signed: a byte of 0x80 or more would be negative there and pass as a format of 3
        // or less.
        if (! seed.loadFileAsData (bytes) || bytes.isEmpty() || (juce::uint8) bytes[0] > 3)
            continue;

        tagWrite.getChildFile (seed.getFileName()).replaceWithData (bytes.getData(), bytes.getSize());

        if (seed.getFileName().startsWith ("2ch"))
        {
            // The low two bits still pick the format: 0 becomes 4 for WAV, and 3 becomes 7 for
            // Ogg. Only the stereo tones are doubled, the ones that were also tagged as loops when
            // they were made.
            bytes[0] = (char) (bytes[0] | 4);
            tagWrite.getChildFile ("loop-" + seed.getFileName()).replaceWithData (bytes.getData(), bytes.getSize());
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: velmor_fuzz_seeds <folder>\n";
        return 2;
    }

    // Declared ahead of the program's own parts, so that it is in place before they are built and,
    // as locals go in reverse order, still there when they are destroyed.
    const velmor::test::ScopedTempHome home;
    // A relative argument is taken from the current folder, while getChildFile uses an absolute
    // path as it is.
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    root.createDirectory();
    // Half-made files are built here, outside `root`, so that the targets' folders receive
    // finished seeds only.
    const velmor::test::ScopedTempFolder scratchFolder ("velmor-fuzz-seeds");
    const auto& scratch = scratchFolder.getFolder();

    // Project files and state text: the default project, and one with boxes.
    auto model = ProgramData::createDefault();
    juce::ValueTree settings ("settings");
    settings.setProperty ("bpm", 96, nullptr);
    const auto state = StateText::write (model, settings, { "bpm" });
    folderFor (root, "state_text_fuzzer").getChildFile ("default.xml").replaceWithText (state);
    // The same text serves two targets: as it is for the state text, and wrapped by ProjectFile
    // with a default Encryption for the project file.
    ProjectFile::write (folderFor (root, "project_file_fuzzer").getChildFile ("default.vlm"), state, Encryption());

    {
        // A loop and a sample whose files exist, one whose file is gone, a beat, a tempo box
        // and an arrangement; relative paths, a theme and a time signature among the settings.
        // Their audio stays beside the targets' folders, where the fuzzer's boxes load it.
        const auto audioFolder = folderFor (root, "audio");
        const auto loopFile = audioFolder.getChildFile ("Funk Groove 96.wav");
        // The ampersand and angle brackets are characters XML has to escape, so this box's name on
        // disk puts them into the state text by way of its path.
        const auto sampleFile = audioFolder.getChildFile ("Kick & <Snare>.wav");

        for (const auto& [file, rate] : { std::pair { loopFile, 44100.0 }, std::pair { sampleFile, 22050.0 } })
        {
            juce::WavAudioFormat wav;
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));

            if (writer != nullptr)
            {
                stream.release();
                // An eighth of a second, cast before the division: 5512 frames at 44100 Hz and
                // 2756 at 22050 Hz.
                const auto audio = tone (2, (int) rate / 8, rate);
                writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            }
        }

        // A default project of its own, because vars share the objects they refer to and `model`
        // is still to be written as the JSON target's default model.
        auto boxes = ProgramData::createDefault();
        // Overwrites the given properties of the box with this id and leaves its others at their
        // defaults. An id that yields no object is passed over without a message, so a wrong one
        // simply leaves its box out of the seed.
        const auto set = [&boxes] (int id, std::initializer_list<std::pair<const char*, juce::var>> properties)
        {
            if (auto* object = BoxObjects::getBoxById (boxes, id).getDynamicObject())
                for (const auto& [name, value] : properties)
                    object->setProperty (name, value);
        };

        set (1, { { "type", 6 }, { "name", "Funk Groove 96" }, { "filePath", loopFile.getFullPathName() }, { "obpm", 96 },
                  { "length", 2 }, { "group", 3 }, { "tempoRatio", 1.25 }, { "lpf", 4000 } });
        // Here hpf lies above lpf, 200 against 100, so the two cross over; the loop in box 1 sets
        // lpf alone.
        set (2, { { "type", 5 }, { "name", "Kick" }, { "filePath", sampleFile.getFullPathName() }, { "group", 2 },
                  { "stretch", 0.5 }, { "hpf", 200 }, { "lpf", 100 } });
        // Nothing here writes "gone.wav", so the path points into a folder that exists but at a
        // file that does not.
        set (3, { { "type", 5 }, { "name", "Gone" }, { "filePath", audioFolder.getChildFile ("gone.wav").getFullPathName() } });
        set (4, { { "type", 2 }, { "name", "Beat" }, { "group", 1 } });
        set (5, { { "type", 7 }, { "name", "Tempo" }, { "bpm", 128 } });
        // The one path that is not absolute, to go with the relativePaths setting below. It also
        // brings in a negative transpose.
        set (70, { { "type", 6 }, { "name", "Page 2 loop" }, { "filePath", "relative/loop.wav" }, { "transpose", -3 } });
        // Three entries of different shape: one with only "l", one with only "s", and one with
        // neither.
        boxes.getDynamicObject()->setProperty ("timeline", SafeJson::parse (R"([{"l":[1,0,0,0,0,0,0,0]},{"s":[{"i":2,"s":0.5}]},{}])"));

        juce::ValueTree withBoxes ("settings");
        withBoxes.setProperty ("bpm", 121.5, nullptr);
        withBoxes.setProperty ("timeSigNumerator", 3, nullptr);
        withBoxes.setProperty ("relativePaths", true, nullptr);
        withBoxes.setProperty ("theme", "Dark", nullptr);
        // The names listed are the four properties set on the tree above; the default project
        // lists its single "bpm" in the same way.
        const auto boxState = StateText::write (boxes, withBoxes, { "bpm", "timeSigNumerator", "relativePaths", "theme" });
        folderFor (root, "state_text_fuzzer").getChildFile ("boxes.xml").replaceWithText (boxState);
        ProjectFile::write (folderFor (root, "project_file_fuzzer").getChildFile ("boxes.vlm"), boxState, Encryption());
    }

    // Project models: an arrangement with numbers far outside the int range, and settings
    // beyond their editors' ranges.
    folderFor (root, "project_model_fuzzer").getChildFile ("model.json").replaceWithText (
        R"({"timeline":[{"l":[1e300,-1,3e9,"99999999999999",1]},{"s":[{"i":1,"s":0.5}]},{}],)"
        R"("boxes":[{"type":6,"length":2,"obpm":121}],"minTimelineLen":100000,"bpm":1e9,)"
        R"("timeSigNumerator":0,"timelineStart":-1,"timelineEnd":1e300,"row":1,"group":2,"box":1,"length":4})");

    // JSON: the built-in catalogues, a project model, a tag description.
    const auto json = folderFor (root, "json_fuzzer");
    json.getChildFile ("model.json").replaceWithText (juce::JSON::toString (model, true));
    json.getChildFile ("description.json").replaceWithText (MetadataWriter::buildDescription (box (true), true));
    json.getChildFile ("keymaps.json").replaceWithText (BuiltInData::keyMapsJson);
    json.getChildFile ("collections.json").replaceWithText (BuiltInData::defaultCollectionsJson);
    // 123456789012345678 fits 64 bits but not 32, and a double cannot hold it exactly, so it shows
    // which type a parser picks. The minus sign appears before a whole number, in an exponent,
    // before zero and inside a string.
    json.getChildFile ("numbers.json").replaceWithText ("[-1, 2.5e-3, -0, 123456789012345678, \"a-\"]");

    // The settings file as the program writes it, with values that need quoting.
    {
        const auto configHome = scratch.getChildFile ("config");
        configHome.createDirectory();
        Config config (configHome);
        config.theme = "Dark";
        // The spaces at both ends would be lost to a reader that trims unquoted values.
        config.lastLoopFolder = " /music/loops ";
        config.lastSampleFolder = "\"quoted\"";
        config.mediaExplorerFolders = "/a;/b";
        config.saveConfig();
        // The copy comes after saveConfig, which writes the file. No prefix is given, as this
        // target's input is the file alone.
        copyInto (config.iniFile, folderFor (root, "config_fuzzer"), "config.ini");
    }

    // The media database with a few records.
    {
        MediaDatabase db;
        MediaDatabase::Record record;
        record.data.parsed = true;
        record.data.name = "Kick";
        record.data.bpm = 120;
        record.data.key = "Am";
        record.modTimeMs = 1234567;
        db.store ("/music/kick.wav", record);
        record.data.isLoop = true;
        // The same record goes in under a second path with only isLoop changed, so name, tempo,
        // key and time are those of the first.
        db.store ("/music/loops/funk 96.wav", record);
        db.markFolderScanned ("/music");
        db.save (folderFor (root, "media_database_fuzzer").getChildFile ("mediadb.bin"));
    }

    audioSeeds (root, scratch);

    // The update check's reply as the maker's service sends it, and one whose body fills the
    // 64 KB the check reads.
    const auto replies = folderFor (root, "update_reply_fuzzer");
    replies.getChildFile ("reply.http").replaceWithText (
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 34\r\n\r\n"
        "{\"version\":\"1.2.0\",\"versionNo\":1}");
    {
        // The text around the filler is 44 characters long, so 65536 - 48 = 65488 times "x" makes
        // a body of 65532 bytes, just under 65536.
        const auto body = "{\"version\":\"1.2.0\",\"versionNo\":1,\"notes\":\"" + juce::String::repeatedString ("x", 65536 - 48) + "\"}";
        // length() counts characters, which equals the byte count that Content-Length needs
        // because the body is plain ASCII.
        replies.getChildFile ("full.http").replaceWithText (
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + juce::String (body.length()) + "\r\n\r\n" + body);
    }

    // A later launch's command line, and a message as long as the instance takes.
    const auto launches = folderFor (root, "single_instance_fuzzer");
    launches.getChildFile ("launch.txt").replaceWithText ("/home/me/Songs/Live Set.vlm");
    // "Songs/" is 6 characters, and the leading slash and "a.vlm" add 6 more. With the division
    // rounding down, the path ends 2 to 7 bytes below maxMessageBytes, whatever that is set to.
    launches.getChildFile ("longest.txt").replaceWithText ("/" + juce::String::repeatedString ("Songs/", (SingleInstance::maxMessageBytes - 8) / 6) + "a.vlm");

    // Controller MIDI: pad presses and releases, top-row and side buttons, programmer-mode SysEx.
    {
        juce::MemoryOutputStream midi;

        // The tens digit is the row and the ones digit the column, so 11, 18, 81 and 88 are the
        // corners of the 8 by 8 grid and 45 lies inside it.
        for (const int note : { 11, 18, 81, 88, 45 })
        {
            midi.writeByte ((char) 0x90); midi.writeByte ((char) note); midi.writeByte (127);
            // A note-on with velocity 0 counts as a note-off in MIDI, so this is the release of
            // the pad pressed just before.
            midi.writeByte ((char) 0x90); midi.writeByte ((char) note); midi.writeByte (0);
        }

        // Two buttons each from the top row (91, 98) and the side (19, 89), pressed with the value
        // 127 and not released.
        for (const int cc : { 91, 98, 19, 89 })
        {
            midi.writeByte ((char) 0xb0); midi.writeByte ((char) cc); midi.writeByte (127);
        }

        const uint8_t sysex[] = { 0xf0, 0x00, 0x20, 0x29, 0x02, 0x0c, 0x0e, 0x01, 0xf7 };
        midi.write (sysex, sizeof (sysex));
        // Despite its name the seed is a bare run of MIDI messages with no file header or times,
        // since the target cuts its input into messages itself.
        folderFor (root, "controller_midi_fuzzer").getChildFile ("presses.mid").replaceWithData (midi.getData(), midi.getDataSize());
    }

    // File names the name analyser reads.
    {
        const auto names = folderFor (root, "name_info_fuzzer");
        int n = 0;

        // The path text is itself the input, so no audio files are needed. The names vary in how
        // they give a tempo ("96bpm", "120 BPM"), a key or chord, and a number in brackets; they
        // are stored as "name0" to "name3".
        for (const auto* name : { "/Samples/Loops/Funk Groove 96bpm Am.wav", "/x/Kick_01_Hard.wav", "/Drums/hh_open 120 BPM.aif",
                                  "/Keys/Rhodes Chord C#m7 (84).flac" })
            names.getChildFile ("name" + juce::String (n++)).replaceWithText (name);
    }

    std::cout << "seeds written to " << root.getFullPathName() << "\n";
    return 0;
}
