#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace TagLib
{
    class File;
    namespace ID3v2 { class Tag; }
    namespace Ogg { class XiphComment; }
}

/**
    An Ogg Vorbis, FLAC or AIFF file as TagLib reads and rewrites its tags, with what TagLib may
    read bounded whatever the file claims. TagLib takes a tag's sizes on trust and builds objects
    for each ID3 frame and Vorbis comment (some fifty allocations for a frame of 13 bytes), so
    while it parses it is handed at most `byteLimit` bytes of the file in all (tags, and the
    headers and blocks it reads on its way to them); a read beyond that gets nothing, and no read
    gets more than the file holds, whatever length TagLib asks for. A compressed ID3 frame ends
    the parse too (TagLib inflates it whole: what it holds has no bound in its size), and a file
    whose parse met either is `beyondLimit`: its tags are neither used nor rewritten. Chapters and
    tables of contents are kept unparsed (TagLib's own reader of the frames in them would inflate
    them).

    TagLib writes back only what it can write as the file held it: an AIFF file is never saved
    (AiffForm writes its ID3 chunk as bytes; TagLib would write every frame again in its own form),
    and the ID3 tags before and after a FLAC stream are kept out of TagLib's sight. Every write is
    checked to its full count.
*/
class TaggedFile
{
public:
    enum class State
    {
        parsed,         // the tags are read and may be rewritten
        beyondLimit,    // the tags are beyond the limit: neither read nor rewritten
        invalid         // not a file of the kind its extension names, as TagLib looks for one
    };

    /** Parses the tags of `file` by its extension (".ogg", ".flac", ".aif", ".aiff"); any other
        extension, or a file that cannot be opened, is `invalid`. With `writable` the file is
        opened for save(). */
    TaggedFile (const juce::File& file, bool writable);
    ~TaggedFile();

    State getState() const noexcept { return state; }

    /** The ID3 tag of a parsed AIFF file (an empty one when it has none); nullptr otherwise. */
    TagLib::ID3v2::Tag* id3Tag() const noexcept;

    /** True when a parsed AIFF file holds an ID3 chunk. */
    bool hasId3Tag() const noexcept;

    /** The Vorbis comments of a parsed Ogg or FLAC file; for a FLAC file that has none, an empty
        block when `create` is set, else nullptr. nullptr for other files. */
    TagLib::Ogg::XiphComment* comments (bool create) const;

    /** Writes the comments back into a parsed Ogg or FLAC file opened `writable` and syncs the
        file; false when that fails (getWriteError() says why when a write failed). */
    bool save();

    /** The error of the first write that failed, as a message ("The disk is full"); empty when
        none did. */
    juce::String getWriteError() const;

    /** Every tag TagLib read of a parsed file, an entry each: a Vorbis comment as "KEY=value"
        (and the vendor's), a FLAC picture and an ID3 frame by their kind and a digest of their
        bytes, a user text frame as "TXXX:description=value". Empty when the file is not parsed. */
    juce::StringArray entries() const;

    /** The most bytes TagLib may read while it parses one file: DecodeLimits::maxTagBytes. The
        audio file fuzz target lowers it, so that the costliest tags within it parse well inside
        the fuzzer's time-out under AddressSanitizer. */
    static std::atomic<juce::int64> byteLimit;

private:
    class Stream;
    class Frames;
    class Aiff;

    enum class Kind { none, ogg, flac, aiff };

    // TagLib's file reads through the stream and the frame reader: it goes first.
    std::unique_ptr<Stream> stream;
    std::unique_ptr<Frames> frames;
    std::unique_ptr<TagLib::File> tagLibFile;
    Kind kind = Kind::none;
    State state = State::invalid;

    JUCE_DECLARE_NON_COPYABLE (TaggedFile)
};
