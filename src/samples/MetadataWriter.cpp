#include "samples/MetadataWriter.h"

#include "samples/AudioFormats.h"
#include "samples/DecodeLimits.h"
#include "samples/Id3Edit.h"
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
#include <optional>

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

    // Writes the description into the tags of an Ogg, FLAC or AIFF file and saves it; an empty
    // text on success, else the failure text.
    juce::String tagInPlace (const juce::File& file, const juce::var& box, bool loop, const juce::String& description,
                             const juce::String& target)
    {
        TaggedFile tagged (file, true);

        switch (tagged.getState())
        {
            case TaggedFile::State::parsed:      break;
            case TaggedFile::State::beyondLimit: return "Tags too large to rewrite: " + target;
            case TaggedFile::State::invalid:     return "Failed to write audio data";
        }

        if (auto* comments = tagged.comments (true))
        {
            setComments (*comments, MetadataWriter::buildVorbisMetadata (box, loop, description));
        }
        else if (const auto chunk = tagged.id3Chunk())
        {
            // The description's frame is replaced; every other byte of the tag is kept.
            const auto edited = Id3Edit::withUserText (*chunk, dataKey, description);

            if (edited.refusal.isNotEmpty())
                return "Cannot rewrite " + edited.refusal + " without loss: " + target;

            if ((juce::int64) edited.bytes.size() > TaggedFile::byteLimit.load())
                return "Tags too large to rewrite: " + target;

            tagged.setId3Chunk (edited.bytes);
        }
        else
        {
            return tagged.id3Tag() != nullptr ? "Tags too large to rewrite: " + target : "Failed to write audio data";
        }

        return tagged.save() ? juce::String() : "Failed to write audio data";
    }
}

namespace MetadataWriter
{
    std::function<bool (const juce::File&, const juce::File&)> replaceTarget =
        [] (const juce::File& temporary, const juce::File& target) { return temporary.replaceFileIn (target); };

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
        const juce::File target = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

        if (target == juce::File() || ! target.existsAsFile())
            return "File does not exist: " + path;

        const auto description = buildDescription (box, loop);
        const auto extension = target.getFileExtension().toLowerCase();

        // The loader's checks: a file it would refuse (more channels than the WAV writer
        // can lay out, a header a reader could hang on, a FIFO) is not read here either.
        juce::AudioFormatManager formats;
        AudioFormats::registerAll (formats);
        auto reader = DecodeLimits::openReader (formats, target);

        if (reader == nullptr)
            return "Cannot read audio file: " + path;

        if (! canWriteMetadata (path))
            return "Unsupported audio format for metadata writing: " + extension;

        // A file that happens to carry the temporary name is never ours to delete: the
        // next free name is taken instead.
        auto temporary = target.getSiblingFile (target.getFileNameWithoutExtension() + "_vltmp" + extension);
        if (temporary.exists())
            temporary = temporary.getNonexistentSibling (false);

        // Keeps the temporary of a WAV edit until it is moved over the target.
        std::optional<WholeFileWrite> edit;

        if (extension == ".wav")
        {
            // A file the loader would not load is not written either.
            if (DecodeLimits::framesToLoad (*reader, target.getSize()) <= 0)
                return "Cannot read audio file: " + path;

            reader.reset();

            // The chunks are edited as bytes: the audio and every other chunk stay as they were.
            juce::FileInputStream input (target);

            if (! input.openedOk())
                return "Cannot read audio file: " + path;

            edit.emplace (target, temporary);
            auto stream = edit->createStream();

            if (stream == nullptr)
                return "Cannot create temp file for writing";

            const auto edited = WavEdit::write (input, *stream, buildWavMetadata (box, loop, description));
            stream.reset();

            if (edited.refusal.isNotEmpty())
                return "Cannot rewrite " + edited.refusal + " without loss: " + path;

            if (const auto finished = edit->finish(); finished.failed())
                return "Failed to write audio data: " + finished.getErrorMessage();

            if (! edited.written)
                return "Cannot read audio file: " + path;
        }
        else
        {
            reader.reset();

            // Tags beyond the limit are left as they are: the copy is tagged, never the file.
            if (! target.copyFileTo (temporary))
            {
                temporary.deleteFile();
                return "Cannot create temp file for writing";
            }

            if (auto failure = tagInPlace (temporary, box, loop, description, path); failure.isNotEmpty())
            {
                temporary.deleteFile();
                return failure;
            }
        }

        if (! replaceTarget (temporary, target))
        {
            temporary.deleteFile();
            return "Cannot move tagged file to original location";
        }

        return {};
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
