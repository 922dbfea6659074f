/*
 * Replaces or adds the ID3 chunk of an AIFF file while streaming the rest of it from source to
 * output. The constructor walks the chunks once into an index of positions and sizes, or keeps a
 * refusal text; readId3 and write both check that refusal first and then work from the index. The
 * new FORM size is added up before the first byte goes out, since the output is written front to
 * back.
 */
#include "samples/AiffEdit.h"

namespace
{
using juce::int64;
using juce::uint32;

// Real files hold a few dozen chunks; a walk over millions of empty ones is refused.
constexpr int maxChunks = 10000;

const char* const neverFilledIn = "an AIFF file whose sizes were never filled in";

uint32 fourCC (const char* id) noexcept { return juce::ByteOrder::bigEndianInt (id); }

/** A chunk id as a message shows it: in quotes, what is not printable as "?". */
juce::String nameOf (uint32 id)
{
    juce::String name ("\"");

    for (int i = 3; i >= 0; --i)
    {
        // The top byte is the first letter: 0x53534e44 reads as SSND, 0x00534e44 as ?SND.
        const auto c = (char) (id >> (8 * i) & 0xff);
        name << (c >= 0x20 && c < 0x7f ? c : '?');
    }

    return name + "\"";
}

bool writeHeader (juce::OutputStream& out, uint32 id, int64 size)
{
    return out.writeIntBigEndian ((int) id) && out.writeIntBigEndian ((int) (uint32) size);
}
} // namespace

AiffForm::AiffForm (juce::InputStream& aiff) : source (aiff)
{
    refusal = walk();
}

juce::String AiffForm::walk()
{
    juce::uint8 head[12] {};

    if (! source.read (0, head, 12) || juce::ByteOrder::bigEndianInt (head) != fourCC ("FORM"))
        return "a file that is not an AIFF file";

    formType = juce::ByteOrder::bigEndianInt (head + 8);

    if (formType != fourCC ("AIFF") && formType != fourCC ("AIFC"))
        return "a file that is not an AIFF file";

    // A writer that cannot go back (to a pipe) leaves 0, the largest size or a guess.
    const auto formSize = juce::ByteOrder::bigEndianInt (head + 4);

    if (formSize == 0 || formSize == 0xffffffff)
        return neverFilledIn;

    const auto end = 8 + (int64) formSize;

    if (end > source.getLength())
        return "an AIFF file shorter than its FORM size";

    // Past this check the form ends exactly where the file does, so the walk below covers the
    // whole file.
    if (end < source.getLength())
        return "an AIFF file with bytes after its FORM";

    // Sound data of no size before more bytes was never given its size: what follows is the sound.
    bool emptySound = false;

    for (int64 at = 12; at < end;)
    {
        juce::uint8 header[8] {};

        if (chunks.size() >= (size_t) maxChunks)
            return "an AIFF file of more than 10,000 chunks";

        if (end - at < 8 || ! source.read (at, header, 8))
            return emptySound ? neverFilledIn : "an AIFF file whose FORM ends inside a chunk's header";

        Chunk chunk;
        chunk.at = at;
        chunk.id = juce::ByteOrder::bigEndianInt (header);
        chunk.size = (int64) juce::ByteOrder::bigEndianInt (header + 4);
        const auto bodyEnd = chunk.body() + chunk.size;

        // After an empty SSND the bytes read as headers may be samples, so an overrun is put down
        // to the missing size, not to a chunk named by those bytes.
        if (chunk.size == 0xffffffff || (emptySound && bodyEnd > end))
            return neverFilledIn;

        if (bodyEnd > end)
            return "an AIFF file whose " + nameOf (chunk.id) + " chunk runs past its end";

        // An odd body that ends right at the form's end has no pad byte; with a byte left after
        // it, that byte counts as its pad.
        chunk.padded = (chunk.size & 1) != 0 && bodyEnd < end;
        emptySound = emptySound || (chunk.id == fourCC ("SSND") && chunk.size == 0 && bodyEnd < end);

        // The index is taken before the push_back below, so it is the one this chunk will get.
        if (id3 < 0 && (chunk.id == fourCC ("ID3 ") || chunk.id == fourCC ("id3 ")))
            id3 = (int) chunks.size();

        chunks.push_back (chunk);
        // This cannot pass the form's end, as the body was held to it and a pad is counted just
        // when a byte is left. Each step is at least 8 bytes, so the loop ends.
        at = chunk.end();
    }

    if (emptySound)
        return neverFilledIn;

    return {};
}

std::optional<juce::MemoryBlock> AiffForm::readId3 (juce::int64 limit)
{
    if (refusal.isNotEmpty())
        return std::nullopt;

    if (id3 < 0)
        return juce::MemoryBlock();

    const auto& chunk = chunks[(size_t) id3];

    // Checked before allocating, because the size comes from the file. The limit must fit in an
    // int, as the read below takes the size as one.
    if (chunk.size > limit)
        return std::nullopt;

    juce::MemoryBlock body ((size_t) chunk.size);

    if (! source.read (chunk.body(), body.getData(), (int) chunk.size))
        return std::nullopt;

    return body;
}

bool AiffForm::write (juce::OutputStream& out, const juce::MemoryBlock& body)
{
    if (refusal.isNotEmpty())
        return false;

    const auto bodySize = (int64) body.getSize();
    const auto pad = [] (int64 size) { return size & 1; };
    // Starts with the 4 bytes of the form type. A COMM of 18 bytes, a last SSND of 11 without pad
    // and a new ID3 body of 5 give 4 + 26 + 20 + 14 = 64.
    int64 formSize = 4;

    for (size_t i = 0; i < chunks.size(); ++i)
    {
        const auto& chunk = chunks[i];
        const bool last = i + 1 == chunks.size();

        if ((int) i == id3)
            formSize += 8 + bodySize + pad (bodySize);
        else
            // A last odd chunk gets its pad byte when a new chunk follows it.
            formSize += 8 + chunk.size + (chunk.padded || (last && id3 < 0) ? pad (chunk.size) : 0);
    }

    if (id3 < 0)
        formSize += 8 + bodySize + pad (bodySize);

    // The FORM header's own 8 bytes come on top of this size. Nothing has been written up to here;
    // a failure further down leaves part of a form in the output.
    if (formSize > 0xffffffff - 8)
        return false;

    const auto writeId3 = [&] (uint32 id)
    {
        return writeHeader (out, id, bodySize) && (body.isEmpty() || out.write (body.getData(), body.getSize()))
            && (pad (bodySize) == 0 || out.writeByte (0));
    };

    if (! writeHeader (out, fourCC ("FORM"), formSize) || ! out.writeIntBigEndian ((int) formType))
        return false;

    for (size_t i = 0; i < chunks.size(); ++i)
    {
        const auto& chunk = chunks[i];

        if ((int) i == id3)
        {
            if (! writeId3 (chunk.id))
                return false;

            continue;
        }

        if (! source.copy (chunk.at, chunk.end(), out))
            return false;

        // The copy above left out the missing pad. This byte was counted in formSize, and without
        // it the new chunk would start at an odd offset.
        if (i + 1 == chunks.size() && id3 < 0 && ! chunk.padded && pad (chunk.size) != 0 && ! out.writeByte (0))
            return false;
    }

    return id3 >= 0 || writeId3 (fourCC ("ID3 "));
}
