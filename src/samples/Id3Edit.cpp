#include "samples/Id3Edit.h"

#include <taglib/tstring.h>

namespace
{
using TagLib::ByteVector;

constexpr juce::int64 headerBytes = 10;

/** The bytes of a chunk, read as TagLib reads an ID3v2 tag's. */
class TagBytes
{
public:
    explicit TagBytes (const ByteVector& chunk)
        : bytes (reinterpret_cast<const unsigned char*> (chunk.data())), size ((juce::int64) chunk.size()) {}

    juce::int64 getSize() const noexcept { return size; }

    unsigned int operator[] (juce::int64 at) const noexcept { return bytes[at]; }

    juce::uint32 bigEndian (juce::int64 at, int count) const noexcept
    {
        juce::uint32 value = 0;

        for (int i = 0; i < count; ++i)
            value = value << 8 | bytes[at + i];

        return value;
    }

    /** Four bytes of seven bits each; TagLib takes four with a high bit set as a plain number. */
    juce::uint32 syncSafe (juce::int64 at) const noexcept
    {
        juce::uint32 value = 0;

        for (int i = 0; i < 4; ++i)
        {
            if ((bytes[at + i] & 0x80) != 0)
                return bigEndian (at, 4);

            value = value << 7 | bytes[at + i];
        }

        return value;
    }

    /** Four bytes of seven bits each, read so whatever their high bits. */
    juce::uint32 strictSyncSafe (juce::int64 at) const noexcept
    {
        juce::uint32 value = 0;

        for (int i = 0; i < 4; ++i)
            value = value << 7 | (bytes[at + i] & 0x7f);

        return value;
    }

    /** A frame id of `length` capitals and digits at `at`, wholly before `end`. */
    bool isFrameId (juce::int64 at, int length, juce::int64 end) const noexcept
    {
        if (at < 0 || at + length > end)
            return false;

        for (int i = 0; i < length; ++i)
            if (! isIdCharacter (bytes[at + i]))
                return false;

        return true;
    }

    static bool isIdCharacter (unsigned int c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

private:
    const unsigned char* bytes;
    juce::int64 size;
};

ByteVector syncSafeBytes (juce::uint32 value)
{
    const char bytes[] { (char) (value >> 21 & 0x7f), (char) (value >> 14 & 0x7f), (char) (value >> 7 & 0x7f), (char) (value & 0x7f) };
    return { bytes, 4 };
}

ByteVector bigEndianBytes (juce::uint32 value, int count)
{
    ByteVector bytes;

    for (int i = count - 1; i >= 0; --i)
        bytes.append ((char) (value >> (8 * i) & 0xff));

    return bytes;
}

/** A frame as TagLib walks the tag: where it begins and ends, and whether it is a plain user
    text frame of the description being replaced. */
struct Frame
{
    juce::int64 begin, end;
    bool replaced;
    bool plainSize;     // a version 2.4 size read as a plain number, not seven bits a byte
};

/** The size of the version 2.4 frame at `at` as TagLib reads it: seven bits a byte, but a plain
    number where only that one lands on the next frame's id (iTunes writes them so). */
juce::int64 version4FrameSize (const TagBytes& tag, juce::int64 at, juce::int64 end)
{
    auto size = (juce::int64) tag.syncSafe (at + 4);

    if (size > 127 && ! tag.isFrameId (at + headerBytes + size, 4, end))
    {
        const auto plain = (juce::int64) tag.bigEndian (at + 4, 4);

        if (tag.isFrameId (at + headerBytes + plain, 4, end))
            size = plain;
    }

    return size;
}

/** True for a user text frame body (an encoding, a description, its end, a text) whose
    description is `description`. */
bool describes (const TagBytes& tag, juce::int64 begin, juce::int64 end, const TagLib::String& description)
{
    if (end - begin < 2 || tag[begin] > 3)
        return false;

    const auto encoding = (TagLib::String::Type) tag[begin];
    const int unit = encoding == TagLib::String::UTF16 || encoding == TagLib::String::UTF16BE ? 2 : 1;

    for (auto at = begin + 1; at + unit <= end; at += unit)
    {
        if (tag[at] == 0 && tag[at + unit - 1] == 0)
        {
            ByteVector text;

            for (auto i = begin + 1; i < at; ++i)
                text.append ((char) tag[i]);

            return TagLib::String (text, encoding) == description;
        }
    }

    return false;
}

/** The frames of the tag between `begin` and `end`, as far as TagLib's reader goes: it stops at
    padding (a zero byte), at what is no frame id, and at a frame of no size or one that runs past
    the end by more than its header. */
std::vector<Frame> framesOf (const TagBytes& tag, int version, juce::int64 begin, juce::int64 end, const TagLib::String& description)
{
    const juce::int64 frameHeader = version == 2 ? 6 : 10;
    std::vector<Frame> frames;

    for (auto at = begin; at + frameHeader < end && tag[at] != 0;)
    {
        // Version 2.3 ids of three characters and a zero are iTunes' version 2.2 ids.
        const bool id = version == 2 ? tag.isFrameId (at, 3, end)
                      : tag.isFrameId (at, 3, end) && (TagBytes::isIdCharacter (tag[at + 3]) || (version == 3 && tag[at + 3] == 0));
        const auto size = version == 2 ? (juce::int64) tag.bigEndian (at + 3, 3)
                        : version == 3 ? (juce::int64) tag.bigEndian (at + 4, 4)
                                       : version4FrameSize (tag, at, end);
        const auto format = version == 2 ? 0u : tag[at + 9];
        const bool lengthGiven = version == 4 && (format & 0x01) != 0;

        if (! id || size == 0 || (lengthGiven && size <= 4) || size > end - at)
            break;

        const auto frameEnd = std::min (end, at + frameHeader + size);
        const bool userText = version == 2 ? tag.isFrameId (at, 3, end) && tag.bigEndian (at, 3) == 0x545858   // "TXX"
                                           : tag.bigEndian (at, 4) == 0x54585858;                              // "TXXX"
        frames.push_back ({ at, frameEnd,
                            userText && format == 0 && frameEnd == at + frameHeader + size
                                && describes (tag, at + frameHeader, frameEnd, description),
                            version == 4 && size != (juce::int64) tag.strictSyncSafe (at + 4) });
        at += frameHeader + size;
    }

    return frames;
}

bool isAscii (const juce::String& text)
{
    for (auto c : text)
        if (c >= 0x80)
            return false;

    return true;
}

/** A user text frame of the tag's version: UTF-8 in version 2.4; Latin-1 or UTF-16 before it,
    which have no UTF-8. */
ByteVector userTextFrame (int version, const juce::String& description, const juce::String& text, bool plainSize)
{
    const auto encoding = version == 4 ? TagLib::String::UTF8
                        : isAscii (description) && isAscii (text) ? TagLib::String::Latin1 : TagLib::String::UTF16;
    const ByteVector end (encoding == TagLib::String::UTF16 ? 2u : 1u, '\0');

    ByteVector body (1, (char) encoding);
    body.append (TagLib::String (description.toRawUTF8(), TagLib::String::UTF8).data (encoding));
    body.append (end);
    body.append (TagLib::String (text.toRawUTF8(), TagLib::String::UTF8).data (encoding));

    const auto size = (juce::uint32) body.size();

    if (version == 2)
        return ByteVector ("TXX") + bigEndianBytes (size, 3) + body;

    return ByteVector ("TXXX") + (version == 4 && ! plainSize ? syncSafeBytes (size) : bigEndianBytes (size, 4)) + ByteVector (2, '\0') + body;
}

/** True when a reader of the version 2.4 tag whose frames are `frame` then `rest` takes the
    frame's size as its own. */
bool readsWhole (const ByteVector& frame, const ByteVector& rest)
{
    const auto frames = frame + rest;
    const TagBytes tag (frames);
    return version4FrameSize (tag, 0, tag.getSize()) + headerBytes == (juce::int64) frame.size();
}

/** The header flags of an ID3 version: unsynchronisation and compression (2.2); then an extended
    header, experimental (2.3); then a footer (2.4). */
unsigned int definedFlags (int version)
{
    return version == 2 ? 0xc0u : version == 3 ? 0xe0u : 0xf0u;
}

/** True when a version 2.4 extended header of `size` bytes holds exactly what its flags name:
    one flag byte, then a length and the data for each flag set (update, checksum, restrictions). */
bool isWholeExtendedHeader (const TagBytes& tag, juce::int64 size)
{
    const auto flags = tag[headerBytes + 5];

    if (tag[headerBytes + 4] != 1 || (flags & 0x8f) != 0)
        return false;

    auto at = headerBytes + 6;

    for (const auto& [flag, length] : { std::pair { 0x40u, 0u }, std::pair { 0x20u, 5u }, std::pair { 0x10u, 1u } })
    {
        if ((flags & flag) == 0)
            continue;

        if (at + 1 + length > headerBytes + size || tag[at] != length)
            return false;

        at += 1 + length;
    }

    return at == headerBytes + size;
}
} // namespace

namespace Id3Edit
{
Edited withUserText (const TagLib::ByteVector& chunk, const juce::String& description, const juce::String& text)
{
    if (chunk.isEmpty())
    {
        auto frame = userTextFrame (4, description, text, false);

        if (frame.size() % 2 != 0)
            frame.append ('\0');

        return { ByteVector ("ID3") + ByteVector ("\x04\x00\x00", 3) + syncSafeBytes (frame.size()) + frame, {} };
    }

    const TagBytes tag (chunk);

    if (tag.getSize() < headerBytes || ! chunk.startsWith ("ID3"))
        return { {}, "an ID3 chunk that holds no ID3 tag" };

    const auto version = (int) tag[3];
    const auto flags = tag[5];

    if (version < 2 || version > 4)
        return { {}, "an ID3 tag of version 2." + juce::String (version) };

    // Readers take an undefined flag (a footer before version 2.4) each their own way.
    if ((flags & ~definedFlags (version)) != 0)
        return { {}, "an ID3 tag with flags its version does not define" };

    for (int i = 6; i < 10; ++i)
        if ((tag[i] & 0x80) != 0)
            return { {}, "an ID3 tag of no valid size" };

    // Before version 2.4 the whole tag is unsynchronised, frame headers too; version 2.2 has no
    // form for its compression; TagLib misreads the size of a version 2.3 extended header.
    if ((flags & 0x80) != 0 && version < 4)
        return { {}, "an unsynchronised ID3 tag" };

    if ((flags & 0x40) != 0 && version == 2)
        return { {}, "a compressed ID3 tag" };

    if ((flags & 0x40) != 0 && version == 3)
        return { {}, "an ID3 tag with an extended header" };

    const auto claimed = headerBytes + (juce::int64) tag.syncSafe (6);
    const auto end = std::min (claimed, tag.getSize());
    const bool footer = version == 4 && (flags & 0x10) != 0;
    const auto tagEnd = footer && claimed + headerBytes <= tag.getSize() ? claimed + headerBytes : end;
    auto begin = headerBytes;

    // A version 2.4 extended header is kept, unless its checksum would no longer hold.
    if ((flags & 0x40) != 0)
    {
        const auto extended = headerBytes + 6 <= end ? (juce::int64) tag.syncSafe (headerBytes) : 0;

        if (extended < 6 || begin + extended > end)
            return { {}, "an ID3 tag with an extended header" };

        if ((tag[headerBytes + 5] & 0x20) != 0)
            return { {}, "an ID3 tag with a checksum" };

        if (! isWholeExtendedHeader (tag, extended))
            return { {}, "an ID3 tag with a corrupt extended header" };

        begin += extended;
    }

    const auto frames = framesOf (tag, version, begin, end, TagLib::String (description.toRawUTF8(), TagLib::String::UTF8));

    // The frames kept in their order, and from where the frames end (padding, or bytes no reader
    // takes for a frame) to the end as it is.
    ByteVector rest;
    auto kept = begin;
    bool plainSizes = false;

    for (const auto& frame : frames)
    {
        if (frame.replaced)
        {
            rest.append (chunk.mid ((unsigned int) kept, (unsigned int) (frame.begin - kept)));
            kept = frame.end;
        }
        else
        {
            plainSizes = plainSizes || frame.plainSize;
        }
    }

    rest.append (chunk.mid ((unsigned int) kept, (unsigned int) (end - kept)));

    // The new frame first, its size in the form the tag's other frames use (readers take one form
    // for a whole tag), or in the other where only that one reads back as the frame's own size.
    const auto after = chunk.mid ((unsigned int) tagEnd);
    const auto extended = chunk.mid ((unsigned int) headerBytes, (unsigned int) (begin - headerBytes));

    for (const bool plain : { plainSizes, ! plainSizes })
    {
        const auto frame = userTextFrame (version, description, text, plain);

        if (version == 4 && ! readsWhole (frame, rest))
            continue;

        auto body = extended + frame + rest;

        // The chunk stays of even length, as some readers of AIFF files do not skip a pad byte:
        // the byte is the tag's padding, or follows a tag with a footer, which may hold none.
        const bool odd = ((footer ? 20 : 10) + body.size() + after.size()) % 2 != 0;

        if (odd && ! footer)
            body.append ('\0');

        const auto head = chunk.mid (3, 3) + syncSafeBytes (body.size());
        auto edited = ByteVector ("ID3") + head + body;

        if (footer)
            edited.append (ByteVector ("3DI") + head);

        edited.append (after);

        if (odd && footer)
            edited.append ('\0');

        return { edited, {} };
    }

    return { {}, "an ID3 tag whose frames cannot be told apart" };
}
} // namespace Id3Edit
