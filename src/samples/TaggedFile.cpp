#include "samples/TaggedFile.h"

#include "samples/DecodeLimits.h"

#include <taglib/aifffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <optional>
#include <type_traits>

std::atomic<juce::int64> TaggedFile::byteLimit { DecodeLimits::maxTagBytes };

/** The file as TagLib reads and rewrites it. While TagLib parses, the stream reads through a
    buffer of its own and hands out at most a budget of bytes in all, and never more than the file
    holds from where TagLib reads, whatever length it asks for: a read that would go beyond the
    budget gets nothing, and so does every read after it. TagLib reads a few bytes at a time and
    seeks between them (four for each FLAC block header), so the parse neither seeks the file nor
    asks for its length. Once the parse is over, the stream reads, writes and shifts the file through
    TagLib's own stream, still handing out no more than the file holds. TagLib may be shown only
    the part of the file between its ID3 tags: what is before and after that part is neither read
    nor written by TagLib, only moved along as the part grows or shrinks. */
class TaggedFile::Stream final : public TagLib::IOStream
{
public:
    Stream (const juce::File& path, bool readOnly, juce::int64 budget)
        : file (path.getFullPathName().toRawUTF8(), readOnly), left (budget)
    {
        if (auto source = path.createInputStream(); source != nullptr && file.isOpen())
        {
            input = std::make_unique<juce::BufferedInputStream> (source.release(), bufferBytes, true);
            size = input->getTotalLength();
        }
    }

    void endParse()
    {
        if (! parsing)
            return;

        parsing = false;
        input.reset();
        file.seek ((long) position);
    }

    bool metLimit() const noexcept { return limitMet; }

    /** While parsing: TagLib is shown the file from after the ID3 tags at its start, and up to
        an ID3v1 tag at its end (the last 128 bytes, "TAG" first, as TagLib finds one). */
    void hideId3Tags()
    {
        for (;;)
        {
            seek (0, Beginning);
            const auto header = readBlock (TagLib::ID3v2::Header::size());

            if (header.size() < TagLib::ID3v2::Header::size() || ! header.startsWith (TagLib::ID3v2::Header::fileIdentifier()))
                break;

            begin += TagLib::ID3v2::Header (header).completeTagSize();
        }

        if (size - begin >= id3v1Bytes)
        {
            position = size - id3v1Bytes;

            if (readBlock (3) == TagLib::ByteVector ("TAG"))
                tail = id3v1Bytes;
        }

        position = begin;
    }

    TagLib::FileName name() const override { return file.name(); }

    TagLib::ByteVector readBlock (unsigned long length) override
    {
        const auto at = parsing ? position : (juce::int64) file.tell();
        const auto bytes = std::min<juce::int64> ((juce::int64) length, std::max<juce::int64> (0, end() - at));

        if (! parsing)
            return file.readBlock ((unsigned long) bytes);

        if (bytes > left)
        {
            limitMet = true;
            left = 0;
            return {};
        }

        if (bytes == 0)
            return {};

        TagLib::ByteVector block ((unsigned int) bytes, '\0');
        input->setPosition (position);
        block.resize ((unsigned int) std::max (0, input->read (block.data(), (int) bytes)));
        position += block.size();
        left -= block.size();
        return block;
    }

    void writeBlock (const TagLib::ByteVector& data) override
    {
        endParse();
        file.writeBlock (data);
    }

    void insert (const TagLib::ByteVector& data, unsigned long start, unsigned long replace) override
    {
        endParse();
        file.insert (data, start + (unsigned long) begin, replace);
    }

    void removeBlock (unsigned long start, unsigned long length) override
    {
        endParse();
        file.removeBlock (start + (unsigned long) begin, length);
    }

    void truncate (long length) override
    {
        endParse();

        // What is hidden after the part is kept after it.
        file.seek ((long) -tail, End);
        const auto after = file.readBlock ((unsigned long) tail);
        file.truncate (length + (long) begin);
        file.seek (0, End);
        file.writeBlock (after);
    }

    bool readOnly() const override { return file.readOnly(); }
    bool isOpen() const override { return file.isOpen() && (input != nullptr || ! parsing); }
    void clear() override { file.clear(); }

    void seek (long offset, Position from) override
    {
        if (! parsing)
            return file.seek (from == Beginning ? offset + (long) begin : from == End ? offset - (long) tail : offset, from);

        // As a seek before the start fails, and one beyond the end is allowed.
        const auto base = from == Beginning ? begin : from == Current ? position : end();

        if (base + offset >= begin)
            position = base + offset;
    }

    long tell() const override { return (long) ((parsing ? position : file.tell()) - begin); }
    long length() override { return (long) (end() - begin); }

private:
    static constexpr int bufferBytes = 16 << 10;
    static constexpr juce::int64 id3v1Bytes = 128;

    // Where the part TagLib is shown ends.
    juce::int64 end() { return (parsing ? size : (juce::int64) file.length()) - tail; }

    TagLib::FileStream file;
    std::unique_ptr<juce::BufferedInputStream> input;
    juce::int64 size = 0, position = 0, begin = 0, tail = 0, left;
    bool parsing = true, limitMet = false;
};

namespace
{
    template <typename> struct ArgumentOf;

    template <typename Result, typename Class, typename Argument>
    struct ArgumentOf<Result (Class::*) (Argument) const>
    {
        using type = std::remove_pointer_t<Argument>;
    };

    /** The frame header that TagLib's frame reader hands its subclasses, a type only the reader
        may name. */
    struct FrameReaderHook : TagLib::ID3v2::FrameFactory
    {
        using Header = ArgumentOf<decltype (&FrameReaderHook::updateFrame)>::type;
    };
}

/** TagLib's ID3 frame reader, which ends the parse at a compressed frame (TagLib inflates it
    whole, its contents have no bound in its size), and keeps chapters and tables of contents
    unparsed (their frames would be read by TagLib's own reader, which inflates them). */
class TaggedFile::Frames final : public TagLib::ID3v2::FrameFactory
{
public:
    bool metUnbounded() const noexcept { return unbounded; }

protected:
    bool updateFrame (FrameReaderHook::Header* header) const override
    {
        const auto version = header->version();
        const auto id = header->frameID();

        if (version >= 3 && header->compression())
        {
            // A frame of no size and no flags: nothing is inflated or read, and the tag's parse
            // stops there.
            unbounded = true;
            header->setData (id + TagLib::ByteVector (6, '\0'), version);
            return true;
        }

        // Kept as its bytes: TagLib makes a frame it is told not to know an unknown one.
        if (id == "CHAP" || id == "CTOC")
            return false;

        return FrameFactory::updateFrame (header);
    }

private:
    mutable bool unbounded = false;
};

/** An AIFF form as TagLib's AIFF file reads it, its ID3 tag (the first ID3 chunk's) read by our
    frame reader (TagLib's AIFF file takes no other). Its ID3 chunk is written back as the bytes
    it is given: TagLib would write each frame again in its own form. */
class TaggedFile::Aiff final : public TagLib::RIFF::File
{
public:
    Aiff (TagLib::IOStream* stream, const Frames& frames) : TagLib::RIFF::File (stream, BigEndian)
    {
        if (! isOpen())
            return;

        for (unsigned int i = 0; i < chunkCount() && id3 == nullptr; ++i)
        {
            if (chunkName (i) == "ID3 " || chunkName (i) == "id3 ")
            {
                id3 = std::make_unique<TagLib::ID3v2::Tag> (this, chunkOffset (i), &frames);
                chunk = (int) i;
            }
        }

        if (id3 == nullptr)
            id3 = std::make_unique<TagLib::ID3v2::Tag>();
    }

    TagLib::ID3v2::Tag* tag() const override { return id3.get(); }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool hasId3() const noexcept { return chunk >= 0; }

    std::optional<TagLib::ByteVector> id3Chunk (juce::int64 limit)
    {
        if (chunk < 0)
            return TagLib::ByteVector();

        if ((juce::int64) chunkDataSize ((unsigned int) chunk) > limit)
            return std::nullopt;

        return chunkData ((unsigned int) chunk);
    }

    void setId3Chunk (const TagLib::ByteVector& bytes) { written = bytes; }

    bool save() override
    {
        if (readOnly() || ! isValid())
            return false;

        if (! written)
            return true;

        if (chunk >= 0)
            setChunkData ((unsigned int) chunk, *written);
        else
            setChunkData ("ID3 ", *written);

        return true;
    }

private:
    std::unique_ptr<TagLib::ID3v2::Tag> id3;
    int chunk = -1;
    std::optional<TagLib::ByteVector> written;
};

TaggedFile::TaggedFile (const juce::File& file, bool writable)
{
    const auto extension = file.getFileExtension().toLowerCase();
    kind = extension == ".ogg" ? Kind::ogg
         : extension == ".flac" ? Kind::flac
         : extension == ".aif" || extension == ".aiff" ? Kind::aiff
         : Kind::none;

    if (kind == Kind::none)
        return;

    stream = std::make_unique<Stream> (file, ! writable, byteLimit.load());
    frames = std::make_unique<Frames>();

    if (! stream->isOpen())
        return;

    // Each kind where TagLib looks for it first; elsewhere TagLib would search the file for one,
    // or take another form's chunks for an AIFF's.
    switch (kind)
    {
        case Kind::ogg:
            if (TagLib::Ogg::Vorbis::File::isSupported (stream.get()))
                tagLibFile = std::make_unique<TagLib::Ogg::Vorbis::File> (stream.get(), false);
            break;

        case Kind::flac:
            // ID3 tags before and after the stream are kept out of TagLib's sight: nothing here
            // reads them, and TagLib would write them again in its own form.
            stream->hideId3Tags();

            if (TagLib::FLAC::File::isSupported (stream.get()))
                tagLibFile = std::make_unique<TagLib::FLAC::File> (stream.get(), frames.get(), false);
            break;

        case Kind::aiff:
            if (TagLib::RIFF::AIFF::File::isSupported (stream.get()))
                tagLibFile = std::make_unique<Aiff> (stream.get(), *frames);
            break;

        case Kind::none:
            break;
    }

    stream->endParse();

    if (stream->metLimit() || frames->metUnbounded())
        state = State::beyondLimit;
    else if (tagLibFile != nullptr && tagLibFile->isValid())
        state = State::parsed;
}

TaggedFile::~TaggedFile() = default;

TagLib::ID3v2::Tag* TaggedFile::id3Tag() const noexcept
{
    return state == State::parsed && kind == Kind::aiff ? static_cast<Aiff&> (*tagLibFile).tag() : nullptr;
}

bool TaggedFile::hasId3Tag() const noexcept
{
    return state == State::parsed && kind == Kind::aiff && static_cast<Aiff&> (*tagLibFile).hasId3();
}

std::optional<TagLib::ByteVector> TaggedFile::id3Chunk() const
{
    if (state != State::parsed || kind != Kind::aiff)
        return std::nullopt;

    return static_cast<Aiff&> (*tagLibFile).id3Chunk (byteLimit.load());
}

void TaggedFile::setId3Chunk (const TagLib::ByteVector& bytes)
{
    if (state == State::parsed && kind == Kind::aiff)
        static_cast<Aiff&> (*tagLibFile).setId3Chunk (bytes);
}

TagLib::Ogg::XiphComment* TaggedFile::comments (bool create) const
{
    if (state != State::parsed)
        return nullptr;

    if (kind == Kind::ogg)
        return static_cast<TagLib::Ogg::Vorbis::File&> (*tagLibFile).tag();

    if (kind == Kind::flac)
        return static_cast<TagLib::FLAC::File&> (*tagLibFile).xiphComment (create);

    return nullptr;
}

bool TaggedFile::save()
{
    return state == State::parsed && tagLibFile->save();
}
