/*
 * Writes a file under a temporary name and renames it over the target only after its size has been
 * checked. createStream() opens the temporary and hands out a buffered stream, which records its
 * progress and first error in the State both sides share. Once that stream is destroyed, finish()
 * syncs, checks and closes the file and moveOverTarget() renames it; commit() runs the two in that
 * order. A failure in either goes through failed(), which closes the descriptor and removes the
 * temporary.
 */
#include "state/WholeFileWrite.h"

#include "state/TemporarySibling.h"

#include <algorithm>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct WholeFileWrite::State
{
    int fd = -1;
    int error = 0;            // the first errno a write met
    juce::int64 end = 0;      // how far the file was written
    bool streamAlive = false;
    bool streamMade = false;
    bool created = false;     // the temporary is this write's own file (what is in its way is not)

    // One ::write may take fewer bytes than asked: if it stores 60 of 100, the next round sends
    // the other 40. Once an error is set nothing more is written, so the first errno is kept.
    bool writeFully (const char* data, size_t size)
    {
        while (size > 0 && error == 0)
        {
            const auto done = ::write (fd, data, size);

            if (done < 0)
            {
                // An interrupted call wrote nothing, so the same bytes are tried again.
                if (errno != EINTR)
                    error = errno;
            }
            else if (done == 0)
            {
                // Treated as an error, or the loop could spin without progress.
                error = EIO;
            }
            else
            {
                data += done;
                size -= (size_t) done;
            }
        }

        return error == 0;
    }
};

namespace
{
// The stream a WholeFileWrite hands out: buffered, every ::write checked, the first failure kept
// in the shared state so that it outlives a stream deleted by an AudioFormatWriter.
class CheckedStream final : public juce::OutputStream
{
public:
    CheckedStream (std::shared_ptr<WholeFileWrite::State> s, size_t size)
        : state (std::move (s)), buffer (std::max<size_t> (size, 1)), capacity (std::max<size_t> (size, 1))
    {
        state->streamAlive = true;
    }

    ~CheckedStream() override
    {
        // A failure of this last flush stays in the state, where finish() finds it.
        flushBuffer();
        state->streamAlive = false;
    }

    void flush() override { flushBuffer(); }

    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition == position)
            return state->error == 0;

        // Pending bytes belong at the old offset, so they go out before the seek.
        if (! flushBuffer() || newPosition < 0)
            return false;

        if (::lseek (state->fd, (off_t) newPosition, SEEK_SET) < 0)
        {
            state->error = errno;
            return false;
        }

        position = newPosition;
        return true;
    }

    bool write (const void* data, size_t size) override
    {
        if (state->error != 0)
            return false;

        // With a capacity of 16 and 10 bytes pending, a write of 8 flushes the 10 and is buffered;
        // a write of 20 flushes them and goes straight to the file.
        if (used + size > capacity)
        {
            if (! flushBuffer())
                return false;

            if (size >= capacity)
            {
                if (! state->writeFully (static_cast<const char*> (data), size))
                    return false;

                advance (size);
                return true;
            }
        }

        std::memcpy (buffer.get() + used, data, size);
        used += size;
        advance (size);
        return true;
    }

private:
    std::shared_ptr<WholeFileWrite::State> state;
    juce::HeapBlock<char> buffer;
    size_t capacity, used = 0;
    juce::int64 position = 0;

    void advance (size_t size)
    {
        position += (juce::int64) size;
        // Seeking back does not lower `end`: after 1000 bytes, rewriting 44 at the start leaves
        // position 44 and end 1000.
        state->end = std::max (state->end, position);
    }

    bool flushBuffer()
    {
        const auto pending = used;
        // Reset first, so bytes whose write failed are not sent again later.
        used = 0;
        return pending == 0 ? state->error == 0 : state->writeFully (buffer.get(), pending);
    }

    JUCE_DECLARE_NON_COPYABLE (CheckedStream)
};
} // namespace

WholeFileWrite::WholeFileWrite (const juce::File& t) : WholeFileWrite (t, TemporarySibling::nameFor (t)) {}

WholeFileWrite::WholeFileWrite (const juce::File& t, const juce::File& temp)
    : target (t), temporary (temp), state (std::make_shared<State>())
{
}

WholeFileWrite::~WholeFileWrite()
{
    jassert (! state->streamAlive); // a stream that outlives its write would write into nothing

    if (state->fd >= 0)
        ::close (state->fd);

    if (! moved && state->created)
        temporary.deleteFile();
}

std::unique_ptr<juce::OutputStream> WholeFileWrite::createStream (size_t bufferSize, int permissions)
{
    jassert (! state->streamMade);

    if (state->streamMade || target == juce::File() || temporary == juce::File())
    {
        // Stored so that a following commit() reports it; an earlier error is kept.
        state->error = state->error != 0 ? state->error : EINVAL;
        return {};
    }

    state->streamMade = true;
    const auto path = temporary.getFullPathName().toRawUTF8();
    ::unlink (path);

    // O_EXCL fails if anything, even a symbolic link, has taken the path since the unlink, so a
    // successful open means a new file.
    state->fd = ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (mode_t) permissions);

    if (state->fd < 0)
    {
        state->error = errno;
        return {};
    }

    state->created = true;
    return std::make_unique<CheckedStream> (state, bufferSize);
}

juce::Result WholeFileWrite::writeAndCommit (const void* data, size_t size)
{
    // The stream is destroyed, and so flushed, before commit() runs. The result of write() is not
    // needed because errors stay in the state.
    if (auto stream = createStream())
        stream->write (data, size);

    return commit();
}

juce::Result WholeFileWrite::failed (const juce::String& message)
{
    if (state->fd >= 0)
    {
        ::close (state->fd);
        // Keeps the destructor from closing the same number again.
        state->fd = -1;
    }

    if (state->created && ! moved)
        temporary.deleteFile();

    return juce::Result::fail (message);
}

juce::Result WholeFileWrite::finish()
{
    jassert (! state->streamAlive);

    if (state->streamAlive)
        return failed ("The file is still being written.");

    if (state->error != 0)
        return failed (describeError (state->error));

    // Either no stream was made or the file is already closed, so finish() succeeds only once.
    if (state->fd < 0)
        return failed (describeError (state->streamMade ? EBADF : EINVAL));

    struct stat info {};

    // EINVAL says that this kind of file cannot be synced, not that data was lost.
    if (::fsync (state->fd) != 0 && errno != EINVAL)
        return failed (describeError (errno));

    if (::fstat (state->fd, &info) != 0)
        return failed (describeError (errno));

    if ((juce::int64) info.st_size != state->end)
        return failed ("The file on disk holds " + juce::String ((juce::int64) info.st_size) + " of the "
                       + juce::String (state->end) + " bytes written.");

    // Given up before the close, so failed() does not close it a second time.
    const auto fd = std::exchange (state->fd, -1);

    if (::close (fd) != 0)
        return failed (describeError (errno));

    return juce::Result::ok();
}

juce::Result WholeFileWrite::commit()
{
    if (const auto result = finish(); result.failed())
        return result;

    return moveOverTarget();
}

juce::Result WholeFileWrite::moveOverTarget()
{
    // A descriptor that is still open means finish() has not run.
    if (! state->streamMade || state->fd >= 0 || moved)
        return failed ("The file was not finished.");

    // The rename replaces an existing target in one step, so its name never refers to a
    // half-written file.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return failed (describeError (errno));

    moved = true;
    return juce::Result::ok();
}

// Works by path, so it may run before or after finish() but must precede the rename. A failure
// here leaves the temporary in place.
juce::Result WholeFileWrite::takeModeOf (const juce::File& original)
{
    struct stat info {};

    if (::stat (original.getFullPathName().toRawUTF8(), &info) != 0)
        return juce::Result::fail (describeError (errno));

    // The mask drops the file type: 0100640 becomes 0640.
    if (::chmod (temporary.getFullPathName().toRawUTF8(), info.st_mode & 07777) != 0)
        return juce::Result::fail (describeError (errno));

    return juce::Result::ok();
}

juce::String WholeFileWrite::describeError (int errorNumber)
{
    switch (errorNumber)
    {
        case ENOSPC: return "The disk is full";
        case EDQUOT: return "The disk quota is used up";
        case EFBIG:  return "The file is larger than the system allows";
        default:     return juce::String (std::strerror (errorNumber));
    }
}
