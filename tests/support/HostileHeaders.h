#pragma once

#include <juce_core/juce_core.h>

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

} // namespace velmor::test
