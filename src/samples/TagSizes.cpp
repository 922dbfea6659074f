#include "samples/TagSizes.h"

#include "samples/DecodeLimits.h"

#include <cstring>

namespace
{
namespace tagsizes
{
    using juce::int64;
    using juce::uint8;

    // Real files hold a few dozen chunks or blocks; a walk over thousands of empty ones is not
    // a file's tags.
    constexpr int maxSteps = 10000;

    using DecodeLimits::readAt;

    bool startsWith (const uint8* bytes, const char* id) noexcept
    {
        return std::memcmp (bytes, id, std::strlen (id)) == 0;
    }

    /** The bytes of the ID3 tag whose 10-byte header is given, header and footer included, as
        TagLib reads its size: sync-safe, or a plain number when a byte says it is not. -1 when
        there is no tag there. */
    int64 id3TagBytes (const uint8* header) noexcept
    {
        if (! startsWith (header, "ID3"))
            return -1;

        const auto* size = header + 6;
        const bool syncSafe = ((size[0] | size[1] | size[2] | size[3]) & 0x80) == 0;
        const auto body = syncSafe ? (int64) size[0] << 21 | (int64) size[1] << 14 | (int64) size[2] << 7 | (int64) size[3]
                                   : (int64) juce::ByteOrder::bigEndianInt (size);
        const bool footer = (header[5] & 0x10) != 0;
        return 10 + body + (footer ? 10 : 0);
    }

    using Fit = TagSizes::Fit;

    Fit aiffTagsFit (juce::InputStream& in)
    {
        const auto fileSize = in.getTotalLength();
        uint8 header[12] {};

        if (! readAt (in, 0, header, 12) || ! startsWith (header, "FORM")
            || ! (startsWith (header + 8, "AIFF") || startsWith (header + 8, "AIFC")))
            return Fit::notFound;

        int steps = 0;

        for (int64 at = 12; at + 8 <= fileSize; ++steps)
        {
            if (steps == maxSteps)
                return Fit::beyond;

            if (! readAt (in, at, header, 8))
                return Fit::notFound;

            const auto size = (int64) juce::ByteOrder::bigEndianInt (header + 4);

            if (startsWith (header, "ID3 ") || startsWith (header, "id3 "))
            {
                uint8 tag[10] {};

                if (size > DecodeLimits::maxTagBytes
                    || (size >= 10 && readAt (in, at + 8, tag, 10) && id3TagBytes (tag) > DecodeLimits::maxTagBytes))
                    return Fit::beyond;
            }

            at += 8 + size + (size & 1);
        }

        return Fit::within;
    }

    Fit flacTagsFit (juce::InputStream& in)
    {
        uint8 header[10] {};

        if (! readAt (in, 0, header, 10))
            return Fit::notFound;

        // TagLib reads an ID3 tag at the start, then looks for the stream right after it.
        auto at = std::max<int64> (0, id3TagBytes (header));
        auto bytes = at;

        if (bytes > DecodeLimits::maxTagBytes)
            return Fit::beyond;

        if (! readAt (in, at, header, 4) || ! startsWith (header, "fLaC"))
            return Fit::notFound;

        at += 4;

        // Metadata blocks up to the last: TagLib reads each whole.
        for (int steps = 0; steps < maxSteps; ++steps)
        {
            if (! readAt (in, at, header, 4))
                return Fit::notFound;

            const auto length = (int64) header[1] << 16 | (int64) header[2] << 8 | (int64) header[3];
            bytes += 4 + length;

            if (bytes > DecodeLimits::maxTagBytes)
                return Fit::beyond;

            if ((header[0] & 0x80) != 0)
                return Fit::within;

            at += 4 + length;
        }

        return Fit::beyond;
    }

    Fit oggTagsFit (juce::InputStream& in)
    {
        // Pages from the start: the identification and comment packets, which TagLib reads
        // whole, end where a lacing value is below 255.
        int64 at = 0, bytes = 0;
        int packets = 0;

        for (int steps = 0; steps < maxSteps; ++steps)
        {
            uint8 page[27 + 255] {};

            if (! readAt (in, at, page, 27) || ! startsWith (page, "OggS") || ! readAt (in, at + 27, page + 27, page[26]))
                return Fit::notFound;

            int64 body = 0;

            for (int i = 0; i < page[26]; ++i)
            {
                const auto lacing = page[27 + i];
                body += lacing;
                bytes += lacing;

                if (bytes > DecodeLimits::maxTagBytes)
                    return Fit::beyond;

                if (lacing < 255 && ++packets == 2)
                    return Fit::within;
            }

            at += 27 + page[26] + body;
        }

        return Fit::beyond;
    }
} // namespace tagsizes
} // namespace

TagSizes::Fit TagSizes::fitTagLib (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    const bool aiff = extension == ".aif" || extension == ".aiff", flac = extension == ".flac", ogg = extension == ".ogg";

    if (! (aiff || flac || ogg))
        return Fit::within;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return Fit::notFound;

    return aiff ? tagsizes::aiffTagsFit (in) : flac ? tagsizes::flacTagsFit (in) : tagsizes::oggTagsFit (in);
}
