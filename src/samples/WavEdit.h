#pragma once

#include <juce_core/juce_core.h>

/**
    A WAV file's tags edited as chunks, so that a rewrite keeps everything the file holds: the
    audio's bytes, the format, and every chunk and INFO field other than the ones written are
    copied as they are, in their order. The file is streamed (the audio is never held or
    decoded), and everything the walk reads is bounded by what the file holds, whatever its
    sizes claim.

    The fields written are the INFO fields ("INAM", "ISFT") and the acid chunk that JUCE's WAV
    writer makes of the same tags, byte for byte (the chunks it adds whatever the tags, a sampler
    chunk of no loops and padding, are not). Every INFO field of a code written (in any case:
    readers match codes so) is taken out of each INFO list, and the new ones come first in the
    first list, where every reader reaches them; every acid chunk is replaced by the new one. A
    file without an INFO list or an acid chunk gets one before its audio. Editing the result
    again with the same tags changes nothing.

    A file that cannot be edited so is refused and nothing is written: an RF64 file, a file
    whose chunks do not walk exactly to its end (sizes a pipe never filled in, a file cut short,
    a chunk that claims past the end, bytes after the form), an INFO list whose fields do not
    fill it, a file of no audio chunk or of more than 10,000 chunks and INFO fields.
*/
namespace WavEdit
{
    struct Result
    {
        juce::String refusal;   // the form that keeps the file from being edited ("an RF64 WAV
                                // file"); empty when it can be
        bool written = false;   // the whole edited file went into the stream: false when refused,
                                // or when a read or a write failed part-way
    };

    /** Writes the WAV file that `wav` holds into `out`, with the fields of `tags` in it. */
    Result write (juce::InputStream& wav, juce::OutputStream& out, const juce::StringPairArray& tags);
}
