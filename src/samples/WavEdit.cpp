#include "samples/WavEdit.h"

#include "samples/ByteSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace
{
namespace wavedit
{
using juce::int64;
using juce::uint32;
using juce::uint8;

// Real files hold a few dozen chunks and INFO fields; a walk over millions of empty ones is refused.
constexpr int maxWalked = 10000;

const char* const neverFilledIn = "a WAV file whose sizes were never filled in";
const char* const tooMany = "a WAV file of more than 10,000 chunks and INFO fields";

uint32 fourCC (const char* id) noexcept { return juce::ByteOrder::littleEndianInt (id); }

/** A chunk id as a message shows it: in quotes, what is not printable as "?". */
juce::String nameOf (uint32 id)
{
    juce::String name ("\"");

    for (int i = 0; i < 4; ++i)
    {
        const auto c = (char) (id >> (8 * i) & 0xff);
        name << (c >= 0x20 && c < 0x7f ? c : '?');
    }

    return name + "\"";
}

/** The fields being written, exactly as JUCE's WAV writer makes them of the same values: taken
    from the header it writes for a file of no audio. */
class Fields
{
public:
    explicit Fields (const juce::StringPairArray& tags)
    {
        auto stream = std::make_unique<juce::MemoryOutputStream>();
        auto& header = *stream;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, tags, 0));

        if (writer == nullptr)
            return;

        // The writer owns the stream; its header, with every chunk the tags make, is written.
        stream.release();
        const auto* bytes = static_cast<const uint8*> (header.getData());
        const auto size = (int64) header.getDataSize();

        for (int64 at = 12; at + 8 <= size;)
        {
            const auto id = juce::ByteOrder::littleEndianInt (bytes + at);
            const auto chunkSize = (int64) juce::ByteOrder::littleEndianInt (bytes + at + 4);
            const auto* body = bytes + at + 8;
            const auto end = at + 8 + chunkSize;

            if (end > size)
                break;

            if (id == fourCC ("acid"))
                acidBody = juce::MemoryBlock (body, (size_t) chunkSize);

            if (id == fourCC ("LIST") && chunkSize >= 4 && juce::ByteOrder::littleEndianInt (body) == fourCC ("INFO"))
            {
                entries = juce::MemoryBlock (body + 4, (size_t) chunkSize - 4);

                for (int64 field = at + 12; field + 8 <= end; field += 8 + juce::ByteOrder::littleEndianInt (bytes + field + 4))
                    codes.add (juce::String (reinterpret_cast<const char*> (bytes + field), 4));
            }

            at = end + (chunkSize & 1);
        }
    }

    /** The INFO fields, as they are written into the first list. */
    const juce::MemoryBlock& getEntries() const noexcept { return entries; }

    /** The body of the acid chunk, when one is written. */
    const std::optional<juce::MemoryBlock>& getAcid() const noexcept { return acidBody; }

    /** True when the INFO field whose code starts `id` is one being written (codes are matched
        in any case, as readers match them). */
    bool replaces (const uint8* id) const
    {
        char code[4] {};

        for (int i = 0; i < 4; ++i)
            code[i] = id[i] >= 'a' && id[i] <= 'z' ? (char) (id[i] - 'a' + 'A') : id[i] < 0x80 ? (char) id[i] : '?';

        return codes.contains (juce::String (code, 4));
    }

private:
    juce::StringArray codes;
    juce::MemoryBlock entries;
    std::optional<juce::MemoryBlock> acidBody;
};

/** A span of the file's bytes. */
struct Span
{
    int64 begin, end;
};

/** A chunk as the file holds it, and what becomes of it. */
struct Chunk
{
    enum class Kind { kept, info, acid };

    int64 at = 0;               // where its header starts
    uint32 id = 0;
    int64 size = 0;             // its body's size
    bool padded = false;        // an odd body's pad byte follows it (the file's last chunk may lack it)
    Kind kind = Kind::kept;
    std::vector<Span> taken;    // in an INFO list, the fields replaced: header, text and pad byte
    int64 written = 0;          // the body's size in the edited file

    int64 body() const noexcept { return at + 8; }
    int64 end() const noexcept { return body() + size + (padded ? 1 : 0); }
};

/** The chunks of a RIFF WAVE file, each walked to see that they fill it exactly. */
class Walk
{
public:
    Walk (ByteSource& s, const Fields& f) : source (s), fields (f) { refusal = walkForm(); }

    juce::String refusal;
    std::vector<Chunk> chunks;

private:
    ByteSource& source;
    const Fields& fields;
    int walked = 0;

    juce::String walkForm()
    {
        uint8 head[12] {};

        if (! source.read (0, head, 12))
            return "a file that is not a RIFF WAVE file";

        const auto form = juce::ByteOrder::littleEndianInt (head);

        if (form == fourCC ("RF64"))
            return "an RF64 WAV file";

        if (form == fourCC ("FORM"))
            return "an AIFF file named .wav";

        if (form != fourCC ("RIFF") || juce::ByteOrder::littleEndianInt (head + 8) != fourCC ("WAVE"))
            return "a file that is not a RIFF WAVE file";

        // A writer that cannot go back (to a pipe) leaves 0 or the largest size.
        const auto riffSize = juce::ByteOrder::littleEndianInt (head + 4);

        if (riffSize == 0 || riffSize == 0xffffffff)
            return neverFilledIn;

        const auto end = 8 + (int64) riffSize;

        if (end > source.getLength())
            return "a WAV file shorter than its RIFF size";

        if (end < source.getLength())
            return "a WAV file with bytes after its RIFF form";

        // Audio of no size before more bytes was never given its size: what follows is the audio.
        bool emptyAudio = false;

        for (int64 at = 12; at < end;)
        {
            uint8 header[8] {};

            if (++walked > maxWalked)
                return tooMany;

            if (end - at < 8 || ! source.read (at, header, 8))
                return emptyAudio ? neverFilledIn : "a WAV file whose RIFF form ends inside a chunk's header";

            Chunk chunk;
            chunk.at = at;
            chunk.id = juce::ByteOrder::littleEndianInt (header);
            chunk.size = (int64) juce::ByteOrder::littleEndianInt (header + 4);
            const auto bodyEnd = chunk.body() + chunk.size;

            if (chunk.size == 0xffffffff || (emptyAudio && bodyEnd > end))
                return neverFilledIn;

            if (bodyEnd > end)
                return "a WAV file whose " + nameOf (chunk.id) + " chunk runs past its end";

            chunk.padded = (chunk.size & 1) != 0 && bodyEnd < end;
            emptyAudio = emptyAudio || (chunk.id == fourCC ("data") && chunk.size == 0 && bodyEnd < end);
            chunk.written = chunk.size;

            if (auto failure = classify (chunk); failure.isNotEmpty())
                return failure;

            chunks.push_back (std::move (chunk));
            at = chunks.back().end();
        }

        if (std::none_of (chunks.begin(), chunks.end(), [] (const Chunk& c) { return c.id == fourCC ("data"); }))
            return "a WAV file with no data chunk";

        return {};
    }

    juce::String classify (Chunk& chunk)
    {
        if (chunk.id == fourCC ("acid") && fields.getAcid())
        {
            chunk.kind = Chunk::Kind::acid;
            chunk.written = (int64) fields.getAcid()->getSize();
            return {};
        }

        uint8 type[4] {};

        if (chunk.id != fourCC ("LIST") || chunk.size < 4 || fields.getEntries().isEmpty() || ! source.read (chunk.body(), type, 4))
            return {};

        if (const auto listType = juce::ByteOrder::littleEndianInt (type); listType != fourCC ("INFO") && listType != fourCC ("info"))
            return {};

        chunk.kind = Chunk::Kind::info;
        const auto listEnd = chunk.body() + chunk.size;

        for (auto at = chunk.body() + 4; at < listEnd;)
        {
            uint8 header[8] {};

            if (++walked > maxWalked)
                return tooMany;

            if (listEnd - at < 8 || ! source.read (at, header, 8))
                return "a WAV INFO list whose fields do not fill it";

            const auto size = (int64) juce::ByteOrder::littleEndianInt (header + 4);
            const auto textEnd = at + 8 + size;

            if (textEnd > listEnd)
                return "a WAV INFO list whose fields do not fill it";

            // An odd last field's pad byte may be the list's own, after its end.
            const auto next = std::min (textEnd + (size & 1), listEnd);

            if (fields.replaces (header))
            {
                chunk.taken.push_back ({ at, next });
                chunk.written -= next - at;
            }

            at = next;
        }

        return {};
    }
};

bool writeHeader (juce::OutputStream& out, const char* id, int64 size)
{
    return out.write (id, 4) && out.writeInt ((int) (uint32) size);
}

bool writeBlock (juce::OutputStream& out, const juce::MemoryBlock& block)
{
    return block.isEmpty() || out.write (block.getData(), block.getSize());
}

/** Writes an INFO list's fields but those taken, the new ones first when `first`. */
bool writeList (ByteSource& source, const Chunk& chunk, bool first, const Fields& fields, juce::OutputStream& out)
{
    if (! writeHeader (out, "LIST", chunk.written) || ! out.write ("INFO", 4) || (first && ! writeBlock (out, fields.getEntries())))
        return false;

    auto kept = chunk.body() + 4;

    for (const auto& span : chunk.taken)
    {
        if (! source.copy (kept, span.begin, out))
            return false;

        kept = span.end;
    }

    return source.copy (kept, chunk.body() + chunk.size, out) && ((chunk.written & 1) == 0 || out.writeByte (0));
}
} // namespace wavedit
} // namespace

namespace WavEdit
{
Result write (juce::InputStream& wav, juce::OutputStream& out, const juce::StringPairArray& tags)
{
    using namespace wavedit;

    ByteSource source (wav);
    const Fields fields (tags);
    Walk walk (source, fields);

    if (walk.refusal.isNotEmpty())
        return { walk.refusal, false };

    auto& chunks = walk.chunks;
    const auto list = std::find_if (chunks.begin(), chunks.end(), [] (const Chunk& c) { return c.kind == Chunk::Kind::info; });
    const Chunk* firstList = list != chunks.end() ? &*list : nullptr;

    if (list != chunks.end())
        list->written += (int64) fields.getEntries().getSize();

    // Fields the file has no place for go into chunks of their own before the audio.
    const bool newList = firstList == nullptr && ! fields.getEntries().isEmpty();
    const bool newAcid = fields.getAcid() && std::none_of (chunks.begin(), chunks.end(), [] (const Chunk& c) { return c.kind == Chunk::Kind::acid; });

    int64 riffSize = 4 + (newList ? 12 + (int64) fields.getEntries().getSize() : 0) + (newAcid ? 8 + (int64) fields.getAcid()->getSize() : 0);

    for (const auto& chunk : chunks)
        riffSize += 8 + chunk.written + (chunk.kind == Chunk::Kind::kept ? (chunk.padded ? 1 : 0) : (chunk.written & 1));

    if (riffSize >= 0xffffffff)
        return { "a WAV file too large for its tags to grow", false };

    if (! writeHeader (out, "RIFF", riffSize) || ! out.write ("WAVE", 4))
        return {};

    bool added = false;

    for (const auto& chunk : chunks)
    {
        if (! added && chunk.id == fourCC ("data"))
        {
            added = true;

            if (newList && ! (writeHeader (out, "LIST", 4 + (int64) fields.getEntries().getSize()) && out.write ("INFO", 4)
                              && writeBlock (out, fields.getEntries())))
                return {};

            if (newAcid && ! (writeHeader (out, "acid", (int64) fields.getAcid()->getSize()) && writeBlock (out, *fields.getAcid())))
                return {};
        }

        const bool done = chunk.kind == Chunk::Kind::kept   ? source.copy (chunk.at, chunk.end(), out)
                        : chunk.kind == Chunk::Kind::acid   ? writeHeader (out, "acid", chunk.written) && writeBlock (out, *fields.getAcid())
                                                            : writeList (source, chunk, &chunk == firstList, fields, out);

        if (! done)
            return {};
    }

    return { {}, true };
}
} // namespace WavEdit
