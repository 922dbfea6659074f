#pragma once

#include "samples/ByteSource.h"

#include <optional>
#include <vector>

/**
    An AIFF or AIFC file's ID3 chunk edited as a chunk, so that a rewrite keeps everything the
    file holds: every other chunk is copied as it is, in its order, with its pad byte, and the
    FORM size is made again from the chunks written. The file is streamed, and everything the walk
    reads is bounded by what the file holds, whatever its sizes claim.

    The first ID3 chunk ("ID3 " or "id3 ", the one readers take) gets the new body in its place;
    a file that has none gets an "ID3 " chunk after its last chunk.

    A file that cannot be edited so is refused and nothing is written: a file whose chunks do not
    walk exactly to its end (sizes a pipe never filled in, a file cut short, a chunk that claims
    past the end, bytes after the form), or one of more than 10,000 chunks.
*/
class AiffForm
{
public:
    /** Walks the chunks of the file that `aiff` holds; the stream must outlive the object. */
    explicit AiffForm (juce::InputStream& aiff);

    /** The form that keeps the file from being edited ("an AIFF file whose sizes were never
        filled in"); empty when it can be. */
    const juce::String& getRefusal() const noexcept { return refusal; }

    /** The body of the first ID3 chunk: empty when there is none; nothing when it is larger than
        `limit` bytes or cannot be read. */
    std::optional<juce::MemoryBlock> readId3 (juce::int64 limit);

    /** Writes the whole file into `out` with `id3` as the first ID3 chunk's body. False when the
        file was refused, a read or a write failed, or the form would outgrow its 32-bit size. */
    bool write (juce::OutputStream& out, const juce::MemoryBlock& id3);

private:
    struct Chunk
    {
        juce::int64 at = 0;       // where its header starts
        juce::uint32 id = 0;
        juce::int64 size = 0;     // its body's size
        bool padded = false;      // an odd body's pad byte follows it (the last chunk may lack it)

        juce::int64 body() const noexcept { return at + 8; }
        juce::int64 end() const noexcept { return body() + size + (padded ? 1 : 0); }
    };

    ByteSource source;
    juce::uint32 formType = 0;
    std::vector<Chunk> chunks;
    int id3 = -1;                 // the first ID3 chunk's index
    juce::String refusal;

    juce::String walk();

    JUCE_DECLARE_NON_COPYABLE (AiffForm)
};
