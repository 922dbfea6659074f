#include "samples/AudioFileView.h"

#include "samples/DecodeLimits.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace
{
namespace fileview
{
    using juce::int64;
    using juce::uint16;
    using juce::uint32;
    using juce::uint8;
    using Bytes = std::optional<juce::MemoryBlock>;

    constexpr int64 maxDataBytes = (int64) 1 << 62;

    // Real files hold a few dozen chunks; a walk over millions of empty ones is refused.
    constexpr int maxChunks = 10000;

    uint32 fourCC (const char* id) noexcept { return juce::ByteOrder::littleEndianInt (id); }

    /** A chunk as the file declares it: its id, where its body starts and its size. */
    struct Chunk
    {
        uint32 id = 0;
        int64 body = 0, size = 0;
    };

    /** Where the audio lies in the file, the bytes of it the file holds, and the rebuilt header
        that comes before it in the view; `cutShort` when the header claims more audio. */
    struct Layout
    {
        juce::MemoryBlock head;
        int64 audioStart = 0, audioBytes = 0;
        bool cutShort = false;
    };

    bool readAt (juce::InputStream& in, int64 at, void* dest, int bytes)
    {
        return at >= 0 && in.setPosition (at) && in.getPosition() == at && in.read (dest, bytes) == bytes;
    }

    bool readAt (juce::InputStream& in, const Chunk& chunk, juce::MemoryBlock& body)
    {
        body.setSize ((size_t) chunk.size, true);
        return chunk.size == 0 || readAt (in, chunk.body, body.getData(), (int) chunk.size);
    }

    bool decodableBits (int bits) noexcept { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

    bool decodableChannels (int channels) noexcept { return channels >= 1 && channels <= DecodeLimits::maxChannels; }

    //==============================================================================
    // WAV

    /** The format chunk rebuilt as plain PCM or float, when its values are within what JUCE's
        reader decodes: it lays out a channel for each before any check, divides by the rate above
        64 bits, and reads frames of channels x bits / 8 bytes whatever the block size says. An
        extensible chunk's channel mask is left out (the program reads no layout). */
    Bytes wavFormat (juce::InputStream& in, const Chunk& chunk)
    {
        static const uint8 pcm[16]       { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        static const uint8 ieeeFloat[16] { 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        static const uint8 ambisonic[16] { 1, 0, 0, 0, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0, 0, 0 };

        uint8 f[40] {};

        if (chunk.size < 16 || ! readAt (in, chunk.body, f, chunk.size >= 40 ? 40 : 16))
            return {};

        using juce::ByteOrder;
        auto tag = ByteOrder::littleEndianShort (f);

        if (tag == 0xfffe)
        {
            if (chunk.size < 40)
                return {};

            const auto* subFormat = f + 24;

            if (std::memcmp (subFormat, ieeeFloat, 16) == 0)
                tag = 3;
            else if (std::memcmp (subFormat, pcm, 16) == 0 || std::memcmp (subFormat, ambisonic, 16) == 0)
                tag = 1;
            else
                return {};
        }

        const int channels = ByteOrder::littleEndianShort (f + 2);
        const auto rate = ByteOrder::littleEndianInt (f + 4);
        const int declaredAlign = ByteOrder::littleEndianShort (f + 12);
        const int bits = ByteOrder::littleEndianShort (f + 14);

        if ((tag != 1 && tag != 3) || ! decodableChannels (channels) || ! decodableBits (bits) || (tag == 3 && bits != 32)
            || rate < 1 || rate > (uint32) INT_MAX)
            return {};

        // The byte rate says nothing a reader needs (sox and ffmpeg ignore it), and a block size
        // of 0 was never filled in: both are written from the frame. A block size of another
        // frame may mean samples in wider containers, which no reader here decodes.
        const int blockAlign = channels * bits / 8;

        if (declaredAlign != 0 && declaredAlign != blockAlign)
            return {};

        const auto bytesPerSecond = std::min<int64> ((int64) rate * blockAlign, 0xffffffff);

        juce::MemoryOutputStream out;
        out.write ("fmt ", 4);
        out.writeInt (16);
        out.writeShort ((short) tag);
        out.writeShort ((short) channels);
        out.writeInt ((int) rate);
        out.writeInt ((int) (uint32) bytesPerSecond);
        out.writeShort ((short) blockAlign);
        out.writeShort ((short) bits);
        return out.getMemoryBlock();
    }

    //==============================================================================
    // INFO texts

    // The codes of the INFO texts JUCE's WAV reader takes. An entry of any other code it does
    // not step over: it reads on from the entry's size as if a new entry began there.
    const char* const infoCodes[] {
        "IARL", "IART", "IBSU", "ICNM", "CMNT", "ICMT", "COMM", "ICMS", "ICOP", "ICDS", "ICNT", "ICRP", "ICRD", "IDIT",
        "ICAS", "IDIM", "DIRC", "IDST", "IDPI", "IEDT", "IAS8", "CODE", "TCDO", "IENG", "IAS5", "IAS1", "IAS4", "GENR",
        "IKEY", "LANG", "TLEN", "ILGT", "LOCA", "ILIU", "ILGU", "IMED", "IMBI", "IMBU", "IMIT", "IMIU", "IMUS", "IAS9",
        "PRT2", "TORG", "PRT1", "IPRO", "IPRD", "IPDS", "ISDT", "RATE", "AGES", "IRTD", "IRIP", "ISGN", "IAS2", "IAS7",
        "ISHP", "IAS6", "ISFT", "DISP", "ISRC", "ISRF", "ISTR", "STAR", "TCOD", "STAT", "ISBJ", "TAPE", "ITCH", "IAS3",
        "ISMP", "INAM", "IPRT", "TRCK", "TURL", "VMAJ", "VMIN", "TVER", "IWMU", "IWRI", "YEAR",
    };

    /** The code an entry's text is filed under, matched as JUCE's reader matches it (the entry's
        letters upper-cased); nullptr for an entry it does not take. */
    const char* infoCode (const uint8* id) noexcept
    {
        for (const auto* code : infoCodes)
        {
            int same = 0;

            while (same < 4 && (juce::juce_wchar) code[same] == juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) id[same]))
                ++same;

            if (same == 4)
                return code;
        }

        return nullptr;
    }

    /** True when JUCE makes an empty text of these bytes: none, or none once a byte-order mark
        is dropped or the text ends at its first byte. (For a text that is only a UTF-8 mark
        it reads one byte past the text to find that out.) */
    bool isEmptyText (const juce::MemoryBlock& bytes)
    {
        juce::MemoryBlock terminated (bytes);
        terminated.append ("", 1);
        return juce::String::createStringFromData (terminated.getData(), (int) bytes.getSize()).isEmpty();
    }

    /** The INFO texts of a file as JUCE's reader takes them from its lists (the last text of each
        code), rebuilt as one list of whole entries that reads as the same texts. */
    class InfoTexts
    {
    public:
        /** Walks a list's entries (`list` holds what follows its "INFO") as JUCE's reader walks
            them: a text it takes is read to the size its entry claims, held to the list; a size
            of 0 or less ends the list. An empty text removes its code, as it leaves JUCE an
            empty value. */
        void add (const juce::MemoryBlock& list)
        {
            const auto* bytes = static_cast<const uint8*> (list.getData());
            const auto size = (int64) list.getSize();

            for (int64 at = 0; at + 8 <= size;)
            {
                const auto* code = infoCode (bytes + at);
                const auto claimed = (int64) (int) juce::ByteOrder::littleEndianInt (bytes + at + 4);

                // JUCE's reader holds the size to what is left after the code, size included.
                const auto length = std::min (size - at - 4, claimed);
                at += 8;

                if (length <= 0)
                    return;

                if (code == nullptr)
                    continue;

                juce::MemoryBlock text (bytes + at, (size_t) std::min (length, size - at));
                at += length;

                if (isEmptyText (text))
                    texts.erase (code);
                else
                    texts[code] = std::move (text);
            }
        }

        /** The LIST chunk of the texts, or nothing when there are none. Entries follow each other
            without pad bytes, as JUCE's reader steps over none. */
        juce::MemoryBlock chunk() const
        {
            if (texts.empty())
                return {};

            juce::MemoryOutputStream list;
            list.write ("INFO", 4);

            for (const auto& [code, text] : texts)
            {
                list.write (code.data(), 4);
                list.writeInt ((int) text.getSize());
                list << text;
            }

            juce::MemoryOutputStream out;
            out.write ("LIST", 4);
            out.writeInt ((int) list.getDataSize());
            out << list.getMemoryBlock();

            if ((list.getDataSize() & 1) != 0)
                out.writeByte (0);

            return out.getMemoryBlock();
        }

    private:
        std::map<std::string, juce::MemoryBlock> texts;
    };

    /** The acid chunk as the 24 bytes JUCE's reader takes of it (a shorter one, or one cut short
        by the file's end, reads as zeros after its end). */
    Bytes acid (juce::InputStream& in, const Chunk& chunk, int64 fileSize)
    {
        uint8 values[24] {};

        if (! readAt (in, chunk.body, values, (int) std::clamp<int64> (std::min (chunk.size, fileSize - chunk.body), 0, 24)))
            return {};

        juce::MemoryOutputStream out;
        out.write ("acid", 4);
        out.writeInt (24);
        out.write (values, 24);
        return out.getMemoryBlock();
    }

    std::optional<Layout> wavLayout (juce::InputStream& in, bool rf64)
    {
        const auto fileSize = in.getTotalLength();
        uint8 header[8] {};

        if (! readAt (in, 4, header, 4))
            return {};

        // A form size of 0 was never filled in (a stream's writer could not go back to it): the
        // chunks run to the file's end, as with a size beyond it.
        const auto formSize = (int64) juce::ByteOrder::littleEndianInt (header);
        int64 end = formSize == 0 ? fileSize : 8 + formSize;
        int64 at = 12;
        int64 rf64DataBytes = 0;

        // RF64 keeps its real sizes in a ds64 chunk, first after the form type.
        if (rf64)
        {
            uint8 ds64[28] {};

            if (! readAt (in, at, header, 8) || juce::ByteOrder::littleEndianInt (header) != fourCC ("ds64"))
                return {};

            const auto size = (int64) juce::ByteOrder::littleEndianInt (header + 4);

            if (size < 28 || at + 8 + size > fileSize || ! readAt (in, at + 8, ds64, 28))
                return {};

            const auto riffBytes = (int64) juce::ByteOrder::littleEndianInt64 (ds64);
            rf64DataBytes = (int64) juce::ByteOrder::littleEndianInt64 (ds64 + 8);

            if (riffBytes < 4 || riffBytes > maxDataBytes || rf64DataBytes < 0 || rf64DataBytes > maxDataBytes)
                return {};

            end = 8 + riffBytes;
            at += 8 + size + (size & 1);
        }

        end = std::min (end, fileSize);

        Bytes format, acidValues;
        InfoTexts texts;
        int64 textBytes = 0;
        std::optional<Chunk> audio;

        // As JUCE's reader walks: each chunk that begins before the form's end.
        for (int walked = 0; at < end && at + 8 <= fileSize; ++walked)
        {
            if (walked == maxChunks || ! readAt (in, at, header, 8))
                return {};

            const Chunk chunk { juce::ByteOrder::littleEndianInt (header), at + 8,
                                (int64) juce::ByteOrder::littleEndianInt (header + 4) };
            auto step = chunk.size;

            // What the file holds of the chunk: one after the audio may be cut short, as a
            // download that stopped leaves it.
            const auto held = std::clamp<int64> (fileSize - chunk.body, 0, chunk.size);

            if (chunk.id == fourCC ("data"))
            {
                if (audio)
                    return {};

                // The size in ds64 holds when it is given.
                if (rf64 && rf64DataBytes > 0)
                    step = rf64DataBytes;

                audio = Chunk { chunk.id, chunk.body, rf64 ? rf64DataBytes : chunk.size };
            }
            else if (chunk.id == fourCC ("fmt "))
            {
                // A format after the audio leaves JUCE's reader with no frame size when it
                // counts the frames.
                if (format || audio || held < chunk.size || ! (format = wavFormat (in, chunk)))
                    return {};
            }
            else if (chunk.id == fourCC ("LIST") && held >= 4)
            {
                uint8 type[4] {};

                if (! readAt (in, chunk.body, type, 4))
                    return {};

                const auto listType = juce::ByteOrder::littleEndianInt (type);

                if (listType == fourCC ("INFO") || listType == fourCC ("info"))
                {
                    // Texts beyond the limit are left out; the audio loads without them.
                    textBytes += held;

                    if (textBytes <= DecodeLimits::maxMetadataChunkBytes)
                    {
                        juce::MemoryBlock list;

                        if (! readAt (in, Chunk { chunk.id, chunk.body + 4, held - 4 }, list))
                            return {};

                        texts.add (list);
                    }
                }
            }
            else if (chunk.id == fourCC ("acid"))
            {
                if (! (acidValues = acid (in, chunk, fileSize)))
                    return {};
            }

            at = chunk.body + step + (step & 1);
        }

        if (! format)
            return {};

        // Without a data chunk JUCE's reader finds no frames: so does the view's. The audio is
        // what the file holds of it: a size beyond the file's end (cut short, or never filled in
        // by a stream's writer) tells JUCE's reader only the frames that are there.
        if (! audio)
            audio = Chunk { fourCC ("data"), fileSize, 0 };

        const auto claimed = audio->size;
        audio->size = std::clamp<int64> (fileSize - audio->body, 0, audio->size);

        juce::MemoryOutputStream chunks;
        chunks << *format << texts.chunk();

        if (acidValues)
            chunks << *acidValues;

        const auto afterHead = 4 + (int64) chunks.getDataSize() + 8;
        juce::MemoryOutputStream out;

        if (rf64)
        {
            out.write ("RF64", 4);
            out.writeInt (-1);
            out.write ("WAVE", 4);
            out.write ("ds64", 4);
            out.writeInt (28);
            out.writeInt64 (afterHead + 28 + 8 + audio->size);
            out.writeInt64 (audio->size);
            out.writeInt64 (0);
            out.writeInt (0);
        }
        else
        {
            out.write ("RIFF", 4);
            out.writeInt ((int) (uint32) std::min<int64> (afterHead + audio->size, 0xffffffff));
            out.write ("WAVE", 4);
        }

        out << chunks.getMemoryBlock();
        out.write ("data", 4);
        out.writeInt (rf64 ? -1 : (int) (uint32) audio->size);
        return Layout { out.getMemoryBlock(), audio->body, audio->size, audio->size < claimed };
    }

    //==============================================================================
    // AIFF

    /** The common chunk rebuilt, when its values are within what JUCE's reader decodes: it takes
        the rate from an 80-bit float only in a narrow range, reads a compression type when the
        chunk is longer than 18 bytes, and lays out frames of channels x bits / 8 bytes. */
    Bytes aiffCommon (juce::InputStream& in, const Chunk& chunk)
    {
        uint8 c[22] {};
        const bool hasCompression = chunk.size > 18;

        if (chunk.size < 18 || (hasCompression && chunk.size < 22) || ! readAt (in, chunk.body, c, hasCompression ? 22 : 18))
            return {};

        using juce::ByteOrder;
        const int channels = ByteOrder::bigEndianShort (c);
        const int bits = ByteOrder::bigEndianShort (c + 6);
        const auto* rate = c + 8;

        if (! decodableChannels (channels) || ! decodableBits (bits) || rate[0] != 0x40 || rate[1] > 0x1c
            || (ByteOrder::bigEndianInt (rate + 2) >> (16414 - ByteOrder::bigEndianShort (rate))) == 0)
            return {};

        if (hasCompression)
        {
            const auto type = ByteOrder::littleEndianInt (c + 18);
            const bool isFloat = type == fourCC ("fl32") || type == fourCC ("FL32");

            if (! (isFloat || type == fourCC ("NONE") || type == fourCC ("twos") || type == fourCC ("sowt"))
                || (isFloat && bits != 32))
                return {};
        }

        juce::MemoryOutputStream out;
        out.write ("COMM", 4);
        out.writeIntBigEndian (hasCompression ? 22 : 18);
        out.write (c, hasCompression ? 22 : 18);
        return out.getMemoryBlock();
    }

    std::optional<Layout> aiffLayout (juce::InputStream& in)
    {
        const auto fileSize = in.getTotalLength();
        uint8 header[8] {};

        if (! readAt (in, 4, header, 8))
            return {};

        // JUCE's reader takes the form's size as signed: a negative one ends its walk at once. A
        // size of 0 was never filled in (a stream's writer could not go back to it): the chunks
        // run to the file's end.
        const auto formSize = (int) juce::ByteOrder::bigEndianInt (header);
        const auto end = formSize == 0 ? fileSize : std::min (8 + (int64) formSize, fileSize);
        const auto formType = juce::ByteOrder::littleEndianInt (header + 4);

        Bytes common;
        std::optional<Chunk> sound;
        int64 soundOffset = 0;

        for (int64 at = 12, walked = 0; at < end && at + 8 <= fileSize; ++walked)
        {
            if (walked == maxChunks || ! readAt (in, at, header, 8))
                return {};

            Chunk chunk { juce::ByteOrder::littleEndianInt (header), at + 8, (int64) juce::ByteOrder::bigEndianInt (header + 4) };

            if (chunk.id == fourCC ("COMM"))
            {
                // The chunks come in any order: the view puts the common chunk first, where
                // JUCE's reader needs its frame size.
                if (common || chunk.body + chunk.size > fileSize || ! (common = aiffCommon (in, chunk)))
                    return {};
            }
            else if (chunk.id == fourCC ("SSND"))
            {
                uint8 offset[4] {};

                // A size of 0 was never filled in: the sound data runs to the form's end.
                if (chunk.size == 0)
                    chunk.size = std::max<int64> (0, end - chunk.body);

                if (sound || chunk.size < 8 || ! readAt (in, chunk.body, offset, 4))
                    return {};

                soundOffset = (int) juce::ByteOrder::bigEndianInt (offset);

                if (soundOffset < 0 || soundOffset > chunk.size - 8)
                    return {};

                sound = chunk;
            }

            const auto chunkEnd = chunk.body + chunk.size;
            at = chunkEnd + (chunkEnd & 1);
        }

        if (! common || ! sound)
            return {};

        // The samples are what the file holds of them, from right after the offset and block
        // size, and the frame count is held to them: JUCE's reader counts frames from the sound
        // chunk's size only up to the count, and a count of 0 was never filled in.
        const auto start = sound->body + 8 + soundOffset;
        const auto claimedBytes = std::min<int64> (sound->size - 8 - soundOffset, 0xfffffff0);
        const auto audioBytes = std::clamp<int64> (fileSize - start, 0, claimedBytes);
        auto* body = static_cast<uint8*> (common->getData()) + 8;
        const auto frameBytes = juce::ByteOrder::bigEndianShort (body) * juce::ByteOrder::bigEndianShort (body + 6) / 8;
        const auto claimed = juce::ByteOrder::bigEndianInt (body + 2);
        const auto held = std::min<int64> (audioBytes / frameBytes, INT_MAX);
        const auto count = juce::ByteOrder::swapIfLittleEndian ((uint32) (claimed == 0 ? held : std::min<int64> (claimed, held)));
        std::memcpy (body + 2, &count, 4);

        const auto afterForm = 4 + (int64) common->getSize() + 8 + 8 + audioBytes;
        juce::MemoryOutputStream out;
        out.write ("FORM", 4);
        out.writeIntBigEndian ((int) std::min<int64> (afterForm, INT_MAX));
        out.writeInt ((int) formType);
        out << *common;
        out.write ("SSND", 4);
        out.writeIntBigEndian ((int) (uint32) (8 + audioBytes));
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
        return Layout { out.getMemoryBlock(), start, audioBytes, audioBytes < claimedBytes || (juce::int64) claimed > held };
    }
} // namespace fileview
} // namespace

//==============================================================================
AudioFileView::Kind AudioFileView::kindOf (juce::InputStream& source)
{
    char head[12] {};

    if (! source.setPosition (0) || source.read (head, 12) != 12)
        return Kind::other;

    const juce::String kind (head, 4), form (head + 8, 4);

    if ((kind == "RIFF" || kind == "RF64") && form == "WAVE")
        return Kind::wav;

    if (kind == "FORM" && (form == "AIFF" || form == "AIFC"))
        return Kind::aiff;

    return Kind::other;
}

std::unique_ptr<AudioFileView> AudioFileView::open (std::unique_ptr<juce::InputStream> source)
{
    if (source == nullptr)
        return {};

    std::optional<fileview::Layout> layout;

    switch (kindOf (*source))
    {
        case Kind::wav:
        {
            char kind[4] {};
            source->setPosition (0);
            source->read (kind, 4);
            layout = fileview::wavLayout (*source, std::memcmp (kind, "RF64", 4) == 0);
            break;
        }

        case Kind::aiff:  layout = fileview::aiffLayout (*source); break;
        case Kind::other: break;
    }

    if (! layout)
        return {};

    return std::unique_ptr<AudioFileView> (new AudioFileView (std::move (source), std::move (layout->head), layout->audioStart,
                                                              layout->audioBytes, layout->cutShort));
}

AudioFileView::AudioFileView (std::unique_ptr<juce::InputStream> sourceToUse, juce::MemoryBlock headToUse,
                              juce::int64 audioStartInSource, juce::int64 audioBytesInSource, bool cut)
    : source (std::move (sourceToUse)), head (std::move (headToUse)), audioStart (audioStartInSource),
      audioBytes (audioBytesInSource), cutShort (cut)
{
}

juce::int64 AudioFileView::getTotalLength()
{
    return (juce::int64) head.getSize() + audioBytes;
}

bool AudioFileView::isExhausted()
{
    return position >= getTotalLength();
}

juce::int64 AudioFileView::getPosition()
{
    return position;
}

bool AudioFileView::setPosition (juce::int64 newPosition)
{
    position = std::clamp<juce::int64> (newPosition, 0, getTotalLength());
    return true;
}

int AudioFileView::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    const auto headSize = (juce::int64) head.getSize();
    int done = 0;

    if (maxBytesToRead <= 0)
        return 0;

    if (position < headSize)
    {
        const auto n = (int) std::min<juce::int64> (maxBytesToRead, headSize - position);
        std::memcpy (dest, static_cast<const char*> (head.getData()) + position, (size_t) n);
        position += n;
        done = n;
    }

    const auto wanted = (int) std::min<juce::int64> (maxBytesToRead - done, getTotalLength() - position);

    if (wanted > 0 && source->setPosition (audioStart + position - headSize))
    {
        const auto got = source->read (dest + done, wanted);

        if (got > 0)
        {
            position += got;
            done += got;
        }
    }

    return done;
}
