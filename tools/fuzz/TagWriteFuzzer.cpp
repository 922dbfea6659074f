// libFuzzer target for the tag write: the first byte picks the extension (WAV, AIFF, FLAC, Ogg
// Vorbis) and the box kind, the rest is the file. A refused write leaves the file byte-identical
// and no temporary file; a write that reports success leaves a file that decodes the same frames,
// reads back the new description and every other tag as before; a second write changes nothing.

#include "FuzzSupport.h"

#include "samples/AudioFormats.h"
#include "samples/MetadataWriter.h"
#include "samples/TaggedFile.h"

using velmor::fuzz::check;

namespace
{
// The most of a file TagLib may read for its tags here, as in the audio file target: the tags are
// read some eight times an input.
constexpr juce::int64 tagByteLimit = 16 << 10;

struct Rig
{
    Rig()
    {
        TaggedFile::byteLimit = tagByteLimit;
        AudioFormats::registerAll (formats);
    }

    velmor::fuzz::ScratchHome home;
    juce::AudioFormatManager formats;
    const juce::File folder = velmor::fuzz::scratchFolder().getChildFile ("write");
};

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Rig rig;
    static const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg" };

    if (size < 1)
        return 0;

    // Each input in a folder of its own, so that what a write leaves beside the file is seen.
    rig.folder.deleteRecursively();
    check (rig.folder.createDirectory());
    const auto file = rig.folder.getChildFile (juce::String ("input") + extensions[data[0] % 4]);
    check (file.replaceWithData (data + 1, size - 1));
    const bool loop = (data[0] & 4) != 0;

    auto* object = new juce::DynamicObject();
    object->setProperty ("name", "Fuzz");
    object->setProperty ("obpm", 97);
    const juce::var box (object);

    const auto original = bytesOf (file);
    const auto before = MetadataWriter::readAsTheLoader (file, rig.formats);
    const auto written = MetadataWriter::writeMetadata (file.getFullPathName(), box, loop);
    check (rig.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 1);

    if (written.isNotEmpty())
    {
        check (bytesOf (file) == original);
        return 0;
    }

    const auto after = MetadataWriter::readAsTheLoader (file, rig.formats);
    check (after.audio.sameAudio (before.audio));
    check (after.description == MetadataWriter::buildDescription (box, loop));
    check (after.others == before.others);

    const auto once = bytesOf (file);
    check (MetadataWriter::writeMetadata (file.getFullPathName(), box, loop).isEmpty());
    check (bytesOf (file) == once);
    return 0;
}
