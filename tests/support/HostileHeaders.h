#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <initializer_list>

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
} // namespace bytes

} // namespace velmor::test
