#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>

/** A file's bytes as a chunk editor reads them: only where the file holds them, whatever a size
    in it claims, and copied into another stream in blocks. */
class ByteSource
{
public:
    explicit ByteSource (juce::InputStream& s) : in (s), length (std::max<juce::int64> (0, s.getTotalLength())) {}

    juce::int64 getLength() const noexcept { return length; }

    /** Reads `bytes` bytes at `at`; false unless the file holds them all. */
    bool read (juce::int64 at, void* dest, int bytes)
    {
        return at >= 0 && bytes >= 0 && at + bytes <= length && in.setPosition (at) && in.read (dest, bytes) == bytes;
    }

    /** Copies the file's bytes from `begin` to `end` into `out`; false when a read or a write fails. */
    bool copy (juce::int64 begin, juce::int64 end, juce::OutputStream& out)
    {
        for (auto at = begin; at < end;)
        {
            const auto bytes = (int) std::min<juce::int64> (end - at, bufferBytes);

            if (! read (at, buffer.get(), bytes) || ! out.write (buffer.get(), (size_t) bytes))
                return false;

            at += bytes;
        }

        return true;
    }

private:
    static constexpr int bufferBytes = 1 << 16;

    juce::InputStream& in;
    juce::int64 length;
    juce::HeapBlock<char> buffer { bufferBytes };

    JUCE_DECLARE_NON_COPYABLE (ByteSource)
};
