#include "samples/TaggedFile.h"

#include "samples/DecodeLimits.h"
#include "state/WholeFileWrite.h"

#include <juce_cryptography/juce_cryptography.h>

#include <taglib/aifffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::atomic<juce::int64> TaggedFile::byteLimit { DecodeLimits::maxTagBytes };

namespace taggedfile
{
/** The file as TagLib's own file stream reads and writes it, but every write checked: a write
    must take its full count, and the first error is kept (TagLib's stream drops a short write's
    result, so a disk that fills part-way went unseen). Once a write failed, nothing more is
    written. */
class CheckedFile
{
public:
    CheckedFile (const char* path, bool readOnly)
        : name (path), writable (! readOnly), fd (::open (path, (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC))
    {
    }

    ~CheckedFile()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool isOpen() const noexcept { return fd >= 0; }
    bool readOnly() const noexcept { return ! writable; }
    const char* fileName() const noexcept { return name.c_str(); }
    int getError() const noexcept { return error; }

    TagLib::ByteVector readBlock (unsigned long length)
    {
        const auto bytes = std::min<juce::int64> ((juce::int64) length, std::max<juce::int64> (0, size() - position));
        TagLib::ByteVector block ((unsigned int) bytes, '\0');
        block.resize ((unsigned int) readAt (position, block.data(), block.size()));
        position += block.size();
        return block;
    }

    void writeBlock (const TagLib::ByteVector& data)
    {
        if (writeAt (position, data.data(), data.size()))
            position += data.size();
    }

    /** Writes `data` over the `replace` bytes at `start`, moving what follows them. */
    void insert (const TagLib::ByteVector& data, juce::int64 start, juce::int64 replace)
    {
        const auto grown = (juce::int64) data.size() - replace;

        if (grown < 0)
        {
            position = start;
            writeBlock (data);
            removeBlock (start + data.size(), -grown);
            return;
        }

        // What follows moves up from its end down, so that no byte is written over before it moved.
        std::vector<char> buffer ((size_t) shiftBytes);

        for (auto from = size(); grown > 0 && from > start + replace && error == 0;)
        {
            const auto bytes = std::min<juce::int64> (from - (start + replace), shiftBytes);
            from -= bytes;

            if (readAt (from, buffer.data(), (size_t) bytes) != bytes)
                fail (EIO);
            else
                writeAt (from + grown, buffer.data(), (size_t) bytes);
        }

        position = start;
        writeBlock (data);
    }

    /** Removes `length` bytes at `start`, moving what follows them down. */
    void removeBlock (juce::int64 start, juce::int64 length)
    {
        const auto end = size();
        std::vector<char> buffer ((size_t) shiftBytes);

        for (auto from = start + length; from < end && error == 0;)
        {
            const auto bytes = std::min<juce::int64> (end - from, shiftBytes);

            if (readAt (from, buffer.data(), (size_t) bytes) != bytes)
                fail (EIO);
            else
                writeAt (from - length, buffer.data(), (size_t) bytes);

            from += bytes;
        }

        truncate (std::max<juce::int64> (start, end - length));
    }

    void truncate (juce::int64 length)
    {
        if (canWrite() && ::ftruncate (fd, (off_t) length) != 0)
            fail (errno);
    }

    void seek (juce::int64 offset, TagLib::IOStream::Position from)
    {
        const auto base = from == TagLib::IOStream::Beginning ? 0 : from == TagLib::IOStream::Current ? position : size();

        // As a seek before the start fails, and one beyond the end is allowed.
        if (base + offset >= 0)
            position = base + offset;
    }

    juce::int64 tell() const noexcept { return position; }

    juce::int64 size() const
    {
        struct stat info {};
        return fd >= 0 && ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : 0;
    }

    /** Syncs what was written to the disk; false when that or any write failed. */
    bool sync()
    {
        if (error == 0 && writable && ::fsync (fd) != 0 && errno != EINVAL)
            fail (errno);

        return error == 0;
    }

private:
    static constexpr juce::int64 shiftBytes = 1 << 16;

    std::string name;
    bool writable;
    int fd;
    int error = 0;
    juce::int64 position = 0;

    bool canWrite()
    {
        if (! writable)
            fail (EBADF);

        return error == 0;
    }

    void fail (int errorNumber) noexcept
    {
        if (error == 0)
            error = errorNumber != 0 ? errorNumber : EIO;
    }

    juce::int64 readAt (juce::int64 at, char* dest, size_t bytes)
    {
        size_t done = 0;

        while (done < bytes)
        {
            const auto n = ::pread (fd, dest + done, bytes - done, (off_t) (at + (juce::int64) done));

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                break;

            done += (size_t) n;
        }

        return (juce::int64) done;
    }

    bool writeAt (juce::int64 at, const char* data, size_t bytes)
    {
        if (! canWrite())
            return false;

        for (size_t done = 0; done < bytes;)
        {
            const auto n = ::pwrite (fd, data + done, bytes - done, (off_t) (at + (juce::int64) done));

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
            {
                fail (n < 0 ? errno : EIO);
                return false;
            }

            done += (size_t) n;
        }

        return true;
    }

    JUCE_DECLARE_NON_COPYABLE (CheckedFile)
};
} // namespace taggedfile

/** The file as TagLib reads and rewrites it. While TagLib parses, the stream reads through a
    buffer of its own and hands out at most a budget of bytes in all, and never more than the file
    holds from where TagLib reads, whatever length it asks for: a read that would go beyond the
    budget gets nothing, and so does every read after it. TagLib reads a few bytes at a time and
    seeks between them (four for each FLAC block header), so the parse neither seeks the file nor
    asks for its length. Once the parse is over, the stream reads, writes and shifts the file itself,
    every write checked, still handing out no more than the file holds. TagLib may be shown only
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
        file.seek (position, Beginning);
    }

    /** The first error a write met; 0 when none did. */
    int writeError() const noexcept { return file.getError(); }

    bool sync() { return file.sync(); }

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

    TagLib::FileName name() const override { return file.fileName(); }

    TagLib::ByteVector readBlock (unsigned long length) override
    {
        const auto at = parsing ? position : file.tell();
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
        file.insert (data, (juce::int64) start + begin, (juce::int64) replace);
    }

    void removeBlock (unsigned long start, unsigned long length) override
    {
        endParse();
        file.removeBlock ((juce::int64) start + begin, (juce::int64) length);
    }

    void truncate (long length) override
    {
        endParse();

        // What is hidden after the part is kept after it.
        file.seek (-tail, End);
        const auto after = file.readBlock ((unsigned long) tail);
        file.truncate (length + begin);
        file.seek (0, End);
        file.writeBlock (after);
    }

    bool readOnly() const override { return file.readOnly(); }
    bool isOpen() const override { return file.isOpen() && (input != nullptr || ! parsing); }
    void clear() override {}

    void seek (long offset, Position from) override
    {
        if (! parsing)
            return file.seek (from == Beginning ? offset + begin : from == End ? offset - tail : offset, from);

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
    juce::int64 end() { return (parsing ? size : file.size()) - tail; }

    taggedfile::CheckedFile file;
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
    frame reader (TagLib's AIFF file takes no other). It is never saved: TagLib would write each
    frame again in its own form, and take the chunks it walked for the whole file. */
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

    bool save() override { return false; }

private:
    std::unique_ptr<TagLib::ID3v2::Tag> id3;
    int chunk = -1;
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
    if (state != State::parsed || kind == Kind::aiff)
        return false;

    const bool saved = tagLibFile->save();
    return stream->sync() && saved;
}

juce::String TaggedFile::getWriteError() const
{
    return stream != nullptr && stream->writeError() != 0 ? WholeFileWrite::describeError (stream->writeError()) : juce::String();
}

juce::StringArray TaggedFile::entries() const
{
    juce::StringArray list;

    if (state != State::parsed)
        return list;

    const auto text = [] (const TagLib::String& t) { return juce::String::fromUTF8 (t.toCString (true)); };
    const auto digest = [] (const TagLib::ByteVector& bytes)
    {
        return juce::String ((int) bytes.size()) + " bytes, " + juce::SHA256 (bytes.data(), bytes.size()).toHexString();
    };

    if (auto* comments = this->comments (false))
    {
        list.add ("vendor=" + text (comments->vendorID()));

        for (const auto& [key, values] : comments->fieldListMap())
            for (const auto& value : values)
                list.add (text (key) + "=" + text (value));
    }

    if (kind == Kind::flac)
        for (const auto* picture : static_cast<TagLib::FLAC::File&> (*tagLibFile).pictureList())
            list.add ("picture " + juce::String ((int) picture->type()) + " " + text (picture->mimeType()) + " "
                      + text (picture->description()) + ": " + digest (picture->data()));

    if (auto* tag = id3Tag())
    {
        for (const auto* frame : tag->frameList())
        {
            const auto id = juce::String (frame->frameID().data(), frame->frameID().size());

            if (const auto* user = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*> (frame))
                list.add (id + ":" + text (user->description()) + "=" + text (user->fieldList().toString ("\n")));
            else
                list.add (id + ": " + digest (frame->render()));
        }
    }

    return list;
}
