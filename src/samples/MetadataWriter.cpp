#include "samples/MetadataWriter.h"

#include "samples/AiffEdit.h"
#include "samples/AudioDigest.h"
#include "samples/AudioFormats.h"
#include "samples/DecodeLimits.h"
#include "samples/Id3Edit.h"
#include "samples/SampleLoader.h"
#include "samples/TaggedFile.h"
#include "samples/WavEdit.h"
#include "state/Ids.h"
#include "state/SafeJson.h"
#include "state/WholeFileWrite.h"
#include "ui/resources/GridColors.h"

#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/xiphcomment.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace
{
    // Descriptions are short, flat objects. Anything much larger or deeper is not one of
    // ours and is refused before the JSON parser sees it.
    constexpr int maxDescriptionLength = 64 * 1024;
    constexpr int maxDescriptionDepth = 8;

    constexpr int maxBars = 1024;
    constexpr int minTempo = 20;
    constexpr int maxTempo = 999;

    // A whole number within low..high; anything else is ignored and the parsed value kept.
    bool readInt (const juce::var& value, int low, int high, int& out)
    {
        const double number = value;

        if (! std::isfinite (number) || number < low || number > high + 0.999999)
            return false;

        out = (int) number;
        return true;
    }
}

namespace
{
    const juce::String dataKey ("VELMOR_DATA");

    int intOf (const juce::var& box, const juce::Identifier& key, int missing)
    {
        return box.hasProperty (key) ? SafeJson::toInt (box[key]) : missing;
    }

    TagLib::String tagText (const juce::String& text)
    {
        return TagLib::String (text.toRawUTF8(), TagLib::String::UTF8);
    }

    juce::String fromTag (const TagLib::String& text)
    {
        return juce::String::fromUTF8 (text.toCString (true));
    }

    void setComments (TagLib::Ogg::XiphComment& comments, const juce::StringPairArray& values)
    {
        comments.removeFields ("TITLE");
        comments.removeFields ("BPM");
        comments.removeFields (tagText (dataKey));

        for (const auto& key : values.getAllKeys())
            comments.addField (tagText (key), tagText (values[key]), true);
    }

    // The file's own name for the path: links followed, so that a link stays one and its target
    // is written. None when there is no such file.
    juce::File realFileOf (const juce::String& path)
    {
        if (! juce::File::isAbsolutePath (path))
            return {};

        std::unique_ptr<char, decltype (&std::free)> real (::realpath (path.toRawUTF8(), nullptr), &std::free);
        const auto file = real != nullptr ? juce::File (juce::String::fromUTF8 (real.get())) : juce::File();
        return file.existsAsFile() ? file : juce::File();
    }

    // Writes the description into the comments of the Ogg or FLAC copy; an empty text on
    // success, else the failure text.
    juce::String tagComments (const juce::File& copy, const juce::var& box, bool loop, const juce::String& description,
                              const juce::String& target)
    {
        TaggedFile tagged (copy, true);

        switch (tagged.getState())
        {
            case TaggedFile::State::parsed:      break;
            case TaggedFile::State::beyondLimit: return "Tags too large to rewrite: " + target;
            case TaggedFile::State::invalid:     return "Failed to write audio data";
        }

        auto* comments = tagged.comments (true);

        if (comments == nullptr)
            return "Failed to write audio data";

        setComments (*comments, MetadataWriter::buildVorbisMetadata (box, loop, description));

        if (! tagged.save())
        {
            const auto error = tagged.getWriteError();
            return "Failed to write audio data" + (error.isNotEmpty() ? ": " + error : juce::String());
        }

        return {};
    }

    // Writes the AIFF file with the description in its ID3 chunk, every other chunk and frame as
    // they were; an empty text on success, else the failure text.
    juce::String writeAiff (juce::InputStream& input, juce::OutputStream& out, const juce::String& description,
                            const juce::String& target)
    {
        AiffForm form (input);

        if (form.getRefusal().isNotEmpty())
            return "Cannot rewrite " + form.getRefusal() + " without loss: " + target;

        const auto chunk = form.readId3 (TaggedFile::byteLimit.load());

        if (! chunk.has_value())
            return "Tags too large to rewrite: " + target;

        const auto edited = Id3Edit::withUserText (TagLib::ByteVector (static_cast<const char*> (chunk->getData()), (unsigned int) chunk->getSize()),
                                                   dataKey, description);

        if (edited.refusal.isNotEmpty())
            return "Cannot rewrite " + edited.refusal + " without loss: " + target;

        if ((juce::int64) edited.bytes.size() > TaggedFile::byteLimit.load())
            return "Tags too large to rewrite: " + target;

        return form.write (out, juce::MemoryBlock (edited.bytes.data(), edited.bytes.size())) ? juce::String() : "Failed to write audio data";
    }

    // Copies the file into the stream, every byte of it.
    bool copyWhole (juce::InputStream& input, juce::OutputStream& out)
    {
        ByteSource source (input);
        return source.copy (0, source.getLength(), out);
    }
}

namespace MetadataWriter
{
    std::function<bool (const juce::File&, const juce::File&)> replaceTarget = [] (const juce::File& temporary, const juce::File& target)
    {
        return std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    };

    std::function<void (const juce::File&)> beforeReplace;

    juce::String buildDescription (const juce::var& box, bool loop)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty (id_name, box[id_name].toString());
        object->setProperty (id_icon, intOf (box, id_icon, 0));
        object->setProperty (id_color, intOf (box, id_color, 1));

        if (loop)
        {
            object->setProperty (id_group, intOf (box, id_group, 1));
            object->setProperty (id_length, intOf (box, id_length, 1));
            object->setProperty (id_obpm, intOf (box, id_obpm, 120));
            object->setProperty (id_loop, box.hasProperty (id_loop) ? (bool) box[id_loop] : true);
        }

        object->setProperty (id_instrument, intOf (box, id_instrument, 0));
        object->setProperty (id_key, intOf (box, id_key, 0));
        object->setProperty (id_type, loop ? "loop" : "sample");
        return juce::JSON::toString (juce::var (object), true);
    }

    juce::StringPairArray buildVorbisMetadata (const juce::var& box, bool loop, const juce::String& description)
    {
        juce::StringPairArray tags;

        if (const auto name = box[id_name].toString(); name.isNotEmpty())
            tags.set ("TITLE", name);

        tags.set (dataKey, description);

        if (loop)
            tags.set ("BPM", juce::String (intOf (box, id_obpm, 120)));

        return tags;
    }

    juce::StringPairArray buildWavMetadata (const juce::var& box, bool loop, const juce::String& description)
    {
        juce::StringPairArray tags;

        if (const auto name = box[id_name].toString(); name.isNotEmpty())
            tags.set ("INAM", name);

        tags.set ("ISFT", description);

        if (loop)
        {
            tags.set ("acid tempo", juce::String (intOf (box, id_obpm, 120)));
            tags.set ("acid numerator", "4");
            tags.set ("acid denominator", "4");
            tags.set ("acid beats", juce::String (intOf (box, id_length, 1) * 4));
        }

        tags.set ("acid root note", juce::String (keyScaleToMidiRoot (intOf (box, id_key, 0))));
        tags.set ("acid root set", "1");
        tags.set ("acid one shot", loop && (box.hasProperty (id_loop) ? (bool) box[id_loop] : true) ? "0" : "1");
        return tags;
    }

    bool canWriteMetadata (const juce::String& path)
    {
        const auto extension = juce::File::createFileWithoutCheckingPath (path).getFileExtension().toLowerCase();
        return extension == ".wav" || extension == ".ogg" || extension == ".flac" || extension == ".aiff"
            || extension == ".aif";
    }

    int keyScaleToMidiRoot (int key)
    {
        static constexpr int semitone[] = { 0, 1, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11 };

        for (int first : { 1, 21, 41, 61 })
            if (key >= first && key < first + 17)
                return 60 + semitone[key - first];

        return 60;
    }

    juce::String writeMetadata (const juce::String& path, const juce::var& box, bool loop)
    {
        const auto target = realFileOf (path);

        if (target == juce::File())
            return "File does not exist: " + path;

        const auto description = buildDescription (box, loop);
        const auto extension = target.getFileExtension().toLowerCase();

        // The loader's checks: a file it would refuse (more channels than the WAV writer
        // can lay out, a header a reader could hang on, a FIFO) is not read here either.
        juce::AudioFormatManager formats;
        AudioFormats::registerAll (formats);

        if (DecodeLimits::openReader (formats, target) == nullptr)
            return "Cannot read audio file: " + path;

        if (! canWriteMetadata (target.getFullPathName()))
            return "Unsupported audio format for metadata writing: " + extension;

        if (::faccessat (AT_FDCWD, target.getFullPathName().toRawUTF8(), W_OK, AT_EACCESS) != 0)
            return "Cannot write to a read-only file: " + path;

        const bool wav = extension == ".wav";
        const bool aiff = extension == ".aif" || extension == ".aiff";

        // What the loader reads now: the copy must read back the same, with the new description.
        const auto before = readAsTheLoader (target, formats);

        if (! before.audio.ok || before.audio.frames <= 0)
            return "Cannot read audio file: " + path;

        switch (before.tags)
        {
            case TaggedFile::State::parsed:      break;
            case TaggedFile::State::beyondLimit: return "Tags too large to rewrite: " + path;
            case TaggedFile::State::invalid:     if (! wav) return "Failed to write audio data"; break;
        }

        // A file that happens to carry the temporary name is never ours to delete: the
        // next free name is taken instead.
        auto temporary = target.getSiblingFile (target.getFileNameWithoutExtension() + "_vltmp" + extension);
        if (temporary.exists())
            temporary = temporary.getNonexistentSibling (false);

        WholeFileWrite copy (target, temporary);

        {
            juce::FileInputStream input (target);
            // Private until it takes the file's mode.
            auto stream = copy.createStream (32768, 0600);

            if (! input.openedOk())
                return "Cannot read audio file: " + path;

            if (stream == nullptr)
                return "Cannot create temp file for writing";

            // WAV and AIFF files are edited as chunks: the audio and every other chunk stay as
            // they were. Ogg and FLAC files are copied whole, then their comments are tagged.
            juce::String failure;

            if (wav)
            {
                const auto edited = WavEdit::write (input, *stream, buildWavMetadata (box, loop, description));

                if (edited.refusal.isNotEmpty())
                    failure = "Cannot rewrite " + edited.refusal + " without loss: " + path;
                else if (! edited.written)
                    failure = "Cannot read audio file: " + path;
            }
            else if (aiff)
            {
                failure = writeAiff (input, *stream, description, path);
            }
            else if (! copyWhole (input, *stream))
            {
                failure = "Cannot read audio file: " + path;
            }

            stream.reset();

            // A write that failed part-way says why, whatever else went wrong after it.
            if (const auto finished = copy.finish(); finished.failed())
                return "Failed to write audio data: " + finished.getErrorMessage();

            if (failure.isNotEmpty())
                return failure;
        }

        if (! wav && ! aiff)
            if (const auto failure = tagComments (temporary, box, loop, description, path); failure.isNotEmpty())
                return failure;

        // The copy takes the file's mode, private or read-only for others as it was.
        if (const auto mode = copy.takeModeOf (target); mode.failed())
            return "Failed to write audio data: " + mode.getErrorMessage();

        // Read back as the loader will: the same audio, the new description, every other tag.
        const auto after = readAsTheLoader (temporary, formats);

        if (after.tags == TaggedFile::State::beyondLimit)
            return "Tags too large to rewrite: " + path;

        if (! after.audio.sameAudio (before.audio))
            return "Cannot rewrite the tags without changing how the audio decodes: " + path;

        if (after.description != description || after.others != before.others)
            return "Cannot rewrite the tags without changing how the other tags read: " + path;

        if (beforeReplace != nullptr)
            beforeReplace (temporary);

        // Another program may have written the file since it was copied: its take is kept.
        if (FileStamp::of (target.getFullPathName()) != before.audio.file)
            return "The file was changed by another program while its tags were written: " + path;

        if (! replaceTarget (temporary, target))
            return "Cannot move tagged file to original location";

        return {};
    }

    Reading readAsTheLoader (const juce::File& file, juce::AudioFormatManager& formats)
    {
        Reading reading;
        reading.audio = AudioDigest::of (file.getFullPathName(), formats, {});

        SampleBuffer buffer;
        SampleLoader::takeTags (buffer, reading.audio.tags);
        reading.description = buffer.embeddedData;

        auto& others = reading.others;
        const auto& readerTags = reading.audio.tags;

        // The fields written (WAV INFO codes, the acid chunk's values, the comments and ID3 frame,
        // the title as JUCE's Ogg reader names it), and the WAV reader's note that there were any.
        const auto ours = [] (const juce::String& key)
        {
            for (const char* field : { "INAM", "ISFT", "VELMOR_DATA", "tempo", "id3title", "MetaDataSource" })
                if (key == field)
                    return true;

            return key.startsWith ("acid");
        };

        for (const auto& key : readerTags.getAllKeys())
            if (! ours (key))
                others.add (key + "=" + readerTags[key]);

        if (file.hasFileExtension ("ogg;flac;aif;aiff"))
        {
            const TaggedFile tagged (file, false);
            reading.tags = tagged.getState();

            for (const auto& entry : tagged.entries())
                if (! entry.startsWith ("TITLE=") && ! entry.startsWith ("BPM=") && ! entry.startsWith (dataKey + "=")
                    && ! entry.startsWith ("TXXX:" + dataKey + "="))
                    others.add (entry);
        }

        others.sort (false);
        return reading;
    }

    void readExtraTags (const juce::File& file, juce::StringPairArray& tags)
    {
        if (! DecodeLimits::isRegularFile (file))
            return;

        try
        {
            // Tags beyond the limit are not read: the audio loads without them.
            const TaggedFile tagged (file, false);

            if (const auto* comments = tagged.comments (false))
            {
                const auto& fields = comments->fieldListMap();

                if (auto it = fields.find (tagText (dataKey)); it != fields.end() && ! it->second.isEmpty())
                    tags.set (dataKey, fromTag (it->second.front()));

                if (auto it = fields.find ("BPM"); it != fields.end() && ! it->second.isEmpty())
                    tags.set ("tempo", fromTag (it->second.front()));
            }
            else if (tagged.hasId3Tag())
            {
                if (auto* frame = TagLib::ID3v2::UserTextIdentificationFrame::find (tagged.id3Tag(), tagText (dataKey)))
                    if (frame->fieldList().size() > 1)
                        tags.set (dataKey, fromTag (frame->fieldList()[1]));
            }
        }
        catch (...)
        {
        }
    }

    juce::var parseMetadataJson (const juce::String& text)
    {
        if (text.length() > maxDescriptionLength || ! text.trimStart().startsWithChar ('{'))
            return {};

        const auto result = SafeJson::parse (text);

        if (SafeJson::depthOf (result, maxDescriptionDepth) > maxDescriptionDepth)
            return {};

        return result;
    }

    void applySampleFileOverrides (SampleFile& file, const juce::var& description)
    {
        const auto* object = description.getDynamicObject();

        if (object == nullptr)
            return;

        auto present = [object] (const juce::Identifier& key)
        {
            return object->hasProperty (key) && ! object->getProperty (key).isMethod();
        };

        if (present (id_name))
            if (const auto name = object->getProperty (id_name).toString(); name.isNotEmpty())
                file.name = name;

        // Values from a file must be ones a box can hold, so a tampered description never
        // gives a group, colour or tempo that indexes out of range or divides by zero later.
        int value = 0;

        if (present (id_icon) && readInt (object->getProperty (id_icon), 0, kv::numIcons - 1, value))
            file.icon = (kv::Icon) value;
        if (present (id_color) && readInt (object->getProperty (id_color), 0, (int) kv::GridColors::colors.size() - 1, value))
            file.color = value;
        if (present (id_instrument) && readInt (object->getProperty (id_instrument), 0, 60, value))
            file.instrument = value;
        if (present (id_key) && readInt (object->getProperty (id_key), 0, 77, value))
            file.key = value;
        if (present (id_group) && readInt (object->getProperty (id_group), 1, 8, value))
            file.group = value;
        if (present (id_length) && readInt (object->getProperty (id_length), 1, maxBars, value))
            file.bars = value;
        if (present (id_obpm) && readInt (object->getProperty (id_obpm), minTempo, maxTempo, value))
            file.obpm = file.bpm = value;
        if (present (id_loop))
            file.loop = (bool) object->getProperty (id_loop);
    }
}
