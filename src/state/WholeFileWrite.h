#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    Writes a file whole or not at all.

    The bytes go into a temporary file beside the target through a stream that checks every
    write: each ::write must take its full count (a short count is retried, an error is kept),
    and the first error fails the whole write. finish() then flushes, syncs and checks that the
    file on disk holds exactly as many bytes as were written; commit() does that and renames the
    temporary over the target in one step. The target is never touched before that rename, and
    the temporary is deleted when the object goes unless it was moved.

    JUCE's FileOutputStream cannot serve here: a short ::write (a disk that fills part-way)
    only makes its flushBuffer() return false, which flush() drops, and its status stays ok.

    @code
    WholeFileWrite write (target);
    if (auto stream = write.createStream())
        stream->write (data, size);          // or hand the stream to an AudioFormatWriter
    const auto result = write.commit();      // the stream must be gone by now
    @endcode
*/
class WholeFileWrite
{
public:
    /** The temporary is TemporarySibling's name for the target. */
    explicit WholeFileWrite (const juce::File& target);

    /** A temporary of the caller's choosing (it must be in the target's folder). */
    WholeFileWrite (const juce::File& target, const juce::File& temporary);

    ~WholeFileWrite();

    /** Opens the temporary (anything at its name is removed first) and returns the stream that
        writes it. The stream may be handed to an AudioFormatWriter, which deletes it; either way
        it must be deleted before finish() or commit(). Null when the file cannot be created: the
        reason is in finish()'s result. The file is made with `permissions` (less the umask).
        Only one stream per object. */
    std::unique_ptr<juce::OutputStream> createStream (size_t bufferSize = 32768, int permissions = 0666);

    /** Writes a block into a stream of its own and commits it. */
    juce::Result writeAndCommit (const void* data, size_t size);

    /** Checks that everything written reached the file: no write failed, the last bytes were
        flushed and synced, and the size on disk is what was written. On failure the temporary is
        deleted. The temporary stays in place for the caller to read back or move. */
    juce::Result finish();

    /** finish(), then renames the temporary over the target. On any failure the target is as it
        was and the temporary is gone. */
    juce::Result commit();

    /** Renames a finished temporary over the target. */
    juce::Result moveOverTarget();

    /** Makes the temporary take the target's mode bits before it is moved (a rewrite of a file
        the user owns keeps its permissions). */
    juce::Result takeModeOf (const juce::File& original);

    const juce::File& getTargetFile() const noexcept { return target; }
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    /** The text a failed write reports for an errno value: "The disk is full" for ENOSPC, the
        system's own text otherwise. */
    static juce::String describeError (int errorNumber);

    struct State;

private:
    juce::File target, temporary;
    std::shared_ptr<State> state;
    bool moved = false;

    juce::Result failed (const juce::String& message);

    JUCE_DECLARE_NON_COPYABLE (WholeFileWrite)
};
