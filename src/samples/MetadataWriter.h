#pragma once

#include "samples/AudioDigest.h"
#include "samples/SampleFile.h"
#include "samples/TaggedFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

/** The program's description of a box, written into the tags of its audio file, and the
    way an imported file takes it back. Stateless.

    WAV files carry it in the INFO fields "INAM" and "ISFT" and the acid chunk, edited as
    chunks (WavEdit): the audio's bytes and every other chunk and field stay as they were.
    Ogg Vorbis and FLAC files carry the comments "TITLE", "BPM" and "VELMOR_DATA", tagged in
    place by TagLib, and AIFF files an ID3 text frame "VELMOR_DATA", their ID3 chunk edited as a
    chunk (AiffForm, Id3Edit); lossy audio is never encoded again, and every other tag the file
    holds is kept as it is (a WAV or AIFF file, or an ID3 tag, in a form that cannot be kept so
    is refused, with the form named). Either way the tagged file is
    made under a temporary name beside the target, every write checked, and read back as the
    loader reads it (the same audio, the new description and every other tag as before); only
    then is it given the target's mode and renamed over it, unless the target changed since it
    was copied. The target is never deleted first, and is untouched when anything fails. A link
    stays a link: the file it names is written. A file of other hard links is written as a new
    file, so the other names keep what they held.

    Tags are only ever written for a file the user acted on (the editors' Save Metadata
    actions and the project export); loading and importing never write them.
*/
namespace MetadataWriter
{
    /** Writes the description of `box` (a loop box when `loop` is set) into the file at
        `path`. Returns an empty text on success, else the failure text. An Ogg, FLAC or AIFF
        file whose tags are beyond TaggedFile's limit is left as it is. */
    juce::String writeMetadata (const juce::String& path, const juce::var& box, bool loop);

    /** The description of a box as one line of JSON. */
    juce::String buildDescription (const juce::var& box, bool loop);

    /** "TITLE", "VELMOR_DATA" and, for a loop, "BPM": the comments of an Ogg or FLAC file. */
    juce::StringPairArray buildVorbisMetadata (const juce::var& box, bool loop, const juce::String& description);

    /** The WAV tag set: INFO fields and acid chunk values. */
    juce::StringPairArray buildWavMetadata (const juce::var& box, bool loop, const juce::String& description);

    /** True for the extensions that can be tagged: ".wav", ".ogg", ".flac", ".aiff", ".aif". */
    bool canWriteMetadata (const juce::String& path);

    /** The MIDI root note of a KeyScale value; 60 for none. */
    int keyScaleToMidiRoot (int keyScale);

    /** The program's tags of an Ogg, FLAC or AIFF file that the framework's readers do not
        report: "VELMOR_DATA", and "BPM" as "tempo". Adds nothing for other files, nor for a
        file whose tags are beyond TaggedFile's limit. */
    void readExtraTags (const juce::File& file, juce::StringPairArray& tags);

    /** A file as the loader reads it: its audio, the description it takes, and every other tag
        (all but the fields writeMetadata() writes), an entry each and sorted: the audio reader's
        metadata values with readExtraTags(), and for an Ogg, FLAC or AIFF file every tag TagLib
        reads (TaggedFile::entries()). A write leaves all of it as it was but the description. */
    struct Reading
    {
        AudioDigest audio;
        juce::String description;
        juce::StringArray others;
        TaggedFile::State tags = TaggedFile::State::invalid;    // of an Ogg, FLAC or AIFF file
    };

    Reading readAsTheLoader (const juce::File& file, juce::AudioFormatManager& formats);

    /** The embedded description as a value: void for an empty text, a text that does not
        start with "{" (after leading white space) or one that does not parse. */
    juce::var parseMetadataJson (const juce::String& text);

    /** Copies the keys a description holds ("name", "icon", "color", "instrument", "key",
        "group", "length", "obpm", "loop") into the record; nothing unless it is an object.
        Numbers outside the ranges a box accepts are ignored. */
    void applySampleFileOverrides (SampleFile& file, const juce::var& description);

    /** The last step of a write: moves the tagged temporary file over the target in one
        rename. Replaceable so that tests can make it fail. */
    extern std::function<bool (const juce::File& temporary, const juce::File& target)> replaceTarget;

    /** Called with the tagged copy once it has read back as it should, before the target is
        looked at again and replaced; tests change the target there. */
    extern std::function<void (const juce::File& temporary)> beforeReplace;
}
