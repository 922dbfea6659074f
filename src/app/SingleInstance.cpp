/*
 * Elects one running process per user by means of a file lock, and passes text from later
 * processes to the winner over a Unix-domain socket. start loops between trying the lock and
 * calling handOver until one succeeds or its time is up. The winner goes through listen, which
 * starts a thread in serve; that thread passes accepted sockets to takeConnection, which runs the
 * callback and answers with one byte. The wake pipe is how the destructor gets the thread out of
 * its poll. Holding lockFd is what entitles a process to replace or remove the socket file, so the
 * lock is taken before the socket is touched and released after it is gone.
 */
#include "app/SingleInstance.h"

#include "state/TextFromBytes.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
constexpr char ack = '1';
constexpr int readTimeoutMs = 2000;

using Clock = std::chrono::steady_clock;

// The lower limit matters because poll takes a negative time-out as "wait for ever": a deadline 30
// ms past gives 0, which makes poll return at once.
int msUntil (Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    return (int) juce::jlimit<long long> (0, 60000, left);
}

bool makeAddress (const juce::File& socketFile, sockaddr_un& address)
{
    const auto path = socketFile.getFullPathName().toStdString();
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;

    // Needs room for a terminating zero after the path: where sun_path has 108 bytes, 107 is the
    // longest path that fits. The memset above supplies that zero, as only the path's own bytes
    // are copied.
    if (path.size() >= sizeof (address.sun_path))
        return false;

    std::memcpy (address.sun_path, path.c_str(), path.size());
    return true;
}

/** The user the process at the other end of a connected socket runs as, or -1. */
long long peerUid (int fd)
{
    ucred credentials {};
    socklen_t length = sizeof (credentials);

    if (getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof (credentials))
        return -1;

    // Widened so that -1 stays distinct from every unsigned 32-bit user id.
    return (long long) credentials.uid;
}

// True once the descriptor is ready or its peer has hung up; a hang-up counts so that the caller's
// next recv can report the end. A signal restarts the wait with the full time-out.
bool waitFor (int fd, short events, int timeoutMs)
{
    pollfd p { fd, events, 0 };

    for (;;)
    {
        const int n = poll (&p, 1, timeoutMs);

        if (n < 0 && errno == EINTR)
            continue;

        return n > 0 && (p.revents & (events | POLLHUP)) != 0;
    }
}

bool sendAll (int fd, const char* data, size_t size, Clock::time_point deadline)
{
    while (size > 0)
    {
        if (! waitFor (fd, POLLOUT, msUntil (deadline)))
            return false;

        // send may take only part of the data, so the loop moves on by what was accepted.
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the process.
        const auto sent = send (fd, data, size, MSG_NOSIGNAL);

        if (sent < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                continue;

            return false;
        }

        data += sent;
        size -= (size_t) sent;
    }

    return true;
}

void closeFd (int& fd)
{
    if (fd >= 0)
        close (fd);

    // Marks the descriptor as closed, so a second call does nothing and cannot close a number the
    // system has since given to something else.
    fd = -1;
}
} // namespace

//==============================================================================
SingleInstance::SingleInstance (juce::File runtimeFolder, std::function<void (const juce::String&)> callback)
    : folder (std::move (runtimeFolder)), onCommandLine (std::move (callback))
{
}

SingleInstance::~SingleInstance()
{
    // The thread polls listenFd and wakeFds, so it is joined before any of them is closed. It runs
    // only if listen succeeded.
    if (listener.joinable())
    {
        const char stop = 0;
        [[maybe_unused]] const auto written = write (wakeFds[1], &stop, 1);
        listener.join();
    }

    if (listenFd >= 0)
    {
        // Still holding the lock, so the socket is ours to remove.
        closeFd (listenFd);
        unlink (getSocketFile().getFullPathName().toRawUTF8());
    }

    closeFd (wakeFds[0]);
    closeFd (wakeFds[1]);
    // Closing this descriptor releases the lock, and a launch waiting in start can take it on its
    // next round.
    closeFd (lockFd);
}

juce::File SingleInstance::defaultRuntimeFolder()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    // An unset variable, a relative path or a folder that does not exist leads to the /tmp
    // fallback, where the user id in the name keeps users apart.
    if (juce::File::isAbsolutePath (runtime) && juce::File (runtime).isDirectory())
        return juce::File (runtime).getChildFile ("Velmor");

    return juce::File ("/tmp").getChildFile ("velmor-" + juce::String ((juce::int64) getuid()));
}

bool SingleInstance::preparePrivateFolder (const juce::File& privateFolder)
{
    const auto path = privateFolder.getFullPathName();

    // Creates the last path component only, so the parent must exist. An entry already there is no
    // failure yet: the checks below decide whether it will do.
    if (mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    // Opened without following a link, then checked and narrowed through the descriptor, so the
    // folder cannot be swapped between the check and the change.
    const int fd = open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return false;

    struct stat info {};
    bool ok = fstat (fd, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == getuid();

    // Any group or other permission bit triggers the change: 0755 & 077 is 055, so the mode
    // becomes 0700.
    if (ok && (info.st_mode & 077) != 0)
        ok = fchmod (fd, 0700) == 0;

    close (fd);
    return ok;
}

//==============================================================================
SingleInstance::Role SingleInstance::start (const juce::String& commandLine)
{
    if (! preparePrivateFolder (folder))
        return Role::alone;

    const auto deadline = Clock::now() + std::chrono::milliseconds (handOverTimeoutMs);

    for (;;)
    {
        // O_CLOEXEC keeps a program started from this process from inheriting the descriptor,
        // which would hold the lock beyond this process's life.
        lockFd = open (getLockFile().getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (lockFd < 0)
            return Role::alone;

        // LOCK_NB makes a taken lock fail at once instead of blocking, which leaves time to try
        // the hand-over. On success lockFd stays open, as the lock lasts only while it does.
        if (flock (lockFd, LOCK_EX | LOCK_NB) == 0)
            return listen() ? Role::first : Role::alone;

        closeFd (lockFd);

        // The running instance may be between taking its lock and listening, or going away.
        if (handOver (commandLine))
            return Role::handedOver;

        if (Clock::now() >= deadline)
            return Role::alone;

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}

bool SingleInstance::listen()
{
    sockaddr_un address {};

    if (! makeAddress (getSocketFile(), address))
        return false;

    // The lock is ours: a socket left here belongs to an instance that has ended.
    unlink (address.sun_path);

    listenFd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    // The order counts: the socket queues connections from ::listen on, before the thread runs,
    // and the pipe must exist before serve polls it. On failure listenFd returns to -1, which
    // tells the destructor that there is no socket to remove.
    if (listenFd < 0
        || bind (listenFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenFd, 8) != 0
        || pipe2 (wakeFds, O_CLOEXEC) != 0)
    {
        closeFd (listenFd);
        return false;
    }

    listener = std::thread ([this] { serve(); });
    return true;
}

void SingleInstance::serve()
{
    for (;;)
    {
        pollfd fds[2] { { listenFd, POLLIN, 0 }, { wakeFds[0], POLLIN, 0 } };

        if (poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            return;
        }

        // Checked before the listening socket, so a stop request wins over a launch that is
        // waiting at the same moment.
        if (fds[1].revents != 0)
            return;

        if ((fds[0].revents & POLLIN) != 0)
        {
            const int connection = accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);

            if (connection >= 0)
            {
                // Handled on this thread, one connection at a time; further launches wait in the
                // socket's queue.
                takeConnection (connection);
                close (connection);
            }
        }
    }
}

// Reads until the sender closes its writing side, then passes the text on and acknowledges it.
// Every early return sends no answer, so the launch at the other end counts the hand-over as
// failed and may try again.
void SingleInstance::takeConnection (int connection)
{
    if (peerUid (connection) != (long long) getuid())
        return;

    juce::MemoryBlock message;
    char buffer[4096];

    for (;;)
    {
        if (! waitFor (connection, POLLIN, readTimeoutMs))
            return;

        const auto received = recv (connection, buffer, sizeof (buffer), 0);

        if (received < 0 && errno == EINTR)
            continue;

        if (received < 0)
            return;

        if (received == 0)
            break;

        message.append (buffer, (size_t) received);

        // Tested after appending, so the block can exceed the limit by at most one buffer: 65536
        // bytes in all pass, 65537 end the exchange.
        if (message.getSize() > (size_t) maxMessageBytes)
            return;
    }

    // Passed on before the answer, so a launch that got its answer knows the text is on its way.
    if (onCommandLine != nullptr)
        onCommandLine (textFromBytes (message.getData(), message.getSize()));

    [[maybe_unused]] const auto sent = send (connection, &ack, 1, MSG_NOSIGNAL);
}

bool SingleInstance::handOver (const juce::String& commandLine)
{
    sockaddr_un address {};

    if (! makeAddress (getSocketFile(), address))
        return false;

    int fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return false;

    const auto deadline = Clock::now() + std::chrono::milliseconds (handOverTimeoutMs);
    const auto text = commandLine.toStdString();
    bool delivered = false;

    // shutdown closes only the sending direction: it marks the end of the text for the receiver,
    // while the answer can still come back. An empty command line sends no bytes and arrives as
    // empty text.
    if (connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0
        && peerUid (fd) == (long long) getuid()
        && sendAll (fd, text.data(), text.size(), deadline)
        && shutdown (fd, SHUT_WR) == 0
        && waitFor (fd, POLLIN, msUntil (deadline)))
    {
        char reply = 0;
        // A peer that closed without answering makes recv return 0, which counts as not delivered.
        delivered = recv (fd, &reply, 1, 0) == 1 && reply == ack;
    }

    closeFd (fd);
    return delivered;
}
