#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace velmor::test
{

/** A PCM WAV file's bytes: a header claiming `bits` bits, `channels` channels and
    `claimedFrames` frames, followed by `dataBytes` bytes of silence. */
inline juce::MemoryBlock wavBytes (int channels, int bits, juce::int64 claimedFrames, juce::int64 dataBytes,
                                   int rate = 44100)
{
    const auto claimedBytes = (juce::uint32) (claimedFrames * channels * (bits / 8));
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4); out.writeInt ((int) (36u + claimedBytes)); out.write ("WAVE", 4);
    out.write ("fmt ", 4); out.writeInt (16); out.writeShort (1); out.writeShort ((short) channels);
    out.writeInt (rate); out.writeInt (rate * channels * (bits / 8)); out.writeShort ((short) (channels * (bits / 8)));
    out.writeShort ((short) bits);
    out.write ("data", 4); out.writeInt ((int) claimedBytes);
    out.writeRepeatedByte (0, (size_t) dataBytes);
    return out.getMemoryBlock();
}

/** An AIFF file's bytes: a COMM chunk claiming `bits` bits, `channels` channels and `frames`
    frames at 44.1 kHz, and a sound chunk of `dataBytes` bytes of silence. */
inline juce::MemoryBlock aiffBytes (int channels, int bits, int frames, int dataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4); out.writeIntBigEndian (4 + 26 + 16 + dataBytes); out.write ("AIFF", 4);
    out.write ("COMM", 4); out.writeIntBigEndian (18);
    out.writeShortBigEndian ((short) channels); out.writeIntBigEndian (frames); out.writeShortBigEndian ((short) bits);
    const unsigned char rate44100[10] { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    out.write (rate44100, sizeof (rate44100));
    out.write ("SSND", 4); out.writeIntBigEndian (8 + dataBytes); out.writeIntBigEndian (0); out.writeIntBigEndian (0);
    out.writeRepeatedByte (0, (size_t) dataBytes);
    return out.getMemoryBlock();
}

/** Bytes to build files chunk by chunk: numbers in either byte order, texts and zeros, and
    chunks and forms of WAV (RIFF, RF64) and AIFF files. */
namespace bytes
{
inline juce::MemoryBlock join (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock all;

    for (const auto& part : parts)
        all.append (part.getData(), part.getSize());

    return all;
}

inline juce::MemoryBlock text (const char* chars) { return { chars, std::strlen (chars) }; }
inline juce::MemoryBlock zeros (size_t n) { return juce::MemoryBlock (n, true); }
inline juce::MemoryBlock filled (size_t n, int byte) { juce::MemoryBlock b (n); b.fillWith ((juce::uint8) byte); return b; }

inline juce::MemoryBlock le16 (juce::uint16 v) { const auto x = juce::ByteOrder::swapIfBigEndian (v); return { &x, 2 }; }
inline juce::MemoryBlock le32 (juce::uint32 v) { const auto x = juce::ByteOrder::swapIfBigEndian (v); return { &x, 4 }; }
inline juce::MemoryBlock le64 (juce::uint64 v) { const auto x = juce::ByteOrder::swapIfBigEndian (v); return { &x, 8 }; }
inline juce::MemoryBlock be16 (juce::uint16 v) { const auto x = juce::ByteOrder::swapIfLittleEndian (v); return { &x, 2 }; }
inline juce::MemoryBlock be32 (juce::uint32 v) { const auto x = juce::ByteOrder::swapIfLittleEndian (v); return { &x, 4 }; }

/** A WAV chunk: id, little-endian size (the body's, unless `claimed` is given), body and pad byte. */
inline juce::MemoryBlock wavChunk (const char* id, const juce::MemoryBlock& body, juce::int64 claimed = -1)
{
    const auto size = claimed >= 0 ? (juce::uint32) claimed : (juce::uint32) body.getSize();
    return join ({ text (id), le32 (size), body, zeros (body.getSize() & 1) });
}

/** An AIFF chunk: id, big-endian size (the body's, unless `claimed` is given), body and pad byte. */
inline juce::MemoryBlock aiffChunk (const char* id, const juce::MemoryBlock& body, juce::int64 claimed = -1)
{
    const auto size = claimed >= 0 ? (juce::uint32) claimed : (juce::uint32) body.getSize();
    return join ({ text (id), be32 (size), body, zeros (body.getSize() & 1) });
}

/** A WAV format chunk's body whose byte rate and block size follow from the rest
    (format 1 PCM, 3 float). */
inline juce::MemoryBlock wavFormatBody (int channels, int bits, juce::uint32 rate = 44100, int format = 1)
{
    const auto block = (juce::uint16) (channels * bits / 8);
    return join ({ le16 ((juce::uint16) format), le16 ((juce::uint16) channels), le32 (rate), le32 (rate * block), le16 (block),
                   le16 ((juce::uint16) bits) });
}

/** RIFF/WAVE around the chunks, its size theirs. */
inline juce::MemoryBlock riffFile (const juce::MemoryBlock& chunks)
{
    return join ({ text ("RIFF"), le32 ((juce::uint32) chunks.getSize() + 4), text ("WAVE"), chunks });
}

/** RF64/WAVE with its ds64 chunk (whose sizes are the chunks' and `dataBytes`) before the chunks. */
inline juce::MemoryBlock rf64File (const juce::MemoryBlock& chunks, juce::uint64 dataBytes)
{
    const auto ds64 = wavChunk ("ds64", join ({ le64 (chunks.getSize() + 40), le64 (dataBytes), le64 (0), le32 (0) }));
    return join ({ text ("RF64"), le32 (0xffffffff), text ("WAVE"), ds64, chunks });
}

/** The 80-bit float of an AIFF common chunk for a whole rate. */
inline juce::MemoryBlock aiffRate (juce::uint32 rate)
{
    int exponent = 31;

    while (exponent > 0 && (rate & 0x80000000u) == 0)
    {
        rate <<= 1;
        --exponent;
    }

    return join ({ be16 ((juce::uint16) (16383 + exponent)), be32 (rate), zeros (4) });
}

/** An AIFF common chunk's body: channels, frames, bits and rate. */
inline juce::MemoryBlock aiffCommonBody (int channels, juce::uint32 frames, int bits, juce::uint32 rate = 44100)
{
    return join ({ be16 ((juce::uint16) channels), be32 (frames), be16 ((juce::uint16) bits), aiffRate (rate) });
}

/** FORM around the chunks, of the form type given ("AIFF" or "AIFC"), its size theirs. */
inline juce::MemoryBlock formFile (const juce::MemoryBlock& chunks, const char* type = "AIFF")
{
    return join ({ text ("FORM"), be32 ((juce::uint32) chunks.getSize() + 4), text (type), chunks });
}

//==============================================================================
/** The description that the tagged files below carry. */
inline const char* const taggedDescription = R"({"name":"Tagged","type":"loop"})";

/** An ID3 (2.3) frame of the body given; compressed as TagLib inflates it, the body's size before
    the zlib stream. */
inline juce::MemoryBlock id3Frame (const char* id, const juce::MemoryBlock& body, bool compressed = false)
{
    if (! compressed)
        return join ({ text (id), be32 ((juce::uint32) body.getSize()), zeros (2), body });

    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream zlib (packed, 9);
        zlib.write (body.getData(), body.getSize());
    }
    const juce::uint8 flags[] { 0, 0x80 };
    const auto data = join ({ be32 ((juce::uint32) body.getSize()), packed.getMemoryBlock() });
    return join ({ text (id), be32 ((juce::uint32) data.getSize()), { flags, 2 }, data });
}

/** An ID3 (2.3) tag around the frames given, its size in sync-safe form (seven bits a byte). */
inline juce::MemoryBlock id3Tag (const juce::MemoryBlock& frames)
{
    const auto size = (juce::uint32) frames.getSize();
    const juce::uint8 header[] { 3, 0, 0, (juce::uint8) (size >> 21 & 0x7f), (juce::uint8) (size >> 14 & 0x7f),
                                 (juce::uint8) (size >> 7 & 0x7f), (juce::uint8) (size & 0x7f) };
    return join ({ text ("ID3"), { header, 7 }, frames });
}

/** Four bytes of seven bits each, as ID3 tag sizes (and version 2.4 frame sizes) are written. */
inline juce::MemoryBlock syncSafe (juce::uint32 value)
{
    const juce::uint8 bytes[] { (juce::uint8) (value >> 21 & 0x7f), (juce::uint8) (value >> 14 & 0x7f), (juce::uint8) (value >> 7 & 0x7f),
                                (juce::uint8) (value & 0x7f) };
    return { bytes, 4 };
}

/** An ID3 frame of any version (2.2 to 2.4), flags as given. */
inline juce::MemoryBlock frameOf (int version, const char* id, const juce::MemoryBlock& body, juce::uint16 flags = 0)
{
    const auto size = (juce::uint32) body.getSize();

    if (version == 2)
        return join ({ text (id), juce::MemoryBlock (static_cast<const char*> (be32 (size).getData()) + 1, 3), body });

    return join ({ text (id), version == 4 ? syncSafe (size) : be32 (size), be16 (flags), body });
}

/** An ID3 tag of any version and flags around the body given. */
inline juce::MemoryBlock tagOf (int version, juce::uint8 flags, const juce::MemoryBlock& body)
{
    const juce::uint8 header[] { 'I', 'D', '3', (juce::uint8) version, 0, flags };
    return join ({ { header, 6 }, syncSafe ((juce::uint32) body.getSize()), body });
}

/** The body of a text frame: Latin-1, then the text. */
inline juce::MemoryBlock textBody (const char* value) { return join ({ zeros (1), text (value) }); }

/** The body of the user text frame "VELMOR_DATA" with the description, `padding` spaces after it. */
inline juce::MemoryBlock descriptionFrameBody (size_t padding = 0)
{
    const auto body = join ({ zeros (1), text ("VELMOR_DATA"), zeros (1), text (taggedDescription) });
    return padding > 0 ? join ({ body, filled (padding, ' ') }) : body;
}

/** An ID3 tag of `tinyFrames` user text frames of 13 bytes each, then the description. */
inline juce::MemoryBlock tinyFramesTag (int tinyFrames)
{
    juce::MemoryOutputStream frames;
    const auto tiny = id3Frame ("TXXX", join ({ zeros (1), text ("a"), zeros (1) }));

    for (int i = 0; i < tinyFrames; ++i)
        frames << tiny;

    frames << id3Frame ("TXXX", descriptionFrameBody());
    return id3Tag (frames.getMemoryBlock());
}

/** A FLAC comment block: `longBytes` bytes of one comment's text when not 0, then `entries` tiny
    comments of 7 bytes each, then the description. */
inline juce::MemoryBlock flacCommentBlock (int entries, bool last, int longBytes = 0)
{
    juce::MemoryOutputStream body;
    body.writeInt (0);
    body.writeInt (entries + (longBytes > 0 ? 2 : 1));

    if (longBytes > 0)
    {
        body.writeInt (longBytes + 8);
        body.write ("COMMENT=", 8);
        body.writeRepeatedByte ('a', (size_t) longBytes);
    }

    for (int i = 0; i < entries; ++i)
    {
        body.writeInt (3);
        body.write ("a=b", 3);
    }

    const auto comment = juce::String ("VELMOR_DATA=") + taggedDescription;
    body.writeInt ((int) comment.getNumBytesAsUTF8());
    body.write (comment.toRawUTF8(), comment.getNumBytesAsUTF8());

    const auto size = (juce::uint32) body.getDataSize();
    const juce::uint8 header[] { (juce::uint8) ((last ? 0x80 : 0) | 4), (juce::uint8) (size >> 16), (juce::uint8) (size >> 8),
                                 (juce::uint8) size };
    return join ({ { header, 4 }, body.getMemoryBlock() });
}

/** A FLAC stream with the block given (made by `block` from whether it is the last) right after
    its stream information. */
template <typename MakeBlock>
juce::MemoryBlock withFlacBlock (const juce::MemoryBlock& stream, MakeBlock&& block)
{
    constexpr size_t info = 4 + 38;
    juce::MemoryBlock head (stream.getData(), info);
    auto* flags = static_cast<juce::uint8*> (head.getData()) + 4;
    const bool last = (*flags & 0x80) != 0;
    *flags &= 0x7f;
    return join ({ head, block (last), { static_cast<const char*> (stream.getData()) + info, stream.getSize() - info } });
}

/** An AIFF file's bytes with the bytes given after its chunks, the form's size the whole. */
inline juce::MemoryBlock withAfterForm (const juce::MemoryBlock& form, const juce::MemoryBlock& after)
{
    auto whole = join ({ form, after });
    whole.copyFrom (be32 ((juce::uint32) whole.getSize() - 8).getData(), 4, 4);
    return whole;
}

/** A file whose tags claim one size where TagLib reads another, or hold a frame TagLib inflates. */
struct CraftedTags
{
    const char* what;
    const char* extension;
    juce::MemoryBlock bytes;
    bool kept = false;  // the tags are read and rewritten, what would be inflated kept unparsed
};

/** The crafted forms around an AIFF file's and a FLAC stream's bytes, their tags of `tagBytes`
    bytes or so in tiny frames or comments, their compressed frames inflating to eight times that;
    the description among them, before a chapter holding such a frame. */
inline std::vector<CraftedTags> craftedTagFiles (const juce::MemoryBlock& aiff, const juce::MemoryBlock& flac, int tagBytes)
{
    const auto tag = tinyFramesTag (tagBytes / 13);
    const auto inflating = id3Frame ("TXXX", descriptionFrameBody ((size_t) tagBytes * 8), true);

    // The size's last byte has bit 7 set: TagLib takes the tag for one of no frames and finds
    // the stream at byte 10, where a plain reading of the size (128) lands inside the first
    // comment, on a stream of one empty block.
    const juce::uint8 id3Header[] { 'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0x80 };
    auto bitSeven = join ({ { id3Header, 10 }, withFlacBlock (flac, [&] (bool last) { return flacCommentBlock (tagBytes / 7, last, 512); }) });
    const auto fake = join ({ text ("fLaC"), be32 (0x80000000) });
    bitSeven.copyFrom (fake.getData(), 10 + 128, fake.getSize());

    const auto chapter = join ({ text ("ch"), zeros (1), be32 (0), be32 (1000), filled (8, 0xff), inflating });

    return {
        { "an AIFF ID3 chunk declaring 4 bytes, followed directly by a large tag", ".aif",
          withAfterForm (aiff, join ({ text ("ID3 "), be32 (4), tag })) },
        { "an ANNO chunk of 1 byte whose pad byte begins an ID3 chunk of a large tag", ".aif",
          withAfterForm (aiff, join ({ text ("ANNO"), be32 (1), text ("x"), aiffChunk ("ID3 ", tag) })) },
        { "a FLAC stream at byte 10 after an ID3 header whose size byte has bit 7 set, with large comments", ".flac", bitSeven },
        { "an AIFF ID3 tag whose description frame inflates beyond the limit", ".aif",
          withAfterForm (aiff, aiffChunk ("ID3 ", id3Tag (inflating))) },
        { "an AIFF ID3 chapter compressed whole", ".aif",
          withAfterForm (aiff, aiffChunk ("ID3 ", id3Tag (join ({ id3Frame ("TXXX", descriptionFrameBody()),
                                                                  id3Frame ("CHAP", join ({ chapter, filled ((size_t) tagBytes * 8, ' ') }), true) })))) },
        { "an AIFF ID3 tag with a compressed frame in a chapter", ".aif",
          withAfterForm (aiff, aiffChunk ("ID3 ", id3Tag (join ({ id3Frame ("TXXX", descriptionFrameBody()), id3Frame ("CHAP", chapter) })))),
          true },
    };
}
} // namespace bytes

} // namespace velmor::test
